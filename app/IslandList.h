#pragma once
#include <QByteArray>
#include <QString>

class TAlignmentZipcodes;

// The island list of the zip codes, in list order and in three groups:
// "Geographic" (islands with a shape of their own), "Pseudo Point" (islands
// that are pseudo points, point zip codes included) and "Point". The first
// line of a group holds its label, every line the zip code's ID; each field
// is quoted, inner quotes doubled. UTF-8 without byte-order mark, CR LF line
// ends; empty when there is no island.
QByteArray IslandListText(const TAlignmentZipcodes& zips);

// Writes the text as the whole file through a temporary file in the target
// folder; the old file stays when the write fails. Throws std::runtime_error
// with the reason.
void SaveIslandList(const QByteArray& text, const QString& fileName);
