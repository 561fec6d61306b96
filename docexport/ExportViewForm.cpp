/*
 * Shows a modal dialog that turns the map into one large page, previews it and writes it as PDF or
 * PNG or puts it on the clipboard. Setup creates the export fHiDef, builds and fills the controls
 * and starts the first render. A changed control writes its value into fHiDef and calls
 * StartRender, which hands a copy to a worker, so the window stays usable while the page is drawn.
 * At most one render runs and one waits; RenderFinished, back on the window's thread, takes over
 * the result of the newest one only. Closing passes through done, which stops the renders and
 * waits for them before the dialog ends.
 */
#include "docexport/ExportViewForm.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QProgressBar>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "widgets/WaitCursor.h"
#include "docexport/RenderThread.h"
#include "docexport/render/HighResExport.h"
#include "map/layers/MapLayer.h"
#include "map/view/MapView.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "support/DetailedError.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "support/SanitizerSync.h"
#include "support/System.h"

namespace {

// Memory that must stay free beside the page: below it StartRender lowers the resolution,
// UpdateMemoryStatus turns the figures red and Setup skips the empty first page.
constexpr std::int64_t kMemorySpare = 52428800;       // 50 MiB
// A page above this size is previewed at 96 dpi however much memory is free.
constexpr std::int64_t kLargestPreview = 1073741824;  // 1 GiB
// Indexed by the row of cbResolution, so the numbers must keep the order of that list's entries.
constexpr int kViewResolutions[] = {96, 200, 300, 500};
constexpr double kCentimetresPerInch = 2.54;
// The bars have whole steps from 0 to 20, each worth 0.05 of magnification: step 5 stands for
// 0.25.
constexpr int kBarMaximum = 20;

// The row in the list is cast to THiResPaperSize and back, so the order here must follow that
// enumeration. FillControls adds the two custom sizes behind these fifteen, at rows 15 and 16.
const char* const kPaperSizes[] = {"US Letter (8.5\" x 11.0\")", "Small Letter (5.5\" x 8.5\")",
                                   "Tabloid (11\" x 17\")",       "Legal (8.5\" x 14.0\")",
                                   "A0 (841 x 1189 mm)",          "A1 (594 x 841 mm)",
                                   "A2 (420 x 594 mm)",           "A3 (297 x 420 mm)",
                                   "A4 (210 x 297 mm)",           "A5 (148 x 210 mm)",
                                   "Poster (16\" x 20\")",        "Poster (18\" x 24\")",
                                   "Poster (22\" x 28\")",        "Poster (24\" x 36\")",
                                   "Poster (36\" x 48\")"};

// Whole mebibytes, cut off and not rounded, with the English thousands separator on every system:
// 1073741824 bytes give "1,024 mb", and one byte less than 50 MiB gives "49 mb".
QString Megabytes(std::int64_t bytes)
{
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(bytes / 1048576)) +
         QStringLiteral(" mb");
}

} // namespace

// One magnification bar with its single-shot timer.
struct TExportViewForm::TMagnificationBar {
  QSlider* fBar = nullptr;
  QTimer* fTimer = nullptr;
  // The getter and setter of the one magnification this bar stands for, so that FillMagnifications
  // and MagnificationTimer work for all bars without telling them apart.
  double (TMagnification::*fGet)() const = nullptr;
  void (TMagnification::*fSet)(double) = nullptr;
};

// Only the bare window is made here. The controls and the export come with Setup, which is why
// several methods check their pointers for null first.
TExportViewForm::TExportViewForm(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("ExportViewForm"));
  setWindowTitle(QStringLiteral("High-Resolution PDF Export"));
  setModal(true);
}

// A running worker still uses a render owned by fRenders, so the form waits for it before its
// members go. After done has run the list is normally empty already and the wait returns at once.
TExportViewForm::~TExportViewForm()
{
  StopRenders();
  WaitUntilEmpty();
}

// The resolution the user chose, read from the list and not from the export, because the export
// may have taken over a render that was lowered to 96 dpi. Without a valid row the export's own
// value counts, and 300 before there is an export.
int TExportViewForm::ListResolution() const
{
  const int i = cbResolution ? cbResolution->currentIndex() : -1;
  return i >= 0 && i < 4 ? kViewResolutions[i] : (fHiDef ? fHiDef->Resolution() : 300);
}

// Lengths are kept in inches throughout and converted only at the controls: 8.5 inches show as
// 21.59 cm, and FromDisplay turns 21.59 back into 8.5.
double TExportViewForm::ToDisplay(double inches) const { return fInches ? inches : inches * kCentimetresPerInch; }
double TExportViewForm::FromDisplay(double value) const { return fInches ? value : value / kCentimetresPerInch; }

void TExportViewForm::Execute(TMapView* xMapView, const TGeoBox& xView, const TGeoBox& xDefaultView)
{
  Setup(xMapView, xView, xDefaultView);
  exec();
}

