/*
 * Lays out a map page, renders it to a bitmap or a PDF file, and keeps the page settings in a JSON
 * file. An output call chooses the geographic box, makes a page of the chosen paper size and
 * resolution, and has SetupPage derive scale, paper rectangle and origin; the drawing steps then
 * place everything through GeoToPaper. That layout is state of the object, so a page must be set
 * up before anything is drawn, and each setup replaces the one before. Settings are read when an
 * exporter is created for a map view, while a copy takes them from its source.
 */
#include "docexport/render/HighResExport.h"

#include "support/PdfPageBox.h"

#include <QFile>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

#include "docexport/render/RenderInternal.h"
#include "map/layers/Legend.h"
#include "map/layers/MapLayer.h"
#include "map/layers/RepLayer.h"
#include "map/view/MapView.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "support/DetailedError.h"
#include "support/Files.h"
#include "support/Json.h"
#include "support/JsonSettings.h"
#include "support/Prompts.h"

// These tables are indexed by enum value when the settings are written and searched by name when
// they are read. The entries must keep the order of the enum, and a changed name no longer matches
// files already saved.
const char* const kOrientationNames[3] = {"poLandscape", "poPortrait", "poAuto"};
const char* const kPaperSizeNames[17] = {
    "psLetter", "psSmallLetter", "psLedger", "psLegal", "psA0", "psA1", "psA2", "psA3", "psA4",
    "psA5", "psPoster16x20", "psPoster18x24", "psPoster22x28", "psPoster24x36", "psPoster36x48",
    "psCustomInches", "psCustomPixels"};
const char* const kTextDensityNames[6] = {"tdMaximum", "tdHighDetailed", "tdNormal", "tdLowDetail", "tdMinimum",
                                          "tdCustom"};

namespace {

// At 4 bytes per pixel this allows 536,870,912 pixels, a square of about 23,170 on each side.
constexpr double kBitmapLimit = 2147483648.0; // bytes of one page bitmap

using render_internal::RoundInt;

// Indexed by fExportType in DefaultsText, so the order must follow that enum.
const char* const kFileTypeNames[] = {"etPDF", "etPNG"};

// Short and long side of the fixed sizes, in their unit; millimetres for
// the A sizes.
struct TPaperSides {
  double fShort, fLong;
  bool fMillimetres;
};
// Indexed by THiResPaperSize and holds no rows for the two custom sizes at the end of
// kPaperSizeNames. Callers must deal with psCustomInches and psCustomPixels before they look here.
constexpr TPaperSides kPaperSides[] = {
    {8.5, 11, false}, {5.5, 8.5, false}, {11, 17, false}, {8.5, 14, false}, {841, 1189, true},
    {594, 841, true}, {420, 594, true}, {297, 420, true}, {210, 297, true}, {148, 210, true},
    {16, 20, false}, {18, 24, false}, {22, 28, false}, {24, 36, false}, {36, 48, false}};

// Converts the metric rows: A4, 210 x 297 mm, becomes about 8.27 x 11.69 inches. It has the same
// precondition as the table, a size that is not custom.
TPaperSides InchSides(THiResPaperSize size)
{
  TPaperSides s = kPaperSides[size];
  if (s.fMillimetres)
    s = {s.fShort / 25.4, s.fLong / 25.4, false};
  return s;
}

// The array is taken by reference so that its length N is deduced and stays tied to the name
// table.
template <class TEnum, std::size_t N>
void ReadEnum(const TJsonValue& root, const char* key, const char* const (&names)[N], TEnum& value)
{
  JsonReadEnumName(root, key, names, value, TEnum(0));
}

// A missing key or a value that is not a number leaves the setting alone. Whole numbers are
// accepted as well, so 1 reads as 1.0.
void ReadDouble(const TJsonValue& root, const char* key, double& value)
{
  const auto it = root.FindMember(key);
  if (it != root.MemberEnd() && it->value.IsNumber())
    value = it->value.GetDouble();
}

// Integers only: a fraction or a number outside the 32-bit range leaves the
// setting as it was.
bool ReadInt(const TJsonValue& root, const char* key, std::int32_t& value)
{
  const auto it = root.FindMember(key);
  if (it == root.MemberEnd() || !it->value.IsInt())
    return false;
  value = it->value.GetInt();
  return true;
}

// Differs from the other readers: a missing key or a value that is not a boolean gives false, not
// the setting held before.
bool ReadBool(const TJsonValue& root, const char* key)
{
  const auto it = root.FindMember(key);
  return it != root.MemberEnd() && it->value.IsBool() && it->value.GetBool();
}

// Shared by all exporters of the process, so the warning about an unwritable settings file appears
// once and not for each new exporter.
std::atomic<bool> gDefaultsWriteReported{false};

} // namespace

