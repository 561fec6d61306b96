#!/usr/bin/env python3
"""Writes the compile database of every source: a unity build's compile_commands.json names its units, and clangd
or an IDE then knows no flags for the sources they include.

  compile-db.py BUILD_DIR OUT_DIR            OUT_DIR/compile_commands.json from BUILD_DIR/compile_commands.json: each
                                             unit's entry becomes one entry for each of its sources, with the flags
                                             of the unit (its target's); the other entries are kept
  compile-db.py BUILD_DIR OUT_DIR --check SOURCE_ROOT
                                             fails naming each source of `git ls-files '*.cpp'` (fixtures in
                                             tests/data/ aside) that OUT_DIR/compile_commands.json lacks"""
import json, os, re, shlex, subprocess, sys

UNIT = re.compile(r'_unity/unity_\w+\.cpp$')


def expand(entries):
    out = []
    for e in entries:
        unit = e['file']
        if not UNIT.search(unit):
            out.append(e)
            continue
        with open(unit) as f:
            sources = re.findall(r'^#include "([^"]+)"', f.read(), re.M)
        root = e['directory']
        words = shlex.split(e['command'])
        output = e.get('output') or next((words[k + 1] for k, w in enumerate(words[:-1]) if w == '-o'), '')
        for rel in sources:
            # The source root is the unit's include path below which it names its sources.
            path = next((os.path.join(w[2:], rel) for w in words
                         if w.startswith('-I') and os.path.isfile(os.path.join(w[2:], rel))), None)
            if path is None:
                sys.exit('%s: the unit includes %s, which no include folder of its command holds' % (unit, rel))
            obj = os.path.join(os.path.dirname(output), os.path.basename(rel) + '.o') if output else ''
            command = [path if w == unit else obj if w == output else w for w in words]
            entry = {'directory': root, 'command': shlex.join(command), 'file': path}
            if obj:
                entry['output'] = obj
            out.append(entry)
    return out


def write(build, out_dir):
    entries = json.load(open(os.path.join(build, 'compile_commands.json')))
    os.makedirs(out_dir, exist_ok=True)
    target = os.path.join(out_dir, 'compile_commands.json')
    text = json.dumps(expand(entries), indent=2) + '\n'
    if os.path.exists(target) and open(target).read() == text:
        os.utime(target)
        return
    with open(target + '.tmp', 'w') as f:
        f.write(text)
    os.replace(target + '.tmp', target)


def check(out_dir, root):
    listed = {os.path.realpath(e['file']) for e in json.load(open(os.path.join(out_dir, 'compile_commands.json')))}
    tracked = subprocess.run(['git', 'ls-files', '*.cpp'], cwd=root, stdout=subprocess.PIPE, text=True,
                             check=True).stdout.split()
    missing = [t for t in tracked
               if not t.startswith('tests/data/') and os.path.realpath(os.path.join(root, t)) not in listed]
    if missing:
        sys.exit('%s/compile_commands.json lacks %d source(s): %s' % (out_dir, len(missing), ', '.join(missing)))
    print('%s/compile_commands.json lists all %d sources (fixtures aside)'
          % (out_dir, len([t for t in tracked if not t.startswith('tests/data/')])))


def main():
    if len(sys.argv) == 3:
        write(sys.argv[1], sys.argv[2])
    elif len(sys.argv) == 5 and sys.argv[3] == '--check':
        check(sys.argv[2], sys.argv[4])
    else:
        sys.exit(__doc__)


main()
