/*
 * Shows the project's and the user's settings on four pages and writes them back when OK is
 * pressed. Execute runs Prepare, which stores pointers to the project, preferences and geography
 * list and loads their values into the widgets, then opens the dialog modally. Edits stay in the
 * widgets until the OK button calls Apply, which first runs the checks that can refuse and then
 * writes. The page last shown is the exception: it goes to the preferences at once. Page captions,
 * stacked pages and page indexes share one order, and the naming table ties each grid row to its
 * getters and setters.
 */
#include "dialogs/OptionsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <functional>

#include "widgets/ColorScheme.h"
#include "widgets/ColorSelector.h"
#include "widgets/ErrorReport.h"
#include "widgets/Icons.h"
#include "views/ui/TableGridWidget.h"
#include "commands/CommandCenter.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/TableGrid.h"
#include "views/ViewList.h"

namespace {

// The index is the slider position, 0 to 10, so the count must match the slider's range. The
// values must stay ascending because the search below stops at the first one that is not smaller
// than the scale. The steps are uneven, so a position cannot be calculated from a scale and has to
// be looked up.
constexpr std::array<double, 11> kZoomScales = {1.1, 1.214, 1.328, 1.441, 1.76, 2.078,
                                                2.562, 3.047, 3.531, 4.016, 4.5};
// Absorbs floating-point rounding, so that a scale halfway between two steps still counts as a
// tie.
constexpr double kTolerance = 1e-6;

// One pair of words: the project's and, as defaults, the preferences'.
struct TNamingRow {
  // Points at a string literal, so it needs no owner.
  const char* fCaption;
  // Both read from the project; the preferences are only written through this table, never read.
  std::function<QString(const TSalesForceAlignment&)> fSingular, fPlural;
  // The two strings are the singular and then the plural, here and in fSetDefault. Swapping them
  // would still compile.
  std::function<void(TSalesForceAlignment&, const QString&, const QString&)> fSetProject;
  std::function<void(TPreferences&, const QString&, const QString&)> fSetDefault;
};

// The table's order is the grid's order: entry 0 fills grid row 1, since row 0 is the header.
// FillNaming and Apply both walk it by index, so a new pair of words needs an entry here and a
// matching kNamingRows. If kNamingRows were larger than the list, the surplus entries would hold
// empty functions, which throw when called.
const std::array<TNamingRow, TOptionsForm::kNamingRows>& NamingRows()
{
  using A = const TSalesForceAlignment&;
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid.
  static const std::array<TNamingRow, TOptionsForm::kNamingRows> rows = {{
      {"Territory / Franchises", [](A a) { return a.Territory().TerritoryName(); },
       [](A a) { return a.Territory().TerritoryNamePlural(); },
       [](TSalesForceAlignment& a, const QString& s, const QString& p) {
         a.Territory().SetTerritoryName(s);
         a.Territory().SetTerritoryNamePlural(p);
       },
       [](TPreferences& f, const QString& s, const QString& p) {
         f.SetTerritoryName(s);
         f.SetTerritoryNamePlural(p);
       }},
      {"1st Level of Management", [](A a) { return a.District().DistrictName(); },
       [](A a) { return a.District().DistrictNamePlural(); },
       [](TSalesForceAlignment& a, const QString& s, const QString& p) {
         a.District().SetDistrictName(s);
         a.District().SetDistrictNamePlural(p);
       },
       [](TPreferences& f, const QString& s, const QString& p) {
         f.SetDistrictName(s);
         f.SetDistrictNamePlural(p);
       }},
      {"2nd Level of Management", [](A a) { return a.Region().RegionName(); },
       [](A a) { return a.Region().RegionNamePlural(); },
       [](TSalesForceAlignment& a, const QString& s, const QString& p) {
         a.Region().SetRegionName(s);
         a.Region().SetRegionNamePlural(p);
       },
       [](TPreferences& f, const QString& s, const QString& p) {
         f.SetRegionName(s);
         f.SetRegionNamePlural(p);
       }},
      {"Accounts / Customers", [](A a) { return a.Account().AccountName(); },
       [](A a) { return a.Account().AccountPlural(); },
       [](TSalesForceAlignment& a, const QString& s, const QString& p) {
         a.Account().SetAccountName(s);
         a.Account().SetAccountPlural(p);
       },
       [](TPreferences& f, const QString& s, const QString& p) {
         f.SetAccountName(s);
         f.SetAccountNamePlural(p);
       }},
      {"Sales Reps", [](A a) { return a.Rep().RepsCalled(); }, [](A a) { return a.Rep().RepsCalledPlural(); },
       [](TSalesForceAlignment& a, const QString& s, const QString& p) {
         a.Rep().SetRepsCalled(s);
         a.Rep().SetRepsCalledPlural(p);
       },
       [](TPreferences& f, const QString& s, const QString& p) {
         f.SetRepName(s);
         f.SetRepNamePlural(p);
       }},
      {"First Line Managers", [](A a) { return a.Rep().DMsCalled(); }, [](A a) { return a.Rep().DMsCalledPlural(); },
       [](TSalesForceAlignment& a, const QString& s, const QString& p) {
         a.Rep().SetDMsCalled(s);
         a.Rep().SetDMsCalledPlural(p);
       },
       [](TPreferences& f, const QString& s, const QString& p) {
         f.SetDMName(s);
         f.SetDMPlural(p);
       }},
      {"Second Line Managers", [](A a) { return a.Rep().RMsCalled(); }, [](A a) { return a.Rep().RMsCalledPlural(); },
       [](TSalesForceAlignment& a, const QString& s, const QString& p) {
         a.Rep().SetRMsCalled(s);
         a.Rep().SetRMsCalledPlural(p);
       },
       [](TPreferences& f, const QString& s, const QString& p) {
         f.SetRMName(s);
         f.SetRMPlural(p);
       }},
  }};
  return rows;
}

// Opens the preferences' batch and closes it on every way out (the batch
// end writes the ini file).
class TPreferencesBatch {
public:
  // Whether a batch was already open is read in the initializer list, before the body switches
  // updating on. Read afterwards, it would not tell this batch from an outer one.
  explicit TPreferencesBatch(TPreferences& preferences) : fPreferences(preferences), fOpened(!preferences.Updating())
  {
    fPreferences.SetUpdating(true);
  }
  ~TPreferencesBatch()
  {
    // A batch that was open beforehand is left open for whoever started it; only the one started
    // here is ended.
    if (fOpened)
      fPreferences.SetUpdating(false);
  }
  // A copy would end the same batch a second time.
  TPreferencesBatch(const TPreferencesBatch&) = delete;
  TPreferencesBatch& operator=(const TPreferencesBatch&) = delete;

private:
  TPreferences& fPreferences;
  bool fOpened;
};

}  // namespace