// --- TMagnification ---

double TMagnification::Labels() const
{
  // The mean of five separate values. After SetLabels it returns what was set; with three values
  // at 1 and two at 0.5 it returns 0.8, which none of them has.
  return (fZipcodeLabels + fAccountLabels + fTerritoryLabels + fDistrictLabels + fRegionLabels) / 5;
}

void TMagnification::SetLabels(double v)
{
  // Limits the value to 0 to 1 and overwrites the five label values, losing any differences
  // between them.
  v = std::clamp(v, 0.0, 1.0);
  fZipcodeLabels = fAccountLabels = fTerritoryLabels = fDistrictLabels = fRegionLabels = v;
}

void TMagnification::SetAll(double v)
{
  // Sets every magnification, those of the labels included, and takes the value without limiting
  // it.
  fPointZips = fCountries = fCities = fPeople = fLegend = fAccounts = v;
  fDistrictLabels = fTerritoryLabels = fZipcodeLabels = fRegionLabels = fAccountLabels = fCenters = v;
}

// --- creation ---

THighResExport::THighResExport(TMapView* xMapView, const TGeoBox& xDefaultZoom)
    : fMapView(xMapView), fDefaultView(xDefaultZoom), fMagnification(std::make_unique<TMagnification>())
{
  // Only a starting value: LoadDefaults below replaces it when the settings file names a paper
  // size.
  fPaperSize = fMapView->Alignment()->Zipcode().Miles() ? psLetter : psA4;
  // What the page shows starts from what the map view shows now. These switches are not part of
  // the defaults file.
  fShowWorld = fMapView->ShowWorld();
  fShowRoads = fMapView->ShowRoads();
  fShowCities = fMapView->ShowCities();
  fShowAccounts = fMapView->ShowAccounts();
  fShowAccountLabels = fMapView->ShowAccountLabels();
  fShowPeople = fMapView->RepLayer() && fMapView->RepLayer()->Visible();
  fShowLabels = fMapView->ShowLabels();
  fShowPointZips = fMapView->ShowPointZips();
  fShowBoundaries = fMapView->ShowBoundaries();
  fShowStaticLayers = fMapView->ShowStatic();
  fShowLegend = fMapView->Legend() && fMapView->Legend()->Visible();
  fShowCenters = fMapView->ShowCenters();
  // Comes after the assignments above, so that the values in the file win over the starting ones.
  LoadDefaults();
  // A damaged file stays as it is until the user saves the settings.
  if (!IsDamagedFile(DefaultsFileName()))
    SaveDefaults();
}

// The unnamed int only sets this constructor apart from an ordinary copy constructor. The
// resolution of 96 remains when the source runs at a reduced resolution, because Duplicate then
// leaves fResolution alone. fMagnification must exist before the body runs, as Duplicate writes
// into it.
THighResExport::THighResExport(const THighResExport& xHiRes, int)
    : fMapView(xHiRes.fMapView), fResolution(96), fMagnification(std::make_unique<TMagnification>())
{
  Duplicate(xHiRes);
}

THighResExport::~THighResExport() = default;

std::unique_ptr<THighResExport> THighResExport::Copy(const THighResExport& xHiRes)
{
  return std::unique_ptr<THighResExport>(new THighResExport(xHiRes, 0));
}

