#pragma once
// Project files derived from one saved base project by the python peer:
// JSON edits of the saved text, written again compressed at zlib level 1.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "project/Project.h"
#include "project/TaskList.h"
#include "tests/common/TestSupport.h"
#include "tests/model/AlignmentFixture.h"

// The grid geography written under folder/v1 and a project on it (the
// alignment of the model tests, tasks "Call Ann" and "Check South") saved
// compressed as baseFile.
inline TBaseGeography WriteMergeBase(const QString& folder, const QString& baseFile)
{
  TBaseGeography geography = WriteAlignmentGrid(folder, 1);
  TProject base;
  base.LoadBaseGeography(geography);
  TAlignmentBuilder{base.Alignment()}.Build();
  base.TaskList().Add(QStringLiteral("Call Ann"));
  base.TaskList().Add(QStringLiteral("Check South"));
  base.SaveFile(baseFile);
  return geography;
}

//   derive <base> <out> <ops JSON>
// Each op is a list: ["zip", code, territory or null], ["account", id,
// territory or null], ["delete account", id], ["add territory", id],
// ["delete territory", id], ["add region", id], ["add district", id,
// region], ["district", territory, district], ["add person", id, host,
// territory], ["complete task", text], ["version", n], ["shape id", text].
inline const char* const kDeriveProjectPython = R"PY(
import json, struct, sys, zlib
base, out, ops = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
data = open(base, 'rb').read()
raw = zlib.decompress(data)
n, size = struct.unpack('<ii', raw[:8])
root = json.loads(raw[8:8 + 2 * n].decode('utf-16-le'))
a = root['Alignment']
terrs = a['Territories']['Territory List']
accts = a['Accounts']['Account List']
dists = a['Districts']['District List']
regs = a['Regions']['Region List']
people = a['People']['People']
def terr(i):
    return next(t for t in terrs if t['ID'] == i)
def take(member, value):
    for t in terrs:
        if value in t[member]:
            t[member].remove(value)
for op in ops:
    kind = op[0]
    if kind == 'zip':
        take('Assigned Zip Codes', op[1])
        if op[2]: terr(op[2])['Assigned Zip Codes'].append(op[1])
    elif kind == 'account':
        take('Assigned Accounts', op[1])
        if op[2]: terr(op[2])['Assigned Accounts'].append(op[1])
    elif kind == 'delete account':
        take('Assigned Accounts', op[1])
        accts[:] = [x for x in accts if x['ID'] != op[1]]
    elif kind == 'add territory':
        t = dict(terrs[0]); t.update({'ID': op[1], 'Name': op[1], 'Color': 255,
                                      'Assigned Zip Codes': [], 'Assigned Accounts': []})
        terrs.append(t)
    elif kind == 'delete territory':
        terrs[:] = [t for t in terrs if t['ID'] != op[1]]
        for d in dists:
            d['Assigned Territories'] = [x for x in d['Assigned Territories'] if x != op[1]]
        for p in people:
            if p.get('Assigned Territory') == op[1]: del p['Assigned Territory']
    elif kind == 'add region':
        regs.append({'Name': op[1], 'Unique ID': op[1], 'Color': 0, 'Text Color': 0, 'Label In Part': 0,
                     'Assigned Districts': []})
    elif kind == 'add district':
        dists.append({'Name': op[1], 'Unique ID': op[1], 'Color': 0, 'Text Color': 16777215, 'Label In Part': 0,
                      'Assigned Territories': []})
        next(r for r in regs if r['Unique ID'] == op[2])['Assigned Districts'].append(op[1])
    elif kind == 'district':
        for d in dists:
            d['Assigned Territories'] = [x for x in d['Assigned Territories'] if x != op[1]]
        next(d for d in dists if d['Unique ID'] == op[2])['Assigned Territories'].append(op[1])
    elif kind == 'add person':
        p = dict(people[0]); p.update({'ID': op[1], 'Name': op[1], 'Host Zip Code': op[2], 'Zip Code': op[2],
                                       'Assigned Territory': op[3]})
        people.append(p)
    elif kind == 'complete task':
        next(t for t in root['Tasks']['Items'] if t['Text'] == op[1])['Completed'] = True
    elif kind == 'version':
        root['Version of Geography'] = op[1]
    elif kind == 'shape id':
        root['Shape ID'] = op[1]
text = json.dumps(root, separators=(',', ':'), ensure_ascii=False)
units = text.encode('utf-16-le')
open(out, 'wb').write(zlib.compress(struct.pack('<ii', len(units) // 2, 2) + units, 1))
)PY";

// Writes out from base with the ops; false with the peer's message when it
// failed.
inline ::testing::AssertionResult DeriveProject(const QString& base, const QString& out, const QJsonArray& ops)
{
  const TPeerResult r =
      RunPeerPython(kDeriveProjectPython, {base, out, QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact))});
  if (r.fExitCode != 0)
    return ::testing::AssertionFailure() << r.fStderr.toStdString();
  return ::testing::AssertionSuccess();
}