// The word cells take text; the captions and the header do not.
class TNamingGridEvents : public ITableGridEvents {
public:
  bool CanEditCell(int aCol, int aRow) override { return aCol > 0 && aRow > 0; }
  // Derived from CanEditCell so that the permission to edit and the editor offered cannot
  // disagree.
  TGridEditor GetEditorType(int aCol, int aRow) override
  {
    return CanEditCell(aCol, aRow) ? TGridEditor::geText : TGridEditor::geNone;
  }
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override
  {
    look.fFixedLook = aCol == 0 || aRow == 0;
  }
};

// Finds the slider position whose scale is nearest. For 1.25 the loop stops at index 2 (1.328);
// the distance up is 0.078 and down 0.036, so the answer is 1. For 1.3 the distances are 0.028 and
// 0.086, so it stays at 2. Scales below 1.1 give 0 and those above 4.5 give 10. A scale taken from
// the table returns its own index, so saving and reopening does not move the slider.
int TOptionsForm::ZoomScaleToPosition(double scale)
{
  if (scale < kZoomScales.front())
    return 0;
  for (int i = 0; i < int(kZoomScales.size()); ++i) {
    if (kZoomScales[std::size_t(i)] < scale)
      continue;
    // Strictly nearer to the lower value goes down; a tie stays up.
    if (i > 0 && (kZoomScales[std::size_t(i)] - scale) - (scale - kZoomScales[std::size_t(i - 1)]) > kTolerance)
      return i - 1;
    return i;
  }
  return int(kZoomScales.size()) - 1;
}

// Position 0 and anything outside 1 to 10 give the first scale, 1.1, so no input can index past
// the table.
double TOptionsForm::PositionToZoomScale(int position)
{
  return position >= 1 && position <= 10 ? kZoomScales[std::size_t(position)] : kZoomScales.front();
}