void THighResExport::Duplicate(const THighResExport& xHiRes)
{
  // Takes over settings, view and paper rectangle, but not the scale, the page size in pixels or
  // the origin. The target therefore has to set up a page of its own before it draws.
  fView = xHiRes.fView;
  // QImage shares its pixels between copies until one of them is written to, so this is cheap even
  // for a large preview.
  fPreview = xHiRes.fPreview;
  // Dropped instead of copied; PreviewMap cuts it out of fPreview again when asked.
  fPreviewMap = QImage();
  fDefaultView = xHiRes.fDefaultView;
  fPaperView = xHiRes.fPaperView;
  fPaperLeft = xHiRes.fPaperLeft;
  fPaperTop = xHiRes.fPaperTop;
  fPaperRight = xHiRes.fPaperRight;
  fPaperBottom = xHiRes.fPaperBottom;
  fFontSize = xHiRes.fFontSize;
  fReducedResolution = xHiRes.fReducedResolution;
  // A reduced resolution is a temporary state of the source and is not passed on; the target keeps
  // its own.
  if (!xHiRes.fReducedResolution)
    fResolution = xHiRes.fResolution;
  fFontName = xHiRes.fFontName;
  fFontColor = xHiRes.fFontColor;
  fMargins = xHiRes.fMargins;
  fPaperColor = xHiRes.fPaperColor;
  fPaperSize = xHiRes.fPaperSize;
  fMapView = xHiRes.fMapView;
  fPaperOrientation = xHiRes.fPaperOrientation;
  // Copies the values into the target's own object, so later changes on one side do not reach the
  // other.
  fMagnification->Copy(*xHiRes.fMagnification);
  fShowWorld = xHiRes.fShowWorld;
  fShowRoads = xHiRes.fShowRoads;
  fShowCities = xHiRes.fShowCities;
  fShowAccounts = xHiRes.fShowAccounts;
  fShowAccountLabels = xHiRes.fShowAccountLabels;
  fShowPeople = xHiRes.fShowPeople;
  fShowLabels = xHiRes.fShowLabels;
  fShowPointZips = xHiRes.fShowPointZips;
  fShowBoundaries = xHiRes.fShowBoundaries;
  fShowStaticLayers = xHiRes.fShowStaticLayers;
  fShowCenters = xHiRes.fShowCenters;
  fShowZipBoundaries = xHiRes.fShowZipBoundaries;
  fShowLegend = xHiRes.fShowLegend;
  fClipped = xHiRes.fClipped;
  fTitle = xHiRes.fTitle;
  fCustomWidthInches = xHiRes.fCustomWidthInches;
  fCustomHeightInches = xHiRes.fCustomHeightInches;
  fCustomWidthPixels = xHiRes.fCustomWidthPixels;
  fCustomHeightPixels = xHiRes.fCustomHeightPixels;
  // Assigned directly: SetTextDensity would overwrite the magnifications copied above.
  fTextDensity = xHiRes.fTextDensity;
}

// --- settings ---

void THighResExport::SetTextDensity(TTextDensity value)
{
  fTextDensity = value;
  // Each step of the enum adds a quarter: value 2 sets all magnifications to 0.5. tdCustom leaves
  // the individual values as they are.
  if (value != TTextDensity::tdCustom)
    fMagnification->SetAll(0.25 * int(value));
}

void THighResExport::SetCustomWidthInches(double v) { fCustomWidthInches = std::max(v, 1.0); }
void THighResExport::SetCustomHeightInches(double v) { fCustomHeightInches = std::max(v, 1.0); }
void THighResExport::SetCustomWidthPixels(std::int32_t v) { fCustomWidthPixels = std::max(v, 100); }
void THighResExport::SetCustomHeightPixels(std::int32_t v) { fCustomHeightPixels = std::max(v, 100); }

// --- defaults file ---

QString THighResExport::DefaultsFileName()
{
  return GetDataFolder(QStringLiteral("Terivane")) + QLatin1String(kDefaultsFileName);
}

// Every key must be spelled as LoadDefaults reads it. The text is also what SaveDefaults compares
// with the file on disk, so equal settings must give equal bytes.
QByteArray THighResExport::DefaultsText() const
{
  TJsonWriter w(true);
  w.StartObject();
  w.Key("Font Size");
  w.Double(fFontSize);
  w.Key("Font Name");
  w.String(fFontName);
  w.Key("Font Color");
  // Keeps the low 24 bits, so the number is never negative and fits the 32-bit integer that
  // ReadInt accepts.
  w.Int(std::int32_t(fFontColor & 0xFFFFFF));
  w.Key("Resolution");
  w.Int(fResolution);
  w.Key("Top Margin");
  w.Double(fMargins.fTop);
  w.Key("Left Margin");
  w.Double(fMargins.fLeft);
  w.Key("Right Margin");
  w.Double(fMargins.fRight);
  w.Key("Bottom Margin");
  w.Double(fMargins.fBottom);
  w.Key("Title Size");
  w.Double(fMargins.fTitle);
  w.Key("Show Zip Code Boundaries");
  w.Bool(fShowZipBoundaries);
  w.Key("Paper Orientation");
  w.String(QLatin1String(kOrientationNames[fPaperOrientation]));
  w.Key("Custom Height Inches");
  w.Double(fCustomHeightInches);
  w.Key("Custom Width Inches");
  w.Double(fCustomWidthInches);
  w.Key("Custom Height Pixels");
  w.Int(fCustomHeightPixels);
  w.Key("Custom Width Pixels");
  w.Int(fCustomWidthPixels);
  w.Key("Open After Save");
  w.Bool(fOpenAfterSave);
  w.Key("Export File Type");
  w.String(QLatin1String(kFileTypeNames[fExportType]));
  w.Key("Paper Size");
  w.String(QLatin1String(kPaperSizeNames[fPaperSize]));
  w.Key("City Magnification");
  w.Double(fMagnification->Cities());
  w.EndObject();
  // The text starts with the UTF-8 byte order mark. It is part of the comparison in SaveDefaults,
  // so a file without it counts as different.
  return QByteArray("\xEF\xBB\xBF") + w.Text();
}

