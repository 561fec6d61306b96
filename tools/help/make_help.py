#!/usr/bin/env python3
"""The help start page, made from the README's user part at build time: make_help.py README.md OUT/index.html
Pictures (a line "![text](file)") are embedded in the page, so it is one file."""
import base64, html, os, re, sys

def inline(t):
    parts = re.split(r'(`[^`]*`)', t)
    out = []
    for p in parts:
        if p.startswith('`') and p.endswith('`') and len(p) >= 2:
            out.append('<code>' + html.escape(p[1:-1], quote=False) + '</code>')
        else:
            out.append(html.escape(p, quote=False))
    return ''.join(out)

src, dst = sys.argv[1], sys.argv[2]
lines = open(src, encoding='utf-8').read().split('\n')
# The user's part only: the developers' sections from the source layout on are left out.
lines = lines[:next((k for k, x in enumerate(lines) if x.startswith('## Source layout')), len(lines))]
out = ['<!DOCTYPE html>', '<html lang="en">', '<head>', '<meta charset="utf-8">', '<title>Terivane Help</title>',
       '<style>body{font-family:sans-serif;max-width:60em;margin:2em auto;line-height:1.45}code,pre{background:#f3f3f3}</style>',
       '</head>', '<body>']
i, para, items = 0, [], None
def flush():
    global para, items
    if para:
        out.append('<p>' + inline(' '.join(para)) + '</p>'); para = []
    if items is not None:
        out.append('<ul>'); out.extend('<li>' + inline(' '.join(x)) + '</li>' for x in items); out.append('</ul>'); items = None
while i < len(lines):
    l = lines[i]
    if l.startswith('```'):
        flush(); i += 1; block = []
        while i < len(lines) and not lines[i].startswith('```'):
            block.append(lines[i]); i += 1
        out.append('<pre>' + html.escape('\n'.join(block), quote=False) + '\n</pre>')
    elif m := re.match(r'^!\[([^]]*)\]\(([^)]+)\)$', l.strip()):
        flush()
        data = base64.b64encode(open(os.path.join(os.path.dirname(src), m.group(2)), 'rb').read()).decode()
        out.append(f'<p><img src="data:image/png;base64,{data}" alt="{html.escape(m.group(1))}" style="max-width:100%"></p>')
    elif m := re.match(r'^(#{1,6}) (.*)', l):
        flush(); n = len(m.group(1)); out.append(f'<h{n}>{inline(m.group(2))}</h{n}>')
    elif not l.strip():
        flush()
    elif re.match(r'^\s*- ', l):
        if para:
            out.append('<p>' + inline(' '.join(para)) + '</p>'); para = []
        if items is None: items = []
        items.append([re.sub(r'^\s*- ', '', l)])
    elif items is not None and l.startswith(' '):
        items[-1].append(l.strip())
    else:
        if items is not None: flush()
        para.append(l.strip())
    i += 1
flush()
out += ['</body>', '</html>']
os.makedirs(os.path.dirname(os.path.abspath(dst)), exist_ok=True)
# Through a temporary file: a failed run leaves no half page.
with open(dst + '.tmp', 'w', encoding='utf-8') as f:
    f.write('\n'.join(out) + '\n')
os.replace(dst + '.tmp', dst)
