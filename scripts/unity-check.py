#!/usr/bin/env python3
"""Checks the units of a unity build: the sources one unit includes must not see each other's file-local names.

  unity-check.py SOURCE_ROOT BUILD_DIR      every unit the build compiles (BUILD_DIR/**/*_unity/unity_*.cpp)
  unity-check.py SOURCE_ROOT UNIT.cpp...    the units named

Fails, naming the files, when
- two sources of one unit define one file-local name: a name of an anonymous namespace, a `static` function or
  variable or a `const`/`constexpr` variable at namespace scope, a type or an unscoped enumerator in an anonymous
  namespace, or a name a using-declaration brings in at namespace scope (in a unit the second definition is a
  redefinition, or, for a function with other parameters, an overload that quietly changes what the other source
  calls; two sources may bring in the same name from the same place);
- a source defines a file-local name that a project header declares in the same namespace, where only another
  source of the unit includes that header (the source alone compiles, the unit does not, or calls the other);
- a source leaves a `using namespace` at namespace scope, or a macro it does not #undef, to the sources after it.

A reading of the text, not a compiler: comments, literals and `#if 0` blocks are skipped, function and class bodies
are not looked into (their names are not file-scope), and the headers read are the project's own quoted ones."""
import bisect, glob, os, re, sys

KEYWORDS = set('''alignas alignof asm auto bool break case catch char char8_t char16_t char32_t class concept const
consteval constexpr constinit const_cast continue co_await co_return co_yield decltype default delete do double
dynamic_cast else enum explicit export extern false float for friend goto if inline int long mutable namespace new
noexcept nullptr operator private protected public register reinterpret_cast requires return short signed sizeof
static static_assert static_cast struct switch template this thread_local throw true try typedef typeid typename
union unsigned using virtual void volatile wchar_t while final override'''.split())

# A literal is "" by then (strip_comments).
# Names overloaded on purpose across files: GoogleTest's printer hook.
OVERLOADED = {'PrintTo'}
BRACKETS = set('(){}[]')
MACRO = re.compile(r'[A-Z][A-Z0-9_]*')
TOKEN = re.compile(r'''\n|""|\.?\d(?:[\w.']|[eEpP][+-])*|[A-Za-z_]\w*|::|->|\[\[|\]\]|\S''')


def strip_comments(text):
    """The text with comments blanked and each literal reduced to "" (the lines they spanned kept)."""
    out, i = [], 0
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])+\'',
                         re.S)
    for m in pattern.finditer(text):
        out.append(text[i:m.start()])
        s = m.group(0)
        if s.startswith('//'):
            out.append(' ')
        else:
            out.append((' ' if s.startswith('/') else '""') + '\n' * s.count('\n'))
        i = m.end()
    out.append(text[i:])
    return ''.join(out)