void THighResExport::SaveDefaults()
{
  const QString name = DefaultsFileName();
  const QByteArray text = DefaultsText();
  {
    // An unchanged file is not written again, which matters because every new exporter for a map
    // view calls this. Comparing the sizes first avoids reading a file that differs anyway, and
    // the inner block closes the file before it is replaced.
    QFile old(name);
    if (old.open(QIODevice::ReadOnly) && old.size() == text.size() && old.readAll() == text)
      return;
  }
  // A file that could not be read is kept beside the new one.
  try {
    SaveSettingsFile(name, text);
  } catch (const std::runtime_error& e) {
    // exchange returns the old value, so only the first failure in the process shows the message,
    // even if two threads fail together. Later failures are passed over, and the export goes on
    // without saved settings.
    if (!gDefaultsWriteReported.exchange(true))
      Prompts().Message(TPromptKind::pkWarning, QStringLiteral("High-Resolution Export"),
                        QStringLiteral("The export settings could not be saved to %1: %2")
                            .arg(name, QString::fromUtf8(e.what())));
  }
}

void THighResExport::LoadDefaults()
{
  TJsonDocument doc;
  // Without a readable settings object everything keeps the values the constructor gave it.
  if (!ReadJsonSettingsObject(DefaultsFileName(), doc))
    return;
  const TJsonValue& root = doc;
  ReadDouble(root, "Font Size", fFontSize);
  // Cleared first, so a file without a font name leaves the name empty instead of keeping the
  // former one.
  fFontName.clear();
  if (const auto it = root.FindMember("Font Name"); it != root.MemberEnd() && it->value.IsString())
    fFontName = QString::fromUtf8(it->value.GetString(), int(it->value.GetStringLength()));
  if (std::int32_t color; ReadInt(root, "Font Color", color))
    fFontColor = TColor(color);
  // Zero and negative values are refused because the resolution is a divisor in the paper
  // calculations.
  if (std::int32_t resolution; ReadInt(root, "Resolution", resolution) && resolution > 0)
    fResolution = resolution;
  ReadDouble(root, "Top Margin", fMargins.fTop);
  ReadDouble(root, "Left Margin", fMargins.fLeft);
  ReadDouble(root, "Right Margin", fMargins.fRight);
  ReadDouble(root, "Bottom Margin", fMargins.fBottom);
  ReadDouble(root, "Title Size", fMargins.fTitle);
  // Through ReadBool a file that lacks this key turns the boundaries off.
  fShowZipBoundaries = ReadBool(root, "Show Zip Code Boundaries");
  ReadEnum(root, "Paper Orientation", kOrientationNames, fPaperOrientation);
  ReadDouble(root, "Custom Height Inches", fCustomHeightInches);
  ReadDouble(root, "Custom Width Inches", fCustomWidthInches);
  ReadInt(root, "Custom Height Pixels", fCustomHeightPixels);
  ReadInt(root, "Custom Width Pixels", fCustomWidthPixels);
  fOpenAfterSave = ReadBool(root, "Open After Save");
  ReadEnum(root, "Export File Type", kFileTypeNames, fExportType);
  ReadEnum(root, "Paper Size", kPaperSizeNames, fPaperSize);
  // Starts from the current value, so a missing key writes the same magnification back.
  double cities = fMagnification->Cities();
  ReadDouble(root, "City Magnification", cities);
  fMagnification->SetCities(cities);
}

// --- paper ---

bool THighResExport::Landscape(const TGeoBox& box, bool equalIsLandscape) const
{
  // A fixed orientation ignores the box. With poAuto the wider side of the box decides, and
  // equalIsLandscape settles the square case: CreatePageBitmap passes false for sizes given in
  // inches or millimetres, the other callers pass true.
  switch (fPaperOrientation) {
  case poLandscape:
    return true;
  case poPortrait:
    return false;
  case poAuto:
    break;
  }
  return equalIsLandscape ? box.Width() >= box.Height() : box.Width() > box.Height();
}

int THighResExport::PaperPixels(std::int32_t pixels) const
{
  // Whole inches with the fraction dropped: 1000 pixels at 300 per inch give 3. CreatePageBitmap
  // and SetupPDFPage use the custom pixel counts themselves, so the page does not lose the rest.
  return fResolution > 0 ? pixels / fResolution : 0;
}