// Must run once per form, before the window shows: a second call would build a second set of
// controls and append to fBars and fLayerBoxes again. The map view must have an alignment, whose
// distance unit decides between inches and centimetres.
void TExportViewForm::Setup(TMapView* xMapView, const TGeoBox& xView, const TGeoBox& xDefaultView)
{
  TWaitCursor wait;
  fMapView = xMapView;
  fView = std::make_unique<TGeoBox>(xView);
  fDefaultView = std::make_unique<TGeoBox>(xDefaultView);
  fInches = fMapView->Alignment()->Zipcode().Miles();
  fHiDef = std::make_unique<THighResExport>(fMapView, *fDefaultView);
  fHiDef->SetView(*fView);
  fLastRender = nullptr;
  // Ctrl held, or a page larger than a tenth of the free memory: a screen
  // resolution page.
  const std::int64_t load = fHiDef->MemoryLoad();
  // With 4000 MB free, a page above 400 MB starts at 96 dpi. A negative load is left out of the
  // comparison. This comes before FillControls, so that the resolution list shows the lowered
  // value, which the renders then read from it.
  if (IsControlKeyDown() || (load >= 0 && load > GetAvailablePhysicalMemory() / 10))
    fHiDef->SetResolution(96);
  BuildControls();
  // Must follow BuildControls, and must come before StartRender, which reads the view and the
  // resolution from the lists.
  FillControls();
  UpdateMemoryStatus();
  fMemoryTimer->start();
  fProgress->setVisible(false);
  // Once: the modal window keeps the model as it is while the dialog is open.
  fHiDef->Prepare();
  StartRender();
  // The empty page shown until the first render ends, when memory allows.
  if (GetAvailablePhysicalMemory() - fHiDef->MemoryLoad() >= kMemorySpare) {
    // Follows StartRender, so the first render has already made its copy and is not affected by
    // this page. A failure is swallowed here, as the dialog works without it.
    try {
      fHiDef->PreviewSetup();
    } catch (const std::exception&) {
      // A page too large: the render says so in the preview.
    }
  }
}

// --- controls ---

