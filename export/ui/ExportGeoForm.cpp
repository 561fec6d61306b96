/*
 * Drives a five-page wizard that turns parts of a project's alignment into geographic files. The
 * constructor builds the pages and hooks, Prepare must then supply the project, and entering the
 * last page starts RunExport, which reads the answers straight from the controls. It asks for a
 * file name, builds one writer for the chosen format and hands it the collected features of each
 * ticked level in turn. fRunning is set while files are written: it blocks closing and keeps the
 * page hook from starting a second export.
 */
#include "export/ui/ExportGeoForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "export/FeatureCollector.h"
#include "export/GeoJSONWriter.h"
#include "export/KMLWriter.h"
#include "export/ShapefileWriter.h"
#include "export/TopoJSONWriter.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "support/Prompts.h"

namespace {

const QString kCaption = QStringLiteral("Export Geographic Data");
// Page numbers follow the order of the AddPage calls in the constructor, counted from 0. A page
// added or moved there also changes these constants and the 2 for the scope page in ShowPage.
constexpr int kProgressPage = 4;
constexpr int kOptionsPage = 3;

// Appends the new buttons to the given vector in the order of items. Format, Scope and the
// encoding choice turn a button's position into a value, so that order matters. At least one item
// is needed, as the first becomes the default.
QGroupBox* RadioGroup(QWidget* parent, const QString& title, const QStringList& items,
                      std::vector<QRadioButton*>& buttons)
{
  auto* group = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(group);
  for (const QString& item : items) {
    auto* b = new QRadioButton(item, group);
    layout->addWidget(b);
    buttons.push_back(b);
  }
  buttons.front()->setChecked(true);
  return group;
}

// The file types of a filter in the "description|mask|..." form.
std::vector<TFileType> FileTypes(const QString& filter)
{
  const QStringList parts = filter.split(QLatin1Char('|'));
  std::vector<TFileType> types;
  // Takes the parts in pairs: "A|*.a|B|*.b" is read at i = 0 and 2 and gives two types. A last
  // part without a mask is dropped, so an empty filter gives no types.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    types.push_back({parts[i], parts[i + 1]});
  return types;
}

// The file name without its extension.
QString BaseName(const QString& fileName)
{
  const QFileInfo info(fileName);
  // Cuts the last suffix and its dot: "map.v2.kml" has 10 characters and keeps 10 - 3 - 1 = 6,
  // "map.v2".
  return info.suffix().isEmpty() ? fileName : fileName.left(fileName.size() - info.suffix().size() - 1);
}

} // namespace

