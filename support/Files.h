#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

class QFile;

// Data folders. Both the common and the user's base folder are DataRoot():
// the program's folder is GetDataFolder("Terivane"), the maker's shared one
// GetDataFolder("Common"). Folder names end with '/'.
QString GetBaseDataFolder(bool common = true);
// Base folder + "Velnar/" + name + "/", created with its missing parents; when
// that fails for the common folder, the user's folder is formed and created.
QString GetDataFolder(const QString& name, bool common = true);
// The data folder of that name + name + ".ini".
QString GetIniFileName(const QString& name, bool common = true);
// The data folder of that name + "FormSize.ini".
QString GetFormSizeFileName(const QString& name, bool common = true);

// True when a new file can be created in the folder (probed with a uniquely
// named temporary file that is removed again).
bool IsFolderWritable(const QString& folder);
// True when the file exists and cannot be opened for writing, is locked by
// another process or has an office suite's lock file beside it.
bool IsFileInUse(const QString& fileName);
// While the file is in use, asks the user to close it (OK tests again, Cancel
// gives up); false only when the user chose Cancel.
bool EnsureFileClosed(const QString& fileName);
// Size in bytes; -1 when the file cannot be examined.
std::int64_t GetFileSize64(const QString& fileName);
// Time of the last write in local time; raises std::runtime_error when the
// file does not exist.
QDateTime GetFileLastWriteTime(const QString& fileName);
// The user's temporary folder, ending with '/'.
QString GetTempFolder();
// The whole content of the open file, read at once into one buffer backed by
// huge pages where the system has them (a buffer grown piece by piece takes a
// page fault for every small page of it); false on a read error.
bool ReadOpenFile(QFile& file, QByteArray& data);

// Appends folder + name of every file matching the mask (case-insensitive,
// "*.*" matches every name), sorted by name, then, when recursive, those of
// every sub-folder in name order. The list is not cleared.
void FindFiles(const QString& folder, const QString& mask, bool recursive, QStringList& list);

// Replaces the characters that file names cannot hold: " % * / \ | by "-",
// ':' by " -", '<' by "(", '>' by ")", '?' by a blank.
QString MakeValidFileName(const QString& text);
// One safe component of a file name: MakeValidFileName's replacements,
// control characters, non-characters (U+FFFE, U+FFFF, U+FDD0..U+FDEF and the
// like) and unpaired surrogates dropped, leading dots (a hidden file) and
// trailing dots and blanks removed, at most 255
// bytes of UTF-8 (whole characters); "_" when nothing is left, so that the
// result is never empty, "." or "..".
QString SafeFileComponent(const QString& text);
// True when path lies below folder once both are resolved canonically
// (symbolic links followed; a path that does not exist yet is resolved through
// its nearest existing parent). The folder itself is not inside.
bool IsPathInside(const QString& path, const QString& folder);
// nameOnly: cleans only the part after the last separator; else the whole text.
QString MakeValidFilePath(const QString& text, bool nameOnly);
// Keeps leading folders while they fit the maximum, then ".../" and the name.
QString ShortenPath(const QString& path, int maximum);
// The path of the file relative to the base folder.
QString GetRelativePath(const QString& fileName, const QString& baseFolder);
// The base folder joined with the relative path, "." and ".." resolved.
QString ExpandRelativePath(const QString& relativePath, const QString& baseFolder);
// Opens an existing local document (not a program) or an http, https, ftp or
// mailto link with the desktop's handler; anything else is refused. Does not
// wait. False when refused or when the desktop could not open it; a document
// refused or not opened is reported, naming the file and the cause.
bool ShellOpen(const QString& fileName);
