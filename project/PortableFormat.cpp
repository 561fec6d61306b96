/*
 * Turns a project into an Excel workbook with fixed sheets and builds a new project from such a
 * workbook. Both directions address cells by sheet and column number, so BuildWorkbook and
 * LoadFromFile have to change together; of the column titles, only the first account title is read
 * back. Rows refer to each other by ID or name text, so loading follows the dependencies and not
 * the sheet order: geography, data definition, districts, territories, people, zip codes,
 * segments, accounts, label lines, words. The cell helpers work on whichever sheet is active in
 * the held workbook, so a sheet must be activated before they are used.
 */
#include "project/PortableFormat.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "geometry/Projection.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/view/TerritoryMapView.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Colors.h"
#include "support/Files.h"
#include "support/Links.h"
#include "support/Prompts.h"
#include "support/Workbook.h"

namespace {

// Sheets count from 1. The geography can have a fixed number because BuildWorkbook writes the
// eight sheets up to it unconditionally.
constexpr int kGeographySheet = 8;
// Sheet 9 holds the label lines only when there were any to write. Otherwise the preferences move
// up to this place, so the reader compares the sheet's name before it uses the number.
constexpr int kLayersSheet = 9;
// The vocabulary sheet is found by this name and not by its number, so writing and reading must
// share the text.
const QString kPreferences = QStringLiteral("Preferences");
// Numbers of at most this magnitude are written as empty cells.
constexpr double kZeroValue = 1e-6;
constexpr int kProgressRows = 1024;

// Cell writes of the active sheet, following the workbook's conventions.
class TSheetWriter {
public:
  // The writer takes no sheet argument: one writer serves the whole build because AddSheet moves
  // the active sheet under it.
  explicit TSheetWriter(TXlsFile& book) : fBook(book) {}
  void Text(int row, int col, const QString& v)
  {
    // An empty text leaves the cell unset rather than storing an empty string.
    if (!v.isEmpty())
      fBook.SetCellValue(row, col, TCellValue(v));
  }
  // Writes zero as a zero. Leaving out tiny values is done by Data alone.
  void Number(int row, int col, double v) { fBook.SetCellValue(row, col, TCellValue(v)); }
  void Flag(int row, int col, bool v)
  {
    // False stays an empty cell, which TSheetReader::Flag reads back as 0 and so as false.
    if (v)
      Number(row, col, 1);
  }
  // Red, green and blue in three cells.
  void Color(int row, int col, TColor c)
  {
    std::uint8_t r = 0, g = 0, b = 0;
    // A color fills col to col + 2, so the next field starts at col + 3: on the segments sheet the
    // fill takes columns 5 to 7 and the border 8 to 10.
    ColorToRGBBytes(c, r, g, b);
    Number(row, col, r);
    Number(row, col + 1, g);
    Number(row, col + 2, b);
  }
  void Data(int row, int col, const TDataArray& values, std::int32_t count)
  {
    // Stops at the shorter of count and the array, so a short array leaves the remaining cells
    // empty. A value of 0.0000005 lies under kZeroValue and is left out, as is NaN, for which the
    // comparison is false; both come back as 0.
    for (std::int32_t i = 0; i < count && i < std::int32_t(values.size()); ++i)
      if (std::fabs(values[std::size_t(i)]) > kZeroValue)
        Number(row, col + i, values[std::size_t(i)]);
  }
  void Titles(std::initializer_list<QString> titles)
  {
    // The column advances even when Text skips an empty title. The people sheet depends on this:
    // its sixth title is empty, and City still lands in column 7.
    int col = 1;
    for (const QString& t : titles)
      Text(1, col++, t);
  }

private:
  TXlsFile& fBook;
};

// Cell reads of the active sheet: an empty or non-numeric cell is 0,
// integers round half to even.
class TSheetReader {
public:
  // The sheet name serves error messages only. Reads go to the active sheet, so a reader is usable
  // only until another sheet is activated.
  TSheetReader(const TXlsFile& book, QString sheet) : fBook(book), fSheet(std::move(sheet)) {}
  QString Text(int row, int col) const { return fBook.GetStringFromCell(row, col); }
  // A cell holding nothing but spaces counts as blank, so a row with such a key cell is skipped by
  // the loading loops.
  bool Blank(int row, int col) const { return Text(row, col).trimmed().isEmpty(); }
  double Number(int row, int col) const
  {
    const TCellValue v = fBook.GetCellValue(row, col).Result();
    // Text that merely looks like a number is not converted. Infinities and NaN become 0 as well,
    // so Integer can clamp and cast whatever it gets from here.
    return v.fKind == TCellValueKind::Number && std::isfinite(v.fNumber) ? v.fNumber : 0;
  }
  std::int32_t Integer(int row, int col) const
  {
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double v = std::nearbyint(Number(row, col));
    // The clamp has to come before the cast, because converting a double outside the 32-bit range
    // is undefined. A cell of 1e12 gives 2147483647.
    return std::int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
  }
  // Goes through the rounding of Integer, so 0.4 is false while 0.6 and -1 are true.
  bool Flag(int row, int col) const { return Integer(row, col) != 0; }
  // A member number outside 0..last gives the first member.
  template <class E> E Member(int row, int col, int last) const
  {
    // The check is made on the integer, before it becomes an enumerator. The bound is inclusive,
    // so callers pass the highest enumerator they accept, such as ssCross for shapes.
    const std::int32_t v = Integer(row, col);
    return E(v >= 0 && v <= last ? v : 0);
  }
  TColor Color(int row, int col) const
  {
    // Each channel is clamped by itself: 300, -5, 128 becomes 255, 0, 128. Three empty cells give
    // black.
    auto channel = [&](int c) { return std::clamp(Integer(row, c), 0, 255); };
    return RGBColor(channel(col), channel(col + 1), channel(col + 2));
  }
  // Rows count from 1, so the count is also the number of the last row and the loops run up to and
  // including it.
  int Rows() const { return fBook.RowCount(); }
  // Does not return, so the code after a call may take the checked condition as met.
  [[noreturn]] void Fail(int row, const QString& why) const
  {
    throw EInvalidFile(QStringLiteral("sheet \"%1\", row %2: %3").arg(fSheet).arg(row).arg(why));
  }

private:
  const TXlsFile& fBook;
  QString fSheet;
};

// Progress of a sheet read under its caption: 0, every 1024 rows, then 1.
class TRowProgress {
public:
  TRowProgress(const TOnTaskProgress& progress, const void* sender, QString caption, int rows)
      : fProgress(progress), fSender(sender), fCaption(std::move(caption)), fRows(std::max(1, rows))
  {
    // Reporting here shows the caption before the first row is read. The row count was raised to
    // at least 1 above, which keeps the division in Row defined for an empty sheet.
    Report(0);
  }
  void Row(int row)
  {
    // Callers pass every row and this picks the ones to report: with 4096 rows, row 1024 reports
    // 0.25 and row 2048 reports 0.5.
    if (row % kProgressRows == 0)
      Report(double(row) / fRows);
  }
  void Done() { Report(1); }

private:
  void Report(double f) const
  {
    // LoadFromFile's default argument is an empty callback, so it is tested before each call.
    if (fProgress)
      fProgress(fSender, fCaption, f);
  }
  // Held by reference: the callback must outlive this object.
  const TOnTaskProgress& fProgress;
  const void* fSender;
  QString fCaption;
  int fRows;
};

// The host's ID when it differs from the address's zip code text.
QString HostText(const TZipcode* host, const QString& zipText)
{
  // An empty result means that host and zip code agree or that there is no host. Loading takes an
  // empty host cell as "use the zip code itself", so only a real difference needs a cell: zip code
  // 12345 hosted by 12346 writes 12346.
  return host && host->ID() != zipText ? host->ID() : QString();
}

// The base geography sheet 8 names, exactly that version; nullptr when the
// workbook has fewer sheets or none is installed.
TBaseGeography* NamedGeography(TXlsFile& book, const TBaseGeographyList& catalogue)
{
  if (book.SheetCount() < kGeographySheet)
    return nullptr;
  // This sheet stays active after the call, so whoever reads another sheet next has to activate it
  // first.
  book.SetActiveSheet(kGeographySheet);
  const TSheetReader s(book, book.SheetName());
  // The values are in column 2, beside their labels. Row 2, the description, takes no part in
  // identifying the geography.
  const QString country = s.Text(1, 2), shapeID = s.Text(3, 2);
  const std::int32_t version = s.Integer(4, 2);
  if (!catalogue.Exists(country, shapeID, version))
    return nullptr;
  return catalogue.Find(country, shapeID, version, true);
}

// Only view 0 is looked at. If it is of another kind the cast gives nullptr, and both saving and
// loading then pass over the label lines.
TTerritoryMapView* FirstTerritoryMap(const TProject& project)
{
  return project.ViewList().Count() > 0 ? dynamic_cast<TTerritoryMapView*>(project.ViewList().View(0)) : nullptr;
}

} // namespace