double THighResExport::PaperWidth() const
{
  double a, b;
  // In all three branches a is the short side and b the long one, so the orientation alone picks
  // the result. It follows fView, which must hold the box of the page in question.
  if (fPaperSize == psCustomInches) {
    a = std::min(fCustomWidthInches, fCustomHeightInches);
    b = std::max(fCustomWidthInches, fCustomHeightInches);
  } else if (fPaperSize == psCustomPixels) {
    a = std::min(PaperPixels(fCustomWidthPixels), PaperPixels(fCustomHeightPixels));
    b = std::max(PaperPixels(fCustomWidthPixels), PaperPixels(fCustomHeightPixels));
  } else {
    const TPaperSides s = InchSides(fPaperSize);
    a = s.fShort;
    b = s.fLong;
  }
  return Landscape(fView, true) ? b : a;
}

double THighResExport::PaperHeight() const
{
  // Asks for the width first and returns the side that was not chosen. Comparing doubles with ==
  // works because PaperWidth returns one of these same values unchanged: for a landscape letter
  // page the width is 11, which is not a = 8.5, so the height is 8.5.
  const double w = PaperWidth();
  double a, b;
  if (fPaperSize == psCustomInches) {
    a = fCustomWidthInches;
    b = fCustomHeightInches;
  } else if (fPaperSize == psCustomPixels) {
    a = PaperPixels(fCustomWidthPixels);
    b = PaperPixels(fCustomHeightPixels);
  } else {
    const TPaperSides s = InchSides(fPaperSize);
    a = s.fShort;
    b = s.fLong;
  }
  // The other side of the pair.
  return w == a ? b : a;
}

std::int64_t THighResExport::MemoryLoad() const
{
  // Bytes at 4 per pixel; a letter page at 300 pixels per inch gives 8.5 * 11 * 300 * 300 * 4 =
  // 33,660,000.
  return std::int64_t(std::nearbyint(PaperHeight() * PaperWidth() * double(fResolution) * fResolution * 4));
}

void THighResExport::CheckPageSize(double width, double height) const
{
  // The negated comparisons also reject NaN, and the product is computed in double, so it cannot
  // overflow an integer before it is compared with the limit.
  if (fResolution <= 0 || !(width >= 1) || !(height >= 1) || width * height * 4 > kBitmapLimit)
    throw EDetailedError("page too large", QStringLiteral("A page of %1 x %2 pixels at %3 pixels per inch cannot be made")
                                               .arg(width).arg(height).arg(fResolution));
}

QImage THighResExport::CreatePageBitmap(const TGeoBox& box, bool clipped)
{
  int w, h;
  if (fPaperSize == psCustomPixels) {
    // Custom pixel counts are used exactly as given; only their order changes with the
    // orientation.
    const int lo = std::min(fCustomWidthPixels, fCustomHeightPixels), hi = std::max(fCustomWidthPixels, fCustomHeightPixels);
    const bool landscape = Landscape(box, true);
    w = landscape ? hi : lo;
    h = landscape ? lo : hi;
    CheckPageSize(w, h);
  } else {
    const double pw = PaperWidth(), ph = PaperHeight();
    // PaperWidth and PaperHeight are already turned according to fView. Sorting them removes that,
    // and the box passed in then decides the orientation of this page.
    const double lo = std::min(pw, ph) * fResolution, hi = std::max(pw, ph) * fResolution;
    const bool landscape = Landscape(box, false);
    // Runs before the rounding, so a value too large for an int never reaches RoundInt.
    CheckPageSize(hi, lo);
    w = RoundInt(landscape ? hi : lo);
    h = RoundInt(landscape ? lo : hi);
  }
  QImage page(w, h, QImage::Format_RGB32); // opaque: the PNG holds no alpha channel
  // QImage comes back null when its memory cannot be allocated. These arguments exceed the limit
  // by design, so the call is certain to throw.
  if (page.isNull())
    CheckPageSize(kBitmapLimit, kBitmapLimit);
  // 300 pixels per inch become 11811 per metre. The painter derives the pixel size of point-sized
  // fonts from this, so it must be set before any text is drawn.
  const int dpm = RoundInt(fResolution / 0.0254);
  page.setDotsPerMeterX(dpm);
  page.setDotsPerMeterY(dpm);
  page.fill(Qt::white);
  // SetupPage computes the margins from fWidth and fHeight, so both must be set before it is
  // called.
  fWidth = w;
  fHeight = h;
  SetupPage(box, clipped);
  return page;
}