// Builds the widgets and connections only; the project's and preferences' values arrive in
// Prepare, which has to run before the dialog is of use.
TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(tr("Options"));
  resize(760, 520);

  tvPages = new QTreeWidget(this);
  tvPages->setHeaderHidden(true);
  tvPages->setRootIsDecorated(false);
  tvPages->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvPages->setMaximumWidth(180);
  pcPages = new QStackedWidget(this);

  // View.
  auto* view = new QWidget;
  auto* viewLayout = new QVBoxLayout(view);
  auto* screen = new QGroupBox(tr("Screen Resolution"));
  auto* screenForm = new QFormLayout(screen);
  seDPI = new QSpinBox;
  // The spin box clamps what it is given, so a stored resolution of 72 is shown as 96, and OK then
  // stores 96.
  seDPI->setRange(96, 600);
  seDPI->setGroupSeparatorShown(true);
  seDPI->setSuffix(" dpi");
  cbxLowResourceMode = new QCheckBox;
  cbxMultiCoreRender = new QCheckBox;
  screenForm->addRow(tr("Resolution:"), seDPI);
  screenForm->addRow(tr("Low Resource Mode:"), cbxLowResourceMode);
  screenForm->addRow(tr("Multi Core Render:"), cbxMultiCoreRender);
  auto* latLong = new QGroupBox(tr("Latitiude && Longitude Display Format"));
  auto* latLongLayout = new QVBoxLayout(latLong);
  rbDecimals = new QRadioButton(tr("Signed Decimals (e.g. Latitude +54.491016, Longitude -1.362605)"));
  rbMinutesSeconds = new QRadioButton(QStringLiteral("Degrees, Minutes && Seconds (e.g. 54\u00B0 29' 27\" N, 1\u00B0 21' 45\" E)"));
  latLongLayout->addWidget(rbDecimals);
  latLongLayout->addWidget(rbMinutesSeconds);
  auto* display = new QGroupBox(tr("Display"));
  auto* displayForm = new QFormLayout(display);
  cbColorScheme = new QComboBox;
  cbColorAccent = new QComboBox;
  ceLandColor = new TColorSwatch;
  ceSeaColor = new TColorSwatch;
  for (TColorSwatch* swatch : {ceLandColor, ceSeaColor}) {
    swatch->setMinimumSize(60, 20);
    // Sends the swatches' mouse presses through eventFilter, which opens the reset menu on a right
    // click.
    swatch->installEventFilter(this);
  }
  displayForm->addRow(tr("Color Scheme:"), cbColorScheme);
  displayForm->addRow(tr("Color Accent:"), cbColorAccent);
  displayForm->addRow(tr("Land Color:"), ceLandColor);
  displayForm->addRow(tr("Sea Color:"), ceSeaColor);
  viewLayout->addWidget(screen);
  viewLayout->addWidget(latLong);
  viewLayout->addWidget(display);
  viewLayout->addStretch(1);

  // Geography.
  auto* geography = new QWidget;
  auto* geographyLayout = new QVBoxLayout(geography);
  auto* defaults = new QGroupBox(tr("Default Geography"));
  auto* defaultsForm = new QFormLayout(defaults);
  cbCountry = new QComboBox;
  cbGeography = new QComboBox;
  cbxCheckVersion = new QCheckBox;
  cbxMiles = new QCheckBox;
  defaultsForm->addRow(tr("Country:"), cbCountry);
  defaultsForm->addRow(tr("Geography:"), cbGeography);
  defaultsForm->addRow(tr("Check Version:"), cbxCheckVersion);
  defaultsForm->addRow(tr("Distances in Miles:"), cbxMiles);
  auto* navigation = new QGroupBox(tr("Navigation"));
  auto* navigationLayout = new QVBoxLayout(navigation);
  cbxSnapToTerritories = new QCheckBox;
  // Puts the box to the right of its text, in line with the form rows that have their label on the
  // left. The text itself is set in Prepare because it contains the project's territory word.
  cbxSnapToTerritories->setLayoutDirection(Qt::RightToLeft);
  navigationLayout->addWidget(cbxSnapToTerritories, 0, Qt::AlignLeft);
  geographyLayout->addWidget(defaults);
  geographyLayout->addWidget(navigation);
  geographyLayout->addStretch(1);

  // Project.
  auto* project = new QWidget;
  auto* projectLayout = new QVBoxLayout(project);
  auto* naming = new QGroupBox(tr("Naming Convention"));
  auto* namingLayout = new QVBoxLayout(naming);
  asgNaming = new TTableGridWidget;
  fNamingEvents = std::make_unique<TNamingGridEvents>();
  TTableGrid& grid = NamingGrid();
  // The grid gets a plain pointer while the dialog keeps ownership, so the destructor has to
  // detach it.
  grid.SetEvents(fNamingEvents.get());
  TGridLook look = grid.Look();
  look.fFloatingFooter = false;
  look.fStretchCol = 2;
  grid.SetLook(look);
  grid.BeginUpdate();
  // Three columns for caption, singular and plural, and one row more than the table for the
  // header.
  grid.SetSize(3, kNamingRows + 1);
  grid.SetFixedRows(1);
  grid.SetCell(1, 0, QStringLiteral("Singular"));
  grid.SetCell(2, 0, QStringLiteral("Plural"));
  for (int row = 0; row < kNamingRows; ++row)
    grid.SetCell(0, row + 1, QString::fromLatin1(NamingRows()[std::size_t(row)].fCaption));
  grid.SetColumnWidth(0, 170);
  grid.SetColumnWidth(1, 170);
  grid.EndUpdate();
  asgNaming->setMinimumHeight(230);
  namingLayout->addWidget(asgNaming);
  auto* general = new QGroupBox(tr("General"));
  auto* generalForm = new QFormLayout(general);
  cbxNameIsID = new QCheckBox;
  cbxIgnoreGender = new QCheckBox;
  generalForm->addRow(tr("Rep Name is ID"), cbxNameIsID);
  generalForm->addRow(tr("Ignore Gender"), cbxIgnoreGender);
  projectLayout->addWidget(naming, 1);
  projectLayout->addWidget(general);

  // Tools.
  auto* tools = new QWidget;
  auto* toolsLayout = new QVBoxLayout(tools);
  auto* navigations = new QGroupBox(tr("Navigations"));
  auto* wheelRow = new QHBoxLayout(navigations);
  tbZoomWheel = new QSlider(Qt::Horizontal);
  // The ends are the first and last index of kZoomScales.
  tbZoomWheel->setRange(0, 10);
  tbZoomWheel->setTickPosition(QSlider::TicksBelow);
  tbZoomWheel->setPageStep(1);
  wheelRow->addWidget(new QLabel(tr("Zoom Wheel:")));
  wheelRow->addWidget(new QLabel(tr("Less Sensitive")));
  wheelRow->addWidget(tbZoomWheel, 1);
  wheelRow->addWidget(new QLabel(tr("More Sensitive")));
  toolsLayout->addWidget(navigations);
  toolsLayout->addStretch(1);

  // This order sets the page indexes and must match the captions Prepare puts in the tree, because
  // the tree row is used directly as the stack index.
  for (QWidget* page : {view, geography, project, tools})
    pcPages->addWidget(page);

  auto* pages = new QHBoxLayout;
  pages->addWidget(tvPages);
  pages->addWidget(pcPages, 1);
  auto* bottom = new QHBoxLayout;
  cbxSaveAsDefault = new QCheckBox(tr("Save as Default Project Options"));
  btnOK = new QPushButton(tr("OK"));
  btnCancel = new QPushButton(tr("Cancel"));
  btnOK->setDefault(true);
  // Without this, Cancel would become the default button when it gets the focus, and Enter would
  // press it instead of OK.
  btnCancel->setAutoDefault(false);
  bottom->addWidget(cbxSaveAsDefault);
  bottom->addStretch(1);
  bottom->addWidget(btnOK);
  bottom->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(pages, 1);
  layout->addLayout(bottom);

  pmReset = new QMenu(this);
  // The swatch is read when the action is triggered, not when the menu is built, so one menu
  // serves both colors.
  pmReset->addAction(tr("Reset Color"), this, [this] { ResetColor(fResetSwatch); });

  connect(btnOK, &QPushButton::clicked, this, [this] {
    // The dialog closes only when the guarded call and Apply both report success. A refused Apply
    // leaves it open with the entries intact.
    if (RunGuarded([this] { fOK = Apply(); }) && fOK)
      accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    fOK = false;
    reject();
  });
  // The node is null when the tree loses its current item, for example when it is cleared.
  connect(tvPages, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
    if (node)
      PageShown(tvPages->indexOfTopLevelItem(node));
  });
  // Reacts to the user choosing another country. Prepare blocks this signal and calls
  // FillGeographies itself.
  connect(cbCountry, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { FillGeographies(); });
}

