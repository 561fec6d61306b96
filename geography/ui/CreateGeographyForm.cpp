/*
 * Runs a wizard that collects settings for several geography builds (boundaries, towns, roads,
 * world background, static layer, geography pack, conurbations) and hands them to free functions
 * that do the work. The choice on the first page decides which pages are visible; OnButton asks
 * for the input file before leaving a page, OnPageChanging fills the next page from that file, and
 * OnPageEntered starts the build when a progress page is reached. Builds go through RunBuild on
 * the GUI thread, which uses fBusy and fFailed to lock the navigation callbacks, report errors and
 * close the form on success. Prepare must run before the form is shown, because it sets the
 * alignment and preferences and clears the state of an earlier run.
 */
#include "geography/ui/CreateGeographyForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "widgets/ColorSelector.h"
#include "geography/GeographyPack.h"
#include "geometry/Dbf.h"
#include "geometry/Shapefile.h"
#include "map/layers/StaticLayer.h"
#include "model/AlignmentZipcodes.h"
#include "optimizer/OptConurbations.h"
#include "model/BaseGeography.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/Strings.h"
#include "support/Workbook.h"

namespace {

const QString kBoundaryTitle = QStringLiteral("Create Base Boundary File");

// A TColor keeps red in its lowest byte and blue in its third, the reverse of the usual RRGGBB
// reading. For example 16711680 is 0xFF0000, which gives red 0, green 0, blue 255, so plain blue.
QColor ToQColor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

QSpinBox* Spin(int minimum, int maximum, int value)
{
  auto* box = new QSpinBox;
  box->setRange(minimum, maximum);
  box->setValue(value);
  return box;
}

// Reads back the address that FillTree stored on a geography row. Country rows carry no such data,
// so the variant converts to 0 and the result is null, just as for a missing item. Callers use
// that null to tell a real choice from a heading.
TBaseGeography* GeographyOf(const QTreeWidgetItem* item)
{
  return item ? reinterpret_cast<TBaseGeography*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// Depends on the list entries standing in the same order as the TDelimiterChoice values. An empty
// selection (-1) is clamped to 0, the first choice, so the cast never gets a negative number.
TDelimiterChoice ChoiceOf(const QComboBox* list) { return TDelimiterChoice(std::max(0, list->currentIndex())); }

}  // namespace

TCreateGeographyForm::TCreateGeographyForm(QWidget* parent) : TWizardForm(parent)
{
  setObjectName(QStringLiteral("CreateGeographyForm"));
  setWindowTitle(QStringLiteral("Geography Builder"));
  // FillTree stores addresses of objects reached through this list in tree rows, so the list has
  // to stay alive and unchanged while those rows are in use.
  fBaseGeography = std::make_unique<TBaseGeographyList>(false);
  // The callbacks below read page and widget pointers, so the pages are built before the callbacks
  // are installed.
  BuildPages();
  // Back is refused during a build and after a failed one. The two geography pack pages grant it
  // outright, progress pages deny it, and other pages keep the wizard's own answer.
  fCanBack = [this](bool byDefault) {
    if (fBusy || fFailed)
      return false;
    if (IsPageId(wpGeographySelection) || IsPageId(wpGeographyDescription))
      return true;
    if (IsProgressPage())
      return false;
    return byDefault;
  };
  // Decides whether Next is enabled, page by page. It is re-evaluated through UpdateButtons, which
  // is why so many widget signals are connected to that call; a new condition here needs a
  // matching signal, or the button keeps its old state.
  fCanNext = [this](bool) {
    if (fBusy || fFailed)
      return false;
    // FillFields leaves its lists at index -1, so a field counts as chosen only after the user has
    // picked one.
    const auto chosen = [](const QComboBox* c) { return c->currentIndex() >= 0; };
    // The conurbation job has no further pages; it is started by Finish on this page, as
    // fCanFinish allows.
    if (IsPageId(wpType))
      return !rbConurbationFile->isChecked();
    // Next is offered for two of the three town sources, so when OnButton sees Next here without
    // the shapefile choice, it can go on to ask for a workbook.
    if (IsPageId(wpTownType))
      return rbTownSpreadsheet->isChecked() || rbTownShapeFile->isChecked();
    if (IsPageId(wpExcelTownName))
      return IsTownColumnsValid();
    if (IsPageId(wpRoadFields))
      return chosen(cbRoadName);
    if (IsPageId(wpCountryName))
      return chosen(cbCountryName);
    if (IsPageId(wpMergeStatic))
      return !teDescription->text().trimmed().isEmpty() && chosen(cbMergeField);
    // The point option also needs a file that exists on disk, because the radio button becomes
    // checked before the file dialog has been answered.
    if (IsPageId(wpTypeOfShapefile))
      return rbPolygon->isChecked() || (rbPolygonPoint->isChecked() && QFileInfo::exists(tbbPointFile->text()));
    if (IsPageId(wpSHPFields)) {
      // With a point file four fields are needed, and ID and name must be different fields within
      // each file. With polygons alone the same field may serve as both ID and name.
      if (!SHPPoint.isEmpty())
        return chosen(cbbPolygonID) && chosen(cbbPolygonName) && chosen(cbbPointShapeID) &&
               chosen(cbbPointShapeName) && cbbPointShapeID->currentIndex() != cbbPointShapeName->currentIndex() &&
               cbbPolygonID->currentIndex() != cbbPolygonName->currentIndex();
      return chosen(cbbPolygonID) && chosen(cbbPolygonName);
    }
    if (IsPageId(wpFileProperties))
      return IsFilePropertiesValid();
    if (IsPageId(wpGeographySelection))
      return GeographyOf(tvGeography->currentItem()) != nullptr;
    if (IsPageId(wpGeographyDescription))
      return true;
    if (IsProgressPage())
      return false;
    // Pages without a rule of their own allow Next as long as another visible page follows.
    return NextVisible(CurrentIndex()) >= 0;
  };
  // Finish has three uses: it closes the form after a failure, starts the conurbation job from the
  // first page, and starts the pack build from the description page. OnButton tells these cases
  // apart with the same tests, so the two must be changed together.
  fCanFinish = [this](bool byDefault) {
    if (fBusy)
      return false;
    // After a failure Finish is merely a way out; OnButton then ends the dialog as Rejected, not
    // Accepted.
    if (fFailed)
      return true;
    if (IsPageId(wpType) && rbConurbationFile->isChecked())
      return true;
    if (IsPageId(wpGeographyDescription) || IsProgressPage())
      return true;
    return byDefault;
  };
  // Cancel is withheld during a build, since the build runs inside a call made by this form and
  // has no way to be interrupted. After a failure the wizard's default applies again.
  fCanCancel = [this](bool byDefault) {
    if (fBusy)
      return false;
    if (!fFailed && (IsProgressPage()))
      return false;
    return byDefault;
  };
  // Keeps the window from being closed while a build is still using its labels and progress bars.
  fOnCloseQuery = [this] { return !fBusy; };
  fOnButtonClick = [this](TWizardButton button) { return OnButton(button); };
  fOnPageChanging = [this](int from, int to) { return OnPageChanging(from, to); };
  fOnPageEntered = [this](int index) { OnPageEntered(index); };
}

TCreateGeographyForm::~TCreateGeographyForm() = default;

// Registers the page under its id. SetupPages walks the ids from 0 to kPageCount - 1 and uses each
// entry of fPage, so a new TPageId needs an Add call in BuildPages.
TWizardPage* TCreateGeographyForm::Add(TPageId id, const QString& title)
{
  fPage[id] = AddPage(title, QString());
  return fPage[id];
}

// Creates the widgets once; values that depend on a run are set later by Prepare and
// OnPageChanging. Pages of one job are added in the order they are visited, because Next moves to
// the next visible page after the current one.
void TCreateGeographyForm::BuildPages()
{
  const auto form = [](TWizardPage* page) {
    auto* layout = new QFormLayout(page);
    return layout;
  };
  // The button gets its parent when the layout adds it, and Qt makes radio buttons with the same
  // parent exclusive. Each page therefore forms its own group without a QButtonGroup.
  const auto radio = [](const QString& caption, QLayout* layout) {
    auto* button = new QRadioButton(caption);
    layout->addWidget(button);
    return button;
  };
  // The label and bar are passed as references to member pointers, so the caller's members are set
  // here. The range 0 to 100 matches Progress, which multiplies a fraction by 100.
  const auto progress = [this](TPageId id, const QString& title, QLabel*& label, QProgressBar*& bar) {
    auto* layout = new QVBoxLayout(Add(id, title));
    label = new QLabel;
    bar = new QProgressBar;
    bar->setRange(0, 100);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addStretch();
  };

  {
    auto* layout = new QVBoxLayout(Add(wpType, QStringLiteral("Type of Data")));
    rbBoundaries = radio(QStringLiteral("Base Geography (Postcode or zip code file)"), layout);
    rbTowns = radio(QStringLiteral("Towns"), layout);
    rbRoads = radio(QStringLiteral("Roads"), layout);
    rbWorld = radio(QStringLiteral("World Background"), layout);
    rbMergeToStatic = radio(QStringLiteral("Merge Shapes to Form Static Layer"), layout);
    rbGeographyPack = radio(QStringLiteral("Create an Terivane Geography Pack"), layout);
    rbConurbationFile = radio(QStringLiteral("Create a Conurbation File for Optimization"), layout);
    layout->addStretch();
    // Switching the choice emits toggled twice, once for the button that loses the check and once
    // for the one that gains it. SetupPages works out the visible pages from scratch, so the
    // repeated call does no harm.
    for (QRadioButton* b : {rbBoundaries, rbTowns, rbRoads, rbWorld, rbMergeToStatic, rbGeographyPack,
                            rbConurbationFile})
      connect(b, &QRadioButton::toggled, this, [this] {
        SetupPages();
        UpdateButtons();
      });
  }
  {
    auto* layout = new QVBoxLayout(Add(wpTownType, QStringLiteral("Type of Data")));
    rbTownShapeFile = radio(QStringLiteral("Standard ShapeFile To Excel Format"), layout);
    rbGfKShapeFile = radio(QStringLiteral("GfK Multi ShapeFile Town Data"), layout);
    rbTownSpreadsheet = radio(QStringLiteral("Excel Spreadsheet"), layout);
    layout->addStretch();
    for (QRadioButton* b : {rbTownShapeFile, rbGfKShapeFile, rbTownSpreadsheet})
      connect(b, &QRadioButton::toggled, this, [this] { UpdateButtons(); });
  }
  {
    QFormLayout* f = form(Add(wpExcelTownName, QStringLiteral("Create Towns & Cities")));
    // Creates the four column lists through pointers to the members. PrepareTownWorkbookPage fills
    // them with the same titles, and IsTownColumnsValid later demands four different columns.
    for (auto [caption, box] : {std::pair{"Town Name:", &cbTownName}, {"Latitude:", &cbTownLatitude},
                                {"Longitude:", &cbTownLongitude}, {"Population:", &cbTownPopulation}}) {
      *box = new QComboBox;
      f->addRow(QLatin1String(caption), *box);
      connect(*box, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    }
  }
  {
    QFormLayout* f = form(Add(wpTownSettings, QStringLiteral("Create Towns & Cities")));
    cbTownFont = new QComboBox;
    // Being editable lets PrepareTownWorkbookPage set a font name that is not an entry of the
    // list; setCurrentText would otherwise ignore it.
    cbTownFont->setEditable(true);
    seTownFontSize = Spin(1, 200, 14);
    seTownPopulation = Spin(0, 100000000, 400000);
    f->addRow(QStringLiteral("Font Name:"), cbTownFont);
    f->addRow(QStringLiteral("Font Size:"), seTownFontSize);
    f->addRow(QStringLiteral("Population Threshold:"), seTownPopulation);
  }
  progress(wpTownProgress, QStringLiteral("Create Towns & Cities"), lbTownName, TownProgress);
  {
    QFormLayout* f = form(Add(wpRoadFields, QStringLiteral("Create Roads")));
    cbRoadName = new QComboBox;
    teRoadType = new QLineEdit;
    cbxStandardRoads = new QComboBox;
    // Entry 0 is Custom and the others follow the row order of the table in RoadStandardChanged.
    // The items are added before the signal is connected, so filling the list does not apply a
    // preset.
    cbxStandardRoads->addItems({QStringLiteral("Custom"), QStringLiteral("Motorways"), QStringLiteral("Primary"),
                                QStringLiteral("Secondary"), QStringLiteral("Tertiary")});
    spRoadColor = new TColorSwatch;
    seRoadMaxWidth = Spin(0, 100, 3);
    seRoadAppearsAt = Spin(0, 100000, 186);
    seRoadMaxWidthAt = Spin(0, 100000, 1672);
    seRoadSpeed = Spin(0, 500, 50);
    f->addRow(QStringLiteral("Roads Name Field:"), cbRoadName);
    f->addRow(QStringLiteral("Type of Road:"), teRoadType);
    f->addRow(QString(), cbxStandardRoads);
    f->addRow(QStringLiteral("Color:"), spRoadColor);
    f->addRow(QStringLiteral("Maximum Width:"), seRoadMaxWidth);
    f->addRow(QStringLiteral("Appears At:"), seRoadAppearsAt);
    f->addRow(QStringLiteral("Maximum Width At:"), seRoadMaxWidthAt);
    f->addRow(QStringLiteral("Speed:"), seRoadSpeed);
    connect(cbRoadName, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    connect(cbxStandardRoads, &QComboBox::currentIndexChanged, this, [this] { RoadStandardChanged(); });
  }
  progress(wpRoadProgress, QStringLiteral("Create Roads"), lbRoad, pbLoadRoad);
  {
    auto* layout = new QVBoxLayout(Add(wpTypeOfShapefile, kBoundaryTitle));
    rbPolygon = radio(QStringLiteral("Polygon SHP File"), layout);
    rbPolygonPoint = radio(QStringLiteral("Polygon and Point SHP Files"), layout);
    tbbPointFile = new QLineEdit;
    tbbPointFile->setReadOnly(true);
    layout->addWidget(tbbPointFile);
    layout->addStretch();
    for (QRadioButton* b : {rbPolygon, rbPolygonPoint})
      connect(b, &QRadioButton::toggled, this, [this] { UpdateButtons(); });
    // Uses clicked, which only a user action emits, so setting this button from code does not run
    // the handler. Clearing SHPPoint matters because its being empty is what marks a polygon-only
    // build on the fields page.
    connect(rbPolygon, &QRadioButton::clicked, this, [this] {
      tbbPointFile->hide();
      SHPPoint.clear();
      UpdateButtons();
    });
    // Also tied to clicked, so that resetting the buttons in OnPageChanging cannot open the file
    // dialog.
    connect(rbPolygonPoint, &QRadioButton::clicked, this, [this] {
      TFileDialogSetup setup;
      setup.fTitle = QStringLiteral("SHP Point File");
      setup.fTypes = {{QStringLiteral("Shapefiles"), QStringLiteral("*.shp")}};
      const QString file = Prompts().OpenFile(setup);
      // Cancelling falls back to the polygon option. setChecked does not emit clicked, so the
      // hiding and clearing done in the other button's handler has to be repeated here.
      if (file.isEmpty()) {
        rbPolygon->setChecked(true);
        tbbPointFile->hide();
        SHPPoint.clear();
        UpdateButtons();
        return;
      }
      // The path is kept twice: the text box feeds the existence test in fCanNext, while SHPPoint
      // feeds the field lists and the build settings.
      tbbPointFile->setText(file);
      tbbPointFile->show();
      SHPPoint = file;
      UpdateButtons();
      // Choosing the file completes this page, so the wizard moves on without another click.
      Next();
    });
  }
  {
    QFormLayout* f = form(Add(wpSHPFields, kBoundaryTitle));
    cbbPolygonID = new QComboBox;
    cbbPolygonName = new QComboBox;
    cbbPointShapeID = new QComboBox;
    cbbPointShapeName = new QComboBox;
    lbPointShapeID = new QLabel(QStringLiteral("Point Shape ID:"));
    lbPointShapeName = new QLabel(QStringLiteral("Point Shape Name:"));
    f->addRow(QStringLiteral("Polygon ID:"), cbbPolygonID);
    f->addRow(QStringLiteral("Polygon Name:"), cbbPolygonName);
    f->addRow(lbPointShapeID, cbbPointShapeID);
    f->addRow(lbPointShapeName, cbbPointShapeName);
    for (QComboBox* c : {cbbPolygonID, cbbPolygonName, cbbPointShapeID, cbbPointShapeName})
      connect(c, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
  }
  {
    auto* layout = new QVBoxLayout(Add(wpShapeTemplate, kBoundaryTitle));
    tvTemplate = new QTreeWidget;
    layout->addWidget(tvTemplate);
  }
  {
    QFormLayout* f = form(Add(wpFileProperties, kBoundaryTitle));
    cbCountry = new QComboBox;
    cxtCountry = new QLineEdit;
    cxtDescription = new QLineEdit;
    cxtCopyright = new QLineEdit;
    cseVersion = Spin(0, 1000000, 1);
    cxtName = new QLineEdit;
    cxtPluralName = new QLineEdit;
    cxtShapeExample = new QLineEdit;
    cxtShapeID = new QLineEdit;
    btRandom = new QPushButton(QStringLiteral("Random"));
    cxtDateAsText = new QLineEdit;
    cbMaponics = new QCheckBox;
    lbMaponicsFilter = new QLabel;
    lbMaponicsFilter->hide();
    auto* country = new QHBoxLayout;
    country->addWidget(cbCountry);
    country->addWidget(cxtCountry);
    auto* id = new QHBoxLayout;
    id->addWidget(cxtShapeID);
    id->addWidget(btRandom);
    auto* maponics = new QHBoxLayout;
    maponics->addWidget(cbMaponics);
    maponics->addWidget(lbMaponicsFilter);
    f->addRow(QStringLiteral("Country:"), country);
    f->addRow(QStringLiteral("Description:"), cxtDescription);
    f->addRow(QStringLiteral("Copyright Notice:"), cxtCopyright);
    f->addRow(QStringLiteral("File Version:"), cseVersion);
    f->addRow(QStringLiteral("Shape Name:"), cxtName);
    f->addRow(QStringLiteral("Plural of Shape Name:"), cxtPluralName);
    f->addRow(QStringLiteral("Shape Example:"), cxtShapeExample);
    f->addRow(QStringLiteral("Shape Type ID:"), id);
    f->addRow(QStringLiteral("Date As Text:"), cxtDateAsText);
    f->addRow(QStringLiteral("Maponics Filter:"), maponics);
    // The last entry is the one for a country typed by hand, and only then is the text box shown.
    // The count test is needed because an empty list has index -1 and count - 1 is also -1, which
    // would look like a match.
    connect(cbCountry, &QComboBox::currentIndexChanged, this, [this] {
      cxtCountry->setVisible(cbCountry->count() > 0 && cbCountry->currentIndex() == cbCountry->count() - 1);
      UpdateButtons();
    });
    for (QLineEdit* e : {cxtCountry, cxtDescription, cxtCopyright, cxtName, cxtPluralName})
      connect(e, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(cseVersion, &QSpinBox::valueChanged, this, [this] { UpdateButtons(); });
    connect(btRandom, &QPushButton::clicked, this, [this] { RandomClicked(); });
    connect(cbMaponics, &QCheckBox::toggled, this, [this](bool on) { MaponicsChanged(on); });
  }
  {
    QFormLayout* f = form(Add(wpGeoFormat, kBoundaryTitle));
    cbFormat = new QComboBox;
    // The entry order is a contract: the index selects the sheet in pcDataType and is cast to
    // TShapeType in Settings, and a template's shape type is cast back to an index.
    cbFormat->addItems({QStringLiteral("Numeric (e.g. US zip codes)"),
                        QStringLiteral("Fixed String (e.g. Candian Postcode FSAs)"),
                        QStringLiteral("Variable String (e.g. UK Postcode Districts)"),
                        QStringLiteral("Delimiter + X Characters (e.g. UK Postcode Sectors)")});
    pcDataType = new QStackedWidget;
    // The order must agree with TDelimiterChoice, through ChoiceOf and the dcDash and dcOther
    // comparisons, and with the character string searched in PrepareFilePropertiesPage.
    const QStringList delimiters{QStringLiteral("Space"), QStringLiteral("- Dash"), QStringLiteral("/ Forward Slash"),
                                 QStringLiteral("\\ Back Slash"), QStringLiteral("Other")};
    // Appends a sheet to the stack, so the order of the calls below gives each sheet its index and
    // has to follow the entries of cbFormat.
    const auto sheet = [this] {
      auto* w = new QWidget;
      pcDataType->addWidget(w);
      return new QFormLayout(w);
    };
    QFormLayout* numeric = sheet();
    cxseCharacterCount = Spin(0, 100, 5);
    cxtNumberFormat1 = new QLineEdit(QStringLiteral("00000"));
    numeric->addRow(QStringLiteral("Character Count:"), cxseCharacterCount);
    numeric->addRow(QStringLiteral("Number Format:"), cxtNumberFormat1);
    QFormLayout* fixed = sheet();
    cxseCharacterCount2 = Spin(0, 100, 3);
    fixed->addRow(QStringLiteral("Character Count:"), cxseCharacterCount2);
    QFormLayout* variable = sheet();
    cbDelimiter = new QComboBox;
    cbDelimiter->addItems(delimiters);
    cxtDelimiter = new QLineEdit(QStringLiteral(" "));
    variable->addRow(QStringLiteral("Delimiter:"), cbDelimiter);
    variable->addRow(QString(), cxtDelimiter);
    QFormLayout* plus = sheet();
    cbDelimiter2 = new QComboBox;
    cbDelimiter2->addItems(delimiters);
    cxTDelimiter2 = new QLineEdit(QStringLiteral(" "));
    cxseCharacterCount3 = Spin(0, 100, 1);
    plus->addRow(QStringLiteral("Delimiter:"), cbDelimiter2);
    plus->addRow(QString(), cxTDelimiter2);
    plus->addRow(QStringLiteral("Character Offset:"), cxseCharacterCount3);
    f->addRow(QStringLiteral("Data Type:"), cbFormat);
    f->addRow(pcDataType);
    connect(cbFormat, &QComboBox::currentIndexChanged, pcDataType, &QStackedWidget::setCurrentIndex);
    // Rebuilds the format as one zero per character, so 5 gives "00000" and 9 gives "000000000". A
    // format typed by hand is overwritten as soon as the count changes.
    connect(cxseCharacterCount, &QSpinBox::valueChanged, this,
            [this](int n) { cxtNumberFormat1->setText(QString(n, QLatin1Char('0'))); });
    // The free text box matters only for the Other entry, so it is hidden for the named
    // delimiters.
    connect(cbDelimiter, &QComboBox::currentIndexChanged, this,
            [this](int i) { cxtDelimiter->setVisible(i == dcOther); });
    connect(cbDelimiter2, &QComboBox::currentIndexChanged, this,
            [this](int i) { cxTDelimiter2->setVisible(i == dcOther); });
  }
  {
    QFormLayout* f = form(Add(wpGeoCurrency, kBoundaryTitle));
    teCurrencyDescription = new QLineEdit;
    tePrefix = new QLineEdit;
    teSuffix = new QLineEdit;
    seDecimals = Spin(0, 10, 0);
    cbMiles = new QCheckBox;
    f->addRow(QStringLiteral("Description:"), teCurrencyDescription);
    f->addRow(QStringLiteral("Prefix:"), tePrefix);
    f->addRow(QStringLiteral("Suffix:"), teSuffix);
    f->addRow(QStringLiteral("Decimals:"), seDecimals);
    f->addRow(QStringLiteral("Miles:"), cbMiles);
  }
  {
    auto* layout = new QVBoxLayout(Add(wpExtension, kBoundaryTitle));
    cbxNewExtension = new QCheckBox(QStringLiteral("New \".VBF\" File Extensions"));
    layout->addWidget(cbxNewExtension);
    layout->addStretch();
  }
  progress(wpProcessShapefile, kBoundaryTitle, cxlCurrentTask, cxProgressBar);
  {
    QFormLayout* f = form(Add(wpMergeStatic, QStringLiteral("Create a Static Layer")));
    cbMergeField = new QComboBox;
    teDescription = new QLineEdit;
    ebUniqueID = new QLineEdit;
    btUniqueID = new QPushButton(QStringLiteral("..."));
    cbStandard = new QComboBox;
    csMergeStaticColor = new TColorSwatch;
    seWidth = Spin(0, 100, 2);
    rbRemoveHoles = new QRadioButton(QStringLiteral("Remove Holes"));
    rbMinimumSizeHoles = new QRadioButton(QStringLiteral("Minimum Hole Size (sqr miles)"));
    seMinimumHoleSize = new QDoubleSpinBox;
    seMinimumHoleSize->setRange(0, 1e9);
    rbKeepHoles = new QRadioButton(QStringLiteral("Keep Holes"));
    seAppearsAt = Spin(0, 100000, 30);
    seFullWidthAt = Spin(0, 100000, 150);
    cbAutoLoad = new QCheckBox;
    seZOrder = Spin(-1000, 1000, 0);
    cbxRemoveInnerShapes = new QCheckBox;
    auto* id = new QHBoxLayout;
    id->addWidget(ebUniqueID);
    id->addWidget(btUniqueID);
    auto* holes = new QVBoxLayout;
    // The nested layout has no widget yet, so these controls get the page as parent once the
    // layout is added to the form. From then on the three radio buttons exclude one another.
    for (QWidget* w : std::initializer_list<QWidget*>{rbRemoveHoles, rbMinimumSizeHoles, seMinimumHoleSize, rbKeepHoles})
      holes->addWidget(w);
    f->addRow(QStringLiteral("Merge Field:"), cbMergeField);
    f->addRow(QStringLiteral("Description:"), teDescription);
    f->addRow(QStringLiteral("Unique ID:"), id);
    f->addRow(QString(), cbStandard);
    f->addRow(QStringLiteral("Color:"), csMergeStaticColor);
    f->addRow(QStringLiteral("Width:"), seWidth);
    f->addRow(QStringLiteral("Holes:"), holes);
    f->addRow(QStringLiteral("Appears At:"), seAppearsAt);
    f->addRow(QStringLiteral("Full Width At:"), seFullWidthAt);
    f->addRow(QStringLiteral("Load Automatically:"), cbAutoLoad);
    f->addRow(QStringLiteral("ZOrder:"), seZOrder);
    f->addRow(QStringLiteral("Remove Innner Shapes:"), cbxRemoveInnerShapes);
    connect(cbMergeField, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    connect(teDescription, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(cbStandard, &QComboBox::currentIndexChanged, this, [this] { StandardChanged(); });
    connect(btUniqueID, &QPushButton::clicked, this, [this] { LoadUniqueID(); });
    connect(rbKeepHoles, &QRadioButton::pressed, this, [this] {
      if (!rbRemoveHoles->isChecked())
        seMinimumHoleSize->show();
    });
  }
  progress(wpMergeStaticProgress, QStringLiteral("Create Static Layer"), lbMergeStatic, pbMergeStatic);
  {
    auto* layout = new QVBoxLayout(Add(wpGeographySelection, QStringLiteral("Create Geography Pack")));
    tvGeography = new QTreeWidget;
    layout->addWidget(tvGeography);
    // Next depends on the current row, because fCanNext accepts a geography row but not a country
    // heading.
    connect(tvGeography, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  }
  {
    auto* layout = new QVBoxLayout(Add(wpGeographyDescription, QStringLiteral("Create Geography Pack")));
    layout->addWidget(new QLabel(QStringLiteral("Description Of The Geography:")));
    cxMemo1 = new QPlainTextEdit;
    cbxRoads = new QCheckBox(QStringLiteral("Add Roads"));
    cbxCities = new QCheckBox(QStringLiteral("Add Cities"));
    cbxDemographics = new QCheckBox(QStringLiteral("Add Demographics"));
    for (QWidget* w : std::initializer_list<QWidget*>{cxMemo1, cbxRoads, cbxCities, cbxDemographics})
      layout->addWidget(w);
  }
  {
    QFormLayout* f = form(Add(wpCountryName, QStringLiteral("Create World Layer")));
    cbCountryName = new QComboBox;
    f->addRow(QStringLiteral("Merge Field:"), cbCountryName);
    connect(cbCountryName, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
  }
  progress(wpWorldProgress, QStringLiteral("Create World Layer"), lbWorldProgress, pbWorldProgress);
}

// Brings a form that may have been used before back to its starting state. The two pointers are
// only borrowed, and either may be null: without an alignment the conurbation choice is disabled,
// and without preferences the folder and color fall back to defaults.
void TCreateGeographyForm::Prepare(TSalesForceAlignment* aAlignment, TPreferences* aPreferences)
{
  fAlignment = aAlignment;
  fPreferences = aPreferences;
  // A failure left from an earlier run would keep Back and Next disabled for good.
  fFailed = false;
  {
    // Keeps StandardChanged from being called while the list is emptied and refilled.
    const QSignalBlocker block(cbStandard);
    cbStandard->clear();
    cbStandard->addItems({QStringLiteral("Custom"), QStringLiteral("US States"), QStringLiteral("US Counties")});
    cbStandard->setCurrentIndex(0);
  }
  cbFormat->setCurrentIndex(0);
  pcDataType->setCurrentIndex(0);
  cbDelimiter->setCurrentIndex(dcDash);
  cbDelimiter2->setCurrentIndex(dcDash);
  cxtDelimiter->setText(QStringLiteral(" "));
  cxTDelimiter2->setText(QStringLiteral(" "));
  // Hidden explicitly because setCurrentIndex emits nothing when the index is already the wanted
  // one, so the visibility handlers cannot be relied on here.
  cxtDelimiter->hide();
  cxTDelimiter2->hide();
  cxseCharacterCount->setValue(5);
  cxseCharacterCount2->setValue(3);
  cxseCharacterCount3->setValue(1);
  {
    // With the signal blocked, MaponicsChanged does not run, so the label and the loaded filter
    // are reset by hand below.
    const QSignalBlocker block(cbMaponics);
    cbMaponics->setChecked(false);
  }
  lbMaponicsFilter->hide();
  fMaponicsFilter.reset();
  // An empty path means that no file was chosen in this run; FillFields and the fields page test
  // for it.
  SHPPolygon.clear();
  SHPLine.clear();
  SHPPoint.clear();
  ExcelFile.clear();
  cbxStandardRoads->setCurrentIndex(0);
  cbxNewExtension->setChecked(true);
  // Conurbations follow the territories, so every zip code needs one.
  rbConurbationFile->setEnabled(fAlignment && UnassignedZipCount() == 0);
  // Moves the choice away from whatever was picked last time, which may just have been disabled.
  // If this button was already checked no signal is emitted, so SetupPages and UpdateButtons are
  // called directly.
  rbBoundaries->setChecked(true);
  SetupPages();
  SetCurrentPage(fPage[wpType]);
  UpdateButtons();
}

// Shows the form modally after the reset. The dialog result is not passed on, so the caller cannot
// tell from this call whether something was built.
void TCreateGeographyForm::Execute(TSalesForceAlignment* aAlignment, TPreferences* aPreferences)
{
  Prepare(aAlignment, aPreferences);
  exec();
}

// Returns 0 when there is no alignment as well as when each zip code has a territory, so a caller
// that needs to tell them apart has to test fAlignment first, as Prepare does.
int TCreateGeographyForm::UnassignedZipCount() const
{
  if (!fAlignment)
    return 0;
  int n = 0;
  for (const auto& zip : fAlignment->Zipcode().ZipcodeList())
    if (!zip->Territory())
      ++n;
  return n;
}

// Collects the pages of the chosen job, with the type page as a constant member, and hides the
// rest. The conurbation choice adds nothing, since it starts from the first page. It reads only
// the radio buttons, so it can be called again at any time.
void TCreateGeographyForm::SetupPages()
{
  std::vector<TPageId> shown{wpType};
  if (rbBoundaries->isChecked())
    shown.insert(shown.end(), {wpTypeOfShapefile, wpSHPFields, wpShapeTemplate, wpFileProperties, wpGeoFormat,
                               wpGeoCurrency, wpExtension, wpProcessShapefile});
  else if (rbTowns->isChecked())
    shown.insert(shown.end(), {wpTownType, wpExcelTownName, wpTownSettings, wpTownProgress});
  else if (rbRoads->isChecked())
    shown.insert(shown.end(), {wpRoadFields, wpRoadProgress});
  else if (rbWorld->isChecked())
    shown.insert(shown.end(), {wpCountryName, wpWorldProgress});
  else if (rbMergeToStatic->isChecked())
    shown.insert(shown.end(), {wpMergeStatic, wpMergeStaticProgress});
  else if (rbGeographyPack->isChecked())
    shown.insert(shown.end(), {wpGeographySelection, wpGeographyDescription});
  // Visits the hidden pages too, so that pages of a previously chosen job disappear.
  for (int id = 0; id < kPageCount; ++id)
    SetPageVisible(fPage[id], std::find(shown.begin(), shown.end(), TPageId(id)) != shown.end());
}

// Checks the fields a boundary file cannot do without. Shape example, shape type ID and date are
// not tested here and may be left empty.
bool TCreateGeographyForm::IsFilePropertiesValid() const
{
  // Asks for at least two characters after trimming: "UK" passes, while "A " is cut to one
  // character and fails.
  const auto longer = [](const QLineEdit* e) { return e->text().trimmed().size() > 1; };
  // The typed country is required only when the last entry is selected. The count test keeps an
  // empty list, with index -1 equal to count - 1, from matching.
  if (cbCountry->count() > 0 && cbCountry->currentIndex() == cbCountry->count() - 1 && !longer(cxtCountry))
    return false;
  return longer(cxtDescription) && longer(cxtCopyright) && longer(cxtName) && longer(cxtPluralName) &&
         cseVersion->value() > 0;
}

// Puts the four column indexes in a set, which drops duplicates. Columns 0, 1, 2 and 2 leave three
// members and are refused, so one column cannot serve two purposes.
bool TCreateGeographyForm::IsTownColumnsValid() const
{
  QSet<int> columns;
  for (const QComboBox* c : {cbTownName, cbTownLatitude, cbTownLongitude, cbTownPopulation}) {
    if (c->currentIndex() < 0)
      return false;
    columns.insert(c->currentIndex());
  }
  return columns.size() == 4;
}

// Asks for a shapefile of the wanted type and stores its path in the member for that type. It
// returns false on cancel or on a wrong type, with the stored paths unchanged, and OnButton then
// stays on the page.
bool TCreateGeographyForm::SelectShapefile(int wanted)
{
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Select the ShapeFile to Open");
  setup.fTypes = {{QStringLiteral("ShapeFiles"), QStringLiteral("*.shp")}};
  // The test for an empty folder is not redundant: QDir treats an empty path as the current
  // directory, which normally exists.
  if (fPreferences && QDir(fPreferences->SHP_Folder()).exists() && !fPreferences->SHP_Folder().isEmpty())
    setup.fFolder = fPreferences->SHP_Folder();
  const QString file = Prompts().OpenFile(setup);
  if (file.isEmpty())
    return false;
  // The folder is remembered before the type is checked, so after a wrong file the next dialog
  // opens where the user was looking.
  if (fPreferences)
    fPreferences->SetSHP_Folder(QFileInfo(file).absolutePath());
  // Checks the type found for the file itself, since the .shp extension is the same for points,
  // lines and polygons.
  if (TSHP::GetSHPFileType(file) != wanted) {
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"),
                      QStringLiteral("This file is the wrong type of ShapeFile to be used for this purpose"));
    return false;
  }
  if (wanted == sftPoints)
    SHPPoint = file;
  else if (wanted == sftLines)
    SHPLine = file;
  else
    SHPPolygon = file;
  return true;
}

// Handles the clicks that need more than a page change. True means the click has been dealt with
// here, or that the user should stay on the page; false lets the wizard carry out its normal move.
bool TCreateGeographyForm::OnButton(TWizardButton button)
{
  if (button == TWizardButton::wbCancel || button == TWizardButton::wbFinish) {
    // Swallows the click during a build, which would otherwise close the form underneath it.
    if (fBusy)
      return true;
    // The test of fFailed keeps Finish from starting the same build again after an error; the
    // click then reaches the closing call below.
    if (button == TWizardButton::wbFinish && !fFailed && IsPageId(wpGeographyDescription)) {
      CreateGeographyPack();
      return true;
    }
    if (button == TWizardButton::wbFinish && !fFailed && IsPageId(wpType) && rbConurbationFile->isChecked()) {
      CreateConurbations();
      return true;
    }
    // Accepted is reported only for Finish without a failure. Cancel, and Finish after a failed
    // build, both end as Rejected.
    done(button == TWizardButton::wbFinish && !fFailed ? Accepted : Rejected);
    return true;
  }
  if (button == TWizardButton::wbNext && IsPageId(wpTownType)) {
    // The conversion needs no further pages, so it runs from here and RunBuild closes the form if
    // it succeeds. Cancelling the file dialog leaves the user on this page.
    if (rbTownShapeFile->isChecked()) {
      if (SelectShapefile(sftPoints))
        ConvertTownShapefile();
      return true;
    }
    if (!SelectTownWorkbook())
      return true;
    // The column lists have to hold the titles of the chosen workbook before the next page
    // appears.
    PrepareTownWorkbookPage();
    SetupPages();
    return false;
  }
  if (button != TWizardButton::wbNext || !IsPageId(wpType))
    return false;
  if (rbConurbationFile->isChecked()) {
    CreateConurbations();
    return true;
  }
  // These four jobs start from a shapefile, lines for roads and polygons for the others. It is
  // asked for before leaving the page, so that OnPageChanging can read its fields. Towns ask for
  // their file one page later, and the pack needs none.
  if (rbBoundaries->isChecked() || rbWorld->isChecked() || rbMergeToStatic->isChecked() || rbRoads->isChecked()) {
    if (!SelectShapefile(rbRoads->isChecked() ? sftLines : sftPolygons))
      return true;
    SetupPages();
  }
  return false;
}

// Lists the attribute fields belonging to a shapefile, in file order, so that a list index is also
// the field index handed to the build. An empty path gives an empty list.
void TCreateGeographyForm::FillFields(QComboBox* list, const QString& shapefile)
{
  // Signals are blocked, so the buttons are not refreshed here; that happens when OnPageEntered
  // calls UpdateButtons.
  const QSignalBlocker block(list);
  list->clear();
  if (!shapefile.isEmpty()) {
    // The attributes are in a .dbf file beside the .shp file. Cutting four characters turns
    // "roads.shp" into "roads" and then "roads.dbf", so the path must end in a dot and three
    // letters.
    TDBFReader dbf(shapefile.chopped(4) + QStringLiteral(".dbf"));
    for (int i = 0; i < dbf.FieldCount(); ++i)
      list->addItem(dbf.GetFieldName(i));
  }
  // Adding items to an empty list selects the first one. Setting -1 forces the user to make a
  // deliberate choice before Next is enabled.
  list->setCurrentIndex(-1);
}

// Builds one row per country with its geographies beneath it; the level of geography types in
// between is flattened away. Used for both the template tree and the pack selection tree.
void TCreateGeographyForm::FillTree(QTreeWidget* tree)
{
  tree->clear();
  tree->setColumnCount(3);
  tree->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Copyright"), QStringLiteral("Version")});
  QFont bold = tree->header()->font();
  bold.setBold(true);
  bold.setPointSize(10);
  tree->header()->setFont(bold);
  // Without preferences the headings get 15269096, which is 0xE8FCE8 and splits into red 232,
  // green 252, blue 232, a pale green.
  const QColor pastel = ToQColor(fPreferences ? fPreferences->GridPastleColor() : TColor(15269096));
  QStringList names;
  std::vector<TCountryBaseGeography*> countries;
  fBaseGeography->ListCountries(names, countries);
  for (std::size_t c = 0; c < countries.size(); ++c) {
    auto* row = new QTreeWidgetItem(tree, {countries[c]->Name()});
    row->setFirstColumnSpanned(true);
    row->setBackground(0, pastel);
    for (int t = 0; t < countries[c]->Count(); ++t) {
      TBaseGeographyType* type = countries[c]->Item(t);
      for (int k = 0; k < type->Count(); ++k) {
        TBaseGeography* g = type->Item(k);
        auto* child =
            new QTreeWidgetItem(row, {g->Description(), g->Copyright(), QString::number(g->FileVersion())});
        child->setTextAlignment(2, Qt::AlignCenter);
        // Stores the bare address for GeographyOf to read back. The row does not own the object,
        // and column and role must stay the same in both places.
        child->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(g)));
      }
    }
  }
  tree->expandAll();
}

// Prepares the page about to be shown; only the target matters, not the page being left. It never
// vetoes a move, since it returns true throughout.
bool TCreateGeographyForm::OnPageChanging(int, int to)
{
  const TWizardPage* page = Page(to);
  if (page == fPage[wpTypeOfShapefile]) {
    for (QRadioButton* b : {rbPolygon, rbPolygonPoint}) {
      // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is lifted
      // for a moment. With neither button checked, Next stays disabled until the user decides.
      b->setAutoExclusive(false);
      b->setChecked(false);
      b->setAutoExclusive(true);
    }
    tbbPointFile->clear();
    tbbPointFile->hide();
  } else if (page == fPage[wpSHPFields]) {
    FillFields(cbbPolygonID, SHPPolygon);
    FillFields(cbbPolygonName, SHPPolygon);
    // The point fields are shown only when a point file was chosen. Their lists are still filled
    // below, which empties them when SHPPoint is empty, so no fields of an earlier file remain.
    const bool points = !SHPPoint.isEmpty();
    for (QWidget* w : std::initializer_list<QWidget*>{cbbPointShapeID, cbbPointShapeName, lbPointShapeID, lbPointShapeName})
      w->setVisible(points);
    FillFields(cbbPointShapeID, SHPPoint);
    FillFields(cbbPointShapeName, SHPPoint);
  } else if (page == fPage[wpShapeTemplate]) {
    // Filled once only, so a template picked earlier is still selected when the user comes back to
    // this page.
    if (tvTemplate->topLevelItemCount() == 0)
      FillTree(tvTemplate);
  } else if (page == fPage[wpFileProperties]) {
    PrepareFilePropertiesPage();
  } else if (page == fPage[wpMergeStatic]) {
    PrepareMergeStaticPage();
  } else if (page == fPage[wpCountryName]) {
    FillFields(cbCountryName, SHPPolygon);
  } else if (page == fPage[wpRoadFields]) {
    FillFields(cbRoadName, SHPLine);
    seRoadMaxWidth->setValue(3);
    seRoadMaxWidthAt->setValue(1672);
    seRoadAppearsAt->setValue(186);
    seRoadSpeed->setValue(50);
    spRoadColor->SetColor(ToQColor(16777215));
    // Suggests the file name as road type. completeBaseName drops only the last extension, so
    // "north.main.shp" gives "north.main".
    teRoadType->setText(QFileInfo(SHPLine).completeBaseName());
  } else if (page == fPage[wpGeographySelection]) {
    FillTree(tvGeography);
    // Removes any current row, so that Next stays disabled until the user has picked a geography.
    tvGeography->setCurrentItem(nullptr);
  } else if (page == fPage[wpGeographyDescription]) {
    const TBaseGeography* g = GeographyOf(tvGeography->currentItem());
    // Starts the read-me text with the description followed by the date in brackets; the user can
    // edit it before CreateGeographyPack splits it into lines.
    cxMemo1->setPlainText(g ? g->Description() + QStringLiteral(" (") + g->DateAsText() + QLatin1Char(')') : QString());
    for (QCheckBox* b : {cbxRoads, cbxCities, cbxDemographics})
      b->setChecked(true);
  }
  return true;
}

// Fills the page from the geography picked as template, or with zip code defaults when none or
// only a country heading is selected. It overwrites what was typed here before, because it runs
// each time the page is about to open.
void TCreateGeographyForm::PrepareFilePropertiesPage()
{
  {
    const QSignalBlocker block(cbCountry);
    cbCountry->clear();
    QStringList names;
    std::vector<TCountryBaseGeography*> countries;
    fBaseGeography->ListCountries(names, countries);
    // A country name is added once even if it is listed more than once.
    for (const TCountryBaseGeography* c : countries)
      if (cbCountry->findText(c->Name()) < 0)
        cbCountry->addItem(c->Name());
    // This entry must stay last: the signal handler, the validity check, Settings and the end of
    // this method recognize it by its position, not by its text.
    cbCountry->addItem(QStringLiteral("Other"));
  }
  const TBaseGeography* t = GeographyOf(tvTemplate->currentItem());
  if (t) {
    // A country that is not found gives -1, which is raised to 0, the first entry.
    cbCountry->setCurrentIndex(std::max(0, cbCountry->findText(t->Country())));
    cxtCountry->clear();
    cxtDescription->setText(t->Description());
    cxtDateAsText->setText(t->DateAsText());
    cxtCopyright->setText(t->Copyright());
    // A file made from a template counts as its successor, so a template with version 3 suggests
    // version 4.
    cseVersion->setValue(t->FileVersion() + 1);
    cxtShapeExample->setText(t->Example());
    cxtName->setText(t->ShapeName());
    cxtPluralName->setText(t->ShapeNamePlural());
    cxtShapeID->setText(t->ShapeTypeID());
    teCurrencyDescription->setText(t->Currency());
    tePrefix->setText(t->CurrencyPrefix());
    teSuffix->setText(t->CurrencySuffix());
    seDecimals->setValue(t->CurrencyDecimals());
    cbMiles->setChecked(t->Miles());
    cbFormat->setCurrentIndex(int(t->ShapeType()));
    // The template has one character count, while the numeric and fixed formats have a box each.
    // Both are set, so the value is right whichever format is selected.
    cxseCharacterCount->setValue(t->CharacterCount());
    cxseCharacterCount2->setValue(t->CharacterCount());
    // The position in this string equals the index in the delimiter list. A dash is found at 1,
    // the dash entry; a character such as "|" is not found, so Other is selected and the character
    // goes into the text box.
    const QString delimiters = QStringLiteral(" -/\\");
    const qsizetype known = delimiters.indexOf(t->Delimiter());
    cbDelimiter->setCurrentIndex(known >= 0 ? int(known) : dcOther);
    if (known < 0)
      cxtDelimiter->setText(QString(t->Delimiter()));
  } else {
    cbCountry->setCurrentIndex(0);
    cxtCountry->clear();
    cxtDescription->clear();
    cxtDateAsText->clear();
    cxtCopyright->clear();
    cseVersion->setValue(1);
    cxtShapeExample->setText(QStringLiteral("32779"));
    cxtName->setText(QStringLiteral("Zip Code"));
    cxtPluralName->setText(QStringLiteral("Zip Codes"));
    // Without a template there is no ID to carry over, so a new one is drawn. A template's own ID
    // is kept until the user asks for another with the Random button.
    cxtShapeID->setText(RandomHexString(18));
    teCurrencyDescription->clear();
    tePrefix->clear();
    teSuffix->clear();
    seDecimals->setValue(0);
    cbMiles->setChecked(true);
  }
  // The country signals were blocked during the refill, and the index may not have changed at all,
  // so the visibility is set here rather than left to the handlers.
  cxtCountry->setVisible(cbCountry->currentIndex() == cbCountry->count() - 1);
  cxtDelimiter->setVisible(cbDelimiter->currentIndex() == dcOther);
}

// Gives a new static layer its defaults. The color 8421504 is 0x808080, a mid grey, and the random
// ID stays unless a preset or an existing layer file replaces it.
void TCreateGeographyForm::PrepareMergeStaticPage()
{
  FillFields(cbMergeField, SHPPolygon);
  teDescription->clear();
  csMergeStaticColor->SetColor(ToQColor(8421504));
  rbRemoveHoles->setChecked(true);
  seMinimumHoleSize->hide();
  seMinimumHoleSize->setValue(0);
  seWidth->setValue(2);
  ebUniqueID->setText(RandomHexChars(24).toUpper());
  seAppearsAt->setValue(30);
  seFullWidthAt->setValue(150);
}

// Applies the preset picked in the list over the current values; the user can still change them
// afterwards. The identifiers are fixed, so a layer built again from the same preset keeps its ID.
void TCreateGeographyForm::StandardChanged()
{
  const struct {
    const char* fDescription;
    TColor fColor;
    int fWidth, fFullWidthAt, fAppearsAt;
    bool fAutoLoad;
    const char* fID;
  } kStandards[] = {{"US States", 8421504, 3, 350, 10, true, "20AC490FFF07109DD3DDEC48"},
                    {"US Counties", 16711680, 2, 500, 150, false, "B01E7831CCDABD7CEAC7CBB2"}};
  // Entry 0 is Custom and has no row, so US States at index 1 uses row 0. Custom gives -1 and an
  // empty list gives -2, and both leave the fields as they are.
  const int i = cbStandard->currentIndex() - 1;
  if (i < 0 || i >= 2)
    return;
  const auto& s = kStandards[i];
  teDescription->setText(QLatin1String(s.fDescription));
  csMergeStaticColor->SetColor(ToQColor(s.fColor));
  seWidth->setValue(s.fWidth);
  seFullWidthAt->setValue(s.fFullWidthAt);
  seAppearsAt->setValue(s.fAppearsAt);
  cbAutoLoad->setChecked(s.fAutoLoad);
  ebUniqueID->setText(QLatin1String(s.fID));
  rbRemoveHoles->setChecked(true);
}

// Copies color, widths, scales and speed of a standard road class into the fields. The road type
// text is left alone, so the name taken from the file remains.
void TCreateGeographyForm::RoadStandardChanged()
{
  // The rows follow the list entries after Custom: motorways, primary, secondary, tertiary. The
  // colors use the TColor byte order, so 4037119 is 0x3D99FF and becomes red 255, green 153, blue
  // 61, an orange.
  const struct {
    TColor fColor;
    int fMaxWidth, fAppearsAt, fMaxWidthAt, fSpeed;
  } kStandards[] = {{4037119, 5, 90, 805, 75},
                    {11529215, 3, 186, 1672, 55},
                    {16777215, 3, 1160, 1672, 45},
                    {16777215, 1, 1160, 1160, 30}};
  const int i = cbxStandardRoads->currentIndex() - 1;
  if (i < 0 || i >= 4)
    return;
  const auto& s = kStandards[i];
  spRoadColor->SetColor(ToQColor(s.fColor));
  seRoadMaxWidth->setValue(s.fMaxWidth);
  seRoadAppearsAt->setValue(s.fAppearsAt);
  seRoadMaxWidthAt->setValue(s.fMaxWidthAt);
  seRoadSpeed->setValue(s.fSpeed);
}

// Takes over the identity and some display settings of an existing static layer, so that a rebuilt
// layer can keep its ID. Description, width and hole settings are not touched.
void TCreateGeographyForm::LoadUniqueID()
{
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Load Static Boundary File");
  setup.fTypes = {{QStringLiteral("Static Boundary File|*.sbf"), QStringLiteral("*.sbf")}};
  setup.fFolder = GetDataFolder(QStringLiteral("Terivane"));
  const QString file = Prompts().OpenFile(setup);
  if (file.isEmpty())
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TStaticLayer layer(nullptr);
  try {
    layer.LoadFromFile(file);
  } catch (...) {
    // Override cursors are stacked, so each one set must be removed on the failing path too, or
    // the wait cursor would stay. The error itself is passed on to the caller.
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  ebUniqueID->setText(layer.UniqueID().toUpper());
  csMergeStaticColor->SetColor(ToQColor(layer.Color()));
  seAppearsAt->setValue(layer.AppearAt());
  seFullWidthAt->setValue(int(layer.ShowFullWidthAt()));
  cbAutoLoad->setChecked(layer.AutoLoad());
}

void TCreateGeographyForm::RandomClicked()
{
  // Asks first, because the ID may have been taken from a template and cannot be brought back by
  // pressing the button again.
  if (Prompts().YesNo(TPromptKind::pkConfirmation, QStringLiteral("Terivane"), QStringLiteral("New Random Identifier?")))
    cxtShapeID->setText(RandomHexString(18));
}

// Keeps the checkbox and the filter in step: it stays checked only if a layer was loaded. Turning
// it off releases the filter; cancelling or a failed load unchecks the box again.
void TCreateGeographyForm::MaponicsChanged(bool on)
{
  if (!on) {
    fMaponicsFilter.reset();
    lbMaponicsFilter->hide();
    return;
  }
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Static Boundary File of US States");
  setup.fTypes = {{QStringLiteral("Static Boundary File|*.sbf"), QStringLiteral("*.sbf")}};
  setup.fFolder = GetDataFolder(QStringLiteral("Terivane"));
  const QString file = Prompts().OpenFile(setup);
  if (file.isEmpty()) {
    // Unchecking the box would call this method again, so its signal is blocked.
    const QSignalBlocker block(cbMaponics);
    cbMaponics->setChecked(false);
    return;
  }
  // Loads into a local object and moves it to the member only after success, so a half-read layer
  // can never serve as filter.
  auto layer = std::make_unique<TStaticLayer>(nullptr);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    layer->LoadFromFile(file);
  } catch (const std::exception& e) {
    // The wait cursor is removed before the message box opens, so that it does not cover the
    // dialog.
    QApplication::restoreOverrideCursor();
    const QSignalBlocker block(cbMaponics);
    cbMaponics->setChecked(false);
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), QString::fromUtf8(e.what()));
    return;
  }
  QApplication::restoreOverrideCursor();
  fMaponicsFilter = std::move(layer);
  lbMaponicsFilter->setText(ShortenPath(file, 50));
  lbMaponicsFilter->show();
}

// Gathers the boundary pages into one value for the build. The field numbers are list indexes,
// which FillFields keeps equal to the field positions in the .dbf file. Values are taken as
// entered, since fCanNext has already checked the required ones.
TBaseGeographySettings TCreateGeographyForm::Settings() const
{
  TBaseGeographySettings s;
  s.fPolygonFile = SHPPolygon;
  s.fPolygonID = cbbPolygonID->currentIndex();
  s.fPolygonName = cbbPolygonName->currentIndex();
  // The point values are filled in only for the point option; otherwise the settings keep their
  // own defaults.
  if (rbPolygonPoint->isChecked()) {
    s.fPointFile = SHPPoint;
    s.fPointID = cbbPointShapeID->currentIndex();
    s.fPointName = cbbPointShapeName->currentIndex();
  }
  s.fOtherCountry = cbCountry->count() > 0 && cbCountry->currentIndex() == cbCountry->count() - 1;
  s.fCountry = cbCountry->currentText();
  s.fTypedCountry = cxtCountry->text();
  s.fDescription = cxtDescription->text();
  s.fCopyright = cxtCopyright->text();
  s.fVersion = cseVersion->value();
  s.fShapeName = cxtName->text();
  s.fShapeNamePlural = cxtPluralName->text();
  s.fExample = cxtShapeExample->text();
  s.fShapeTypeID = cxtShapeID->text();
  s.fDateAsText = cxtDateAsText->text();
  s.fDataType = TShapeType(std::max(0, cbFormat->currentIndex()));
  // The values of the four format sheets are all copied, whichever one is in use; fDataType tells
  // which of them count.
  s.fNumericCount = cxseCharacterCount->value();
  s.fNumberFormat = cxtNumberFormat1->text();
  s.fFixedCount = cxseCharacterCount2->value();
  s.fDelimiter = ChoiceOf(cbDelimiter);
  s.fDelimiterText = cxtDelimiter->text();
  s.fDelimiter2 = ChoiceOf(cbDelimiter2);
  s.fDelimiterText2 = cxTDelimiter2->text();
  s.fCharacterOffset = cxseCharacterCount3->value();
  s.fCurrency = teCurrencyDescription->text();
  s.fPrefix = tePrefix->text();
  s.fSuffix = teSuffix->text();
  s.fDecimals = seDecimals->value();
  s.fMiles = cbMiles->isChecked();
  s.fNewExtension = cbxNewExtension->isChecked();
  // Only a plain pointer is passed while the form keeps ownership, so these settings must not be
  // used after the filter has been reset or the form destroyed.
  s.fFilter = cbMaponics->isChecked() ? fMaponicsFilter.get() : nullptr;
  return s;
}

// Expects a fraction from 0 to 1 and cuts off the decimals: 0.5 shows 50 and 0.999 shows 99.
void TCreateGeographyForm::Progress(QLabel* label, QProgressBar* bar, const QString& caption, double fraction)
{
  label->setText(caption);
  bar->setValue(int(fraction * 100));
  // The build occupies the GUI thread, so an ordinary update request would wait until it ends;
  // repaint draws at once.
  label->repaint();
  bar->repaint();
}

// Shows the cases found by a build that otherwise succeeded, one per line in the detail text. An
// empty report shows nothing.
void TCreateGeographyForm::ShowReport(const TBuildReport& report)
{
  if (report.fCases.isEmpty())
    return;
  Prompts().Beep();
  Prompts().MessageDetail(TPromptKind::pkWarning, QStringLiteral("Terivane"),
                          QStringLiteral("The build found %1 cases to check.").arg(report.fCases.size()),
                          report.fCases.join(QLatin1Char('\n')));
}

// Common frame for the builds. It locks the form, runs the function to its end and then either
// closes the form as Accepted or leaves it open, marked as failed. The function runs before this
// call returns, so callers may capture their local variables by reference.
void TCreateGeographyForm::RunBuild(const std::function<void()>& build)
{
  fBusy = true;
  UpdateButtons();
  try {
    build();
  } catch (const std::exception& e) {
    fBusy = false;
    // Set before the buttons are refreshed, so that Finish becomes available as the way out while
    // Back and Next stay disabled.
    fFailed = true;
    UpdateButtons();
    const auto* shp = dynamic_cast<const EShapefileError*>(&e);
    QString text = QString::fromUtf8(e.what());
    // Shapefile errors get the file name added unless the message already contains it. The record
    // number is added along with it, but only when it is above 0, as in "roads.shp, record 12".
    if (shp && !text.contains(shp->FileName()))
      text += QStringLiteral("\n") + shp->FileName() +
              (shp->Record() > 0 ? QStringLiteral(", record %1").arg(shp->Record()) : QString());
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), text);
    return;
  }
  // The lock is released before the form is closed.
  fBusy = false;
  done(Accepted);
}

// The leading colons select the free function, which has the same name as this method; without
// them the call would look up the method itself. The same applies to the other build methods.
void TCreateGeographyForm::ProcessShapefile()
{
  RunBuild([this] {
    TBuildReport report;
    ::ProcessShapefile(Settings(), report, [this](const void*, const QString& caption, double fraction) {
      Progress(cxlCurrentTask, cxProgressBar, caption, fraction);
    });
    // Called inside the build function, so the report appears before RunBuild closes the form.
    ShowReport(report);
  });
}

void TCreateGeographyForm::CreateWorld()
{
  RunBuild([this] {
    ::CreateWorld(SHPPolygon, cbCountryName->currentIndex(), [this](const void*, const QString& caption, double f) {
      Progress(lbWorldProgress, pbWorldProgress, caption, f);
    });
  });
}

bool TCreateGeographyForm::IsProgressPage() const
{
  return IsPageId(wpRoadProgress) || IsPageId(wpProcessShapefile) || IsPageId(wpMergeStaticProgress) ||
         IsPageId(wpTownProgress);
}

// Takes the values of the merge page. The merge field is a position in the attribute file, and the
// color is converted from QColor back to the TColor byte order.
TStaticLayerSettings TCreateGeographyForm::StaticLayerSettings() const
{
  TStaticLayerSettings s;
  s.fShapefile = SHPPolygon;
  s.fMergeField = cbMergeField->currentIndex();
  s.fDescription = teDescription->text();
  s.fUniqueID = ebUniqueID->text();
  s.fColor = QColorToColor(csMergeStaticColor->Color());
  s.fWidth = seWidth->value();
  s.fRemoveHoles = rbRemoveHoles->isChecked();
  s.fMinimumHoleSize = seMinimumHoleSize->value();
  s.fAppearsAt = seAppearsAt->value();
  s.fFullWidthAt = seFullWidthAt->value();
  s.fAutoLoad = cbAutoLoad->isChecked();
  s.fZOrder = seZOrder->value();
  s.fRemoveInnerShapes = cbxRemoveInnerShapes->isChecked();
  return s;
}

bool TCreateGeographyForm::SelectTownWorkbook()
{
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Select the Excel File containing the Town Data");
  setup.fTypes = {{QStringLiteral("Microsoft Excel"), QStringLiteral("*.xlsx;*.xls;*.xlsm")}};
  // Assigned even when the dialog is cancelled, so an earlier workbook is forgotten and the path
  // is empty whenever this returns false.
  ExcelFile = Prompts().OpenFile(setup);
  return !ExcelFile.isEmpty();
}

// Resets the town settings and offers the column titles of the first sheet in each of the four
// lists. Files that no longer exist give empty lists, and Next on the column page then stays
// disabled.
void TCreateGeographyForm::PrepareTownWorkbookPage()
{
  cbTownFont->setCurrentText(QStringLiteral("Oswald"));
  seTownFontSize->setValue(14);
  seTownPopulation->setValue(400000);
  QStringList titles;
  if (QFileInfo::exists(ExcelFile)) {
    TkvXLSFile xls;
    xls.Open(ExcelFile);
    xls.SetActiveSheet(1);
    // Reads the titles in row 1 from the left and stops at the first empty cell. With titles in
    // columns 1 to 3 and column 4 blank, three are offered, and anything further right is left
    // out. Gaps would also break the rule that list index 0 means column 1.
    for (int col = 1;; ++col) {
      const QString title = xls.Cell(1, col).AsString();
      if (title.isEmpty())
        break;
      titles << title;
    }
  }
  for (QComboBox* list : {cbTownName, cbTownLatitude, cbTownLongitude, cbTownPopulation}) {
    const QSignalBlocker block(list);
    list->clear();
    list->addItems(titles);
    list->setCurrentIndex(-1);
  }
  // The lists were filled with their signals blocked, so the buttons have to be refreshed here.
  UpdateButtons();
}

TRoadSettings TCreateGeographyForm::RoadSettings() const
{
  TRoadSettings s;
  s.fShapefile = SHPLine;
  s.fNameField = cbRoadName->currentIndex();
  s.fRoadType = teRoadType->text();
  s.fAppearAt = seRoadAppearsAt->value();
  s.fMaxWidth = seRoadMaxWidth->value();
  s.fMaxWidthAt = seRoadMaxWidthAt->value();
  s.fSpeed = seRoadSpeed->value();
  s.fColor = QColorToColor(spRoadColor->Color());
  return s;
}

// The column values are list indexes and start at 0, while the sheet's columns start at 1; index 2
// stands for the third column.
TTownSettings TCreateGeographyForm::TownSettings() const
{
  TTownSettings s;
  s.fWorkbook = ExcelFile;
  s.fNameColumn = cbTownName->currentIndex();
  s.fLatitudeColumn = cbTownLatitude->currentIndex();
  s.fLongitudeColumn = cbTownLongitude->currentIndex();
  s.fPopulationColumn = cbTownPopulation->currentIndex();
  s.fFontName = cbTownFont->currentText();
  s.fFontSize = seTownFontSize->value();
  s.fPopulationThreshold = seTownPopulation->value();
  return s;
}

// Gives an empty string when the form runs without preferences. SelectShapefile updates this
// folder, so it is usually the one the input file came from.
QString TCreateGeographyForm::ShapefileFolder() const
{
  return fPreferences ? fPreferences->SHP_Folder() : QString();
}

void TCreateGeographyForm::CreateRoads()
{
  RunBuild([this] {
    ::CreateRoads(RoadSettings(), ShapefileFolder(), [this](const void*, const QString& caption, double f) {
      Progress(lbRoad, pbLoadRoad, caption, f);
      // Lets the window handle pending events during the road build. User clicks can arrive here,
      // which is why fBusy makes the button and close handlers refuse them.
      QCoreApplication::processEvents();
    });
  });
}

void TCreateGeographyForm::CreateTowns()
{
  RunBuild([this] {
    ::CreateTowns(TownSettings(), fPreferences, [this](const void*, const QString& caption, double f) {
      Progress(lbTownName, TownProgress, caption, f);
    });
  });
}

// Runs without a progress callback, because it is started directly from the town type page.
void TCreateGeographyForm::ConvertTownShapefile()
{
  RunBuild([this] { ::ConvertTownShapefile(SHPPoint, ShapefileFolder()); });
}

// Takes what the build needs from the tree, the checkboxes and the memo before the form is hidden
// and the build starts.
void TCreateGeographyForm::CreateGeographyPack()
{
  const TBaseGeography* g = GeographyOf(tvGeography->currentItem());
  if (!g)
    return;
  TPackContents contents;
  contents.fRoads = cbxRoads->isChecked();
  contents.fCities = cbxCities->isChecked();
  contents.fDemographics = cbxDemographics->isChecked();
  contents.fShapeTypeID = g->ShapeTypeID();
  const QString file = g->FileName();
  // One entry per line of the memo; an empty memo still gives a list with one empty line.
  const QStringList readMe = cxMemo1->toPlainText().split(QLatin1Char('\n'));
  hide();
  RunBuild([&] { ::CreateGeographyPack(file, contents, readMe); });
  // On success RunBuild has already closed the form. Only after an error is it brought back, with
  // Finish left to close it.
  if (fFailed)
    show();
}

void TCreateGeographyForm::CreateConurbations()
{
  if (!fAlignment)
    return;
  const QFileInfo base(fAlignment->Zipcode().FileName());
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Save Conurbations File");
  setup.fTypes = {{QStringLiteral("Terivane Conurbations"), QStringLiteral("*.conurbations")}};
  setup.fDefaultExtension = QStringLiteral(".conurbations");
  // Proposes a file beside the zip code file with the same base name, so "/data/east.abc" leads to
  // "/data/east.conurbations".
  setup.fFileName = base.absolutePath() + QLatin1Char('/') + base.completeBaseName() + QStringLiteral(".conurbations");
  setup.fFolder = base.absolutePath();
  setup.fOverwritePrompt = true;
  hide();
  RunBuild([&] {
    // The file is asked for inside the build function, so errors are reported by RunBuild. An
    // empty name means the user cancelled; nothing is generated then, and the form closes as after
    // a normal run.
    const QString target = Prompts().SaveFile(setup);
    if (!target.isEmpty())
      TOptConurbations::Generate(fAlignment->Territory(), target);
  });
  if (fFailed)
    show();
}

void TCreateGeographyForm::CreateStaticLayer()
{
  RunBuild([this] {
    ::CreateStaticLayer(StaticLayerSettings(), [this](const void*, const QString& caption, double f) {
      Progress(lbMergeStatic, pbMergeStatic, caption, f);
    });
  });
}

// Entering a progress page starts its build, which runs to the end before this method returns. The
// buttons are refreshed first, because the lists of an ordinary page were filled with their
// signals blocked.
void TCreateGeographyForm::OnPageEntered(int)
{
  UpdateButtons();
  if (IsPageId(wpProcessShapefile))
    ProcessShapefile();
  else if (IsPageId(wpMergeStaticProgress))
    CreateStaticLayer();
  else if (IsPageId(wpRoadProgress))
    CreateRoads();
  else if (IsPageId(wpTownProgress))
    CreateTowns();
  else if (IsPageId(wpWorldProgress))
    CreateWorld();
}
