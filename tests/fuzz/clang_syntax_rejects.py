#!/usr/bin/env python3
"""The source-level clang check fails on a source GCC compiles and clang rejects.

  clang_syntax_rejects.py SOURCE_ROOT

A compile database in a temporary folder names the fixture as a GCC build
would; the check must refuse it, and GCC must take it (else the fixture
proves nothing)."""
import json, os, subprocess, sys, tempfile

root = sys.argv[1]
folder = 'tests/data/clang-syntax'
source = os.path.join(root, folder, 'GccOnly.cpp')
gcc = subprocess.run(['g++', '-std=c++20', '-fsyntax-only', source], stdout=subprocess.PIPE,
                     stderr=subprocess.STDOUT, text=True)
if gcc.returncode != 0:
    sys.exit('g++ rejects the fixture:\n' + gcc.stdout)
with tempfile.TemporaryDirectory(prefix='clang-syntax-') as build:
    with open(os.path.join(build, 'compile_commands.json'), 'w') as f:
        json.dump([{'directory': build, 'file': source,
                    'command': '/usr/bin/c++ -O1 -std=c++20 -Wall -o GccOnly.o -c ' + source}], f)
    r = subprocess.run([sys.executable, os.path.join(root, 'scripts/clang-syntax.py'), build, folder, '--sources'],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
sys.stdout.write(r.stdout)
if r.returncode == 0 or 'clang rejects ' + folder + '/GccOnly.cpp' not in r.stdout or 'typename' not in r.stdout:
    sys.exit('the check did not refuse the fixture as it should')
print('the check refuses what clang refuses and GCC takes')