TPortableFormat::TPortableFormat(const QString& dataFolder)
    : fGeography(std::make_unique<TBaseGeographyList>(false, dataFolder))
{
}

// Defaulted here and not in the header, because unique_ptr needs the complete workbook and
// catalogue types to delete them and the header only declares their names.
TPortableFormat::~TPortableFormat() = default;

// Works on a workbook and a catalogue of its own, so it needs no object and leaves none changed.
bool TPortableFormat::CanLoadFile(const QString& fileName, const QString& dataFolder)
{
  TkvXLSFile book;
  try {
    book.Open(fileName);
  } catch (const std::runtime_error& e) {
    throw EDetailedError("Cannot Open File", fileName + QStringLiteral(": ") + QString::fromUtf8(e.what()));
  }
  const TBaseGeographyList catalogue(false, dataFolder);
  // A file that cannot be opened has already raised its error. From here on a runtime error only
  // means that the workbook is not one of ours, which is a plain false.
  try {
    return NamedGeography(book, catalogue) != nullptr;
  } catch (const std::runtime_error&) {
    return false;
  }
}

bool TPortableFormat::IsValidFile() const
{
  if (!fWorkbook)
    return false;
  try {
    // Makes sheet 8 the active sheet of the held workbook although the method is const, since
    // constness does not reach through the unique_ptr.
    return NamedGeography(*fWorkbook, *fGeography) != nullptr;
  } catch (const std::runtime_error&) {
    return false;
  }
}