void TExportViewForm::BuildControls()
{
  auto* tabs = new QTabWidget(this);
  auto* options = new QWidget;
  auto* form = new QFormLayout(options);
  // Gives the control its object name and returns it with its own type, so creating and naming fit
  // in one expression.
  auto named = [](auto* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  cbView = named(new QComboBox, "cbView");
  cbView->addItems({QStringLiteral("Current View"), QStringLiteral("Default National View")});
  form->addRow(QStringLiteral("View:"), cbView);
  teTitle = named(new QLineEdit, "teTitle");
  form->addRow(QStringLiteral("Title Text:"), teTitle);
  seTitleFontSize = named(new QDoubleSpinBox, "seTitleFontSize");
  seTitleFontSize->setDecimals(1);
  seTitleFontSize->setRange(0, 10);
  seTitleFontSize->setSingleStep(0.1);
  shColor = named(new QToolButton, "shColor");
  shColor->setFixedSize(24, 20);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(seTitleFontSize, 1);
  titleRow->addWidget(shColor);
  // A label without a buddy shows its ampersand as written.
  auto* titleSizeLabel = new QLabel(QStringLiteral("Title Size & Color:"));
  titleSizeLabel->setObjectName(QStringLiteral("lbTitleSize"));
  titleSizeLabel->setTextFormat(Qt::PlainText);
  form->addRow(titleSizeLabel, titleRow);
  fnComboBox = named(new QFontComboBox, "fnComboBox");
  form->addRow(QStringLiteral("Title Font:"), fnComboBox);
  cbPaperSize = named(new QComboBox, "cbPaperSize");
  form->addRow(QStringLiteral("Paper Size:"), cbPaperSize);
  seCustomWidth = named(new QDoubleSpinBox, "seCustomWidth");
  seCustomHeight = named(new QDoubleSpinBox, "seCustomHeight");
  auto* custom = new QHBoxLayout;
  custom->addWidget(seCustomWidth);
  custom->addWidget(seCustomHeight);
  form->addRow(QString(), custom);
  cbPaperOrientation = named(new QComboBox, "cbPaperOrientation");
  // The row is cast to TPaperOrientation in the handler below and back in FillControls, so entries
  // may not be reordered on their own.
  cbPaperOrientation->addItems({QStringLiteral("Landscape"), QStringLiteral("Portrait"), QStringLiteral("Auto")});
  form->addRow(QStringLiteral("Page Orientation:"), cbPaperOrientation);
  cbMargins = named(new QComboBox, "cbMargins");
  form->addRow(QStringLiteral("Margins:"), cbMargins);
  cbResolution = named(new QComboBox, "cbResolution");
  cbResolution->addItems({QStringLiteral("Screen (96 dpi)"), QStringLiteral("Low (200 dpi)"),
                          QStringLiteral("Normal (300 dpi)"), QStringLiteral("High (500 dpi)")});
  form->addRow(QStringLiteral("Map Resolution:"), cbResolution);
  cbTextDensity = named(new QComboBox, "cbTextDensity");
  // The row is cast to TTextDensity. "Custom" must stay last, since MagnificationTimer selects the
  // last row when a bar was moved.
  cbTextDensity->addItems({QStringLiteral("Maximum Detail (Small Text)"), QStringLiteral("More Detailed"),
                           QStringLiteral("Normal Detailed"), QStringLiteral("Less Detail"),
                           QStringLiteral("Same as Screen (Large Text)"), QStringLiteral("Custom")});
  form->addRow(QStringLiteral("Text Density:"), cbTextDensity);
  cbxClipToScreen = named(new QCheckBox, "cbxClipToScreen");
  form->addRow(QStringLiteral("Exact Screen View:"), cbxClipToScreen);
  cbOpenAfterSaving = named(new QCheckBox, "cbOpenAfterSaving");
  form->addRow(QStringLiteral("Open After Saving:"), cbOpenAfterSaving);
  tabs->addTab(options, QStringLiteral("Options"));

  auto* layersPage = new QWidget;
  auto* layers = new QGridLayout(layersPage);
  using THi = THighResExport;
  // One line per layer: object name, caption, getter and setter. FillControls reads the box's
  // state through the getter and the toggle handler writes through the setter, so a new layer
  // needs only a line here.
  const std::tuple<const char*, const char*, bool (THi::*)() const, void (THi::*)(bool)> boxes[] = {
      {"cbxPointZips", "Point Zip Codes", &THi::ShowPointZips, &THi::SetShowPointZips},
      {"cbxAccounts", "Accounts", &THi::ShowAccounts, &THi::SetShowAccounts},
      {"cbxBoundaries", "Boundaries", &THi::ShowBoundaries, &THi::SetShowBoundaries},
      {"cbxPeople", "People", &THi::ShowPeople, &THi::SetShowPeople},
      {"cbxRoads", "Roads", &THi::ShowRoads, &THi::SetShowRoads},
      {"cbxCities", "Cities", &THi::ShowCities, &THi::SetShowCities},
      {"cbxStaticLayers", "Static Layers", &THi::ShowStaticLayers, &THi::SetShowStaticLayers},
      {"cbxWorld", "World", &THi::ShowWorld, &THi::SetShowWorld},
      {"cbxLabels", "Labels", &THi::ShowLabels, &THi::SetShowLabels},
      {"cbxLegend", "Legend", &THi::ShowLegend, &THi::SetShowLegend},
      {"cbxCenters", "Centers", &THi::ShowCenters, &THi::SetShowCenters}};
  int row = 0;
  for (const auto& [name, caption, get, set] : boxes) {
    auto* box = named(new QCheckBox(QString::fromLatin1(caption)), name);
    layers->addWidget(box, row++, 0);
    fLayerBoxes.push_back({box, {get, set}});
  }
  layers->addWidget(new QLabel(QStringLiteral("Magnification")), 0, 1, 1, 2);
  using TM = TMagnification;
  // One line per bar: the names of the slider and its timer, the caption and the accessors of its
  // magnification.
  const std::tuple<const char*, const char*, const char*, double (TM::*)() const, void (TM::*)(double)> bars[] = {
      {"tbWorld", "tmWorld", "World", &TM::Countries, &TM::SetCountries},
      {"tbPointZips", "tmPointZip", "Point Zip Codes", &TM::PointZips, &TM::SetPointZips},
      {"tbAccounts", "tmAccounts", "Accounts", &TM::Accounts, &TM::SetAccounts},
      {"tbPeople", "tmPeople", "People", &TM::People, &TM::SetPeople},
      {"tbCities", "tmCities", "Cities", &TM::Cities, &TM::SetCities},
      {"tbLabels", "tmLabels", "Labels", &TM::Labels, &TM::SetLabels},
      {"tbLegend", "tmLegend", "Legend", &TM::Legend, &TM::SetLegend},
      {"tbCenters", "tmCenters", "Centers", &TM::Centers, &TM::SetCenters}};
  // Row 0 of these columns holds the "Magnification" heading.
  row = 1;
  for (const auto& [barName, timerName, caption, get, set] : bars) {
    // Held by pointer because the handlers below keep its address, which must not change when
    // fBars grows.
    auto bar = std::make_unique<TMagnificationBar>();
    bar->fBar = named(new QSlider(Qt::Horizontal), barName);
    bar->fBar->setRange(0, kBarMaximum);
    bar->fTimer = new QTimer(this);
    bar->fTimer->setObjectName(QString::fromLatin1(timerName));
    bar->fTimer->setSingleShot(true);
    bar->fTimer->setInterval(500);
    bar->fGet = get;
    bar->fSet = set;
    layers->addWidget(new QLabel(QString::fromLatin1(caption)), row, 1);
    layers->addWidget(bar->fBar, row++, 2);
    TMagnificationBar* raw = bar.get();
    // Each move starts the half second again, so dragging across ten steps leads to one render
    // after the bar rests, not to ten.
    connect(raw->fBar, &QSlider::valueChanged, this, [raw] {
      raw->fTimer->stop();
      raw->fTimer->start();
    });
    connect(raw->fTimer, &QTimer::timeout, this, [this, raw] { MagnificationTimer(*raw); });
    fBars.push_back(std::move(bar));
  }
  tabs->addTab(layersPage, QStringLiteral("Layers"));

  // The preview, the memory line and the buttons.
  class TPreviewBox : public QWidget {
  public:
    // Paints whatever PaintPreview composes for its current size and keeps no picture itself, so
    // an update() is enough to show a new result.
    explicit TPreviewBox(TExportViewForm* form) : fForm(form) { setMinimumSize(400, 300); }
    void paintEvent(QPaintEvent*) override
    {
      QPainter painter(this);
      painter.drawImage(0, 0, fForm->PaintPreview(size()));
    }
    TExportViewForm* fForm;
  };
  fPreviewBox = new TPreviewBox(this);
  fPreviewBox->setObjectName(QStringLiteral("pbPreview"));
  fAvailableMemory = named(new QLabel, "lbAvailableMemory");
  fImageSize = named(new QLabel, "lbImageSize");
  fProgress = named(new QProgressBar, "pbRendering");
  // An empty range makes the bar a busy indicator, as a render reports no fraction done.
  fProgress->setRange(0, 0);
  fProgress->setMaximumWidth(120);
  auto* memory = new QHBoxLayout;
  memory->addWidget(new QLabel(QStringLiteral("Available Memory:")));
  memory->addWidget(fAvailableMemory);
  memory->addSpacing(12);
  memory->addWidget(new QLabel(QStringLiteral("Image Size:")));
  memory->addWidget(fImageSize);
  memory->addStretch(1);
  memory->addWidget(fProgress);
  auto* cancel = named(new QPushButton(QStringLiteral("Cancel")), "btnCancel");
  auto* copy = named(new QToolButton, "btnCopy");
  copy->setText(QStringLiteral("Copy"));
  copy->setPopupMode(QToolButton::InstantPopup);
  auto* copyMenu = new QMenu(copy);
  connect(copyMenu->addAction(QStringLiteral("Copy Whole Page")), &QAction::triggered, this,
          [this] { CopyToClipboard(true); });
  connect(copyMenu->addAction(QStringLiteral("Copy Only Image")), &QAction::triggered, this,
          [this] { CopyToClipboard(false); });
  copy->setMenu(copyMenu);
  auto* save = named(new QPushButton(QStringLiteral("Save")), "btnSave");
  save->setDefault(true);
  // Cancel, like accept in Save, ends in done, where the renders are stopped.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(copy);
  buttons->addWidget(save);
  auto* right = new QVBoxLayout;
  right->addWidget(fPreviewBox, 1);
  right->addLayout(memory);
  right->addLayout(buttons);
  auto* top = new QHBoxLayout(this);
  top->addWidget(tabs);
  top->addLayout(right, 1);

  fMemoryTimer = new QTimer(this);
  // Free memory changes without any action in this window, so it is polled ten times a second.
  fMemoryTimer->setInterval(100);
  connect(fMemoryTimer, &QTimer::timeout, this, [this] { UpdateMemoryStatus(); });

  // Change handlers; filling the controls blocks their signals.
  connect(cbView, &QComboBox::currentIndexChanged, this, [this] { ApplyView(); });
  connect(teTitle, &QLineEdit::textChanged, this, [this](const QString& text) {
    fHiDef->SetTitle(text.trimmed());
    StartRender();
  });
  connect(seTitleFontSize, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    // The margins are read, changed and set back as a whole, so the four page margins survive a
    // change of the title size.
    THighResolutionMargins margins = fHiDef->Margins();
    margins.fTitle = FromDisplay(value);
    fHiDef->SetMargins(margins);
    StartRender();
  });
  connect(shColor, &QToolButton::clicked, this, [this] { ChooseTitleColor(); });
  connect(cbPaperSize, &QComboBox::currentIndexChanged, this, [this] { PaperSizeChanged(); });
  connect(seCustomWidth, &QDoubleSpinBox::valueChanged, this, [this] { CustomSizeChanged(true); });
  connect(seCustomHeight, &QDoubleSpinBox::valueChanged, this, [this] { CustomSizeChanged(false); });
  connect(cbPaperOrientation, &QComboBox::currentIndexChanged, this, [this](int index) {
    fHiDef->SetOrientation(TPaperOrientation(index));
    StartRender();
  });
  connect(cbMargins, &QComboBox::currentIndexChanged, this, [this](int index) {
    THighResolutionMargins margins = fHiDef->Margins();
    // Each row is half an inch on all four sides, also when the captions speak of centimetres: row
    // 2, "Normal", gives 1.0 inch.
    margins.fLeft = margins.fRight = margins.fTop = margins.fBottom = index * 0.5;
    fHiDef->SetMargins(margins);
    StartRender();
  });
  connect(cbResolution, &QComboBox::currentIndexChanged, this, [this](int index) {
    fHiDef->SetResolution(kViewResolutions[index]);
    StartRender();
  });
  connect(cbTextDensity, &QComboBox::currentIndexChanged, this, [this](int index) {
    fHiDef->SetTextDensity(TTextDensity(index));
    // The density may bring its own magnifications, so the bars are set to them; their signals are
    // blocked there and no timer starts.
    FillMagnifications();
    StartRender();
  });
  connect(cbxClipToScreen, &QCheckBox::toggled, this, [this](bool on) {
    fHiDef->SetClipped(on);
    ApplyView();
    StartRender();
  });
  connect(cbOpenAfterSaving, &QCheckBox::toggled, this, [this](bool on) { fHiDef->SetOpenAfterSave(on); });
  for (auto& [box, access] : fLayerBoxes) {
    // Copied to a local first, so that the handler holds the setter itself and does not depend on
    // the loop's variable.
    const auto set = access.second;
    connect(box, &QCheckBox::toggled, this, [this, set](bool on) {
      (fHiDef.get()->*set)(on);
      StartRender();
    });
  }
}