TOptionsForm::~TOptionsForm()
{
  // The members, and with them the events object, are destroyed before the QDialog base deletes
  // its child widgets. Detaching here keeps the grid from holding a dangling pointer in between.
  NamingGrid().SetEvents(nullptr);
}

TTableGrid& TOptionsForm::NamingGrid() const
{
  return *asgNaming->Model();
}

// Loads every page from the given objects. They are kept as pointers, so they must outlive the
// dialog's use of them; xCommand may be null. It can be called again for another run, since the
// lists are cleared before they are filled.
void TOptionsForm::Prepare(TProject& xProject, TPreferences& xPreferences, TBaseGeographyList& xBaseGeography,
                           int xPageIndex, TCommandCenter* xCommand)
{
  fProject = &xProject;
  fPreferences = &xPreferences;
  fBaseGeography = &xBaseGeography;
  fCommand = xCommand;
  const TSalesForceAlignment& alignment = xProject.Alignment();
  const TViewList& views = xProject.ViewList();
  {
    // Keeps the rebuild from triggering PageShown, which would overwrite the remembered page.
    const QSignalBlocker block(tvPages);
    tvPages->clear();
    for (const char* caption : {"View", "Geography", "Project", "Tools"})
      new QTreeWidgetItem(tvPages, {QString::fromLatin1(caption)});
  }
  // Qt ignores unchecking the active button of an exclusive group; the button that receives true
  // switches the other one off.
  rbDecimals->setChecked(xPreferences.LatitudeLongitudeFormat() == llfDecimal);
  rbMinutesSeconds->setChecked(xPreferences.LatitudeLongitudeFormat() == llfMinutesSeconds);
  const QStringList& schemes = RibbonColorSchemeNames();
  cbColorScheme->clear();
  // The name list holds five schemes followed by five accents. Each combo box counts from 0, so
  // accent 2 is entry 7 of the list, and the preferences store the combo box index.
  cbColorScheme->addItems(schemes.mid(0, 5));
  cbColorAccent->clear();
  cbColorAccent->addItems(schemes.mid(5, 5));
  cbColorScheme->setCurrentIndex(xPreferences.ColorScheme());
  cbColorAccent->setCurrentIndex(xPreferences.ColorAccent());
  seDPI->setValue(xPreferences.DPI());
  cbxLowResourceMode->setChecked(xPreferences.LowResourceMode());
  cbxMultiCoreRender->setChecked(xPreferences.MultiCoreRender());
  ceLandColor->SetColor(ColorToQColor(views.UnassignedColor()));
  ceSeaColor->SetColor(ColorToQColor(views.SeaColor()));
  // Needs the tree items added above. The clamp turns an out-of-range page number into the nearest
  // valid one.
  ShowPage(std::clamp(xPageIndex, 0, kPageCount - 1));
  cbxMiles->setChecked(alignment.Zipcode().Miles());
  cbxCheckVersion->setChecked(xPreferences.CheckGeographyOnOpen());
  {
    // Adding the first item changes the current index, which would fill the geographies for a
    // country that may not be the default. They are filled once, after the selection is settled.
    const QSignalBlocker block(cbCountry);
    cbCountry->clear();
    QStringList names;
    std::vector<TCountryBaseGeography*> countries;
    xBaseGeography.ListCountries(names, countries);
    for (std::size_t i = 0; i < countries.size(); ++i)
      cbCountry->addItem(names[int(i)], QVariant::fromValue<void*>(countries[i]));
    const int at = cbCountry->findData(QVariant::fromValue<void*>(xBaseGeography.DefaultCountry()));
    // Falls back to the first country when the default is not listed, and to no selection when
    // there are none.
    cbCountry->setCurrentIndex(at >= 0 ? at : cbCountry->count() > 0 ? 0 : -1);
  }
  FillGeographies();
  cbxNameIsID->setChecked(alignment.Rep().NameIsID());
  cbxIgnoreGender->setChecked(alignment.IgnoreGender());
  FillNaming();
  cbxSnapToTerritories->setText("Snap To " + alignment.Territory().TerritoryNamePlural() + ":");
  cbxSnapToTerritories->setChecked(views.SnapToTerritories());
  tbZoomWheel->setValue(ZoomScaleToPosition(xPreferences.ZoomScale()));
  // Starts unticked on each run, so the defaults are overwritten only when the user asks for it
  // this time.
  cbxSaveAsDefault->setChecked(false);
  // Closing the window by other means than the two buttons therefore counts as cancelled.
  fOK = false;
}