class Source:
    """What one source defines at file scope."""

    def __init__(self, path, label, header=False):
        self.label = label
        self.header = header   # a header: every name at namespace scope is recorded
        self.names = {}        # name -> (line of its first file-local definition, what a using-declaration names)
        self.paths = {}        # name -> the named namespaces around it ('' for the global one)
        self.usings = []       # (namespace, line)
        self.macros = {}       # name -> line of the #define left at the end
        text = open(path, encoding='utf-8', errors='replace').read()
        self.includes = re.findall(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', text, re.M)
        text = strip_comments(text)
        code = []
        skip = []              # conditional blocks of #if 0
        lines = text.split('\n')
        for number, line in enumerate(lines, 1):
            while line.endswith('\\') and number < len(lines):
                # A continued line: the next joins it, its own place left empty.
                line = line[:-1] + ' ' + lines[number]
                lines[number] = ''
            d = re.match(r'\s*#\s*(\w+)\s*(.*)', line)
            if not d:
                code.append('' if any(skip) else line)
                continue
            word, rest = d.group(1), d.group(2).strip()
            if word in ('if', 'ifdef', 'ifndef'):
                skip.append(word == 'if' and rest == '0')
            elif word == 'endif' and skip:
                skip.pop()
            elif word in ('else', 'elif') and skip:
                skip[-1] = False
            elif any(skip):
                pass
            elif word == 'define':
                name = re.match(r'\w+', rest)
                if name:
                    self.macros.setdefault(name.group(0), number)
            elif word == 'undef':
                self.macros.pop(rest.split()[0] if rest else '', None)
            code.append('')
        tokens = TOKEN.findall('\n'.join(code))
        newlines = [j for j, t in enumerate(tokens) if t == '\n']
        # The closing bracket of each opening one.
        self.closing, stack = {}, []
        brackets = [j for j, t in enumerate(tokens) if t in BRACKETS]
        for j in brackets:
            if tokens[j] in '({[':
                stack.append(j)
            elif stack:
                self.closing[stack.pop()] = j
        self.raw, self.newlines = tokens, newlines
        self.scan()

    def token(self, j):
        """The token at j: its text, 'id' for a word, its line."""
        t = self.raw[j]
        return ('"' if t == '""' else t, 'id' if t[0].isalpha() or t[0] == '_' else '',
                bisect.bisect_left(self.newlines, j) + 1)

    def next(self, i):
        """The index of the first token at or after i that is no line break."""
        raw = self.raw
        while i < len(raw) and raw[i] == '\n':
            i += 1
        return i

    def scan(self):
        raw, i = self.raw, 0
        # Each open brace: 'named' or 'anon' namespace, 'extern' block; any other body is skipped whole.
        scopes = []
        statement = []
        while True:
            i = self.next(i)
            if i >= len(raw):
                break
            value, kind, line = self.token(i)
            if value == '}':
                if scopes:
                    scopes.pop()
                statement = []
                i += 1
                continue
            if value == ';':
                self.declaration(statement, scopes)
                statement = []
                i += 1
                continue
            after = self.next(i + 1)
            if not statement and kind == 'id' and MACRO.fullmatch(value) and after < len(raw) and raw[after] == '(':
                # A macro called at file scope (TEST(...) { ... }, Q_DECLARE_METATYPE(...)): no declaration,
                # but for the file-local object Q_GLOBAL_STATIC(Type, name) defines.
                end = self.match(after)
                if value == 'Q_GLOBAL_STATIC':
                    args = [t for t in raw[after + 1:end] if t[0].isalpha() or t[0] == '_']
                    if args:
                        self.add(args[-1], line)
                i = self.next(end + 1)
                if i < len(raw) and raw[i] == ';':
                    i += 1
                elif i < len(raw) and raw[i] == '{':
                    i = self.match(i) + 1
                continue
            if value == '{':
                words = [t[0] for t in statement]
                if words[:1] == ['inline']:
                    words = words[1:]
                if words[:1] == ['namespace']:
                    scopes.append(('named', ''.join(words[1:])) if len(words) > 1 else 'anon')
                    statement = []
                    i += 1
                    continue
                if words[:1] == ['extern'] and words[1:] == ['"']:
                    scopes.append('extern')
                    statement = []
                    i += 1
                    continue
                end = self.match(i)
                statement.append(('{', 'body', line, (i + 1, end)))
                i = end + 1
                if self.ends_with_body(statement):
                    self.declaration(statement, scopes)
                    statement = []
                continue
            statement.append((value, kind, line))
            i += 1
        self.declaration(statement, scopes)

    def match(self, i):
        """The index of the bracket that closes the one at i."""
        return self.closing.get(i, len(self.raw) - 1)

    @staticmethod
    def ends_with_body(statement):
        """Whether the brace just read ends the statement: a function's body, not an initializer or a class."""
        words = [t[0] for t in statement[:-1]]
        head = strip_template(words)
        if any(w in ('class', 'struct', 'union', 'enum') for w in head[:3]) or '=' in outermost(head):
            return False
        return '(' in head

    def declaration(self, statement, scopes):
        if not statement or any(s == 'body' for s in scopes):
            return
        words = [t[0] for t in statement]
        line = statement[0][2]
        anon = self.header or 'anon' in scopes
        self.path = '::'.join(scope[1] for scope in scopes if isinstance(scope, tuple))
        if words[:2] == ['using', 'namespace']:
            self.usings.append((''.join(words[2:]), line))
            return
        head = strip_template(words)
        if not head:
            return
        if head[0] in ('extern', 'friend', 'template', 'static_assert', 'namespace', 'asm'):
            return
        if head[0] == 'using':
            if anon and len(head) > 2 and head[2] == '=':
                self.add(head[1], line)
            elif '=' not in head and len(head) > 3 and head[-2] == '::' and head[1] != 'enum':
                # A using-declaration: another source may bring in the same name, but may not define its own.
                self.add(head[-1], line, ''.join(head[1:]).lstrip(':'))
            return
        if head[0] == 'typedef':
            if anon:
                names = [w for w in head if re.fullmatch(r'[A-Za-z_]\w*', w) and w not in KEYWORDS]
                if names:
                    self.add(names[-1], line)
            return
        # A class, struct, union or enum defined here (a declaration alone defines nothing).
        for k, w in enumerate(head[:4]):
            if w in ('class', 'struct', 'union', 'enum'):
                if '{' not in head:
                    return
                rest = head[k + 1:]
                scoped = rest[:1] in (['class'], ['struct'])
                if scoped:
                    rest = rest[1:]
                rest = [r for r in rest if r not in ('final', 'alignas')]
                if anon and rest and re.fullmatch(r'[A-Za-z_]\w*', rest[0]) and rest[0] not in KEYWORDS:
                    self.add(rest[0], line)
                if anon and w == 'enum' and not scoped:
                    first, end = next(t[3] for t in statement if t[0] == '{' and t[1] == 'body')
                    self.enumerators([self.token(j) for j in range(first, end) if self.raw[j] != '\n'])
                return
        static = 'static' in head[:3]
        top = outermost(head)
        before = top[:top.index('=')] if '=' in top else top
        const = 'const' in before or 'constexpr' in head
        if ('inline' in head[:3] and not self.header) or not (anon or static or const):
            return
        if not (anon or static) and '(' in before:
            return  # a function returning a const type
        for name in declarators(head):
            self.add(name, line)

    def enumerators(self, body):
        expect = True
        depth = 0
        for value, kind, _ in body:
            if value in '([{':
                depth += 1
            elif value in ')]}':
                depth -= 1
            elif value == ',' and depth == 0:
                expect = True
            elif expect and kind == 'id':
                self.add(value, body[0][2])
                expect = False

    def add(self, name, line, target=None):
        self.names.setdefault(name, (line, target))
        self.paths.setdefault(name, getattr(self, 'path', ''))


def outermost(words):
    """The words outside parentheses and braces (the brackets themselves kept)."""
    out, depth = [], 0
    for w in words:
        if w in (')', '}'):
            depth -= 1
        if depth == 0:
            out.append(w)
        if w in ('(', '{'):
            depth += 1
    return out


def strip_template(words):
    """The words of a declaration without its leading template header and attributes."""
    words = [w for w in words]
    while words[:1] == ['template'] and words[1:2] == ['<']:
        depth, k = 0, 1
        for k in range(1, len(words)):
            if words[k] == '<':
                depth += 1
            elif words[k] == '>':
                depth -= 1
                if depth == 0:
                    break
        words = words[k + 1:]
    out, depth = [], 0
    for w in words:
        if w == '[[':
            depth += 1
        elif w == ']]':
            depth -= 1
        elif depth == 0:
            out.append(w)
    return out


def declarators(head):
    """The names a simple declaration declares: the word before its first `(`, `=`, `[`, `{` or `;` outside
    template arguments, then each further declarator after a comma."""
    names, angle, k = [], 0, 0
    while k < len(head):
        w = head[k]
        if w == '<':
            angle += 1
        elif w == '>':
            angle -= 1
        elif angle == 0 and w in ('(', '=', '[', '{', ','):
            break
        k += 1
    before = head[:k]
    if not before or before[-1] in KEYWORDS or not re.fullmatch(r'[A-Za-z_]\w*', before[-1]):
        return names
    if len(before) > 1 and before[-2] in ('::', 'operator', '~'):
        return names  # a member defined out of its class, an operator, a destructor
    if 'operator' in before:
        return names
    names.append(before[-1])
    # Further declarators: `, name =`, `, name{`, `, name;` at the outermost level.
    depth = 0
    for j in range(k, len(head)):
        w = head[j]
        if w in ('(', '[', '{'):
            depth += 1
        elif w in (')', ']', '}'):
            depth -= 1
        elif w == ',' and depth == 0:
            rest = [x for x in head[j + 1:j + 4] if x not in ('*', '&')]
            if rest and re.fullmatch(r'[A-Za-z_]\w*', rest[0]) and rest[0] not in KEYWORDS and \
                    (len(rest) == 1 or rest[1] in ('=', '{', '[', ',', '(')):
                names.append(rest[0])
    return names


def unit_sources(unit, root):
    with open(unit) as f:
        return [m.group(1) for m in re.finditer(r'^#include "([^"]+)"', f.read(), re.M)]


class Tree:
    """The sources and project headers read, each once, and the project headers each includes, directly or not."""

    def __init__(self, root):
        self.root, self.files, self.closures = root, {}, {}

    def file(self, rel):
        if rel not in self.files:
            self.files[rel] = Source(os.path.join(self.root, rel), rel, header=not rel.endswith('.cpp'))
        return self.files[rel]

    def resolve(self, rel, include):
        """The path below the source root of a quoted include: beside the includer, else below the root."""
        for candidate in (os.path.normpath(os.path.join(os.path.dirname(rel), include)), os.path.normpath(include)):
            if os.path.isfile(os.path.join(self.root, candidate)):
                return candidate
        return None

    def closure(self, rel):
        if rel not in self.closures:
            self.closures[rel] = set()
            found = set()
            for include in self.file(rel).includes:
                header = self.resolve(rel, include)
                if header and header.endswith('.h'):
                    found.add(header)
                    found |= self.closure(header)
            self.closures[rel] = found
        return self.closures[rel]


def check(units, root):
    problems = []
    tree = Tree(root)
    for unit in units:
        rels = unit_sources(unit, root)
        sources = [tree.file(rel) for rel in rels]
        owner = {}
        seen = {}              # header -> the earlier source of the unit that includes it
        for s in sources:
            for name, (line, target) in sorted(s.names.items()):
                if name in owner:
                    first, first_line, first_target = owner[name]
                    if target and target == first_target:
                        continue
                    problems.append('%s:%d and %s:%d both define the file-local name `%s` (one unit: %s)'
                                    % (first.label, first_line, s.label, line, name, os.path.basename(unit)))
                else:
                    owner[name] = (s, line, target)
            # A header only an earlier source includes: its names meet this source's file-local ones only in the
            # unit (with its own includes the source alone would see the clash too).
            own = tree.closure(s.label)
            for header, includer in sorted(seen.items()):
                if header in own:
                    continue
                h = tree.file(header)
                declared = h.names
                for name, (line, target) in sorted(s.names.items()):
                    if target is None and name in declared and h.paths[name] == s.paths[name] and \
                            name not in OVERLOADED:
                        problems.append('%s:%d defines the file-local name `%s`, which %s:%d declares, a header '
                                        'that %s includes before it in one unit (%s)'
                                        % (s.label, line, name, header, declared[name][0], includer.label,
                                           os.path.basename(unit)))
            # A header this source brings into the unit first: its names meet the file-local ones of the earlier
            # sources.
            for header in sorted(own - set(seen)):
                h = tree.file(header)
                for name, (line, target) in sorted(h.names.items()):
                    if name in owner and owner[name][2] is None and name not in OVERLOADED:
                        first, first_line, _ = owner[name]
                        if header not in tree.closure(first.label) and first.paths[name] == h.paths[name]:
                            problems.append('%s:%d defines the file-local name `%s`, which %s:%d declares, a '
                                            'header that %s includes after it in one unit (%s)'
                                            % (first.label, first_line, name, header, line, s.label,
                                               os.path.basename(unit)))
            for header in sorted(own):
                seen.setdefault(header, s)
        for k, s in enumerate(sources[:-1]):
            later = ', '.join(t.label for t in sources[k + 1:])
            for namespace, line in s.usings:
                problems.append('%s:%d leaves `using namespace %s;` to the later sources of its unit (%s)'
                                % (s.label, line, namespace, later))
            for name, line in sorted(s.macros.items(), key=lambda m: m[1]):
                problems.append('%s:%d leaves the macro %s defined for the later sources of its unit (%s)'
                                % (s.label, line, name, later))
    return problems, len([f for f in tree.files if f.endswith('.cpp')])


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    root = os.path.realpath(sys.argv[1])
    if len(sys.argv) == 3 and os.path.isdir(sys.argv[2]):
        units = sorted(glob.glob(os.path.join(sys.argv[2], '**', '*_unity', 'unity_*.cpp'), recursive=True))
        # A unit of a target that no longer exists stays in an older build tree: only those the build compiles count.
        ninja = os.path.join(sys.argv[2], 'build.ninja')
        if os.path.exists(ninja):
            named = re.findall(r'[^\s$:]*_unity/unity_[^\s$:]*\.cpp', open(ninja, encoding='utf-8').read())
            built = {os.path.realpath(os.path.join(sys.argv[2], n)) for n in named}
            units = [u for u in units if os.path.realpath(u) in built]
        if not units:
            sys.exit('%s holds no units of a unity build (TERIVANE_UNITY)' % sys.argv[2])
    else:
        units = sys.argv[2:]
    problems, count = check(units, root)
    if problems:
        print('\n'.join(problems))
        sys.exit('%d problem(s) in the units of the unity build: rename a file-local name that means something '
                 'else, move one that is the same helper into the library\'s internal header, keep a `using '
                 'namespace` inside the functions that need it, #undef a macro at the end of its source'
                 % len(problems))
    print('%d units of %d sources: no file-local name twice in a unit, nothing left to later sources'
          % (len(units), count))


if __name__ == '__main__':
    main()
