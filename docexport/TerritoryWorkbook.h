#pragma once
// The workbook of one territory, as the main window writes it.

#include <QString>
#include <stdexcept>

class TGeoBox;
class TPreferences;
class TSalesForceAlignment;
class TTerritory;
class TTerritoryMapView;

// A workbook that was built but could not be saved; what() names the file
// and the reason.
class EWorkbookSaveError : public std::runtime_error {
public:
  EWorkbookSaveError(const QString& file, const QString& reason);
  const QString& File() const { return fFile; }
  const QString& Reason() const { return fReason; }

private:
  QString fFile;
  QString fReason;
};

// The territory's workbook written to the file by a batch export without a
// folder that knows only the territory map view (its picture is drawn from
// it); on the GUI thread. True when written, false when the user kept the
// file in use; a failed save raises EWorkbookSaveError.
bool CreateTerritoryWorkbook(TSalesForceAlignment& alignment, const TGeoBox& defaultZoom,
                             TTerritoryMapView* territoryMapView, TPreferences* preferences, TTerritory* territory,
                             const QString& fileName);
