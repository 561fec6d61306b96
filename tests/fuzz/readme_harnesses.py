#!/usr/bin/env python3
"""Checks that the README's fuzzing section names every harness of tests/fuzz and no other:
readme_harnesses.py README.md tests/fuzz/CMakeLists.txt"""
import re, sys

readme, cmake = (open(p, encoding='utf-8').read() for p in sys.argv[1:3])
built = re.findall(r'^terivane_fuzz\((\w+) ', cmake, re.M)
m = re.search(r'The harnesses are `fuzz_<reader>` with `<reader>` one of `([^`]*)`', readme)
if not m:
    sys.exit('the README lacks the sentence "The harnesses are `fuzz_<reader>` with `<reader>` one of `...`"')
listed = m.group(1).split()
missing = [r for r in built if r not in listed]
unknown = [r for r in listed if r not in built]
if missing or unknown or len(set(listed)) != len(listed):
    sys.exit('the README\'s harness list differs from tests/fuzz/CMakeLists.txt: not listed: %s; no such harness: %s%s'
             % (' '.join(missing) or '-', ' '.join(unknown) or '-',
                '; listed twice: ' + ' '.join(sorted({r for r in listed if listed.count(r) > 1}))
                if len(set(listed)) != len(listed) else ''))
print('the README lists the %d harnesses' % len(built))