bool TOptionsForm::Execute(TProject& xProject, TPreferences& xPreferences, TBaseGeographyList& xBaseGeography,
                           int xPageIndex, TCommandCenter* xCommand)
{
  Prepare(xProject, xPreferences, xBaseGeography, xPageIndex, xCommand);
  exec();
  return fOK;
}

// Lists the geographies of the selected country and selects that country's default. The signals
// are blocked while the list changes.
void TOptionsForm::FillGeographies()
{
  const QSignalBlocker block(cbGeography);
  cbGeography->clear();
  // The item data holds the pointer as void*, so it must be cast back to exactly the type Prepare
  // stored. With no country selected the result is null and the list stays empty.
  auto* country = static_cast<TCountryBaseGeography*>(cbCountry->currentData().value<void*>());
  if (!country)
    return;
  QStringList names;
  std::vector<TBaseGeographyType*> types;
  country->ListGeographyTypes(names, types);
  for (std::size_t i = 0; i < types.size(); ++i)
    cbGeography->addItem(names[int(i)], QVariant::fromValue<void*>(types[i]));
  // If the default is not in the list, findData gives -1 and nothing is selected; Apply then
  // leaves the country's default geography alone.
  cbGeography->setCurrentIndex(cbGeography->findData(QVariant::fromValue<void*>(country->DefaultGeography())));
}