// Copies the export's values into the controls. With signals blocked, nothing is written back:
// clearing a list would otherwise report row -1, and a value rounded by a spin box would replace
// the exact one. A title size of 0.25 inches shows as 0.6 cm but stays 0.25 until the user edits
// it.
void TExportViewForm::FillControls()
{
  std::vector<std::unique_ptr<QSignalBlocker>> blockers;
  for (QWidget* w : std::initializer_list<QWidget*>{cbView, teTitle, seTitleFontSize, fnComboBox, cbPaperSize,
                                                    cbPaperOrientation, cbMargins, cbResolution, cbTextDensity,
                                                    cbxClipToScreen, cbOpenAfterSaving})
    blockers.push_back(std::make_unique<QSignalBlocker>(w));
  for (auto& [box, access] : fLayerBoxes) {
    blockers.push_back(std::make_unique<QSignalBlocker>(box));
    box->setChecked((fHiDef.get()->*access.first)());
  }
  // Row 0 is the current view, which Setup has already given to the export.
  cbView->setCurrentIndex(0);
  teTitle->setText(fHiDef->Title());
  const QString unit = fInches ? QStringLiteral(" in") : QStringLiteral(" cm");
  seTitleFontSize->setSuffix(unit);
  seTitleFontSize->setValue(ToDisplay(fHiDef->Margins().fTitle));
  UpdateColorSwatch();
  fnComboBox->setCurrentFont(QFont(fHiDef->FontName()));
  cbPaperSize->clear();
  for (const char* name : kPaperSizes)
    cbPaperSize->addItem(QString::fromUtf8(name));
  cbPaperSize->addItem(fInches ? QStringLiteral("Custom (inches)") : QStringLiteral("Custom (cm)"));
  cbPaperSize->addItem(QStringLiteral("Custom (pixels)"));
  cbPaperSize->setCurrentIndex(int(fHiDef->PaperSize()));
  cbPaperOrientation->setCurrentIndex(int(fHiDef->Orientation()));
  cbMargins->clear();
  cbMargins->addItem(QStringLiteral("None"));
  if (fInches)
    cbMargins->addItems({QStringLiteral("Narrow (0.5 inches)"), QStringLiteral("Normal (1.0 inches)"),
                         QStringLiteral("Wide (1.5 inches)")});
  else
    cbMargins->addItems(
        {QStringLiteral("Narrow (1.25 cm)"), QStringLiteral("Normal (2.5 cm)"), QStringLiteral("Wide (3.75 cm)")});
  // The left margin stands for all four. 1.0 inch gives row 2; 2.0 inches would give 4 and is held
  // at row 3, the widest entry.
  cbMargins->setCurrentIndex(std::clamp(int(std::nearbyint(fHiDef->Margins().fLeft / 0.5)), 0, 3));
  const int dpi = fHiDef->Resolution();
  // Picks the nearest entry by thresholds between the listed values, so a stored resolution that
  // is not listed still selects a row: 150 gives "Low", 300 gives "Normal".
  cbResolution->setCurrentIndex(dpi < 150 ? 0 : dpi < 250 ? 1 : dpi < 400 ? 2 : 3);
  cbTextDensity->setCurrentIndex(int(fHiDef->TextDensity()));
  cbxClipToScreen->setChecked(false);
  // Set by hand because the box's signal is blocked; the dialog thus starts unclipped whatever the
  // export held before.
  fHiDef->SetClipped(false);
  cbOpenAfterSaving->setChecked(fHiDef->OpenAfterSave());
  FillMagnifications();
  FillPaperSize();
}