void THighResExport::SetupPDFPage(QPdfWriter& document, const TGeoBox& box, bool clipped)
{
  // Tested first because the resolution is a divisor below; with a value of zero or less
  // CheckPageSize throws whatever the sizes are.
  if (fResolution <= 0)
    CheckPageSize(0, 0);
  QPageSize size;
  bool custom = false;
  if (fPaperSize == psCustomInches) {
    size = QPageSize(QSizeF(fCustomWidthInches, fCustomHeightInches), QPageSize::Inch, QString(), QPageSize::ExactMatch);
    custom = true;
  } else if (fPaperSize == psCustomPixels) {
    // Page pixels at the page resolution, so the page holds exactly the
    // pixel counts.
    size = QPageSize(QSizeF(double(fCustomWidthPixels) / fResolution, double(fCustomHeightPixels) / fResolution),
                     QPageSize::Inch, QString(), QPageSize::ExactMatch);
    custom = true;
  } else {
    // Takes the row in its own unit, not through InchSides, so an A4 page is declared as 210 x 297
    // mm without a detour through inches.
    const TPaperSides s = kPaperSides[fPaperSize];
    size = QPageSize(QSizeF(s.fShort, s.fLong), s.fMillimetres ? QPageSize::Millimeter : QPageSize::Inch, QString(),
                     QPageSize::ExactMatch);
  }
  // A custom size keeps its width and height as entered and is not turned; only the fixed sizes
  // follow the orientation.
  const bool landscape = !custom && Landscape(box, true);
  // With the writer at the page resolution, one painter unit is one page pixel, and SetupPage and
  // the drawing steps work as they do on a bitmap.
  document.setResolution(fResolution);
  if (!document.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                          QMarginsF(0, 0, 0, 0))))
    throw EDetailedError("page too large", QStringLiteral("The PDF page size is not valid"));
  // The pixel counts are taken directly because going through the page layout could round them.
  if (fPaperSize == psCustomPixels) {
    fWidth = fCustomWidthPixels;
    fHeight = fCustomHeightPixels;
  } else {
    const QSizeF inches = document.pageLayout().fullRect(QPageLayout::Inch).size();
    fWidth = inches.width() * fResolution;
    fHeight = inches.height() * fResolution;
  }
  CheckPageSize(fWidth, fHeight);
  SetupPage(box, clipped);
}

// --- layout ---

void THighResExport::SetupPage(const TGeoBox& box, bool clipped)
{
  fClipped = clipped;
  // Space for the title is reserved only when there is a title to draw and a height for it;
  // otherwise the map moves up to the top margin.
  const double band = (!fTitle.trimmed().isEmpty() && fMargins.fTitle > 0) ? fMargins.fTitle : 0;
  int left = RoundInt(fResolution * fMargins.fLeft);
  int right = RoundInt(fWidth - fResolution * fMargins.fRight);
  int top = RoundInt(fResolution * (fMargins.fTop + band));
  int bottom = RoundInt(fHeight - fResolution * fMargins.fBottom);
  const double bw = box.Width(), bh = box.Height();
  // The smaller of the two scales lets the whole box fit. For a paper area of 2400 x 3000 pixels
  // and a box 4 wide and 6 high, 3000 / 6 = 500 and 2400 / 4 = 600, so the scale is 500.
  fPPD = (bw > 0 && bh > 0) ? std::min(double(bottom - top) / bh, double(right - left) / bw) : 0;
  // Catches an empty box, margins that leave no room, and NaN. Everything after this line divides
  // by fPPD.
  if (!(fPPD > 0) || !std::isfinite(fPPD))
    throw EDetailedError("page too large", QStringLiteral("The map extent or the paper view has no size"));
  const TGeoPoint center = box.Center();
  if (clipped) {
    // Clipped: the view stays the box and the paper rectangle shrinks around its centre. In the
    // example above it becomes 4 * 500 = 2000 pixels wide instead of 2400.
    fView = box;
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    const int hw = RoundInt(bw * fPPD / 2), hh = RoundInt(bh * fPPD / 2);
    left = cx - hw;
    right = cx + hw;
    top = cy - hh;
    bottom = cy + hh;
  } else {
    // Not clipped: the paper rectangle stays and the view grows to fill it, in the same example
    // from 4 to 2400 / 500 = 4.8 wide.
    const double halfLon = (right - left) / 2.0 / fPPD, halfLat = (bottom - top) / 2.0 / fPPD;
    // Built in a local object because box may be a reference to fView itself, as in DrawPreview.
    TGeoBox view;
    view.Assign(center.Longitude() - halfLon, center.Latitude() - halfLat);
    view.Add(center.Longitude() + halfLon, center.Latitude() + halfLat);
    fView = view;
  }
  fPaperLeft = left;
  fPaperTop = top;
  fPaperRight = right;
  fPaperBottom = bottom;
  // A QRect made from two points includes both, while fPaperRight and fPaperBottom are exclusive,
  // hence the 1 taken off.
  fPaperView = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
  const int cx = (left + right) / 2, cy = (top + bottom) / 2;
  // The coordinates of page pixel (0,0), chosen so that the centre of the box falls on the centre
  // of the paper rectangle. With a centre of -90, cx = 1200 and a scale of 500 the origin is
  // -92.4, and GeoToPaper gives (-90 + 92.4) * 500 = 1200 back.
  fOriginLongitude = center.Longitude() - cx / fPPD;
  fOriginLatitude = center.Latitude() + cy / fPPD;
}