TExportGeoForm::TExportGeoForm(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(kCaption);
  setFixedSize(680, 520);
  lbTitle()->setAlignment(Qt::AlignCenter);
  lbDescription()->hide();
  btnBack()->setText(QStringLiteral("< Back"));
  btnNext()->setText(QStringLiteral("Next >"));
  btnNext()->setDefault(true);
  btnFinish()->hide();

  // Format.
  TWizardPage* page = AddPage(QStringLiteral("Select Export Format"), QString());
  auto* layout = new QVBoxLayout(page);
  frgFormat = RadioGroup(page, QStringLiteral(" Export Format "),
                         {QStringLiteral("KML / KMZ (Google Earth)"), QStringLiteral("GeoJSON"),
                          QStringLiteral("TopoJSON"), QStringLiteral("ESRI Shapefile (.shp)")},
                         fFormats);
  layout->addWidget(frgFormat);
  fcbCompress = new QCheckBox(QStringLiteral("Compress to KMZ"), page);
  layout->addWidget(fcbCompress);
  frgEncoding = RadioGroup(page, QStringLiteral(" Shapefile Encoding "),
                           {QStringLiteral("UTF-8 (Recommended)"), QStringLiteral("ISO-8859-1 (Latin-1)"),
                            QStringLiteral("ASCII")},
                           fEncodings);
  layout->addWidget(frgEncoding);
  layout->addStretch(1);
  for (QRadioButton* b : fFormats)
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      // A switch emits toggled for the button going off and for the one going on; acting on the
      // second alone runs FormatClicked once.
      if (on)
        FormatClicked();
    });

  // Levels.
  page = AddPage(QStringLiteral("What to Export"), QString());
  layout = new QVBoxLayout(page);
  fcbTerritories = new QCheckBox(page);
  fcbTerritories->setChecked(true);
  fcbDistricts = new QCheckBox(page);
  fcbRegions = new QCheckBox(page);
  fcbAccounts = new QCheckBox(page);
  for (QCheckBox* b : {fcbTerritories, fcbDistricts, fcbRegions, fcbAccounts})
    layout->addWidget(b);
  flblShapefileNote = new QLabel(
      QStringLiteral("Note: Shapefile format requires separate files for polygon and point data. If both polygon "
                     "entities (Territories/Districts/Regions) and point entities (Accounts) are selected, "
                     "separate file sets will be created."),
      page);
  flblShapefileNote->setWordWrap(true);
  layout->addWidget(flblShapefileNote);
  layout->addStretch(1);

  // Scope.
  page = AddPage(QStringLiteral("Export Scope"), QString());
  layout = new QVBoxLayout(page);
  fScopes.resize(4);
  for (int level = 0; level < 4; ++level) {
    QStringList items{QStringLiteral("All"), QStringLiteral("Visible Only")};
    // Level 3 is accounts, the only level that can be limited by the territories written in the
    // same run.
    if (level == 3)
      items << QStringLiteral("Exported Territories Only");
    fScopeGroups.push_back(RadioGroup(page, QString(), items, fScopes[std::size_t(level)]));
    layout->addWidget(fScopeGroups.back());
  }
  layout->addStretch(1);

  // Options.
  page = AddPage(QStringLiteral("Options"), QString());
  auto* form = new QFormLayout(page);
  ftbOpacity = new QSlider(Qt::Horizontal, page);
  ftbOpacity->setRange(0, 100);
  ftbOpacity->setValue(40);
  form->addRow(QStringLiteral("Opacity (%):"), ftbOpacity);
  fseDecimals = new QSpinBox(page);
  fseDecimals->setRange(0, 10);
  fseDecimals->setValue(6);
  form->addRow(QStringLiteral("Coordinate Decimals:"), fseDecimals);
  fseBorderWidth = new QSpinBox(page);
  fseBorderWidth->setRange(0, 10);
  fseBorderWidth->setValue(2);
  form->addRow(QStringLiteral("Border Width:"), fseBorderWidth);

  // Progress.
  page = AddPage(QStringLiteral("Exporting..."), QString());
  layout = new QVBoxLayout(page);
  flblProgress = new QLabel(QStringLiteral("Exporting..."), page);
  fpbProgress = new QProgressBar(page);
  fpbProgress->setRange(0, 100);
  fpbProgress->setValue(0);
  layout->addWidget(flblProgress);
  layout->addWidget(fpbProgress);
  layout->addStretch(1);

  fCanFinish = [](bool) { return false; };
  fOnCloseQuery = [this] { return !fRunning; };
  fOnPageEntered = [this](int index) {
    ShowPage(index);
    if (index == kProgressPage && !fRunning) {
      // The progress page is painted before the export starts.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      RunExport();
    }
  };
  // The default buttons were checked before their handlers were connected, so the first visibility
  // is set here. It has to follow the page building, because FormatClicked also touches the note
  // on the second page.
  FormatClicked();
  SetCurrentPage(0);
}

TExportGeoForm::~TExportGeoForm() = default;

QRadioButton* TExportGeoForm::rbScope(int level, TScope scope) const
{
  const auto& buttons = fScopes[std::size_t(level)];
  // A scope the level does not offer gives null, for example esExportedTerritories for level 0,
  // which has two buttons.
  return std::size_t(scope) < buttons.size() ? buttons[std::size_t(scope)] : nullptr;
}

TExportGeoForm::TFormat TExportGeoForm::Format() const
{
  // The button index is cast to the enum, so the labels in the constructor must stay in the order
  // of TFormat: index 1 is efGeoJSON.
  for (std::size_t i = 0; i < fFormats.size(); ++i)
    if (fFormats[i]->isChecked())
      return TFormat(i);
  return efKML;
}

TExportGeoForm::TScope TExportGeoForm::Scope(int level) const
{
  const auto& buttons = fScopes[std::size_t(level)];
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]->isChecked())
      return TScope(i);
  return esAll;
}

void TExportGeoForm::FormatClicked()
{
  const TFormat format = Format();
  fcbCompress->setVisible(format == efKML);
  frgEncoding->setVisible(format == efShapefile);
  flblShapefileNote->setVisible(format == efShapefile);
}

void TExportGeoForm::Prepare(TProject& project)
{
  fProject = &project;
  // Only a pointer is kept, so the project must stay alive while the window can export. RunExport
  // returns at once when no alignment is set.
  fAlignment = &project.Alignment();
  TSalesForceAlignment& a = *fAlignment;
  fcbTerritories->setText(a.Territory().TerritoryNamePlural());
  fcbDistricts->setText(a.District().DistrictNamePlural());
  fcbRegions->setText(a.Region().RegionNamePlural());
  fcbAccounts->setText(a.Account().AccountPlural());
  const QString words[] = {a.Territory().TerritoryName(), a.District().DistrictName(), a.Region().RegionName(),
                           a.Account().AccountName()};
  for (int level = 0; level < 4; ++level)
    fScopeGroups[std::size_t(level)]->setTitle(QLatin1Char(' ') + words[level] + QStringLiteral(" Scope "));
  // Disabling a box leaves its tick in place, so ShowPage and RunExport test isEnabled for these
  // levels too. Districts are offered from two entries on, regions from one.
  fcbDistricts->setEnabled(a.District().Count() > 1);
  fcbRegions->setEnabled(a.Region().Count() > 0);
  fcbAccounts->setEnabled(!a.Account().AccountList().empty());
}