// Copies the project's words into the grid, below the header and beside the captions. It needs
// fProject, so Prepare has to set that first.
void TOptionsForm::FillNaming()
{
  TTableGrid& grid = NamingGrid();
  const TSalesForceAlignment& alignment = fProject->Alignment();
  grid.BeginUpdate();
  for (int row = 0; row < kNamingRows; ++row) {
    const TNamingRow& words = NamingRows()[std::size_t(row)];
    grid.SetCell(1, row + 1, words.fSingular(alignment));
    grid.SetCell(2, row + 1, words.fPlural(alignment));
  }
  grid.EndUpdate();
}

int TOptionsForm::PageIndex() const
{
  return pcPages->currentIndex();
}

void TOptionsForm::ShowPage(int index)
{
  QTreeWidgetItem* node = tvPages->topLevelItem(index);
  if (!node)
    return;
  // Selecting the item that is already current emits no signal, so the page is shown directly in
  // that case. Otherwise the signal leads to PageShown.
  if (tvPages->currentItem() == node)
    PageShown(index);
  else
    tvPages->setCurrentItem(node);
}

// The single place where tree icons, visible page and remembered page are brought into line. The
// page is stored at once, so it is kept even when the dialog is cancelled.
void TOptionsForm::PageShown(int index)
{
  for (int i = 0; i < tvPages->topLevelItemCount(); ++i)
    tvPages->topLevelItem(i)->setIcon(0, TvIcon(i == index ? "folder-open" : "file"));
  pcPages->setCurrentIndex(index);
  if (fPreferences)
    fPreferences->SetOptionsPage(index);
}

void TOptionsForm::ResetColor(TColorSwatch* swatch)
{
  // Also turns away the null pointer that would mean no swatch was clicked.
  if (swatch != ceLandColor && swatch != ceSeaColor)
    return;
  const bool land = swatch == ceLandColor;
  if (!Prompts().YesNo(TPromptKind::pkWarning, windowTitle(),
                       land ? QStringLiteral("Do you want to reset the color for land?")
                            : QStringLiteral("Do you want to reset the color for the sea?")))
    return;
  // Changes the swatch only; the project gets the color when Apply runs.
  swatch->SetColor(ColorToQColor(TColor(land ? kDefaultLandColor : kDefaultSeaColor)));
}

