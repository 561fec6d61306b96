#!/usr/bin/env python3
"""Parses sources with clang in syntax-only mode (no objects, no link), so that a construct GCC takes and clang
rejects shows in the normal test run, not only in the fuzz build.

  clang-syntax.py BUILD_DIR FOLDER     every header below FOLDER, in one translation unit, with the flags of the
                                       folder's sources
  clang-syntax.py BUILD_DIR FILE.cpp   one source with its own flags
  clang-syntax.py BUILD_DIR FOLDER --sources
                                       every source below FOLDER that BUILD_DIR compiles, each alone with the flags
                                       it is compiled with (a source of a unity build's unit with the unit's, so
                                       that an include it lacks and an earlier source of its unit made up for
                                       fails here), and the folder's generated sources (moc, resources)
  clang-syntax.py BUILD_DIR FOLDER --after-first
                                       of those, only each source after the first of its unity unit: the build
                                       compiles every other source as if alone (a unit's first source sees nothing
                                       of the others), so these are the sources a unit could hide an include from

Paths are relative to the source root. The flags come from BUILD_DIR/compile_commands.json (the GCC build's),
with the compiler swapped for clang (CLANGXX, else clang++-14)."""
import json, os, re, shlex, shutil, subprocess, sys, tempfile

CLANG = os.environ.get('CLANGXX', 'clang++-14')
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def clang_options(command):
    """The options of a compile command that matter to the front end, each a tuple of its words."""
    args, out, i = shlex.split(command)[1:], [], 0
    while i < len(args):
        a = args[i]
        if a in ('-o', '-MF', '-MT', '-MQ'):
            i += 2
        elif (a in ('-c', '-Winvalid-pch') or a.startswith(('-g', '-O', '-M', '-fsanitize', '-ffile-prefix-map'))
              or not a.startswith('-')):
            i += 1
        elif a == '-include' and args[i + 1].endswith('cmake_pch.hxx'):
            # GCC's precompiled header, which clang cannot read: the source is parsed with its own includes only.
            i += 2
        elif a in ('-isystem', '-include', '-iquote'):
            out.append((a, args[i + 1]))
            i += 2
        else:
            out.append((a,))
            i += 1
    return out


def sources_of(entry):
    """The sources below the source root a compile command stands for."""
    f = os.path.realpath(entry['file'])
    # A unit of a unity build stands for each source it includes.
    if re.search(r'_unity/unity_\w+\.cpp$', f):
        with open(f) as unit:
            return [os.path.realpath(os.path.join(ROOT, m.group(1)))
                    for m in re.finditer(r'^#include "([^"]+)"', unit.read(), re.M)]
    return [f]


def run_clang(options, source, cwd):
    cmd = [CLANG, '-fsyntax-only', '-w', '-ferror-limit=20'] + [w for o in options for w in o] + [source]
    r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    sys.stdout.write(r.stdout)
    return r.returncode == 0


def check_sources(build, folder, entries, after_first=False):
    """Every compile command of the build whose sources (or, for a generated source, its build folder) lie
    below the folder."""
    path = os.path.join(ROOT, folder)
    binary = os.path.join(os.path.realpath(build), folder)
    chosen = []
    for e in entries:
        f = os.path.realpath(e['file'])
        if f.startswith(binary + os.sep) and not re.search(r'_unity/unity_\w+\.cpp$', f):
            chosen.append(e)
        elif any(s.startswith(path + os.sep) for s in sources_of(e)):
            chosen.append(e)
    if not chosen:
        sys.exit('%s has no compile commands in %s' % (folder, build))
    rejected, count = [], 0
    for e in chosen:
        options = clang_options(e['command'])
        sources = sources_of(e)
        unit = len(sources) > 1 or sources[0] != os.path.realpath(e['file'])
        if after_first:
            sources = sources[1:] if unit else []
        sources = [f for f in sources if f.startswith(path + os.sep)] if unit else sources
        for f in sources:
            count += 1
            if not run_clang(options, f, e['directory']):
                rejected.append(f)
    if rejected:
        sys.exit('clang rejects %s' % ', '.join(os.path.relpath(f, ROOT) for f in rejected))
    print('clang accepts the sources of %s/, each alone (%d)' % (folder, count))


def main():
    if len(sys.argv) == 4 and sys.argv[3] in ('--sources', '--after-first'):
        entries = json.load(open(os.path.join(sys.argv[1], 'compile_commands.json')))
        if not shutil.which(CLANG):
            sys.exit('%s is missing: ./scripts/install-deps.sh installs it' % CLANG)
        check_sources(sys.argv[1], sys.argv[2].rstrip('/'), entries, sys.argv[3] == '--after-first')
        return
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, what = sys.argv[1], sys.argv[2]
    if not shutil.which(CLANG):
        sys.exit('%s is missing: ./scripts/install-deps.sh installs it' % CLANG)
    entries = json.load(open(os.path.join(build, 'compile_commands.json')))
    commands = {}
    for e in entries:
        for f in sources_of(e):
            commands[f] = e['command']
    path = os.path.join(ROOT, what)
    if what.endswith('.cpp'):
        if path not in commands:
            sys.exit('%s has no compile command in %s' % (what, build))
        options, source, label = clang_options(commands[path]), path, what
    else:
        headers = sorted(os.path.relpath(os.path.join(d, f), ROOT)
                         for d, _, files in os.walk(path) for f in files if f.endswith('.h'))
        # The union of the folder's flags, so that every library below it is covered.
        options = []
        for f, command in commands.items():
            if f.startswith(path + os.sep):
                options += [o for o in clang_options(command) if o not in options]
        if not headers or not options:
            sys.exit('%s has no headers or no compile commands in %s' % (what, build))
        # One translation unit: each header parsed once, its templates' definitions checked as clang checks them.
        tu = tempfile.NamedTemporaryFile('w', suffix='.cpp', prefix='clang-syntax-')
        tu.write(''.join('#include "%s"\n' % h for h in headers))
        tu.flush()
        options.append(('-I' + ROOT,))
        source, label = tu.name, 'the headers of %s/ (%d)' % (what, len(headers))
    if not run_clang(options, source, ROOT):
        sys.exit('clang rejects %s' % label)
    print('clang accepts %s' % label)


main()
