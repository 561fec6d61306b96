#include "PackTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "TestSupport.h"

namespace {

const char* const kMakePack = R"PY(
import sys, json, zipfile, struct
out, tag, spec = sys.argv[1], sys.argv[2] == '1', json.loads(sys.argv[3])
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    for e in spec:
        zi = zipfile.ZipInfo(e['name'], date_time=(2020, 1, 2, 3, 4, 6))
        zi.compress_type = zipfile.ZIP_DEFLATED
        if e['symlink']:
            zi.create_system = 3
            zi.external_attr = 0o120777 << 16
        z.writestr(zi, e['data'].encode('utf-8'))
fix = {e['name']: e['size'] for e in spec if e['size'] >= 0}
if fix:
    b = bytearray(open(out, 'rb').read())
    zf = zipfile.ZipFile(out)
    p = zf.start_dir
    zf.close()
    while b[p:p + 4] == b'PK\x01\x02':
        nl, el, cl = struct.unpack('<HHH', b[p + 28:p + 34])
        name = b[p + 46:p + 46 + nl].decode('utf-8')
        lho = struct.unpack('<I', b[p + 42:p + 46])[0]
        if name in fix:
            struct.pack_into('<I', b, p + 24, fix[name])
            struct.pack_into('<I', b, lho + 22, fix[name])
        p += 46 + nl + el + cl
    open(out, 'wb').write(b)
if tag:
    with open(out, 'r+b') as f:
        f.write(b'TVGP')
)PY";

}  // namespace

void MakePythonPack(const QString& fileName, const std::vector<TPyEntry>& entries, bool tagged)
{
  QJsonArray spec;
  for (const TPyEntry& e : entries)
    spec.append(QJsonObject{{"name", e.fName}, {"data", e.fData}, {"symlink", e.fSymlink},
                            {"size", double(e.fDeclaredSize)}});
  const TPeerResult r = RunPeerPython(QString::fromLatin1(kMakePack),
                                      {fileName, tagged ? "1" : "0",
                                       QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
}

QStringList TreeSnapshot(const QString& folder)
{
  QStringList out;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    const QString rel = QDir(folder).relativeFilePath(path);
    if (info.isSymLink())
      out << rel + QStringLiteral(" -> ") + info.symLinkTarget();
    else if (info.isDir())
      out << rel + QStringLiteral("/");
    else if (!info.isFile())
      out << rel + QStringLiteral(" (pipe, socket or device)");
    else
      out << rel + QStringLiteral(" = ") + QString::fromUtf8(ReadTextFile(path));
  }
  out.sort();
  return out;
}

void WriteTextFile(const QString& fileName, const QByteArray& data)
{
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << fileName.toStdString();
  file.write(data);
}

QByteArray ReadTextFile(const QString& fileName)
{
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