// Rounds to the nearest step for display only: 0.33 is 6.6 steps and shows as 7, while the export
// keeps 0.33 until the user moves that bar.
void TExportViewForm::FillMagnifications()
{
  for (auto& bar : fBars) {
    const QSignalBlocker block(bar->fBar);
    bar->fBar->setValue(int(std::nearbyint((fHiDef->Magnification().*(bar->fGet))() * kBarMaximum)));
  }
}

// Shows the two custom fields only for a custom size and fits them to its unit. The signals are
// blocked because a new range can clamp the old value and would report it as an edit.
void TExportViewForm::FillPaperSize()
{
  const QSignalBlocker blockWidth(seCustomWidth), blockHeight(seCustomHeight);
  const THiResPaperSize size = fHiDef->PaperSize();
  const bool inches = size == psCustomInches, pixels = size == psCustomPixels;
  seCustomWidth->setVisible(inches || pixels);
  seCustomHeight->setVisible(inches || pixels);
  for (QDoubleSpinBox* field : {seCustomWidth, seCustomHeight}) {
    // Decimals and range come before the values below, since a spin box rounds and clamps what it
    // is given by the settings it has at that moment.
    if (inches) {
      field->setDecimals(1);
      field->setSuffix(fInches ? QStringLiteral(" in") : QStringLiteral(" cm"));
      field->setRange(1, 100);
    } else if (pixels) {
      field->setDecimals(0);
      field->setSuffix(QStringLiteral(" px"));
      field->setRange(100, 1e6);
    }
  }
  if (inches) {
    seCustomWidth->setValue(ToDisplay(fHiDef->CustomWidthInches()));
    seCustomHeight->setValue(ToDisplay(fHiDef->CustomHeightInches()));
  } else if (pixels) {
    seCustomWidth->setValue(fHiDef->CustomWidthPixels());
    seCustomHeight->setValue(fHiDef->CustomHeightPixels());
  }
}