bool TOptionsForm::eventFilter(QObject* watched, QEvent* event)
{
  if ((watched == ceLandColor || watched == ceSeaColor) && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      // Must be set before the menu opens: popup returns immediately and the action runs later.
      fResetSwatch = static_cast<TColorSwatch*>(watched);
      pmReset->popup(mouse->globalPosition().toPoint());
      // The right click ends here and does not reach the swatch; other buttons are passed on.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Writes the widgets' values to the project, the preferences and the geography list. Both ways to
// answer false come before the first write, so a refusal changes none of them.
bool TOptionsForm::Apply()
{
  if (!fProject || !fPreferences || !fBaseGeography)
    return false;
  TSalesForceAlignment& alignment = fProject->Alignment();
  TSalesRepList& people = alignment.Rep();
  // True only when the option is being switched on. If names already served as IDs, there is
  // nothing to check and no history to drop.
  const bool rekey = cbxNameIsID->isChecked() && !people.NameIsID();
  if (rekey) {
    try {
      // Reports unsuitable names by throwing, and the text is shown to the user. It has to run
      // before SetNameIsID below.
      people.CheckNameIDs();
    } catch (const std::exception& e) {
      Prompts().Message(TPromptKind::pkError, windowTitle(), QString::fromUtf8(e.what()));
      return false;
    }
  }
  // Ends an edit still open in a cell before the words are read further down.
  asgNaming->EndEdit();
  TPreferences& preferences = *fPreferences;
  TViewList& views = fProject->ViewList();
  const bool asDefault = cbxSaveAsDefault->isChecked();
  // Groups the preference changes below into one write. It has to be a named variable: a temporary
  // would end the batch on this same line.
  const TPreferencesBatch batch(preferences);
  // With neither button checked, the stored format stays as it is.
  if (rbDecimals->isChecked())
    preferences.SetLatitudeLongitudeFormat(llfDecimal);
  else if (rbMinutesSeconds->isChecked())
    preferences.SetLatitudeLongitudeFormat(llfMinutesSeconds);
  // An empty combo box reports -1, which is stored as 0.
  preferences.SetColorScheme(std::max(0, cbColorScheme->currentIndex()));
  preferences.SetColorAccent(std::max(0, cbColorAccent->currentIndex()));
  preferences.SetDPI(seDPI->value());
  views.SetLowResourceMode(cbxLowResourceMode->isChecked());
  views.SetMultiCoreRender(cbxMultiCoreRender->isChecked());
  preferences.SetMultiCoreRender(cbxMultiCoreRender->isChecked());
  const TColor land = QColorToColor(ceLandColor->Color());
  const TColor sea = QColorToColor(ceSeaColor->Color());
  views.SetUnassignedColor(land);
  views.SetSeaColor(sea);
  views.SetSnapToTerritories(cbxSnapToTerritories->isChecked());
  // The project takes these values in any case; they become the starting values for other projects
  // only when the box is ticked.
  if (asDefault) {
    preferences.SetUnassignedColor(land);
    preferences.SetSeaColor(sea);
    preferences.SetLowResourceMode(cbxLowResourceMode->isChecked());
  }
  // Stores the scale of the slider step, not the one loaded: a stored 1.25 shows as position 1 and
  // is saved as 1.214, even if the slider was not touched.
  preferences.SetZoomScale(PositionToZoomScale(tbZoomWheel->value()));
  if (auto* country = static_cast<TCountryBaseGeography*>(cbCountry->currentData().value<void*>())) {
    fBaseGeography->SetDefaultCountry(country);
    // The geography is set on the chosen country, so the other countries keep their own defaults.
    if (auto* type = static_cast<TBaseGeographyType*>(cbGeography->currentData().value<void*>()))
      country->SetDefaultGeography(type);
  }
  preferences.SetCheckGeographyOnOpen(cbxCheckVersion->isChecked());
  alignment.Zipcode().SetMiles(cbxMiles->isChecked());
  people.SetNameIsID(cbxNameIsID->isChecked());
  // Recorded steps name people by their old IDs.
  if (rekey && fCommand)
    fCommand->Clear();
  alignment.SetIgnoreGender(cbxIgnoreGender->isChecked());
  const TTableGrid& grid = NamingGrid();
  for (int row = 0; row < kNamingRows; ++row) {
    const TNamingRow& words = NamingRows()[std::size_t(row)];
    // Row 0 is the header, so entry 0 is read from row 1. Spaces around a word are dropped, and a
    // cell left blank is passed on as an empty word.
    const QString singular = grid.Cell(1, row + 1).trimmed();
    const QString plural = grid.Cell(2, row + 1).trimmed();
    words.fSetProject(alignment, singular, plural);
    if (asDefault)
      words.fSetDefault(preferences, singular, plural);
  }
  if (asDefault) {
    preferences.SetIgnoreGender(cbxIgnoreGender->isChecked());
    preferences.SetSnapToTerritories(cbxSnapToTerritories->isChecked());
  }
  // The batch ends as this returns, after the last preference has been set.
  return true;
}
