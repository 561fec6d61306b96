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
with the compiler swapped for clang (CLANGXX, else clang++-14).

Sources of one target that read the same headers start from a precompiled header of those headers, built once
per check: a source starts from one only when it reads every header in it anyway, so what it sees is what it sees
alone. A source accepted before is not parsed again while its flags and every file it read are unchanged (the
record is BUILD_DIR/clang-syntax/); a refused source is parsed at every run."""
import hashlib, json, os, re, shlex, shutil, subprocess, sys, tempfile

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


def run_clang(options, source, cwd, extra=()):
    cmd = [CLANG, '-fsyntax-only', '-w', '-ferror-limit=20'] + [w for o in options for w in o] + list(extra) + [source]
    r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    sys.stdout.write(r.stdout)
    return r.returncode == 0


INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def includes_lead(source):
    """Whether nothing but includes, comments and `#pragma once` comes before a source's last include (so that its
    headers can be read first without changing what they see)."""
    text = re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group(0).count('\n'), open(source, errors='replace').read(), flags=re.S)
    lines = [re.sub(r'//.*', '', l).strip() for l in text.split('\n')]
    last = max((i for i, l in enumerate(lines) if INCLUDE.match(l)), default=-1)
    return not any(l and not INCLUDE.match(l) and l != '#pragma once' for l in lines[:last])


def header_tree(options, source, cwd):
    """The headers a source reads (real paths), and, in the order they are read, those it could start from (kind '<'
    or '"', the name as spelled, the path)."""
    cmd = [CLANG, '-E', '-H', '-w', '-o', os.devnull] + [w for o in options for w in o] + [source]
    r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        return None, None
    every, named, parents, spelled = set(), [], [os.path.realpath(source)], {}
    for line in r.stderr.splitlines():
        m = re.match(r'^(\.+) (.+)$', line)
        if not m:
            continue
        path, depth = os.path.realpath(os.path.join(cwd, m.group(2))), len(m.group(1))
        del parents[depth:]
        parent = parents[-1]
        parents.append(path)
        every.add(path)
        if parent not in spelled:
            spelled[parent] = INCLUDE.findall(open(parent, errors='replace').read())
        kind, name = next(((k, n) for k, n in spelled[parent] if path.endswith(os.sep + os.path.normpath(n))),
                          (None, None))
        # A library's header by the name it is included by (not a library's internal one: bits/, private/), or
        # the project's by its path.
        if ((kind == '<' and not re.search(r'(^|/)(bits|private|detail)/', name))
                or (kind == '"' and path.startswith(ROOT + os.sep))):
            named.append((kind, name, path, parent.startswith(ROOT + os.sep)))
    return every, named


class SharedHeaders:
    """Headers that several sources of a group read, parsed once into a precompiled header that those sources
    then start from. A source starts from one only when it reads every header in it anyway, so it sees exactly
    the declarations it sees alone: an include it lacks still fails. A source whose includes come after code of
    its own parses without one."""

    def __init__(self, options, sources, cwd, folder):
        self.start, self.reads = {}, {}
        trees = {}
        for f in sources:
            every, direct = header_tree(options, f, cwd)
            if every is None:
                continue
            self.reads[f] = every | {os.path.realpath(f)}
            if includes_lead(f):
                trees[f] = (every, direct)
        # The set of the sources left that saves the most (headers read in common, times the sources that would
        # read them again); the others form the next set.
        left, n = dict(trees), 0
        while len(left) >= 2:
            shared = lambda group: set.intersection(*(left[f][0] for f in group))
            value = lambda group: len(shared(group)) * (len(group) - 1) if len(group) > 1 else 0
            # The candidates: all of them, or those that read one header (the project's or by name) a source includes.
            anchors = sorted({path for _, named in left.values() for _, _, path, _ in named})
            groups = [frozenset(left)] + [frozenset(f for f in left if a in left[f][0]) for a in anchors]
            users = set(max(groups, key=value))
            if len(users) < 2:
                break
            common = shared(users)
            chosen, seen = [], set()
            for f in sorted(users):
                for include in left[f][1]:
                    if include[2] in common and include[2] not in seen:
                        seen.add(include[2])
                        chosen.append(include)
            if not chosen:
                break
            # A library's header some other library header includes may not stand alone (one without a guard,
            # meant for a single includer): then only the headers the project includes.
            for included in (chosen, [c for c in chosen if c[3]]):
                if not included:
                    break
                n += 1
                header = os.path.join(folder, 'shared%d.h' % n)
                with open(header, 'w') as h:
                    h.writelines('#include <%s>\n' % name if kind == '<' else '#include "%s"\n' % path
                                 for kind, name, path, _ in included)
                cmd = ([CLANG, '-x', 'c++-header', '-w', '-fpch-instantiate-templates']
                       + [w for o in options for w in o] + [header, '-o', header + '.pch'])
                if subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                    self.start.update((f, header + '.pch') for f in users)
                    break
            for f in users:
                del left[f]

    def extra(self, source):
        return ('-include-pch', self.start[source]) if source in self.start else ()


def check_sources(build, folder, entries, after_first=False):
    """Every compile command of the build whose sources (or, for a generated source, its build folder) lie
    below the folder."""
    path = os.path.join(ROOT, folder)
    binary = os.path.join(os.path.realpath(build), folder)
    chosen = []
    for e in entries:
        f = os.path.realpath(e['file'])
        if f.startswith(binary + os.sep) and not re.search(r'_unity/unity_\w+\.cpp$', f):
            # A generated source exists once its target is built (not a target left out of the build).
            if os.path.exists(f):
                chosen.append(e)
        elif any(s.startswith(path + os.sep) for s in sources_of(e)):
            chosen.append(e)
    if not chosen:
        sys.exit('%s has no compile commands in %s' % (folder, build))
    # The sources to parse, grouped by their flags: the sources of a group share most headers.
    groups = {}
    for e in chosen:
        options = clang_options(e['command'])
        sources = sources_of(e)
        unit = len(sources) > 1 or sources[0] != os.path.realpath(e['file'])
        if after_first:
            sources = sources[1:] if unit else []
        sources = [f for f in sources if f.startswith(path + os.sep)] if unit else sources
        for f in sources:
            key = (tuple(options), e['directory'])
            groups.setdefault(key, []).append(f)
    # The sources accepted before whose flags and every file they read are unchanged are not parsed again.
    record = os.path.join(build, 'clang-syntax', folder.replace('/', '_') + ('.after-first' if after_first else '') + '.json')
    try:
        accepted = {f: v for f, v in json.load(open(record)).items() if os.path.isabs(f)}
    except (OSError, ValueError, AttributeError):
        accepted = {}
    rejected, count, again = [], 0, 0
    with tempfile.TemporaryDirectory(prefix='clang-syntax-') as scratch:
        for n, ((options, cwd), sources) in enumerate(groups.items()):
            flags = flags_of(cwd, options)
            count += len(sources)
            sources = [f for f in sources if not unchanged(accepted.get(f), flags)]
            again += len(sources)
            os.mkdir(os.path.join(scratch, str(n)))
            shared = SharedHeaders(list(options), sources, cwd, os.path.join(scratch, str(n)))
            for f in sources:
                accepted.pop(f, None)
                if not run_clang(options, f, cwd, shared.extra(f)):
                    rejected.append(f)
                elif f in shared.reads:
                    accepted[f] = {'flags': flags, 'reads': {r: stamp(r) for r in sorted(shared.reads[f])}}
    write_record(record, accepted)
    if rejected:
        sys.exit('clang rejects %s' % ', '.join(os.path.relpath(f, ROOT) for f in rejected))
    print('clang accepts the sources of %s/, each alone (%d; %d unchanged since accepted)' % (folder, count, count - again))


def flags_of(*parts):
    """The key of what a check depends on besides the files it reads: the compiler and the given parts."""
    return hashlib.sha1(json.dumps([CLANG, os.path.realpath(shutil.which(CLANG))] + list(parts)).encode()).hexdigest()


def write_record(record, value):
    os.makedirs(os.path.dirname(record), exist_ok=True)
    with open(record + '.%d.tmp' % os.getpid(), 'w') as out:
        json.dump(value, out)
    os.replace(record + '.%d.tmp' % os.getpid(), record)


def stamp(path):
    s = os.stat(path)
    return [s.st_mtime_ns, s.st_size]


def unchanged(entry, flags):
    if not isinstance(entry, dict) or entry.get('flags') != flags or not isinstance(entry.get('reads'), dict):
        return False
    try:
        return all(stamp(r) == v for r, v in entry['reads'].items())
    except OSError:
        return False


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
    # As for the sources: accepted before with the same flags and files read, not parsed again.
    record = os.path.join(build, 'clang-syntax', what.replace('/', '_') + '.headers.json')
    flags = flags_of(options, open(source).read())
    try:
        if unchanged(json.load(open(record)), flags):
            print('clang accepts %s (unchanged since accepted)' % label)
            return
    except (OSError, ValueError):
        pass
    if not run_clang(options, source, ROOT):
        sys.exit('clang rejects %s' % label)
    reads, _ = header_tree(options, source, ROOT)
    # (a folder's translation unit is written anew at each run: its text is part of the flags)
    if reads is not None:
        reads |= {path} if what.endswith('.cpp') else set()
        write_record(record, {'flags': flags, 'reads': {r: stamp(r) for r in sorted(reads)}})
    print('clang accepts %s' % label)


main()
