#pragma once
#include <QDate>
#include <QHash>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class TkvXLSFile;
class TProject;
class TStaticElement;
class TStaticLayer;
class TTerritory;

enum TVarnokeSpecies { varnokePets = 0, varnokeSwine = 1 };

// "Pet" or "Swine".
QString VarnokeSpeciesText(TVarnokeSpecies species);

// The alignment upload workbook of the outside compensation system: the
// override accounts ("To Customer"), for pets each county of the county
// layer with its territory ("County Alignment"), and the zip codes that do
// not agree with their county (all of them for swine). Every data row
// carries the species, the effective dates, the reason and the requester.
class TVarnokeSynygy {
public:
  TVarnokeSynygy(TProject& project, TVarnokeSpecies species);
  ~TVarnokeSynygy();
  TVarnokeSynygy(const TVarnokeSynygy&) = delete;
  TVarnokeSynygy& operator=(const TVarnokeSynygy&) = delete;

  // Builds the workbook and, unless the user gives up on a file in use,
  // saves it under the name (through a temporary file).
  void SaveToFile(const QString& fileName);

  // Maps each county of the layer, in layer order, to the territory with
  // the most assigned zip codes whose location lies inside the county's
  // shape (the first to reach the top count in zip-code order wins); a
  // county holding no assigned zip location falls back to the zip codes
  // inside its box. Empty without a county layer.
  void AssignCounties();
  const std::vector<std::pair<TStaticElement*, TTerritory*>>& CountyAssignment() const { return fCountyAssignment; }

  TStaticLayer* CountyLayer() const { return fCountyLayer; }
  void SetCountyLayer(TStaticLayer* layer) { fCountyLayer = layer; }
  const QString& UnassignedTerritory() const { return fUnassigned; }
  void SetUnassignedTerritory(const QString& value) { fUnassigned = value; }
  TVarnokeSpecies Species() const { return fSpecies; }
  void SetSpecies(TVarnokeSpecies value) { fSpecies = value; }
  const QDate& StartDate() const { return fStartDate; }
  void SetStartDate(const QDate& value) { fStartDate = value; }
  const QDate& EndDate() const { return fEndDate; }
  const QString& Reason() const { return fReason; }
  void SetReason(const QString& value) { fReason = value; }
  const QString& RequestedBy() const { return fRequestedBy; }
  void SetRequestedBy(const QString& value) { fRequestedBy = value; }

  // "Varnoke " + species + " Synygy Upload (yyyy-mm-dd).xlsx", a valid file name.
  static QString DefaultFileName(TVarnokeSpecies species, const QDate& today);

private:
  void WriteCustomerSheet();
  void WriteCountySheet();
  void WriteZipcodeSheet();
  // Species in column 1, the dates, reason and requester from column
  // dateColumn on.
  void WriteStamp(int row, int dateColumn);
  void FormatDates(int lastRow, int dateColumn);
  // The county element holding each zip code's location, in zip-code order.
  const std::vector<TStaticElement*>& ZipCounties();

  std::unique_ptr<TkvXLSFile> xls;
  TProject& fProject;
  TStaticLayer* fCountyLayer = nullptr;
  QString fReason;
  QDate fStartDate;
  QDate fEndDate;
  std::vector<std::pair<TStaticElement*, TTerritory*>> fCountyAssignment;
  QHash<const TStaticElement*, TTerritory*> fCountyMap;
  std::vector<TStaticElement*> fZipCounties;
  bool fZipCountiesValid = false;
  TVarnokeSpecies fSpecies;
  QString fRequestedBy;
  QString fUnassigned = QStringLiteral("799");
};