// The check is repeated inside the timer's handler because the window can be shown again before
// that runs, and a second connection would start two renders per font change.
void TExportViewForm::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  if (fFontHandlerAttached)
    return;
  // Attached once the window shows, so that filling the font list changes
  // nothing.
  QTimer::singleShot(0, this, [this] {
    if (fFontHandlerAttached || !fnComboBox)
      return;
    fFontHandlerAttached = true;
    connect(fnComboBox, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
      fHiDef->SetFontName(font.family());
      StartRender();
    });
  });
}

void TExportViewForm::UpdateColorSwatch()
{
  const QColor c = LayerColor(fHiDef->FontColor());
  shColor->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #808080;").arg(c.name()));
}

void TExportViewForm::ChooseTitleColor()
{
  TColorRequest request;
  request.fTitle = QStringLiteral("Title Color");
  request.fColor = fHiDef->FontColor();
  request.fAlpha = false;
  const std::optional<TColor> chosen = Prompts().ChooseColor(request);
  // No answer means the choice was cancelled: colour and preview stay as they are.
  if (!chosen)
    return;
  fHiDef->SetFontColor(*chosen);
  UpdateColorSwatch();
  StartRender();
}

void TExportViewForm::ApplyView()
{
  fHiDef->SetView(cbView->currentIndex() == 0 ? *fView : *fDefaultView);
  StartRender();
}

void TExportViewForm::PaperSizeChanged()
{
  // Set first, because FillPaperSize asks the export and not the list which fields to show.
  fHiDef->SetPaperSize(THiResPaperSize(cbPaperSize->currentIndex()));
  FillPaperSize();
  StartRender();
}

// The same fields hold inches, centimetres or pixels, so the export's paper size decides which
// setter gets the value. Pixels are not converted; lengths go back to inches.
void TExportViewForm::CustomSizeChanged(bool width)
{
  const double value = (width ? seCustomWidth : seCustomHeight)->value();
  if (fHiDef->PaperSize() == psCustomInches) {
    if (width)
      fHiDef->SetCustomWidthInches(FromDisplay(value));
    else
      fHiDef->SetCustomHeightInches(FromDisplay(value));
  } else if (fHiDef->PaperSize() == psCustomPixels) {
    if (width)
      fHiDef->SetCustomWidthPixels(std::int32_t(value));
    else
      fHiDef->SetCustomHeightPixels(std::int32_t(value));
  }
  StartRender();
}

// Runs once a bar has rested. A bar set by hand no longer fits a listed density, so the density
// becomes custom.
void TExportViewForm::MagnificationTimer(TMagnificationBar& bar)
{
  bar.fTimer->stop();
  fHiDef->SetTextDensity(TTextDensity::tdCustom);
  {
    // Without this block the list's handler would call FillMagnifications, which sets the bars
    // back to the stored values before the new position is read below.
    const QSignalBlocker block(cbTextDensity);
    cbTextDensity->setCurrentIndex(cbTextDensity->count() - 1);
  }
  // The division is done in double: position 7 of 0 to 20 gives 0.35.
  const double m = double(bar.fBar->value() - bar.fBar->minimum()) / (bar.fBar->maximum() - bar.fBar->minimum());
  (fHiDef->Magnification().*(bar.fSet))(m);
  StartRender();
}

void TExportViewForm::UpdateMemoryStatus()
{
  const std::int64_t available = GetAvailablePhysicalMemory();
  const std::int64_t image = fHiDef->MemoryLoad();
  // Only what changed is set again: a new style sheet polishes the label.
  auto set = [](QLabel* label, const QString& text, const QString& style) {
    if (label->text() != text)
      label->setText(text);
    if (label->styleSheet() != style)
      label->setStyleSheet(style);
  };
  // The same limit as in StartRender: red means that the page would leave less than 50 MiB free.
  const QString color = available - image >= kMemorySpare ? QStringLiteral("color: #000000;")
                                                          : QStringLiteral("color: #ff0000;");
  set(fAvailableMemory, Megabytes(available), color);
  set(fImageSize, Megabytes(image), color);
  fProgress->setVisible(!fRenders.empty());
}

// --- renders ---

void TExportViewForm::StartRender()
{
  if (!fHiDef || !cbView)
    return;
  auto render = std::make_unique<TRenderThread>(*fHiDef);
  THighResExport& copy = render->HiResExport();
  copy.SetView(cbView->currentIndex() == 0 ? *fView : *fDefaultView);
  copy.SetClipped(fHiDef->Clipped());
  // Every render takes the listed resolution; short memory lowers it.
  copy.SetResolution(ListResolution());
  copy.SetReducedResolutionPreview(false);
  const std::int64_t load = copy.MemoryLoad();
  // With 300 MiB free, a page of 260 MiB would leave 40 and is drawn at 96 dpi instead. The mark
  // set with it makes PaintPreview show its notice and SavePNG draw the page anew.
  if (GetAvailablePhysicalMemory() - load < kMemorySpare || load > kLargestPreview) {
    copy.SetResolution(96);
    copy.SetReducedResolutionPreview(true);
  }
  render->fOnExecute = fOnRenderExecute;
  // The worker also scales the page for the box, so painting usually needs no scaling on the
  // window's thread.
  render->fBoxSize = fPreviewBox->size();
  TRenderThread* raw = render.get();
  ++fRendersStarted;
  fLastRender = raw;
  // A waiting render has not reached a worker yet, so it can be freed at once. A running one may
  // not be: it is only told to stop and freed in RenderFinished.
  if (fPending) {
    const TRenderThread* dropped = fPending;
    std::erase_if(fRenders, [dropped](const auto& r) { return r.get() == dropped; });
  }
  fRenders.push_back(std::move(render));
  if (fRunning) {
    fPending = raw;
    fRunning->Stop();
  } else {
    fPending = nullptr;
    Launch(raw);
  }
  fProgress->setVisible(true);
}