void TExportGeoForm::Execute(TProject& project)
{
  Prepare(project);
  exec();
}

void TExportGeoForm::ShowPage(int page)
{
  // A request for another page only moves there; the page-entered hook calls ShowPage again with
  // the entered index, and that call sets up the groups and buttons.
  if (page != CurrentIndex()) {
    SetCurrentPage(page);
    return;
  }
  const QCheckBox* levels[] = {fcbTerritories, fcbDistricts, fcbRegions, fcbAccounts};
  if (page == 2)
    for (int level = 0; level < 4; ++level)
      fScopeGroups[std::size_t(level)]->setVisible(levels[level]->isChecked() && levels[level]->isEnabled());
  const bool editing = page < kProgressPage;
  btnBack()->setVisible(editing);
  btnNext()->setVisible(editing);
  btnCancel()->setVisible(editing);
  btnNext()->setText(page == kOptionsPage ? QStringLiteral("Export") : QStringLiteral("Next >"));
  UpdateButtons();
}

void TExportGeoForm::ExportProgress(const QString& caption, double fraction)
{
  flblProgress->setText(caption);
  // The fraction runs from 0 to 1: 0.426 becomes 42.6 and is rounded to 43, where a plain cast
  // would give 42.
  fpbProgress->setValue(int(std::lrint(fraction * 100)));
  // The writing happens in the GUI thread, so the label and bar are redrawn only when events are
  // processed here. User input is held back so that no click acts in the middle of an export.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Works in three steps: ask for the name, build the options and writer, then write the levels.
// Territories must come first, because the accounts can be filtered by the territories collected
// there.
void TExportGeoForm::RunExport()
{
  if (!fAlignment)
    return;
  const TFormat format = Format();
  const bool compressTicked = fcbCompress->isChecked();
  TFileDialogSetup setup;
  setup.fTitle = kCaption;
  setup.fOverwritePrompt = true;
  switch (format) {
  case efKML:
    setup.fTypes = FileTypes(TKMLWriter::FileFilter());
    // Index 2 stands for KMZ and 1 for KML; the hook below keeps the default extension in step
    // when the type changes.
    setup.fTypeIndex = compressTicked ? 2 : 1;
    setup.fDefaultExtension = compressTicked ? QStringLiteral(".kmz") : QStringLiteral(".kml");
    setup.fOnTypeChange = [](TFileDialogSetup& s) {
      s.fDefaultExtension = s.fTypeIndex == 2 ? QStringLiteral(".kmz") : QStringLiteral(".kml");
    };
    break;
  case efGeoJSON:
    setup.fTypes = FileTypes(TGeoJSONWriter::FileFilter());
    setup.fDefaultExtension = TGeoJSONWriter::FileExtension();
    break;
  case efTopoJSON:
    setup.fTypes = FileTypes(TTopoJSONWriter::FileFilter());
    setup.fDefaultExtension = TTopoJSONWriter::FileExtension();
    break;
  case efShapefile:
    setup.fTypes = FileTypes(TShapefileWriter::FileFilter());
    setup.fDefaultExtension = TShapefileWriter::FileExtension();
    break;
  }
  const QString chosen = Prompts().SaveFile(setup);
  // An empty name means no file was chosen: the user returns to the options page with the settings
  // as they were.
  if (chosen.isEmpty()) {
    SetCurrentPage(kOptionsPage);
    return;
  }
  QString fileName = ApplyDefaultExtension(chosen, setup);
  QString extension = setup.fDefaultExtension;
  // For KML the answered name decides: ".kmz" a KMZ, anything else a KML.
  const bool compress = format == efKML && QFileInfo(fileName).suffix().compare(QLatin1String("kmz"), Qt::CaseInsensitive) == 0;
  // This extension also ends the names of the further levels, so it follows the answered name and
  // not the tick: "map.kmz" gives ".kmz" for the districts too, even with the compress box
  // unticked.
  if (format == efKML)
    extension = compress ? QStringLiteral(".kmz") : QStringLiteral(".kml");
  else if (format == efTopoJSON)
    extension = TTopoJSONWriter::FileExtension();

  auto options = std::make_unique<TExportWriterOptions>();
  options->SetOpacity(ftbOpacity->value() / 100.0);
  options->SetCoordinateDecimals(fseDecimals->value());
  options->SetBorderWidth(fseBorderWidth->value());
  options->SetCompress(compress);
  options->SetIndent(true);
  std::unique_ptr<TExportWriter> writer;
  switch (format) {
  case efKML:
    writer = std::make_unique<TKMLWriter>(std::move(options));
    break;
  case efGeoJSON:
    writer = std::make_unique<TGeoJSONWriter>(std::move(options));
    break;
  case efTopoJSON:
    writer = std::make_unique<TTopoJSONWriter>(std::move(options));
    break;
  case efShapefile: {
    auto shapefile = std::make_unique<TShapefileWriter>(std::move(options));
    // Listed in the order of the encoding buttons, whose index picks the entry.
    const TDBFEncoding encodings[] = {dbeUTF8, dbeISO8859_1, dbeASCII};
    for (std::size_t i = 0; i < fEncodings.size(); ++i)
      if (fEncodings[i]->isChecked())
        shapefile->SetEncoding(encodings[i]);
    writer = std::move(shapefile);
    break;
  }
  }
  TSalesForceAlignment& a = *fAlignment;
  const TExportFeatureCollector collector(a);
  writer->SetOnProgress([this](const void*, const QString& caption, double fraction) {
    ExportProgress(caption, fraction);
  });

  fRunning = true;
  bool failed = false;
  // Writes one level. An empty collection leaves no file and counts as no error; failed is read
  // after the last level to choose the dialog's result.
  const auto write = [&](const QString& target, std::unique_ptr<TExportFeatureCollection> collection) {
    if (collection->Count() == 0)
      return;
    const QString error = writer->WriteCollection(target, *collection);
    if (!error.isEmpty()) {
      failed = true;
      Prompts().Message(TPromptKind::pkError, kCaption, error);
    }
  };
  const QString base = BaseName(fileName);
  const bool territories = fcbTerritories->isChecked();
  const bool districts = fcbDistricts->isChecked() && fcbDistricts->isEnabled();
  const bool regions = fcbRegions->isChecked() && fcbRegions->isEnabled();
  const bool accounts = fcbAccounts->isChecked() && fcbAccounts->isEnabled();

  QSet<const TTerritory*> exported;
  if (territories) {
    TSimpleTerritoryList list;
    for (TTerritory* t : a.Territory().List())
      if (Scope(0) == esAll || t->Visible())
        list.push_back(t);
    exported = QSet<const TTerritory*>(list.begin(), list.end());
    write(fileName, collector.CollectTerritories(list));
  }
  if (districts) {
    std::vector<TDistrict*> list;
    for (TDistrict* d : a.District().List())
      if (Scope(1) == esAll || d->Visible() != mltNone)
        list.push_back(d);
    // The first ticked level takes the answered name and later ones add a suffix. With "map.kml"
    // and only districts and regions ticked, districts go to "map.kml" and regions to
    // "map_regions.kml". The ticks decide this, not whether an earlier level had anything to
    // write.
    write(territories ? base + QStringLiteral("_districts") + extension : fileName, collector.CollectDistricts(list));
  }
  if (regions) {
    std::vector<TRegion*> list;
    for (TRegion* r : a.Region().List())
      if (Scope(2) == esAll || r->Visible() != mltNone)
        list.push_back(r);
    write(territories || districts ? base + QStringLiteral("_regions") + extension : fileName,
          collector.CollectRegions(list));
  }
  if (accounts) {
    const TScope scope = Scope(3);
    std::vector<TAccount*> list;
    for (const auto& account : a.Account().AccountList()) {
      const TTerritory* t = account->Territory();
      if (scope == esVisible && t && !t->Visible())
        continue;
      // Applies only when territories are ticked too; otherwise this choice keeps every account.
      // An account without a territory passes the visibility test above but is dropped here, since
      // null is not among the exported pointers.
      if (scope == esExportedTerritories && territories && !exported.contains(t))
        continue;
      list.push_back(account.get());
    }
    write(territories || districts || regions ? base + QStringLiteral("_accounts") + extension : fileName,
          collector.CollectAccounts(list));
  }
  // Cleared before the dialog ends, since fOnCloseQuery refuses while it is set.
  fRunning = false;
  if (failed) {
    done(QDialog::Rejected);
    return;
  }
  flblProgress->setText(QStringLiteral("Export Complete"));
  fpbProgress->setValue(100);
  // The pause leaves the finished bar on screen for a moment. With this as context, the timer is
  // dropped if the form is destroyed first.
  QTimer::singleShot(fCloseDelay, this, [this] { done(QDialog::Accepted); });
}
