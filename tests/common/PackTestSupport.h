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
};

// Writes a zip with python's zipfile (deflate); tagged: the first four bytes
// become the pack tag. Fails the current test when python fails.
void MakePythonPack(const QString& fileName, const std::vector<TPyEntry>& entries, bool tagged);

// Every path below the folder (links not followed) with its kind and content
// (none of a pipe, socket or device), sorted: two equal lists mean an
// unchanged tree.
QStringList TreeSnapshot(const QString& folder);

// Writes a file with its folders.
void WriteTextFile(const QString& fileName, const QByteArray& data);
QByteArray ReadTextFile(const QString& fileName);
