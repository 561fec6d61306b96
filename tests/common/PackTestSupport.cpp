/*
 * Builds zip packs, including ones with false sizes or symbolic links, and records folder trees so
 * that a test can compare them before and after. Both pack makers turn their entries into a JSON
 * argument for an embedded python script and fail the test if it exits with an error. The file
 * helpers below serve the snapshot and the tests.
 */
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

// zipfile records true sizes, so false ones are patched in afterwards: the script walks the
// central directory and overwrites the size there (offset 24) and in the local header (offset 22).
// A record is 46 bytes plus name, extra field and comment, so a 5-letter name with neither of the
// others leads to p + 51. Sizes are matched by name, so entries sharing a name get the last size
// given. The fields have 32 bits; a larger size makes python fail.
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
        z.writestr(zi, bytes(e['zeros']) if e['zeros'] > 0 else e['data'].encode('utf-8'))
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

// A zip of stored entries whose declared sizes are given: central directory
// sizes from 0xFFFFFFFF up in a zip64 extra field.
const char* const kMakeRawPack = R"PY(
import sys, json, struct, zlib
out, tag, spec = sys.argv[1], sys.argv[2] == '1', json.loads(sys.argv[3])
local = b''
central = b''
for e in spec:
    name = e['name'].encode('utf-8')
    data = bytes.fromhex(e['data'])
    declared = int(e['size'])
    crc = zlib.crc32(data)
    offset = len(local)
    big = declared >= 0xFFFFFFFF
    size32 = 0xFFFFFFFF if big else declared
    lextra = struct.pack('<HHQQ', 1, 16, declared, len(data)) if big else b''
    local += struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0x800, 0, 0, 0x21, crc,
                         0xFFFFFFFF if big else len(data), size32, len(name), len(lextra)) + name + lextra + data
    cextra = struct.pack('<HHQ', 1, 8, declared) if big else b''
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0x800, 0, 0, 0x21, crc, len(data), size32,
                           len(name), len(cextra), 0, 0, 0, 0, offset) + name + cextra
eocd = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(spec), len(spec), len(central), len(local), 0)
b = bytearray(local + central + eocd)
if tag:
    b[0:4] = b'TVGP'
open(out, 'wb').write(b)
)PY";

}  // namespace

// 0xFFFFFFFF in a 32-bit size field means that the real value is in the zip64 extra field, so that
// exact size has to go there too. A declared size of 5000000000 is written as 0xFFFFFFFF plus an
// extra field holding 5000000000. The checksum is that of the real data.
void MakeRawPack(const QString& fileName, const std::vector<TRawEntry>& entries, bool tagged)
{
  // Data travels as hex because a JSON string cannot carry arbitrary bytes. Sizes travel as text
  // because a JSON double is exact only up to 2^53 and would round 2^64 - 1.
  QJsonArray spec;
  for (const TRawEntry& e : entries)
    spec.append(QJsonObject{{"name", e.fName},
                            {"data", QString::fromLatin1(e.fData.toHex())},
                            {"size", QString::number(e.fDeclaredSize)}});
  const TPeerResult r = RunPeerPython(QString::fromLatin1(kMakeRawPack),
                                      {fileName, tagged ? "1" : "0",
                                       QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))});
  // A failed ASSERT leaves only this function; the calling test runs on unless it checks for the
  // failure.
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
}

void MakePythonPack(const QString& fileName, const std::vector<TPyEntry>& entries, bool tagged)
{
  // Doubles are enough for the sizes here, as they hold every value of the 32-bit field exactly.
  QJsonArray spec;
  for (const TPyEntry& e : entries)
    spec.append(QJsonObject{{"name", e.fName}, {"data", e.fData}, {"symlink", e.fSymlink},
                            {"size", double(e.fDeclaredSize)}, {"zeros", double(e.fZeros)}});
  const TPeerResult r = RunPeerPython(QString::fromLatin1(kMakePack),
                                      {fileName, tagged ? "1" : "0",
                                       QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
}

QStringList TreeSnapshot(const QString& folder)
{
  QStringList out;
  // Hidden and System bring in dot files, broken links, pipes and sockets, which a plain listing
  // leaves out.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    const QString rel = QDir(folder).relativeFilePath(path);
    // The link test comes first because isDir and isFile look at the link's target. Special files
    // are sorted out before the last branch, since opening a pipe to read it could block.
    if (info.isSymLink())
      out << rel + QStringLiteral(" -> ") + info.symLinkTarget();
    else if (info.isDir())
      out << rel + QStringLiteral("/");
    else if (!info.isFile())
      out << rel + QStringLiteral(" (pipe, socket or device)");
    else
      out << rel + QStringLiteral(" = ") + QString::fromUtf8(ReadTextFile(path));
  }
  // The iterator promises no order, so equal trees compare equal only after sorting.
  out.sort();
  return out;
}

void WriteTextFile(const QString& fileName, const QByteArray& data)
{
  // Missing parent folders are created first, since open does not make them; an existing file is
  // replaced.
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << fileName.toStdString();
  file.write(data);
}

QByteArray ReadTextFile(const QString& fileName)
{
  // A file that cannot be opened gives the same empty result as an empty file.
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
