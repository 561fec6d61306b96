/*
 * Gives tests an installed geography without real data: the fields are set on an object,
 * serialised to memory and written in one go.
 */
#pragma once
#include <QByteArray>
#include <QString>

#include "PackTestSupport.h"
#include "model/BaseGeography.h"
#include "support/Streams.h"

// Writes a base-geography file that holds only its header.
inline void WriteGeographyHeader(const QString& fileName, const QString& country, const QString& type,
                                 const QString& description, int version)
{
  TBaseGeography g;
  g.SetCountry(country);
  g.SetShapeTypeID(type);
  g.SetDescription(description);
  // Version 1 gives the text 2011, version 2 gives 2012.
  g.SetDateAsText(QStringLiteral("20%1").arg(10 + version));
  g.SetFileVersion(version);
  QByteArray bytes;
  TBinaryWriter writer(bytes);
  g.WriteHeader(writer, 0);
  WriteTextFile(fileName, bytes);
}