void TExportViewForm::Launch(TRenderThread* render)
{
  // Set before the worker starts, so that a following StartRender sees it and waits its turn.
  fRunning = render;
  auto* watcher = new QFutureWatcher<void>(this);
  // Connected before setFuture, so a render that ends at once is not missed. The watcher belongs
  // to this thread and therefore delivers the signal here; it is released later because it is
  // still sending.
  connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, render] {
    SanitizerAcquire(render);
    watcher->deleteLater();
    RenderFinished(render);
  });
  watcher->setFuture(QtConcurrent::run(SanitizerHandedOver(render, [render] { render->Execute(); })));
}

// Takes the result, frees the render and starts the waiting one. Only the newest render counts:
// one that was overtaken or stopped leaves preview and error text alone, and after StopRenders
// none matches, as fLastRender is null.
void TExportViewForm::RenderFinished(TRenderThread* render)
{
  if (render == fLastRender && render->Failed()) {
    // The last good page stays in fHiDef, and PaintPreview writes the error over it.
    fRenderError = render->Error();
    fPreviewBox->update();
  } else if (render == fLastRender && !render->Stopped()) {
    fRenderError.clear();
    // Must happen before the render is erased below. The resolution is remembered apart, for
    // SavePNG to compare with the chosen one.
    fHiDef->Duplicate(render->HiResExport());
    fPreviewResolution = render->HiResExport().Resolution();
    fScaledPreview = render->fScaled;
    if (fOnRenderTaken)
      fOnRenderTaken(render->HiResExport());
    fPreviewBox->update();
  }
  if (fRunning == render)
    fRunning = nullptr;
  // Frees the render; from here on the pointer may not be used.
  std::erase_if(fRenders, [render](const auto& r) { return r.get() == render; });
  if (fPending) {
    TRenderThread* next = fPending;
    fPending = nullptr;
    Launch(next);
  }
  // Checked last: a waiting render is still in the list, so the waiters are released only when
  // nothing runs or waits.
  if (fRenders.empty()) {
    fProgress->setVisible(false);
    if (fOnSetEmpty)
      fOnSetEmpty();
  }
}

// Runs a nested event loop and does not block, because RenderFinished is itself delivered as an
// event and could never empty the list otherwise. Controls and timers stay alive meanwhile.
void TExportViewForm::WaitUntilEmpty()
{
  if (fRenders.empty())
    return;
  QEventLoop loop;
  fOnSetEmpty = [&loop] { loop.quit(); };
  loop.exec();
  // The callback refers to the local loop and must not outlive it.
  fOnSetEmpty = nullptr;
}

void TExportViewForm::WaitForRenders() { WaitUntilEmpty(); }

// Drops the waiting render and asks the running one to stop, without waiting for it. Clearing
// fLastRender makes RenderFinished ignore what still arrives.
void TExportViewForm::StopRenders()
{
  fLastRender = nullptr;
  if (fPending) {
    const TRenderThread* dropped = fPending;
    fPending = nullptr;
    std::erase_if(fRenders, [dropped](const auto& r) { return r.get() == dropped; });
  }
  if (fRunning)
    fRunning->Stop();
}

// The common end of Save and Cancel. The timers stop first, so that no resting bar starts another
// render during the wait, and the window hides so that the user does not see it hang.
// QDialog::done comes last, after the workers have ended.
void TExportViewForm::done(int result)
{
  if (fMemoryTimer)
    fMemoryTimer->stop();
  for (auto& bar : fBars)
    bar->fTimer->stop();
  hide();
  {
    TWaitCursor wait;
    StopRenders();
    WaitUntilEmpty();
  }
  QDialog::done(result);
}

// --- painting ---

QImage TExportViewForm::PaintPreview(const QSize& size) const
{
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(palette().color(QPalette::Window));
  QPainter painter(&image);
  // The width is checked because the page's proportion is divided by it below.
  if (fHiDef && !fHiDef->Preview().isNull() && fHiDef->PaperWidth() > 0) {
    const int w = size.width(), h = size.height();
    const QRect page = TRenderThread::PageRect(size, fHiDef->PaperHeight() / fHiDef->PaperWidth());
    // The worker's scaled page when it fits, else the page scaled here.
    if (fScaledPreview.size() == page.size())
      painter.drawImage(page.topLeft(), fScaledPreview);
    else
      painter.drawImage(page, fHiDef->Preview());
    painter.setPen(QColor(128, 128, 128));
    painter.setBrush(Qt::NoBrush);
    // One pixel less each way, as the outline is drawn one pixel beyond the rectangle's width and
    // height.
    painter.drawRect(page.adjusted(0, 0, -1, -1));
    if (fHiDef->ReducedResolutionPreview()) {
      QFont font(QStringLiteral("Arial"));
      font.setPointSize(12);
      painter.setFont(font);
      painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
      painter.drawText(QRect(0, 0, w, h), Qt::AlignHCenter | Qt::AlignBottom,
                       QStringLiteral("Preview was Rendered at a Reduced Resolution"));
    }
  }
  if (!fRenderError.isEmpty()) {
    painter.setPen(Qt::red);
    painter.drawText(QRect(8, 8, size.width() - 16, size.height() - 16), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("The preview could not be drawn: ") + fRenderError);
  }
  return image;
}