void TPortableFormat::AddSheet(const QString& name)
{
  fWorkbook->AddSheet();
  // The count is also the number of the last sheet, so the sheet just added becomes the target of
  // the cell writes that follow.
  fWorkbook->SetActiveSheet(fWorkbook->SheetCount());
  // The names so far are passed along because some sheets are named with the project's own words:
  // a district plural of "People" would otherwise meet the fixed sheet of that name.
  fWorkbook->SetSheetName(MakeSheetName(name, &fSheetNames));
}

// Builds everything in memory and leaves the saving to the callers. Each table puts its titles in
// row 1 and its records from row 2 on, in the columns that LoadFromFile expects.
void TPortableFormat::BuildWorkbook(const TProject& project)
{
  fWorkbook.reset();
  // Names left from an earlier build would otherwise count as taken in the new workbook.
  fSheetNames.clear();
  fWorkbook = std::make_unique<TkvXLSFile>(1, true);
  // The blank first sheet is deleted at the end; its name must not clash.
  fWorkbook->SetSheetName(QStringLiteral("\x01"));
  TSalesForceAlignment& a = project.Alignment();
  const TAlignmentZipcodes& zips = a.Zipcode();
  const TDataDefinition& dd = a.DataDefinition();
  // Sets the number of data columns on the account and zip code sheets. LoadFromFile gets its own
  // count from the rows of the data definition sheet.
  const std::int32_t dataCount = dd.NumericCount();
  TSheetWriter w(*fWorkbook);
  auto dataTitles = [&](int col) {
    for (std::int32_t i = 0; i < dataCount; ++i)
      w.Text(1, col + i, dd.GetData(i)->Name());
  };

  // 1. Accounts.
  const TAlignmentAccounts& accounts = a.Account();
  AddSheet(accounts.AccountPlural());
  w.Titles({accounts.AccountName() + QStringLiteral(" ID"), accounts.AccountName() + QStringLiteral(" Name"),
            QStringLiteral("Street"), QStringLiteral("Street 2"), QStringLiteral("City"), QStringLiteral("State"),
            zips.ShapeName(), QStringLiteral("Host"), QStringLiteral("Latitude"), QStringLiteral("Longitude"),
            QStringLiteral("Segment"), QStringLiteral("Territory")});
  // Twelve fixed columns come first, so data element 0 is in column 13 and element 5 in column 18.
  // The reader uses the same offset.
  dataTitles(13);
  int row = 2;
  for (const auto& acc : accounts.AccountList()) {
    w.Text(row, 1, acc->ID());
    w.Text(row, 2, acc->Name());
    w.Text(row, 3, acc->StreetAddress());
    w.Text(row, 4, acc->StreetAddress2());
    w.Text(row, 5, acc->City());
    w.Text(row, 6, acc->State());
    w.Text(row, 7, acc->Zipcode());
    w.Text(row, 8, HostText(acc->HostZip(), acc->Zipcode()));
    // Only exact positions are written. Any coordinates found on the sheet are loaded as exact, so
    // writing an approximate position would promote it.
    if (acc->GeocodeStatus() == gsExact) {
      // The model keeps the latitude in Mercator form, so it is converted here and converted back
      // on loading; the longitude is written as it is.
      w.Number(row, 9, MercatorToLatitude(acc->Latitude()));
      w.Number(row, 10, acc->Longitude());
    }
    w.Text(row, 11, acc->Segment());
    if (acc->Territory())
      w.Text(row, 12, acc->Territory()->ID());
    w.Data(row, 13, acc->Data(), dataCount);
    ++row;
  }

  // 2. Zip codes.
  AddSheet(zips.ShapeNamePlural());
  w.Titles({zips.ShapeName(), QStringLiteral("Territory")});
  // Only two fixed columns precede the data here, so element 0 is in column 3.
  dataTitles(3);
  row = 2;
  for (const auto& z : zips.ZipcodeList()) {
    w.Text(row, 1, z->ID());
    if (z->Territory())
      w.Text(row, 2, z->Territory()->ID());
    w.Data(row, 3, z->NumericData(), dataCount);
    ++row;
  }

  // 3. Customer segments, the unassigned one first under a name.
  const TSegmentList& segments = accounts.Segment();
  AddSheet(QStringLiteral("Customer Segments"));
  w.Titles({QStringLiteral("Name"), QStringLiteral("Shape"), QStringLiteral("Size"), QStringLiteral("Transparent"),
            QStringLiteral("Fill Red"), QStringLiteral("Fill Green"), QStringLiteral("Fill Blue"),
            QStringLiteral("Border Red"), QStringLiteral("Border Green"), QStringLiteral("Border Blue")});
  for (std::int32_t i = 0; i < segments.Count(); ++i) {
    const TSegment* s = segments.GetSegment(i);
    row = i + 2;
    // Loading recognises the unassigned segment by its place in row 2 and not by this caption, so
    // it must stay the first record.
    w.Text(row, 1, i == 0 ? QStringLiteral("No Segment") : s->Name());
    // Shapes are stored as enumerator numbers. Reordering TSegmentShape would change the meaning
    // of workbooks already written.
    w.Number(row, 2, int(s->Shape()));
    w.Number(row, 3, s->ShapeSize());
    w.Flag(row, 4, s->Transparent());
    w.Color(row, 5, s->FillColor());
    w.Color(row, 8, s->PenColor());
  }

  // 4. Territories.
  const TTerritoryList& territories = a.Territory();
  const TDistrictList& districts = a.District();
  AddSheet(QStringLiteral("Territories"));
  w.Titles({QStringLiteral("ID"), QStringLiteral("Name"), districts.DistrictName(), QStringLiteral("Center"),
            QStringLiteral("Locked"), QStringLiteral("Fill Red"), QStringLiteral("Fill Green"),
            QStringLiteral("Fill Blue"), QStringLiteral("Text Red"), QStringLiteral("Text Green"),
            QStringLiteral("Text Blue")});
  for (std::int32_t i = 0; i < territories.Count(); ++i) {
    TTerritory* t = territories.Territory(i);
    row = i + 2;
    w.Text(row, 1, t->ID());
    w.Text(row, 2, t->Name());
    if (t->District())
      w.Text(row, 3, t->District()->ID());
    if (const TZipcode* center = t->Center())
      w.Text(row, 4, center->ID());
    w.Flag(row, 5, t->Locked());
    w.Color(row, 6, t->Color());
    w.Color(row, 9, t->TextColor());
  }

  // 5. Districts: the name first, the ID the territories refer to last.
  AddSheet(districts.DistrictNamePlural());
  w.Titles({QStringLiteral("Name"), QStringLiteral("Fill Red"), QStringLiteral("Fill Green"),
            QStringLiteral("Fill Blue"), QStringLiteral("Text Red"), QStringLiteral("Text Green"),
            QStringLiteral("Text Blue"), QStringLiteral("ID")});
  for (std::int32_t i = 0; i < districts.Count(); ++i) {
    const TDistrict* d = districts.District(i);
    row = i + 2;
    w.Text(row, 1, d->Name());
    w.Color(row, 2, d->Color());
    w.Color(row, 5, d->TextColor());
    // Loading falls back to the name in column 1 when this cell is blank.
    w.Text(row, 8, d->ID());
  }

  // 6. People.
  const TSalesRepList& people = a.Rep();
  AddSheet(QStringLiteral("People"));
  w.Titles({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Male"), QStringLiteral("Territory"),
            QStringLiteral("Address"), QString(), QStringLiteral("City"), QStringLiteral("State"), zips.ShapeName(),
            QStringLiteral("Host"), QStringLiteral("Latitude"), QStringLiteral("Longitude"), QStringLiteral("Email"),
            QStringLiteral("Fulltime"), QStringLiteral("Rank")});
  row = 2;
  for (const TSalesRep* p : people.List()) {
    w.Text(row, 1, p->ID());
    w.Text(row, 2, p->Name());
    w.Flag(row, 3, p->Male());
    if (p->Territory())
      w.Text(row, 4, p->Territory()->ID());
    w.Text(row, 5, p->StreetAddress());
    w.Text(row, 6, p->StreetAddress2());
    w.Text(row, 7, p->City());
    w.Text(row, 8, p->State());
    w.Text(row, 9, p->Zipcode());
    // The same convention as on the accounts sheet: an empty cell means that the zip code is its
    // own host.
    w.Text(row, 10, HostText(p->HostZip(), p->Zipcode()));
    if (p->GeocodeStatus() == gsExact) {
      w.Number(row, 11, MercatorToLatitude(p->Latitude()));
      w.Number(row, 12, p->Longitude());
    }
    w.Text(row, 13, p->Email());
    w.Number(row, 14, p->FullTime());
    w.Number(row, 15, p->PerformanceRating());
    ++row;
  }

  // 7. The numeric data definition.
  AddSheet(QStringLiteral("Data Definition"));
  w.Titles({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Scope"), QStringLiteral("Prefix"),
            QStringLiteral("Suffix"), QStringLiteral("Decimals"), QStringLiteral("Thousand"),
            QStringLiteral("Red Negative"), QStringLiteral("Show Zero"), QStringLiteral("Zero String")});
  // The order of these rows carries meaning: row i + 2 describes the element whose values stand in
  // column 13 + i of the accounts and column 3 + i of the zip codes.
  for (std::int32_t i = 0; i < dataCount; ++i) {
    const TDataDefinitionElement* e = dd.GetData(i);
    row = i + 2;
    w.Text(row, 1, e->Name());
    // Type and scope are enumerator numbers too, so their enumerations must keep their order.
    w.Number(row, 2, int(e->DataType()));
    w.Number(row, 3, int(e->DataScope()));
    w.Text(row, 4, e->Prefix());
    w.Text(row, 5, e->Suffix());
    w.Number(row, 6, e->Decimals());
    w.Flag(row, 7, e->ThousandSeparator());
    w.Flag(row, 8, e->RedNegative());
    w.Flag(row, 9, e->ShowZero());
    w.Text(row, 10, e->ZeroString());
  }

  // 8. The base geography.
  AddSheet(QStringLiteral("Geography"));
  w.Text(1, 1, QStringLiteral("Country:"));
  w.Text(1, 2, zips.Country());
  w.Text(2, 1, QStringLiteral("Description:"));
  w.Text(2, 2, zips.Description());
  w.Text(3, 1, QStringLiteral("Unique ID:"));
  w.Text(3, 2, zips.ShapeTypeID());
  w.Text(4, 1, QStringLiteral("Version:"));
  // NamedGeography reads country, unique ID and version from rows 1, 3 and 4. If these cells move,
  // the workbook is no longer accepted for loading.
  w.Number(4, 2, zips.GeographyVersion());

  // 9. The label lines of the first view's territory labels.
  if (const TTerritoryMapView* map = FirstTerritoryMap(project);
      map && map->TerritoryLabelLayer() && map->TerritoryLabelLayer()->Count() > 0) {
    const TTerritoryLabelLayer& labels = *map->TerritoryLabelLayer();
    AddSheet(QStringLiteral("Layers"));
    w.Titles({QStringLiteral("Type"), QStringLiteral("Index"), QStringLiteral("Caption")});
    for (int i = 0; i < labels.Count(); ++i) {
      const TTerritoryLabelElement* e = labels.Items(i);
      w.Number(i + 2, 1, int(e->LabelType()));
      w.Number(i + 2, 2, e->Index());
      w.Text(i + 2, 3, e->Caption());
    }
  }

  // 10. The vocabulary.
  AddSheet(kPreferences);
  // The two arrays run in parallel, and loading picks the words by fixed row: the rep name is
  // element 6 and so stands in row 7. A new word belongs at the end of both arrays, with the
  // loop's count raised.
  const QString labels[] = {QStringLiteral("Account Name"),        QStringLiteral("Account Name Plural"),
                            QStringLiteral("Territory Name"),      QStringLiteral("Territory Name Plural"),
                            QStringLiteral("District Name"),       QStringLiteral("District Name Plural"),
                            QStringLiteral("Rep Name"),            QStringLiteral("Rep Name Plural")};
  const QString words[] = {accounts.AccountName(),        accounts.AccountPlural(),
                           territories.TerritoryName(),   territories.TerritoryNamePlural(),
                           districts.DistrictName(),      districts.DistrictNamePlural(),
                           people.RepsCalled(),           people.RepsCalledPlural()};
  for (int i = 0; i < 8; ++i) {
    w.Text(i + 1, 1, labels[i]);
    w.Text(i + 1, 2, words[i]);
  }

  fWorkbook->SetActiveSheet(1);
  // Deleting the first sheet moves all others down by one: the accounts go from 2 to 1 and the
  // geography from 9 to kGeographySheet. The sheet numbers used for loading hold only after this
  // step.
  fWorkbook->DeleteSheet(1);
  // Leaves the accounts as the active sheet of the saved workbook.
  fWorkbook->SetActiveSheet(1);
}

