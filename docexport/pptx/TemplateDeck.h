#pragma once
#include <QString>

// Packs the parts of a deck kept as files below partsFolder (relative paths
// are the part names; "[Content_Types].xml" first, the rest by name, any
// SOURCE.md left out) into a presentation file.
void WriteTemplateDeck(const QString& partsFolder, const QString& outputFile);