QPoint THighResExport::GeoToPaper(double longitude, double latitude) const
{
  // Latitude is subtracted the other way round because page y grows downwards while latitude grows
  // upwards. Both axes use the same scale.
  return QPoint(RoundInt((longitude - fOriginLongitude) * fPPD), RoundInt((fOriginLatitude - latitude) * fPPD));
}

bool THighResExport::InPaperView(int x, int y) const
{
  // Left and top are inside, right and bottom are not, matching fPaperView.
  return x >= fPaperLeft && x < fPaperRight && y >= fPaperTop && y < fPaperBottom;
}

// --- outputs ---

void THighResExport::PreviewSetup()
{
  // The old images are released first, so the old and the new page bitmap do not take up memory at
  // the same time.
  fPreview = QImage();
  fPreviewMap = QImage();
  fPreview = CreatePageBitmap(fView, fClipped);
}

void THighResExport::DrawPreview()
{
  fPreview = QImage();
  fPreviewMap = QImage();
  fPreview = CreatePageBitmap(fView, fClipped);
  QPainter painter(&fPreview);
  // Drawn without lists, so the visible entities of the view are filled and the whole alignment
  // forms the draw sets.
  DrawView(painter);
}

const QImage& THighResExport::PreviewMap()
{
  // Cut out on the first request and kept until the preview is made anew. The reference points to
  // the member, so its content changes with the next preview.
  if (fPreviewMap.isNull())
    fPreviewMap = fPreview.copy(fPaperView);
  return fPreviewMap;
}

