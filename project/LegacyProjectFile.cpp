// TProject's legacy binary file: SaveToFile and LoadFromFile.
#include "project/LegacyProjectFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <zlib.h>

#include "map/layers/RoadLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/TownLayer.h"
#include "map/layers/WorldLayer.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/SalesForceAlignment.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "support/Files.h"
#include "support/Streams.h"

QString LegacyProjectTitle()
{
  return QStringLiteral("Terivane Project - Velnar %1").arg(QDate::currentDate().year());
}

// The header stays uncompressed in head, while the records collect in a buffer of their own that
// is compressed as a whole. LoadFromFile reads both parts by position, so a value or record added,
// dropped or moved here has to change there too.
QByteArray LegacyProjectImage(const TProject& project)
{
  QByteArray head;
  TBinaryWriter h(head);
  StreamWriteString(h, LegacyProjectTitle());
  h.WriteInt32(kLegacyProjectFormat);
  const TAlignmentZipcodes& zips = project.Alignment().Zipcode();
  StreamWriteString(h, zips.Country());
  StreamWriteString(h, zips.Description());
  StreamWriteString(h, zips.ShapeTypeID());
  h.WriteInt32(zips.GeographyVersion());
  StreamWriteString(h, QString());
  QByteArray body;
  TBinaryWriter b(body);
  project.Alignment().Put(b);
  project.StaticLayerList().Put(b);
  project.ViewList().Put(b);
  head.append(DeflateInPieces(body, Z_DEFAULT_COMPRESSION));
  return head;
}

// The whole image is built in memory before the file is touched, so a record that throws gives
// srFailed and leaves the target as it was. When EnsureFileClosed refuses, the result is srSkipped
// and reason is not set.
TSaveResult TProject::SaveToFile(const QString& fileName, QString* reason)
{
  auto failed = [reason](const QString& why) {
    if (reason)
      *reason = why;
    return srFailed;
  };
  QByteArray image;
  try {
    image = LegacyProjectImage(*this);
  } catch (const std::exception& e) {
    return failed(QString::fromUtf8(e.what()));
  }
  if (!EnsureFileClosed(fileName))
    return srSkipped;
  // QSaveFile writes to a temporary file and puts it in place of the target only at commit, so a
  // failed write keeps the former file.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    return failed(file.errorString());
  if (file.write(image) != image.size() || !file.commit()) {
    const QString why = file.errorString();
    file.cancelWriting();
    return failed(why);
  }
  // The project takes the new name only after the commit; a failed or skipped save keeps the old
  // one.
  fFileName = fileName;
  return srWritten;
}

// Clears the project and takes over the new names before the file is opened, so a caller that
// catches the exception no longer has the old contents.
void TProject::LoadFromFile(const QString& fileName, const TBaseGeography& baseGeography,
                            const TOnTaskProgress& onLoadProgress, bool onlyAlignment)
{
  Clear();
  fFileName = fileName;
  fGeographyFileName = baseGeography.FileName();
  QFile file(fileName);
  QByteArray bytes;
  if (!file.open(QIODevice::ReadOnly) || !ReadOpenFile(file, bytes))
    throw std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()).toStdString());
  file.close();

  // The header was checked by the opener: here it is stepped over, the
  // reserved string whatever it holds.
  TBinaryReader head(bytes);
  StreamReadString(head);
  head.ReadInt32("file format");
  StreamReadString(head);
  StreamReadString(head);
  StreamReadString(head);
  head.ReadInt32("geography version");
  StreamReadString(head);
  QByteArray body;
  // Position is now the offset of the first byte after the header, where the zlib stream begins.
  ZlibInflateAppend(bytes.mid(qsizetype(head.Position())), body);
  bytes.clear();

  // The records are read in the order LegacyProjectImage puts them: alignment, static layer list,
  // view list.
  TBinaryReader s(body);
  fAlignment->Get(s, true, baseGeography, onLoadProgress);
  // The legacy form carries no conurbations and no islands: the project has
  // none.
  const QString folder = QFileInfo(baseGeography.FileName()).path();
  // The reader stops after the alignment here, and the two later records stay unread.
  if (onlyAlignment) {
    fWorld = std::make_unique<TWorldLayer>(fMapZoom.get());
    fCountry = std::make_unique<TCountryLayer>(fMapZoom.get());
    fCitiesLayer = std::make_unique<TCitiesLayer>(fMapZoom.get(), fPreferences);
    fRoadsLayerList = std::make_unique<TRoadsLayerList>(fMapZoom.get());
    return;
  }
  LoadRoadsAndTowns(folder, onLoadProgress);
  LoadWorld(fHighRes, onLoadProgress);
  LoadCountry();
  ClearStaticLayers();
  fStaticLayerList->LoadStaticLayers(folder, onLoadProgress);
  fStaticLayerList->Get(s);
  fView->Clear();
  fView->Get(s, ViewContext());
  LoadDefaultZoom(folder);
  if (onLoadProgress)
    onLoadProgress(this, QString(), -1);
}
