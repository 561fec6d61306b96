#!/usr/bin/env python3
"""The check of the sources after the first of a unity unit refuses a source that lacks an include an earlier
source of its unit made up for, though the sources it is parsed with share headers through a precompiled header,
and refuses it again when nothing changed (only accepted sources are skipped); the check of the folder's headers
beside it keeps a record of its own.

  clang_syntax_alone.py SOURCE_ROOT"""
import json, os, subprocess, sys, tempfile

root = sys.argv[1]
folder = 'tests/data/clang-syntax/alone'
names = ['First.cpp', 'Second.cpp', 'Lacking.cpp']
with tempfile.TemporaryDirectory(prefix='clang-syntax-') as build:
    unit = os.path.join(build, 'fixture_unity', 'unity_First_00000000.cpp')
    os.makedirs(os.path.dirname(unit))
    with open(unit, 'w') as f:
        f.writelines('#include "%s/%s"\n' % (folder, n) for n in names)
    with open(os.path.join(build, 'compile_commands.json'), 'w') as f:
        json.dump([{'directory': build, 'file': unit,
                    'command': '/usr/bin/c++ -I%s -O1 -std=c++20 -Wall -o unit.o -c %s' % (root, unit)}], f)
    check = lambda *mode: subprocess.run([sys.executable, os.path.join(root, 'scripts/clang-syntax.py'), build,
                                          folder] + list(mode), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                         text=True)
    # The check of the folder's headers keeps its own record beside the sources' checks.
    runs, headers = [], []
    for _ in range(2):
        runs.append(check('--after-first'))
        check('--sources')
        headers.append(check())
for r in headers:
    if r.returncode != 0:
        sys.exit('the check of the fixture\'s headers failed:\n' + r.stdout)
for r in runs:
    sys.stdout.write(r.stdout)
    if r.returncode == 0 or 'clang rejects %s/Lacking.cpp' % folder not in r.stdout or 'Second.cpp' in r.stdout:
        sys.exit('the check did not refuse Lacking.cpp alone, as it should')
print('the check refuses a source that compiles only after the earlier sources of its unit, every time')