// --- outputs ---

void TExportViewForm::CopyToClipboard(bool wholePage)
{
  const QImage image = wholePage ? fHiDef->Preview() : fHiDef->PreviewMap();
  QClipboard* clipboard = QGuiApplication::clipboard();
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
  }
  bool ok = clipboard && !image.isNull() && !png.isEmpty();
  if (ok) {
    auto* data = new QMimeData;
    data->setImageData(image);
    data->setData(QStringLiteral("image/png"), png);
    clipboard->setMimeData(data);
    // Setting the data reports no failure, so it is read back: if the PNG is not there, the
    // clipboard did not accept it.
    const QMimeData* held = clipboard->mimeData();
    ok = held && held->hasFormat(QStringLiteral("image/png"));
  }
  if (!ok)
    Prompts().Message(TPromptKind::pkError, QStringLiteral("High-Resolution Export"),
                      QStringLiteral("Clipboard Locked - Try Again"));
}

// Writes the preview itself when it already has the chosen resolution. A reduced preview at 96 dpi
// with 300 chosen is drawn again at 300, on a copy, so fHiDef keeps its state. Returns false when
// the target file is not closed; errors while drawing pass to Save as exceptions.
bool TExportViewForm::SavePNG(const QString& fileName)
{
  const int dpi = ListResolution();
  QImage page = fHiDef->Preview();
  if (page.isNull() || fHiDef->ReducedResolutionPreview() || fPreviewResolution != dpi) {
    // The page at the chosen resolution, drawn here since the preview is not.
    std::unique_ptr<THighResExport> full = THighResExport::Copy(*fHiDef);
    full->SetResolution(dpi);
    full->SetReducedResolutionPreview(false);
    full->SetView(cbView->currentIndex() == 0 ? *fView : *fDefaultView);
    full->SetClipped(fHiDef->Clipped());
    full->DrawPreview();
    page = full->Preview();
  }
  if (!EnsureFileClosed(fileName))
    return false;
  THighResExport::SavePNG(page, fileName);
  return true;
}

void TExportViewForm::Save()
{
  // Lets the renders end first, so that the newest choices are in the preview and no worker
  // competes for memory with the output.
  WaitUntilEmpty();
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("File name for high-resolution export file ");
  const bool pixels = fHiDef->PaperSize() == psCustomPixels;
  if (!pixels)
    setup.fTypes.push_back({QStringLiteral("Adobe PDF File"), QStringLiteral("*.pdf")});
  setup.fTypes.push_back({QStringLiteral("PNG File"), QStringLiteral("*.png")});
  // Type indexes count from 1, so the size after adding PNG is its index: 2 behind PDF, or 1 for a
  // page in pixels, where PDF is not offered.
  const int pngIndex = int(setup.fTypes.size());
  setup.fTypeIndex = (pixels || fHiDef->ExportFileType() == etPNG) ? pngIndex : 1;
  // Used once now and again by the file dialog on a change of type, so the default extension
  // follows the chosen type. The index is captured by value, as the dialog keeps its own copy of
  // the function.
  auto extension = [pngIndex](TFileDialogSetup& s) {
    s.fDefaultExtension = s.fTypeIndex == pngIndex ? QStringLiteral(".png") : QStringLiteral(".pdf");
  };
  extension(setup);
  setup.fOnTypeChange = extension;
  const QString fileName = Prompts().SaveFile(setup);
  if (!fileName.isEmpty()) {
    hide();
    TWaitCursor wait;
    // The name's extension decides, not the type picked in the dialog: "map.PDF" gives a PDF, any
    // other ending a PNG.
    if (QFileInfo(fileName).suffix().toUpper() == QLatin1String("PDF")) {
      // The export may still hold the 96 dpi of a reduced preview, so the chosen resolution is set
      // again before the PDF is drawn.
      fHiDef->SetResolution(ListResolution());
      fHiDef->SetExportFileType(etPDF);
      try {
        fHiDef->SetView(cbView->currentIndex() == 0 ? *fView : *fDefaultView);
        fHiDef->Prepare();
        fHiDef->DrawView(fileName);
      } catch (const std::exception& e) {
        Prompts().MessageDetail(TPromptKind::pkError, QStringLiteral("Error Saving PDF"),
                                QStringLiteral("Error Saving PDF"),
                                QString::fromStdString(e.what()) + QStringLiteral(": ") + ErrorDetail(e));
      }
    } else {
      fHiDef->SetExportFileType(etPNG);
      try {
        if (SavePNG(fileName) && fHiDef->OpenAfterSave())
          ShellOpen(fileName);
      } catch (const std::exception& e) {
        Prompts().MessageDetail(TPromptKind::pkError, QStringLiteral("Error Saving PNG"),
                                QStringLiteral("Error Saving PNG"),
                                QString::fromStdString(e.what()) + QStringLiteral(": ") + ErrorDetail(e));
      }
    }
  }
  fHiDef->SaveDefaults();
  accept();
}