void THighResExport::DrawView(const QString& xFileName, const TSimpleTerritoryList* xTerritoryList,
                              const TDistrictPtrList* xDistrictList, const TRegionPtrList* xRegionList)
{
  // If the file cannot be freed for writing, the call ends without an export and without an
  // exception.
  if (!EnsureFileClosed(xFileName))
    return;
  // QSaveFile writes to a temporary file and replaces the target only on commit, so an exception
  // on the way leaves an existing PDF untouched.
  QSaveFile file(xFileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EDetailedError("The PDF file could not be written", xFileName + QStringLiteral(": ") + file.errorString());
  {
    // Through the filter: the page gets its exact size.
    TPdfPageSizeFilter exact(file, QSizeF());
    // Declared after the filter it writes through, so it is destroyed before it; the painter in
    // turn goes before the document.
    QPdfWriter document(&exact);
    document.setCreator(QStringLiteral("Terivane"));
    document.setTitle(fTitle);
    SetupPDFPage(document, fView, fClipped);
    // The exact size is known only once SetupPDFPage has set the layout, so the filter receives it
    // here, before the painter begins.
    exact.SetPageSize(PdfPagePoints(document.pageLayout()));
    QPainter painter;
    if (!painter.begin(&document))
      throw EDetailedError("The PDF file could not be written", xFileName);
    painter.fillRect(QRectF(0, 0, fWidth, fHeight), LayerColor(fPaperColor));
    // A PDF reader widens a one-pixel line on a pixel edge to two pixels;
    // the page bitmap draws it on the pixels below and right of the edge.
    fStrokeShift = 0.5;
    try {
      DrawView(painter, xTerritoryList, xDistrictList, xRegionList);
    } catch (...) {
      // Also reset when drawing fails or is stopped, because a bitmap page drawn later by the same
      // object would otherwise have its lines moved by half a pixel.
      fStrokeShift = 0;
      throw;
    }
    fStrokeShift = 0;
    // Ends the document explicitly, so that its output is complete when the filter finishes; the
    // commit follows only after both.
    painter.end();
    if (!exact.Finish())
      throw EDetailedError("The PDF file could not be written", xFileName + QStringLiteral(": ") + file.errorString());
  }
  if (!file.commit())
    throw EDetailedError("The PDF file could not be written", xFileName + QStringLiteral(": ") + file.errorString());
  if (fOpenAfterSave)
    ShellOpen(xFileName);
}

void THighResExport::SavePNG(const QImage& page, const QString& fileName)
{
  QSaveFile file(fileName);
  bool ok = file.open(QIODevice::WriteOnly);
  // Read right after opening, since this is the only reason at hand when the file cannot be opened
  // at all.
  QString reason = file.errorString();
  if (ok) {
    QImageWriter writer(&file, "png");
    writer.setQuality(0); // zlib level 9 (the compression option is a ratio here)
    ok = writer.write(page);
    reason = writer.errorString();
    // commit is reached only after a successful write; otherwise the temporary file is discarded
    // and an older PNG stays in place.
    ok = ok && file.commit();
    if (ok)
      return;
    if (reason.isEmpty())
      reason = file.errorString();
  }
  throw EDetailedError("The PNG file could not be written", fileName + QStringLiteral(": ") + reason);
}

TGeoBox THighResExport::ListBox(const TSimpleTerritoryList* territories, const TDistrictPtrList* districts,
                                const TRegionPtrList* regions)
{
  TGeoBox box;
  // The shape decides the extent when it has one; accounts serve only entities without a shape.
  // The account box comes as a function so that it is computed only when needed.
  auto grow = [&box](const TGeoShape* shape, bool hasAccounts, auto accountBox) {
    if (shape && !shape->Box().Empty())
      box.Add(shape->Box());
    else if (hasAccounts)
      box.Add(accountBox());
  };
  if (territories)
    for (TTerritory* t : *territories)
      grow(t->Shape(), !t->Accounts().Empty(), [t] { return t->AccountBox(); });
  if (districts)
    for (TDistrict* d : *districts)
      grow(d->Shape(), d->TotalAccounts() > 0, [d] { return d->AccountBox(); });
  if (regions)
    for (TRegion* r : *regions)
      grow(r->Shape(), r->TotalAccounts() > 0, [r] { return r->AccountBox(); });
  // Adds a margin so that the entities do not touch the edge of the view. If the result is still
  // empty or a point, there is no usable extent and the default view is taken.
  box.Inflate(0.02);
  if (box.Empty() || box.IsPoint())
    return fDefaultView;
  return box;
}

void THighResExport::DrawTerritories(const QString& xFileName, const TSimpleTerritoryList* xTerritoryList)
{
  // The chosen box stays in fView after the export, so a later preview of the same object shows it
  // as well.
  fView = xTerritoryList ? ListBox(xTerritoryList, nullptr, nullptr) : fDefaultView;
  DrawView(xFileName, xTerritoryList, nullptr, nullptr);
}

void THighResExport::DrawDistricts(const QString& xFileName, const TDistrictPtrList* xDistrictList)
{
  fView = xDistrictList ? ListBox(nullptr, xDistrictList, nullptr) : fDefaultView;
  DrawView(xFileName, nullptr, xDistrictList, nullptr);
}

void THighResExport::DrawRegions(const QString& xFileName, const TRegionPtrList* xRegionList)
{
  fView = xRegionList ? ListBox(nullptr, nullptr, xRegionList) : fDefaultView;
  DrawView(xFileName, nullptr, nullptr, xRegionList);
}

void THighResExport::DrawListPNG(QImage& xPNG, bool defaultView, const TSimpleTerritoryList* territories,
                                 const TDistrictPtrList* districts, const TRegionPtrList* regions)
{
  const bool noList = !territories && !districts && !regions;
  // The default view is used when asked for, or when there is no list to take an extent from. The
  // lists still decide what is drawn, even with the default view.
  fView = (defaultView || noList) ? fDefaultView : ListBox(territories, districts, regions);
  // Passing false lets the surroundings fill the whole paper area and also leaves fClipped false
  // for later pages. The PDF exports keep the object's own setting.
  xPNG = CreatePageBitmap(fView, false);
  QPainter painter(&xPNG);
  DrawView(painter, territories, districts, regions);
}

void THighResExport::DrawTerritories(QImage& xPNG, const TSimpleTerritoryList* xTerritoryList, bool defaultView)
{
  DrawListPNG(xPNG, defaultView, xTerritoryList, nullptr, nullptr);
}

void THighResExport::DrawDistricts(QImage& xPNG, const TDistrictPtrList* xDistrictList, bool defaultView)
{
  DrawListPNG(xPNG, defaultView, nullptr, xDistrictList, nullptr);
}

void THighResExport::DrawRegions(QImage& xPNG, const TRegionPtrList* xRegionList, bool defaultView)
{
  // Only the region list is set, so BuildDrawSets takes its region branch and brings in the
  // districts and territories below these regions.
  DrawListPNG(xPNG, defaultView, nullptr, nullptr, xRegionList);
}