TSaveResult TPortableFormat::SaveToFile(TProject& project, const QString& fileName)
{
  // Built before the target is touched, so an error while building leaves an existing file as it
  // was.
  BuildWorkbook(project);
  // A file that stays in use ends as skipped and not as failed, and no message is shown from here.
  if (!EnsureFileClosed(fileName))
    return srSkipped;
  if (!IsFolderWritable(QFileInfo(fileName).absolutePath())) {
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), QStringLiteral("Cannot write file to disk"));
    return srFailed;
  }
  fWorkbook->Save(fileName, TFileFormatType::Xlsx);
  project.SetFileName(fileName);
  return srWritten;
}

void TPortableFormat::SaveToStream(const TProject& project, QIODevice& stream)
{
  // The stream is neither opened nor closed here, so the caller passes one that is ready for
  // writing. The project's file name plays no part.
  BuildWorkbook(project);
  fWorkbook->Save(stream, TFileFormatType::Xlsx);
}

// Each step fills the model from one sheet and may rely on what the steps before it created. If
// one fails, the half-built project is destroyed as the exception leaves, while the workbook stays
// held.
std::unique_ptr<TProject> TPortableFormat::LoadFromFile(const QString& fileName, const TPreferences* preferences,
                                                         const TOnTaskProgress& onLoadProgress)
{
  fWorkbook.reset();
  fWorkbook = std::make_unique<TkvXLSFile>();
  // Runs outside the try block below, which is why the workbook engine's own errors reach the
  // caller unchanged.
  fWorkbook->Open(fileName);
  if (!IsValidFile()) {
    fWorkbook.reset();
    throw EInvalidGeography();
  }
  TXlsFile& book = *fWorkbook;
  // Activates sheet n and gives a reader for it. All readers share the one active sheet, so a
  // reader must be finished before the next call.
  auto sheet = [&book](int n) {
    book.SetActiveSheet(n);
    return TSheetReader(book, book.SheetName());
  };
  try {
    // 1. The geography, which gives the project its side files and a
    // territory map view.
    TBaseGeography* geography = NamedGeography(book, *fGeography);
    auto project = std::make_unique<TProject>(preferences);
    // Has to come before anything is filled in, since it clears the alignment and the views. It
    // also adds the map view that receives the label lines in step 9.
    project->LoadBaseGeography(*geography, onLoadProgress);
    TSalesForceAlignment& a = project->Alignment();
    TDataDefinition& dd = a.DataDefinition();

    // 2. The data definition.
    {
      const TSheetReader s = sheet(7);
      for (int r = 2; r <= s.Rows(); ++r) {
        if (s.Blank(r, 1))
          continue;
        auto e = std::make_unique<TDataDefinitionElement>();
        e->SetName(s.Text(r, 1));
        e->SetDataType(s.Member<TDataElementType>(r, 2, detDate));
        e->SetDataScope(s.Member<TDataElementScope>(r, 3, desBoth));
        e->SetPrefix(s.Text(r, 4));
        e->SetSuffix(s.Text(r, 5));
        e->SetDecimals(s.Integer(r, 6));
        e->SetThousandSeparator(s.Flag(r, 7));
        e->SetRedNegative(s.Flag(r, 8));
        e->SetShowZero(s.Flag(r, 9));
        e->SetZeroString(s.Text(r, 10));
        dd.AddNumeric(std::move(e), true);
      }
    }
    // Taken once all definitions are in: it sizes the territories and accounts and bounds the data
    // columns read for zip codes and accounts.
    const std::int32_t dataCount = dd.NumericCount();

    // 3. Districts, by the ID column when the sheet has one.
    TDistrictList& districts = a.District();
    {
      const TSheetReader s = sheet(5);
      for (int r = 2; r <= s.Rows(); ++r) {
        const QString name = s.Text(r, 1);
        // A row with only the name North gets the ID North. With D1 in column 8 the district is
        // known as D1, and the territories have to refer to it by that.
        const QString id = s.Blank(r, 8) ? name : s.Text(r, 8);
        if (id.trimmed().isEmpty())
          continue;
        // A repeated ID is no error here, unlike for territories and people: the later row updates
        // the district it finds.
        TDistrict* d = districts.Find(id);
        if (!d) {
          auto fresh = std::make_unique<TDistrict>(id);
          // The pointer is taken before the move, which leaves fresh empty.
          d = fresh.get();
          districts.Add(std::move(fresh), false);
        }
        // A row with an ID but no name leaves the district's name as it is.
        if (!name.isEmpty())
          d->SetName(name);
        d->SetColor(s.Color(r, 2));
        d->SetTextColor(s.Color(r, 5));
      }
    }

    // 4. Territories.
    TTerritoryList& territories = a.Territory();
    {
      const TSheetReader s = sheet(4);
      for (int r = 2; r <= s.Rows(); ++r) {
        if (s.Blank(r, 1))
          continue;
        const QString id = s.Text(r, 1);
        // People, zip codes and accounts refer to territories by this ID, so a second one would
        // make those references ambiguous.
        if (territories.Find(id))
          s.Fail(r, QStringLiteral("the territory ID %1 is given twice").arg(id));
        // The segment count is the one before step 7. Segments added there reach these territories
        // through the handler that TProject::RelayModelChanges sets, so the territories may come
        // first.
        auto t = std::make_unique<TTerritory>(id, dataCount, a.Account().Segment().Count());
        t->SetName(s.Text(r, 2));
        // A district ID that is not on the district sheet leaves the territory without a district
        // and does not stop the load.
        if (!s.Blank(r, 3))
          t->SetDistrict(districts.Find(s.Text(r, 3)));
        t->SetLocked(s.Flag(r, 5));
        t->SetColor(s.Color(r, 6));
        t->SetTextColor(s.Color(r, 9));
        territories.Add(std::move(t), false);
      }
    }
    // Tells two cases apart: a blank cell means unassigned and gives nullptr, while an ID that is
    // not found stops the load, so that no assignment is lost silently.
    auto territoryOf = [&territories](const TSheetReader& s, int r, int col) -> TTerritory* {
      if (s.Blank(r, col))
        return nullptr;
      TTerritory* t = territories.Find(s.Text(r, col));
      if (!t)
        s.Fail(r, QStringLiteral("the territory %1 is not on the territories sheet").arg(s.Text(r, col)));
      return t;
    };
    const TAlignmentZipcodes& zips = a.Zipcode();
    // An empty code gives nullptr without a lookup. Codes are looked up as given, so a caller that
    // wants spaces ignored trims them first.
    auto zipOf = [&zips](const QString& code) { return code.isEmpty() ? nullptr : zips.Zipcode(code); };

    // 5. People. Names stand for IDs unless a row gives another ID, which
    // then is kept.
    {
      const TSheetReader s = sheet(6);
      // The whole sheet is looked at before the first person is created, because each person takes
      // over the setting before it gets its name. One row whose ID and name differ switches it off
      // for all.
      for (int r = 2; r <= s.Rows(); ++r)
        if (!s.Blank(r, 1) && s.Text(r, 1) != s.Text(r, 2))
          a.Rep().SetNameIsID(false);
      for (int r = 2; r <= s.Rows(); ++r) {
        if (s.Blank(r, 1))
          continue;
        const QString id = s.Text(r, 1);
        if (a.Rep().GetSalesRep(id))
          s.Fail(r, QStringLiteral("the person ID %1 is given twice").arg(id));
        auto p = std::make_unique<TSalesRep>(id, nullptr);
        p->SetNameIsID(a.Rep().NameIsID());
        p->SetName(s.Text(r, 2));
        p->SetMale(s.Flag(r, 3));
        // Calls Find directly and not territoryOf, so an unknown territory leaves the person
        // unassigned and does not stop the load.
        if (!s.Blank(r, 4))
          p->SetTerritory(territories.Find(s.Text(r, 4)));
        p->SetStreetAddress(s.Text(r, 5));
        p->SetStreetAddress2(s.Text(r, 6));
        p->SetCity(s.Text(r, 7));
        p->SetState(s.Text(r, 8));
        p->SetZipcode(s.Text(r, 9));
        QString host = s.Text(r, 10).trimmed();
        // Undoes HostText: an empty host cell stands for the person's own zip code, provided that
        // the geography has it.
        if (host.isEmpty() && zipOf(p->Zipcode()))
          host = p->Zipcode();
        if (TZipcode* zip = zipOf(host)) {
          p->SetHostZip(zip);
        } else {
          p->SetLatitude(0);
          p->SetLongitude(0);
          p->SetGeocodeStatus(gsNone);
        }
        const double latitude = s.Number(r, 11), longitude = s.Number(r, 12);
        // Exact coordinates come after the host so that they have the last word. The product tests
        // both cells at once: 40 and -75 give 3000 and are used, while 40 beside an empty cell
        // gives 0 and is ignored.
        if (std::fabs(latitude * longitude) > 1e-4) {
          p->SetLatitude(LatitudeToMercator(latitude));
          p->SetLongitude(longitude);
          p->SetGeocodeStatus(gsExact);
        }
        p->SetEmail(s.Text(r, 13));
        p->SetFullTime(s.Number(r, 14));
        p->SetPerformanceRating(s.Number(r, 15));
        a.Rep().Add(std::move(p));
      }
    }

    // 6. Zip codes, the territories' shapes built once at the end.
    {
      const TSheetReader s = sheet(2);
      // If a row fails, the switch back is not reached; that has no effect, because the project
      // goes with the exception.
      territories.SetUpdating(true);
      TRowProgress progress(onLoadProgress, this, QStringLiteral("Geographic Data"), s.Rows());
      for (int r = 2; r <= s.Rows(); ++r) {
        // Comes before the skip below, so rows that are passed over still count towards the
        // progress.
        progress.Row(r);
        TZipcode* zip = zipOf(s.Text(r, 1));
        // The zip codes come from the geography and the sheet only fills them in. A row whose code
        // the geography lacks is dropped, its territory unread.
        if (!zip)
          continue;
        // All elements are set, so the cells that Data left empty come back as 0.
        for (std::int32_t i = 0; i < dataCount; ++i)
          zip->SetNumbericData(i, s.Number(r, 3 + i));
        if (TTerritory* t = territoryOf(s, r, 2))
          t->AssignZips(zip, false, nullptr, true);
      }
      territories.SetUpdating(false);
      progress.Done();
    }

    // 7. Segments: row 2 is the unassigned segment.
    TSegmentList& segments = a.Account().Segment();
    {
      const TSheetReader s = sheet(3);
      for (int r = 2; r <= s.Rows(); ++r) {
        TSegment* segment = nullptr;
        if (r == 2) {
          segment = segments.GetSegment(0);
        } else {
          if (s.Blank(r, 1))
            continue;
          // Accounts name their segment in column 11, so a segment name may occur only once.
          if (segments.GetSegment(s.Text(r, 1)))
            s.Fail(r, QStringLiteral("the segment %1 is given twice").arg(s.Text(r, 1)));
          // Adding raises the list's event, which gives each territory loaded so far a count for
          // the new segment. All segments are in place before the first account refers to one.
          segment = segments.Add(std::make_unique<TSegment>(s.Text(r, 1)));
        }
        segment->SetShape(s.Member<TSegmentShape>(r, 2, ssCross));
        segment->SetShapeSize(s.Integer(r, 3));
        segment->SetTransparent(s.Flag(r, 4));
        segment->SetFillColor(s.Color(r, 5));
        segment->SetPenColor(s.Color(r, 8));
      }
    }

    // 8. Accounts: the sheet's name and title give the account words.
    {
      const TSheetReader s = sheet(1);
      TAlignmentAccounts& accounts = a.Account();
      accounts.SetAccountPlural(book.SheetName());
      // Takes the first word of the title, so "Account ID" gives "Account". A name of several
      // words is cut short here and is replaced by the full one in step 10 if the workbook has
      // that sheet.
      accounts.SetAccountName(s.Text(1, 1).section(QLatin1Char(' '), 0, 0));
      accounts.SetUpdating(true);
      // One row is the title row. The lower bound covers a sheet with no rows, for which the
      // difference would be -1.
      accounts.SetCapacity(std::max(0, s.Rows() - 1));
      TRowProgress progress(onLoadProgress, this, QStringLiteral("Accounts"), s.Rows());
      for (int r = 2; r <= s.Rows(); ++r) {
        progress.Row(r);
        if (s.Blank(r, 1))
          continue;
        auto acc = std::make_unique<TAccount>(s.Text(r, 1), dataCount, dd.AccountTextCount());
        for (std::int32_t i = 0; i < dataCount; ++i)
          acc->SetData(i, s.Number(r, 13 + i));
        acc->SetName(s.Text(r, 2));
        acc->SetStreetAddress(s.Text(r, 3));
        acc->SetStreetAddress2(s.Text(r, 4));
        acc->SetCity(s.Text(r, 5));
        acc->SetState(s.Text(r, 6));
        acc->SetZipcode(s.Text(r, 7));
        // The host is looked up now, as it may have to supply the position below, but it is linked
        // only after the account is in the list.
        TZipcode* host = zipOf(s.Blank(r, 8) ? acc->Zipcode() : s.Text(r, 8).trimmed());
        const double latitude = s.Number(r, 9), longitude = s.Number(r, 10);
        if (std::fabs(latitude * longitude) > 1e-4) {
          acc->SetLatitude(LatitudeToMercator(latitude));
          acc->SetLongitude(longitude);
          acc->SetGeocodeStatus(gsExact);
        } else if (host) {
          // An account with a host but no coordinates gets a random point inside the host. It is
          // already in the model's form, so the latitude is not converted, and gsZipcode keeps a
          // later save from writing it as exact.
          double y = 0, x = 0;
          host->RandomPoint(y, x);
          acc->SetLatitude(y);
          acc->SetLongitude(x);
          acc->SetGeocodeStatus(gsZipcode);
        } else {
          acc->SetGeocodeStatus(gsNone);
        }
        acc->SetSegment(s.Text(r, 11));
        TTerritory* territory = territoryOf(s, r, 12);
        // The list takes ownership and acc is empty afterwards, so only the returned pointer may
        // be used. A null answer means that the list did not take the account, and the row ends
        // without linking host or territory.
        TAccount* added = accounts.Add(std::move(acc));
        if (!added)
          continue;
        if (host)
          added->SetHostZip(host);
        if (territory)
          territory->AssignAccounts(added);
      }
      accounts.SetUpdating(false);
      progress.Done();
    }

    // 9. Label lines, when sheet 9 is not the preferences.
    if (book.SheetCount() >= kLayersSheet && book.GetSheetName(kLayersSheet) != kPreferences)
      if (TTerritoryMapView* map = FirstTerritoryMap(*project); map && map->TerritoryLabelLayer()) {
        const TSheetReader s = sheet(kLayersSheet);
        TTerritoryLabelLayer& labels = *map->TerritoryLabelLayer();
        // The sheet's lines replace those the new view came with. A workbook without this sheet
        // leaves the view's lines alone.
        labels.Clear();
        for (int r = 2; r <= s.Rows(); ++r) {
          auto e = std::make_unique<TTerritoryLabelElement>(s.Member<TTerritoryLabelElementType>(r, 1, etData), &dd);
          e->SetIndex(s.Integer(r, 2));
          e->SetCaption(s.Text(r, 3));
          labels.Add(std::move(e));
        }
      }

    // 10. The vocabulary, from the last sheet so named.
    for (int n = book.SheetCount(); n >= 1; --n)
      if (book.GetSheetName(n) == kPreferences) {
        const TSheetReader s = sheet(n);
        // Must follow step 8, whose account words come from the sheet's name and title and are
        // overwritten here.
        a.Account().SetAccountName(s.Text(1, 2));
        a.Account().SetAccountPlural(s.Text(2, 2));
        territories.SetTerritoryName(s.Text(3, 2));
        territories.SetTerritoryNamePlural(s.Text(4, 2));
        districts.SetDistrictName(s.Text(5, 2));
        districts.SetDistrictNamePlural(s.Text(6, 2));
        a.Rep().SetRepsCalled(s.Text(7, 2));
        a.Rep().SetRepsCalledPlural(s.Text(8, 2));
        // Only one sheet is used. Without any, the words stay as the preferences and the accounts
        // sheet set them.
        break;
      }

    project->SetFileName(fileName);
    return project;
  } catch (const EInvalidFile&) {
    // Stands first so that an error from Fail keeps its sheet and row and is not wrapped again by
    // the handlers below.
    throw;
  } catch (const std::runtime_error& e) {
    throw EInvalidFile(QString::fromUtf8(e.what()));
  } catch (const std::invalid_argument& e) {
    // The lists' "Duplicates not allowed". Other logic errors are faults of
    // the program, not of the file: they pass unchanged.
    throw EInvalidFile(QString::fromUtf8(e.what()));
  }
}
