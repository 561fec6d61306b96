#!/usr/bin/env python3
"""Checks that the help page the install step puts where the program looks for it says what the README says:
check_help.py GEOBUILD README.md

Installs into a scratch data root that holds an older page, reads the installed page with Python's own HTML
parser and compares its text, word by word, with the text of the README's user part, and its pictures with the
README's picture files."""
import base64, html.parser, os, re, subprocess, sys, tempfile

geobuild, readme = sys.argv[1], sys.argv[2]


class Page(html.parser.HTMLParser):
    """The page's text (inline elements such as code joined to their neighbours) and its pictures."""
    BLOCKS = {'p', 'li', 'ul', 'pre', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'body', 'img'}

    def __init__(self):
        super().__init__()
        self.text, self.pictures, self.skip = [], [], 0

    def handle_starttag(self, tag, attrs):
        if tag in ('style', 'title'):
            self.skip += 1
        if tag in self.BLOCKS:
            self.text.append(' ')
        if tag == 'img':
            a = dict(attrs)
            self.pictures.append(a['src'])
            self.text.append(' %s ' % a.get('alt', ''))

    def handle_endtag(self, tag):
        if tag in ('style', 'title'):
            self.skip -= 1
        if tag in self.BLOCKS:
            self.text.append(' ')

    def handle_data(self, data):
        if not self.skip:
            self.text.append(data)

    @property
    def words(self):
        return ''.join(self.text).split()


def readme_text(path):
    """The words and pictures of the README up to its developers' part, without the Markdown marks."""
    lines = open(path, encoding='utf-8').read().split('\n')
    end = next((k for k, x in enumerate(lines) if x.startswith('## Source layout')), len(lines))
    words, pictures, code = [], [], False
    for line in lines[:end]:
        if line.startswith('```'):
            code = not code
            continue
        if not code:
            if m := re.match(r'^!\[([^]]*)\]\(([^)]+)\)$', line.strip()):
                pictures.append(os.path.join(os.path.dirname(path), m.group(2)))
                line = m.group(1)
            line = re.sub(r'^#{1,6} |^\s*- ', '', line).replace('`', '')
        words += line.split()
    return words, pictures


with tempfile.TemporaryDirectory() as root:
    help_folder = os.path.join(root, 'Velnar', 'Terivane', 'Help')
    os.makedirs(help_folder)
    page = os.path.join(help_folder, 'index.html')
    with open(page, 'w') as f:
        f.write('<html><body>Not available in this version: everything.</body></html>\n')
    r = subprocess.run([geobuild, '--install', '--data-root', root], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        sys.exit('terivane-geobuild --install failed:\n' + r.stdout)
    if 'Installed ' + page not in r.stdout.splitlines():
        sys.exit('the install step did not replace the older help page ' + page + ':\n' + r.stdout)
    parser = Page()
    parser.feed(open(page, encoding='utf-8').read())

want, pictures = readme_text(readme)
got = parser.words
if got != want:
    k = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    sys.exit('the installed help page differs from the README at word %d:\n  page:   %s\n  README: %s'
             % (k, ' '.join(got[max(0, k - 8):k + 12]), ' '.join(want[max(0, k - 8):k + 12])))
if len(parser.pictures) != len(pictures):
    sys.exit('the page has %d pictures, the README %d' % (len(parser.pictures), len(pictures)))
for src, file in zip(parser.pictures, pictures):
    prefix = 'data:image/png;base64,'
    if not src.startswith(prefix) or base64.b64decode(src[len(prefix):]) != open(file, 'rb').read():
        sys.exit('the page does not hold the picture ' + file)
print('the installed help page says what the README says (%d words, %d pictures)' % (len(want), len(pictures)))
