#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// One entry of a pack made by python's zipfile.
struct TPyEntry {
  QString fName;
  QString fData;
  bool fSymlink = false;
  long long fDeclaredSize = -1;  // >= 0: the size fields are overwritten with it
  long long fZeros = 0;          // > 0: the data is that many zero bytes instead
};

// Writes a zip with python's zipfile (deflate); tagged: the first four bytes
// become the pack tag. Fails the current test when python fails.
void MakePythonPack(const QString& fileName, const std::vector<TPyEntry>& entries, bool tagged);

// One entry of a pack written byte by byte: stored (no compression), with a
// declared uncompressed size that may differ from the data; sizes from
// 0xFFFFFFFF up go into a zip64 extra field.
struct TRawEntry {
  QString fName;
  QByteArray fData;
  unsigned long long fDeclaredSize;
};
// Writes such a pack (tagged: the first four bytes become the pack tag).
void MakeRawPack(const QString& fileName, const std::vector<TRawEntry>& entries, bool tagged);

// Every path below the folder (links not followed) with its kind and content
// (none of a pipe, socket or device), sorted: two equal lists mean an
// unchanged tree.
QStringList TreeSnapshot(const QString& folder);

// Writes a file with its folders.
void WriteTextFile(const QString& fileName, const QByteArray& data);
QByteArray ReadTextFile(const QString& fileName);
