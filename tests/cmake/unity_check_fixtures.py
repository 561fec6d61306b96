#!/usr/bin/env python3
"""scripts/unity-check.py fails, naming the files, on units of the fixtures in tests/data/unity/: two sources of
one file-local name (or a name one defines and the other brings in, or a header only the other includes
declares), a using-directive and a macro left to a later source; and passes a unit of sources that leave
nothing behind, in any order.

  unity_check_fixtures.py SOURCE_ROOT"""
import os, subprocess, sys, tempfile

root = os.path.realpath(sys.argv[1])
script = os.path.join(root, 'scripts', 'unity-check.py')
fixtures = 'tests/data/unity/'
cases = [
    # sources of the unit, whether the check passes, texts its output must hold
    (['LocalA.cpp', 'LocalB.cpp'], False,
     ['tests/data/unity/LocalA.cpp:4 and tests/data/unity/LocalB.cpp:3 both define the file-local name `Scale`']),
    (['LocalA.cpp', 'UsingScale.cpp'], False,
     ['tests/data/unity/LocalA.cpp:4 and tests/data/unity/UsingScale.cpp:11 both define the file-local name `Scale`']),
    (['LocalA.cpp', 'ScaleUser.cpp'], False,
     ['tests/data/unity/LocalA.cpp:4 defines the file-local name `Scale`, which tests/data/unity/Scale.h:3 declares, '
      'a header that tests/data/unity/ScaleUser.cpp includes after it']),
    (['ScaleUser.cpp', 'LocalA.cpp'], False,
     ['tests/data/unity/LocalA.cpp:4 defines the file-local name `Scale`, which tests/data/unity/Scale.h:3 declares, '
      'a header that tests/data/unity/ScaleUser.cpp includes before it']),
    (['UsingLeak.cpp', 'Clean.cpp'], False,
     ['tests/data/unity/UsingLeak.cpp:4 leaves `using namespace std;` to the later sources of its unit '
      '(tests/data/unity/Clean.cpp)']),
    (['MacroLeak.cpp', 'Clean.cpp'], False,
     ['tests/data/unity/MacroLeak.cpp:2 leaves the macro FIXTURE_TWICE defined']),
    (['Clean.cpp', 'LocalA.cpp', 'UsingLeak.cpp'], True, ['1 units of 3 sources']),
    (['LocalA.cpp', 'Clean.cpp', 'MacroLeak.cpp'], True, ['1 units of 3 sources']),
]
failures = []
with tempfile.TemporaryDirectory() as folder:
    for number, (sources, passes, texts) in enumerate(cases):
        unit = os.path.join(folder, 'unity_case%d.cpp' % number)
        with open(unit, 'w') as f:
            f.write(''.join('#include "%s%s"\n' % (fixtures, s) for s in sources))
        r = subprocess.run([sys.executable, script, root, unit], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           text=True)
        output = r.stdout
        if (r.returncode == 0) != passes:
            failures.append('%s: the check %s\n%s' % (' + '.join(sources), 'fails' if passes else 'passes', output))
        for text in texts:
            if text not in output:
                failures.append('%s: the output lacks "%s"\n%s' % (' + '.join(sources), text, output))
if failures:
    sys.exit('\n'.join(failures))
print('the unity check fails on each fixture, naming the files, and passes the sources that leave nothing behind')
