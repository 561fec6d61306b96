/*
 * Runs a five-page wizard that weights data series, account segments and geography into one index,
 * writes it to a data series and charts the result. Prepare takes the references and a snapshot of
 * the opening state; from then on the pages edit the live model directly. Next on the target page
 * calls WriteIndex, and until that has succeeded Cancel puts the snapshot back. The grid
 * callbacks, the Tools menu and the page rules read the same live weights, held as fractions that
 * must add up to 1 before Next leaves the weight page.
 */
#include "dialogs/tools/EnhancedIndexForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "views/ui/TableGridWidget.h"
#include "views/ui/ChartWidget.h"
#include "geometry/GeoShape.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/view/MapSelection.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentIndex.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/Streams.h"
#include "views/ChartUtils.h"
#include "views/ViewList.h"

namespace {

// Absolute, not relative. Weights are fractions, so a total of 0.9999995 still counts as 1 and a
// weight of 0.0000005 counts as zero; the same bound is used on data limits, whatever their scale.
constexpr double kTolerance = 1e-6;
// TColor holds red in the low byte and blue in the high one, so RGB(255, 128, 0) is written
// 0x0080FF and pure red is 0x0000FF.
constexpr TColor kAccountBars = 0x0080FF;  // RGB(255, 128, 0)
constexpr TColor kZipcodeBars = 0xD77800;  // RGB(0, 120, 215)
constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kGrey = 0x808080;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;
const QString kEnhancedIndexTitle = QStringLiteral("Calculate Index:");

bool IsZero(double v) { return std::fabs(v) <= kTolerance; }
bool Equal(double a, double b) { return std::fabs(a - b) <= kTolerance; }

// "#,##0%" of a fraction, empty when zero.
QString Percent(double fraction, int decimals = 0, bool grouped = true)
{
  // The zero test comes before the rounding: 0.002 is not zero and still gets a percent text,
  // while 0 leaves the cell blank.
  return IsZero(fraction) ? QString() : FormatNumber(fraction * 100, decimals, grouped) + QLatin1Char('%');
}

// The box clamps to its range and rounds to its decimals: 0.4 shows as 1, and 12.6 without
// decimals shows as 13. What it shows can therefore differ from the model's value.
QDoubleSpinBox* DecimalBox(QWidget* parent, int decimals)
{
  auto* box = new QDoubleSpinBox(parent);
  box->setDecimals(decimals);
  box->setRange(1, 1e9);
  box->setGroupSeparatorShown(true);
  return box;
}

}  // namespace

// Builds the pages and wires the signals without a model; Prepare sets the pointers later, which
// is why several handlers test aIndex for null. The order of the AddPage calls fixes the page
// numbers used below: 0 scale, 1 weights, 2 target series, 3 account histogram, 4 zipcode
// histogram.
TEnhancedIndexForm::TEnhancedIndexForm(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(QStringLiteral("Create Index"));
  resize(760, 560);

  // Scale.
  ftsTerritoryCount = AddPage(kEnhancedIndexTitle, QString());
  flbNumberOfTerritories = new QLabel(ftsTerritoryCount);
  fseNumberOfTerritories = DecimalBox(ftsTerritoryCount, 1);
  frbFTE = new QRadioButton(QStringLiteral("Full-Time Equivalents (FTEs)"), ftsTerritoryCount);
  frbAverageOther = new QRadioButton(ftsTerritoryCount);
  fseAverage = DecimalBox(ftsTerritoryCount, 0);
  {
    auto* group = new QButtonGroup(ftsTerritoryCount);
    group->addButton(frbFTE);
    group->addButton(frbAverageOther);
    auto* layout = new QGridLayout(ftsTerritoryCount);
    layout->addWidget(flbNumberOfTerritories, 0, 0);
    layout->addWidget(fseNumberOfTerritories, 0, 1);
    layout->addWidget(frbFTE, 1, 0, 1, 2);
    layout->addWidget(frbAverageOther, 2, 0);
    layout->addWidget(fseAverage, 2, 1);
    layout->setRowStretch(3, 1);
  }
  connect(fseNumberOfTerritories, &QDoubleSpinBox::valueChanged, this, [this] { TeamSizeChanged(); });
  // Filling the box must not write back, or the index's own scale value would be replaced by the
  // clamped and rounded figure.
  connect(fseAverage, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (!fFilling && aIndex)
      aIndex->SetScaleValue(v);
  });
  // One connection is enough for the pair: the group is exclusive, so picking either button
  // toggles frbFTE.
  connect(frbFTE, &QRadioButton::toggled, this, [this] { TypeChanged(); });

  // Weights.
  ftsIndex = AddPage(kEnhancedIndexTitle, QStringLiteral("Set the index weights"));
  fGridWidget = new TTableGridWidget(ftsIndex);
  fGridWidget->setObjectName(QStringLiteral("IndexGrid"));
  fGrid = fGridWidget->Model();
  (new QVBoxLayout(ftsIndex))->addWidget(fGridWidget);

  // Target series.
  ftsDataSeries =
      AddPage(kEnhancedIndexTitle, QStringLiteral("Will the index be a new data series or overwrite an existing series"));
  frbNewDataSeries = new QRadioButton(QStringLiteral("Create a New Data Series"), ftsDataSeries);
  fteNewDataSeries = new QLineEdit(ftsDataSeries);
  frbExistingDataSeries = new QRadioButton(QStringLiteral("Overwite Existing Data Series"), ftsDataSeries);
  fcbDataSeries = new QComboBox(ftsDataSeries);
  fcbxTerritoryCenter = new QCheckBox(ftsDataSeries);
  fcbxAddIndexLabel = new QCheckBox(ftsDataSeries);
  flbCaption = new QLabel(QStringLiteral("Caption: "), ftsDataSeries);
  fteCaption = new QLineEdit(ftsDataSeries);
  {
    auto* group = new QButtonGroup(ftsDataSeries);
    group->addButton(frbNewDataSeries);
    group->addButton(frbExistingDataSeries);
    auto* layout = new QGridLayout(ftsDataSeries);
    layout->addWidget(frbNewDataSeries, 0, 0);
    layout->addWidget(fteNewDataSeries, 0, 1);
    layout->addWidget(frbExistingDataSeries, 1, 0);
    layout->addWidget(fcbDataSeries, 1, 1);
    layout->addWidget(fcbxTerritoryCenter, 2, 0, 1, 2);
    layout->addWidget(fcbxAddIndexLabel, 3, 0, 1, 2);
    layout->addWidget(flbCaption, 4, 0);
    layout->addWidget(fteCaption, 4, 1);
    layout->setRowStretch(5, 1);
  }
  connect(frbNewDataSeries, &QRadioButton::toggled, this, [this] { TargetChoiceChanged(); });
  connect(fcbDataSeries, &QComboBox::currentIndexChanged, this, [this] {
    if (!fFilling)
      TargetChoiceChanged();
  });
  // textEdited fires for typing but not for setText, so TeamSizeChanged calls TargetChoiceChanged
  // itself after proposing a name.
  connect(fteNewDataSeries, &QLineEdit::textEdited, this, [this] { TargetChoiceChanged(); });
  connect(fcbxAddIndexLabel, &QCheckBox::toggled, this, [this](bool on) {
    flbCaption->setVisible(on);
    fteCaption->setVisible(on);
  });

  // Histograms.
  auto histogramPage = [this](TWizardPage* page, QSpinBox*& bins, QCheckBox*& zeros, TChartWidget*& chart,
                              QLabel*& word, QLabel*& name, QLabel*& value) {
    // The controls are handed back through references to the members, so one builder serves both
    // histogram pages and the two sets stay alike.
    bins = new QSpinBox(page);
    bins->setRange(1, 1000);
    zeros = new QCheckBox(QStringLiteral("Ignore Zeros"), page);
    chart = new TChartWidget(page);
    chart->setMinimumHeight(240);
    word = new QLabel(page);
    name = new QLabel(QStringLiteral("-"), page);
    name->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal; eventFilter picks up the mouse release on this label and
    // copies the ID.
    name->installEventFilter(this);
    value = new QLabel(QStringLiteral("-"), page);
    auto* layout = new QVBoxLayout(page);
    auto* strip = new QHBoxLayout;
    strip->addWidget(new QLabel(QStringLiteral("Bin Count:"), page));
    strip->addWidget(bins);
    strip->addWidget(zeros);
    strip->addStretch(1);
    strip->addWidget(word);
    strip->addWidget(name);
    strip->addWidget(value);
    layout->addLayout(strip);
    layout->addWidget(chart, 1);
  };
  ftsAccountHistogram = AddPage(kEnhancedIndexTitle, QString());
  histogramPage(ftsAccountHistogram, fseBinCount, fcbxIgnoreZeros, fAccountChart, flbMaxAccountName,
                flbHighestAccount, flbHighestAccountValue);
  ftsZipcodeHistogram = AddPage(kEnhancedIndexTitle, QString());
  histogramPage(ftsZipcodeHistogram, fseBinCount2, fcbxIgnoreZeros2, fZipcodeChart, flbMaxZipcode, flbHighestZip,
                flbHighestZipValue);
  for (QSpinBox* box : {fseBinCount, fseBinCount2})
    connect(box, &QSpinBox::valueChanged, this, [this](int v) { BinsChanged(v); });
  for (QCheckBox* box : {fcbxIgnoreZeros, fcbxIgnoreZeros2})
    connect(box, &QCheckBox::toggled, this, [this](bool v) { IgnoreZerosChanged(v); });

  // Tools menu of the weight page.
  fbtnTools = AddCustomButton(QStringLiteral("Tools"));
  fToolsMenu = new QMenu(this);
  factScaleAllWeights = fToolsMenu->addAction(QStringLiteral("Scale All Weights"), this, [this] { ScaleAllWeights(); });
  factScaleAllExceptDriveTime = fToolsMenu->addAction(QStringLiteral("Scale All Except Drive-Time"), this,
                                                      [this] { ScaleAllExceptDriveTime(); });
  factScaleDataWeights = fToolsMenu->addAction(QStringLiteral("Scale Data Weights"), this, [this] { ScaleDataWeights(); });
  factScaleAccountWeights =
      fToolsMenu->addAction(QStringLiteral("Scale Account Weights"), this, [this] { ScaleAccountWeights(); });
  fToolsMenu->addSeparator();
  factResetIndex = fToolsMenu->addAction(QStringLiteral("Reset Index Weights"), this, [this] { ResetIndex(); });
  // The weights change between openings of the menu, so the actions are enabled afresh whenever it
  // is about to show.
  connect(fToolsMenu, &QMenu::aboutToShow, this, [this] { UpdateTools(); });
  fbtnTools->setMenu(fToolsMenu);
  fbtnTools->hide();
  // The wizard's own Finish button stays unused: on the last page PageEntered relabels Next as
  // Finish, and NextClick closes the dialog from there.
  btnFinish()->hide();
  btnNext()->setDefault(true);

  // The way back ends where the index is written: page 3 does not lead back to the target page, so
  // a successful WriteIndex is not repeated. Page 4 leads back to the account histogram only when
  // there are accounts, because without them NextClick has skipped page 3.
  fCanBack = [this](bool) {
    const int page = CurrentIndex();
    if (page == 1 || page == 2)
      return true;
    return page == 4 && fAlignment && fAlignment->Account().Count() > 0;
  };
  fCanNext = [this](bool) {
    if (CurrentPage() != ftsIndex)
      return CurrentIndex() >= 0;
    // Within kTolerance of 1: weights of 50%, 30% and 20% pass, 50% and 30% alone do not.
    if (!Equal(TotalWeight(), 1))
      return false;
    // The grid gives no weight to an empty segment, but one may already carry a weight when the
    // dialog opens, and that blocks Next.
    for (std::int32_t i = 0; i < fSegmentList->Count(); ++i) {
      const TSegment* s = fSegmentList->GetSegment(i);
      if (!IsZero(s->IndexWeight()) && s->Count() <= 0)
        return false;
    }
    // A weighted series needs a real span between its limits: 10 to 10 is refused, 10 to 11
    // passes. The negated comparison also refuses a limit that is NaN.
    for (std::int32_t i = 0; i < fDataDefinition->NumericCount(); ++i) {
      const TDataDefinitionElement* e = fDataDefinition->GetData(i);
      if (!IsZero(e->IndexWeight()) && !(e->IndexMaximum() > e->IndexMinimum()))
        return false;
    }
    return true;
  };
  fCanFinish = [](bool) { return false; };
  // Pages 0 to 2 come before the index is written, so there is still a state to go back to; from
  // page 3 on Cancel is off.
  fCanCancel = [this](bool) { return CurrentIndex() <= 2; };
  fOnCloseQuery = [this] { return fFinishing || CurrentIndex() <= 2; };
  // Restores before closing. The qualified call goes straight to QDialog, past any override of
  // reject in between.
  fOnCancel = [this] {
    RestoreSnapshot();
    QDialog::reject();
  };
  fOnButtonClick = [this](TWizardButton button) {
    if (button == TWizardButton::wbNext)
      return NextClick();
    if (button == TWizardButton::wbBack)
      return BackClick();
    return false;
  };
  fOnPageEntered = [this](int index) { PageEntered(index); };
}

// From Prepare on the grid model holds this form as its event receiver. Detaching it keeps the
// grid from calling into a form that is being destroyed.
TEnhancedIndexForm::~TEnhancedIndexForm() { fGrid->SetEvents(nullptr); }

TChart& TEnhancedIndexForm::AccountHistogram() const { return fAccountChart->Chart(); }
TChart& TEnhancedIndexForm::ZipcodeHistogram() const { return fZipcodeChart->Chart(); }

// Gives 0 before Prepare, so the row arithmetic built on it does not reach a null definition.
int TEnhancedIndexForm::SeriesCount() const { return fDataDefinition ? fDataDefinition->NumericCount() : 0; }
int TEnhancedIndexForm::SegmentCount() const { return fSegmentList ? fSegmentList->Count() : 0; }

// Must run before the dialog is shown, and can run again for another project: it resets the flags
// and drops the highest account and zipcode of the last run. The arguments are kept as pointers,
// so project, preferences, selection and zoom must outlive the dialog's use of them. mapSelection
// and mapZoom may be null.
void TEnhancedIndexForm::Prepare(TProject& project, TPreferences& preferences, TMapSelection* mapSelection,
                                 TMapZoom* mapZoom, TOnRefreshDisplay onRefreshDisplay)
{
  // 1. References.
  fProject = &project;
  fAlignment = &project.Alignment();
  fPreferences = &preferences;
  fMapSelection = mapSelection;
  fMapZoom = mapZoom;
  fOnRefreshDisplay = std::move(onRefreshDisplay);
  aIndex = &fAlignment->AlignmentIndex();
  fDataDefinition = &fAlignment->DataDefinition();
  fSegmentList = &fAlignment->Account().Segment();
  fIndexWritten = false;
  fFinishing = false;
  fHighestAccount = nullptr;
  fHighestZipcode = nullptr;

  // 2. The snapshot, in the binary forms.
  {
    // Put followed by Get on the same bytes gives an independent copy, which later edits of the
    // live series do not reach.
    QByteArray bytes;
    TBinaryWriter writer(bytes);
    fDataDefinition->Put(writer);
    fOldDataDefinitions = std::make_unique<TDataDefinition>();
    TBinaryReader reader(bytes);
    fOldDataDefinitions->Get(reader);
  }
  {
    QByteArray bytes;
    TBinaryWriter writer(bytes);
    aIndex->Put(writer);
    // This copy is built on the live definition and segment list, not on the copied ones; the
    // segments' weights are saved separately below.
    fOldIndex = std::make_unique<TAlignmentIndex>(fDataDefinition, fSegmentList);
    TBinaryReader reader(bytes);
    fOldIndex->Get(reader);
  }
  fOldScaleValue = aIndex->ScaleValue();
  fOldDataType = aIndex->DataType();
  fOldSegmentWeights.clear();
  for (std::int32_t i = 0; i < fSegmentList->Count(); ++i)
    fOldSegmentWeights.push_back(fSegmentList->GetSegment(i)->IndexWeight());

  // 3. Scale page; filling the count stores it as the team size.
  const TTerritoryList& territories = fAlignment->Territory();
  {
    // While fFilling is set the scale and type handlers leave the model alone; otherwise
    // setChecked would reach TypeChanged and setValue would store the rounded scale.
    fFilling = true;
    fseAverage->setValue(aIndex->ScaleValue());
    const bool fte = aIndex->DataType() == idtFTEs;
    frbFTE->setChecked(fte);
    frbAverageOther->setChecked(!fte);
    fseAverage->setVisible(!fte);
    fFilling = false;
  }
  // An index without a team size starts from the number of territories, or from 1 when there are
  // none, which is also the least the box accepts.
  const double teamSize = aIndex->TeamSize() > 0 ? aIndex->TeamSize() : std::max(1, territories.Count());
  fseNumberOfTerritories->setValue(teamSize);
  // Called outright because setValue emits nothing when the box already shows the value, for
  // instance a team size of 1 in a new box.
  TeamSizeChanged();

  // 4. Weights.
  fGrid->SetEvents(this);
  RebuildGrid();

  // 5. Target series, Tools caption, histogram settings.
  {
    fFilling = true;
    fcbDataSeries->clear();
    for (std::int32_t i = 0; i < fDataDefinition->NumericCount(); ++i)
      fcbDataSeries->addItem(fDataDefinition->GetData(i)->Name());
    // Picks the series to preselect: the stored target if it is in the list, else one named after
    // the team size (12 gives Index12, case ignored), else the last one. Without series the choice
    // is -1, which leaves the combo box without a selection.
    const std::int32_t target = aIndex->TargetSeries();
    int chosen = fcbDataSeries->count() - 1;
    if (target >= 0 && target < fcbDataSeries->count()) {
      chosen = target;
    } else {
      const QString proposed = QStringLiteral("Index") + QString::number(std::nearbyint(aIndex->TeamSize()), 'f', 0);
      for (int i = 0; i < fcbDataSeries->count(); ++i)
        if (fcbDataSeries->itemText(i).compare(proposed, Qt::CaseInsensitive) == 0) {
          chosen = i;
          break;
        }
    }
    fcbDataSeries->setCurrentIndex(chosen);
    frbExistingDataSeries->setEnabled(fcbDataSeries->count() > 0);
    // Overwriting is preselected when the index already has a target, and never when there is no
    // series to overwrite.
    const bool existing = target >= 0 && fcbDataSeries->count() > 0;
    frbExistingDataSeries->setChecked(existing);
    frbNewDataSeries->setChecked(!existing);
    fcbxTerritoryCenter->setChecked(true);
    fcbxAddIndexLabel->setChecked(false);
    // Hidden by hand, since unchecking a box that is already unchecked emits no toggled signal.
    flbCaption->hide();
    fteCaption->hide();
    fFilling = false;
    // Has to follow the clearing of fFilling, as the call returns at once while the flag is set.
    TargetChoiceChanged();
  }
  const QString& accountWord = fAlignment->Account().AccountName();
  const QString& accountPlural = fAlignment->Account().AccountPlural();
  const QString& zipWord = fAlignment->Zipcode().ShapeName();
  factScaleAccountWeights->setText(QStringLiteral("Scale ") + accountWord + QStringLiteral(" Weights"));
  {
    // Signals are blocked because the handlers store their value in the preferences. The clamp
    // matches the range of the boxes and is for display: a stored 5000 shows as 1000 but stays
    // 5000 until the user changes the count.
    const QSignalBlocker b1(fseBinCount), b2(fseBinCount2), b3(fcbxIgnoreZeros), b4(fcbxIgnoreZeros2);
    const int bins = std::clamp(preferences.HistogramBins(), 1, 1000);
    fseBinCount->setValue(bins);
    fseBinCount2->setValue(bins);
    fcbxIgnoreZeros->setChecked(preferences.HistogramIgnoreZeros());
    fcbxIgnoreZeros2->setChecked(preferences.HistogramIgnoreZeros());
  }
  flbMaxAccountName->setText(QStringLiteral("Highest ") + accountWord + QLatin1Char(':'));
  flbMaxZipcode->setText(QStringLiteral("Highest ") + zipWord + QLatin1Char(':'));

  // 6. Captions from the vocabulary.
  const QString& territoryWord = territories.TerritoryName();
  const QString& territoryPlural = territories.TerritoryNamePlural();
  flbNumberOfTerritories->setText(QStringLiteral("Number of ") + territoryPlural + QLatin1Char(':'));
  frbAverageOther->setText(QStringLiteral("Average ") + territoryWord + QStringLiteral(" is ..."));
  fcbxTerritoryCenter->setText(QStringLiteral("Use new index to calculate ") + territoryWord +
                               QStringLiteral(" centers"));
  fcbxAddIndexLabel->setText(QStringLiteral("Add the new index as a ") + territoryWord + QStringLiteral(" label"));
  ftsTerritoryCount->SetDescription(QStringLiteral("Enter the number of ") + territoryPlural +
                                    QStringLiteral(" for the index scale"));
  ftsAccountHistogram->SetDescription(QStringLiteral("Chart showing a histogram of ") + accountPlural +
                                      QStringLiteral(" by index value"));
  ftsZipcodeHistogram->SetDescription(QStringLiteral("Chart showing a histogram of ") +
                                      fAlignment->Zipcode().ShapeNamePlural() + QStringLiteral(" by index value"));

  // 7. The first page.
  SetCurrentPage(ftsTerritoryCount);
}

void TEnhancedIndexForm::Execute(TProject& project, TPreferences& preferences, TMapSelection* mapSelection,
                                 TMapZoom* mapZoom, TOnRefreshDisplay onRefreshDisplay)
{
  Prepare(project, preferences, mapSelection, mapZoom, std::move(onRefreshDisplay));
  exec();
}

// ---------------------------------------------------------------------------
// Scale page

void TEnhancedIndexForm::TeamSizeChanged()
{
  if (!aIndex)
    return;
  const double v = fseNumberOfTerritories->value();
  aIndex->SetTeamSize(v);
  // In the default rounding mode nearbyint takes halves to the even neighbour, so 12.5 proposes
  // Index12 and 13.5 proposes Index14. The proposal replaces whatever name the field held; Prepare
  // rounds the same way when it looks for a series of that name.
  fteNewDataSeries->setText(QStringLiteral("Index") + QString::number(std::nearbyint(v), 'f', 0));
  TargetChoiceChanged();
}

void TEnhancedIndexForm::TypeChanged()
{
  if (fFilling || !aIndex)
    return;
  const bool fte = frbFTE->isChecked();
  aIndex->SetDataType(fte ? idtFTEs : idtValue);
  // The average box is hidden, not cleared, so switching back from FTEs finds its figure still
  // there.
  fseAverage->setVisible(!fte);
}

// ---------------------------------------------------------------------------
// Weight grid

double TEnhancedIndexForm::SeriesWeights() const
{
  double d = 0;
  for (std::int32_t i = 0; i < fDataDefinition->NumericCount(); ++i)
    d += fDataDefinition->GetData(i)->IndexWeight();
  return d;
}

// The weight of the account group as a whole: the one on total accounts plus those of the
// segments, the first segment included.
double TEnhancedIndexForm::AccountWeights() const
{
  double a = aIndex->TotalAccountsWeight();
  for (std::int32_t i = 0; i < fSegmentList->Count(); ++i)
    a += fSegmentList->GetSegment(i)->IndexWeight();
  return a;
}

// Adds fractions, so 1 means 100%. GeographyClipped takes no part in the sum.
double TEnhancedIndexForm::TotalWeight() const
{
  return SeriesWeights() + AccountWeights() + aIndex->GeographyWeight();
}

// Builds the text from the model, not from the grid, so it can also undo a refused entry. With 3
// series and 2 segments, rows 1 to 3 are series, 4 and 5 segments, 6 the accounts total, 7 the
// geography and 8 the overall total.
QString TEnhancedIndexForm::CellText(int aCol, int aRow) const
{
  const int n = SeriesCount(), s = SegmentCount();
  if (aRow >= 1 && aRow <= n) {
    const TDataDefinitionElement* e = fDataDefinition->GetData(aRow - 1);
    switch (aCol) {
      case kMinimumCol: return e->Format(e->IndexMinimum(), true, true, true);
      case kMeanCol: return e->Format(e->Mean(), true, true, false);
      case kMedianCol: return e->Format(e->Median(), true, true, false);
      case kMaximumCol: return e->Format(e->IndexMaximum(), true, true, false);
      case kWeightCol: return Percent(e->IndexWeight());
      default: return QString();
    }
  }
  if (aRow > n && aRow <= n + s) {
    const TSegment* segment = fSegmentList->GetSegment(aRow - n - 1);
    if (aCol == kMaximumCol)
      return FormatNumber(segment->Count(), 0, true);
    return aCol == kWeightCol ? Percent(segment->IndexWeight()) : QString();
  }
  if (aRow == AccountsRow()) {
    if (aCol == kMaximumCol)
      return FormatNumber(fAlignment->Account().Count(), 0, true);
    return aCol == kWeightCol ? Percent(aIndex->TotalAccountsWeight()) : QString();
  }
  if (aRow == GeographyRow()) {
    // On the geography row this column holds the clip, which stays blank while the weight is zero;
    // Editable locks it under the same condition.
    if (aCol == kMaximumCol)
      return IsZero(aIndex->GeographyWeight()) ? QString() : Percent(aIndex->GeographyClipped());
    return aCol == kWeightCol ? Percent(aIndex->GeographyWeight()) : QString();
  }
  // Does not go through Percent, so a total of zero reads 0% instead of blank.
  if (aRow == TotalRow() && aCol == kWeightCol)
    return FormatNumber(TotalWeight() * 100, 0, true) + QLatin1Char('%');
  return QString();
}

// Refills the whole grid from the model, at the start and after changes that touch many weights at
// once. A single entry goes through the cheaper RefreshAfterEdit.
void TEnhancedIndexForm::RebuildGrid()
{
  const int n = SeriesCount(), s = SegmentCount();
  // Has to run before the cells are filled, since they show the mean and median.
  if (n > 0)
    aIndex->CalcStats(fAlignment->Zipcode(), fAlignment->Account());
  TTableGrid& g = *fGrid;
  TGridLook look = g.Look();
  look.fFontSize = fPreferences->GridFontSize();
  look.fGridStyle = fPreferences->GridStyle();
  look.fWordWrap = true;
  look.fFloatingFooter = true;
  look.fStretchCol = kWeightCol;
  g.SetLook(look);
  g.BeginUpdate();
  // The merged cells of the previous build are split first, because their places depend on the old
  // numbers of series and segments.
  g.SplitAllCells();
  // Four rows besides the series and segments: the header, the accounts total, the geography and
  // the overall total.
  g.SetSize(7, n + s + 4);
  g.ClearAll();
  g.SetFixedRows(1);
  const char* headers[] = {"Type", "Name", "Minimum", "Mean", "Median", "Maximum / Count", "Weight (%)"};
  for (int c = 0; c < 7; ++c)
    g.SetCell(c, 0, QString::fromLatin1(headers[c]));
  for (int i = 0; i < n; ++i)
    g.SetCell(kNameCol, i + 1, fDataDefinition->GetData(i)->Name());
  if (n > 0)
    g.SetCell(kTypeCol, 1, QStringLiteral("Data"));
  if (n > 1)
    g.MergeCells(kTypeCol, 1, 1, n);
  const QString& plural = fAlignment->Account().AccountPlural();
  for (int i = 0; i < s; ++i) {
    QString name = fSegmentList->GetSegment(i)->Name();
    // The first segment gets a display name in place of its own: alone it stands for the accounts
    // as a whole, beside others it reads Unassigned.
    if (i == 0)
      name = s == 1 ? plural : QStringLiteral("Unassigned");
    g.SetCell(kNameCol, n + 1 + i, name);
  }
  if (s > 0)
    g.SetCell(kTypeCol, n + 1, plural);
  // Spans one row more than there are segments, so that the type cell also covers the accounts
  // total below them.
  if (s > 1)
    g.MergeCells(kTypeCol, n + 1, 1, s + 1);
  g.SetCell(kNameCol, AccountsRow(), QStringLiteral("Total"));
  g.SetCell(kTypeCol, GeographyRow(), QStringLiteral("Geography / Drive-Time"));
  g.MergeCells(kTypeCol, GeographyRow(), 2, 1);
  g.SetCell(kTypeCol, TotalRow(), QStringLiteral("Total"));
  g.MergeCells(kTypeCol, TotalRow(), 2, 1);
  for (int r = 1; r < g.RowCount(); ++r)
    for (int c = kMinimumCol; c <= kWeightCol; ++c)
      g.SetCell(c, r, CellText(c, r));
  g.AutoSizeColumn(kTypeCol, 8);
  g.AutoSizeColumn(kNameCol, 8);
  for (int c = kMinimumCol; c < kWeightCol; ++c)
    g.SetColumnWidth(c, 90);
  g.EndUpdate();
  UpdateButtons();
}

// Tells where the focus may rest, whatever the present values; Editable adds the conditions that
// depend on the data.
bool TEnhancedIndexForm::Selectable(int aCol, int aRow) const
{
  const int n = SeriesCount(), s = SegmentCount();
  if (aRow >= 1 && aRow <= n)
    return aCol == kMinimumCol || aCol == kMaximumCol || aCol == kWeightCol;
  if ((aRow > n && aRow <= n + s) || aRow == AccountsRow())
    return aCol == kWeightCol;
  if (aRow == GeographyRow())
    return aCol == kMaximumCol || aCol == kWeightCol;
  return false;
}

bool TEnhancedIndexForm::Editable(int aCol, int aRow) const
{
  if (!Selectable(aCol, aRow))
    return false;
  const int n = SeriesCount(), s = SegmentCount();
  if (aRow >= 1 && aRow <= n) {
    const TDataDefinitionElement* e = fDataDefinition->GetData(aRow - 1);
    // The limits can be edited in any series row, but the weight is locked while the lower limit
    // equals the data's maximum. Lowering that limit unlocks it.
    return aCol != kWeightCol || !Equal(e->IndexMinimum(), e->Maximum());
  }
  if (aRow > n && aRow <= n + s)
    return fSegmentList->GetSegment(aRow - n - 1)->Count() > 0;
  if (aRow == AccountsRow())
    return fAlignment->Account().Count() > 0;
  if (aRow == GeographyRow())
    return aCol == kWeightCol || !IsZero(aIndex->GeographyWeight());
  return false;
}

// The number an editor starts from: limits in their own unit, weights and the clip as percentages,
// so a weight of 0.25 gives 25. EnterCell divides by 100 again.
double TEnhancedIndexForm::CellValue(int aCol, int aRow) const
{
  const int n = SeriesCount(), s = SegmentCount();
  if (aRow >= 1 && aRow <= n) {
    const TDataDefinitionElement* e = fDataDefinition->GetData(aRow - 1);
    return aCol == kMinimumCol ? e->IndexMinimum() : aCol == kMaximumCol ? e->IndexMaximum() : e->IndexWeight() * 100;
  }
  if (aRow > n && aRow <= n + s)
    return fSegmentList->GetSegment(aRow - n - 1)->IndexWeight() * 100;
  if (aRow == AccountsRow())
    return aIndex->TotalAccountsWeight() * 100;
  if (aRow == GeographyRow())
    return (aCol == kMaximumCol ? aIndex->GeographyClipped() : aIndex->GeographyWeight()) * 100;
  return 0;
}

// Checks, limits and stores one entry, then refreshes the grid. False means that nothing was
// stored: the cell is locked or the text is no finite number. Numbers outside the allowed range
// are pulled to its edge, not refused.
bool TEnhancedIndexForm::EnterCell(int aCol, int aRow, const QString& text)
{
  if (!Editable(aCol, aRow))
    return false;
  bool ok = false;
  // The fixed locale goes first, so 12.5 means the same everywhere and the text written by
  // GetEditText reads back; the user's locale is tried only if that fails. An empty text fails
  // both.
  double entered = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok)
    entered = QLocale().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(entered))
    return false;
  const double v = std::max(entered, 0.0);
  const int n = SeriesCount(), s = SegmentCount();
  if (aRow >= 1 && aRow <= n) {
    TDataDefinitionElement* e = fDataDefinition->GetData(aRow - 1);
    // The minimum stays at or below both the upper limit and the data's maximum, so 90 against an
    // upper limit of 80 is stored as 80. The upper limit is kept at or above the minimum but has
    // no ceiling, and may exceed the data's maximum.
    if (aCol == kMinimumCol)
      e->SetIndexMinimum(std::min(e->IndexMaximum(), std::min(e->Maximum(), v)));
    else if (aCol == kMaximumCol)
      e->SetIndexMaximum(std::max(e->IndexMinimum(), v));
    else
      e->SetIndexWeight(std::min(v, 100.0) / 100);
  } else if (aRow > n && aRow <= n + s) {
    fSegmentList->GetSegment(aRow - n - 1)->SetIndexWeight(std::min(v, 100.0) / 100);
  } else if (aRow == AccountsRow()) {
    aIndex->SetTotalAccountsWeight(std::min(v, 100.0) / 100);
  } else if (aRow == GeographyRow()) {
    // The clip is held between the geography's weight and 100%: entering 20 while the weight is
    // 0.35 stores 0.35.
    if (aCol == kMaximumCol) {
      aIndex->SetGeographyClipped(std::max(std::min(v, 100.0) / 100, aIndex->GeographyWeight()));
    } else {
      // The weight is capped at 90%. The clip may not lie below it and is raised when needed: 95
      // entered over a clip of 0.5 leaves both at 0.9.
      aIndex->SetGeographyWeight(std::min(v, 90.0) / 100);
      aIndex->SetGeographyClipped(std::max(aIndex->GeographyClipped(), aIndex->GeographyWeight()));
    }
  }
  RefreshAfterEdit(aCol, aRow);
  return true;
}

// Updates what one entry can affect: its cell, the clip next to a geography weight, the overall
// total, and the colours of a series row and the total. The cell is rewritten from the model, so a
// limited entry shows what was stored and not what was typed.
void TEnhancedIndexForm::RefreshAfterEdit(int aCol, int aRow)
{
  const int n = SeriesCount();
  QString text = CellText(aCol, aRow);
  // The stored value in the entry's own form.
  if (aRow == AccountsRow())
    text = Percent(aIndex->TotalAccountsWeight(), 1, false);
  else if (aRow == GeographyRow())
    text = aCol == kMaximumCol ? Percent(aIndex->GeographyClipped(), 0, false)
                               : Percent(aIndex->GeographyWeight(), 0, false);
  fGrid->SetCell(aCol, aRow, text);
  if (aRow == GeographyRow() && aCol == kWeightCol) {
    const QString clip = IsZero(aIndex->GeographyWeight()) ? QString() : Percent(aIndex->GeographyClipped(), 0, false);
    fGrid->SetCell(kMaximumCol, aRow, clip);
  }
  if (aCol == kWeightCol)
    fGrid->SetCell(kWeightCol, TotalRow(), CellText(kWeightCol, TotalRow()));
  if (aRow >= 1 && aRow <= n)
    fGrid->RepaintRow(aRow);
  fGrid->RepaintRow(TotalRow());
  UpdateButtons();
}

bool TEnhancedIndexForm::CanEditCell(int aCol, int aRow) { return Editable(aCol, aRow); }

bool TEnhancedIndexForm::CanSelectCell(int aCol, int aRow)
{
  if (Selectable(aCol, aRow))
    return true;
  // A sideways move between the limits of a series passes over the
  // read-only statistics.
  if (aRow >= 1 && aRow <= SeriesCount() && fGrid->FocusRow() == aRow) {
    // From the minimum, a step right lands on the mean and goes on to the maximum; from the
    // maximum, a step left lands on the median and goes on to the minimum.
    int to = -1;
    if (aCol == kMeanCol && fGrid->FocusCol() == kMinimumCol)
      to = kMaximumCol;
    else if (aCol == kMedianCol && fGrid->FocusCol() == kMaximumCol)
      to = kMinimumCol;
    // The focus moves from the event loop, after the grid has dealt with this refusal, not from
    // inside its callback. The rows may have been rebuilt by then, hence the row test, and with
    // the form as context the call is dropped if the form is gone.
    if (to >= 0)
      QTimer::singleShot(0, this, [this, to, aRow] {
        if (aRow < fGrid->RowCount())
          fGrid->SetFocusCell(to, aRow);
      });
  }
  return false;
}

TGridEditor TEnhancedIndexForm::GetEditorType(int aCol, int aRow)
{
  return Editable(aCol, aRow) ? TGridEditor::geFloat : TGridEditor::geNone;
}

QString TEnhancedIndexForm::GetEditText(int aCol, int aRow, const QString&)
{
  // Written with a decimal point whatever the user's locale, which is the form EnterCell tries
  // first.
  return QString::number(CellValue(aCol, aRow), 'f', 1);
}

void TEnhancedIndexForm::EditCellDone(int aCol, int aRow)
{
  // A text that is no number is refused: the cell shows the stored value.
  if (!EnterCell(aCol, aRow, fGrid->Cell(aCol, aRow)))
    fGrid->SetCell(aCol, aRow, CellText(aCol, aRow));
}

Qt::Alignment TEnhancedIndexForm::GetAlignment(int aCol, int)
{
  return (aCol <= kNameCol ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}

void TEnhancedIndexForm::GetCellColor(int aCol, int aRow, TGridCellLook& look)
{
  look.fBold = aRow == 0 || aCol == kTypeCol;
  look.fFontColor = clBlack;
  if (aRow == 0 || aCol < kMinimumCol)
    return;
  const TColor background = aRow % 2 == 1 && aRow != TotalRow() ? fPreferences->GridPastleColor() : clWhite;
  look.fBackground = background;
  const int n = SeriesCount();
  if (aRow == TotalRow() && aCol == kWeightCol && !Equal(TotalWeight(), 1))
    look.fFontColor = kRed;
  // Text in the background colour keeps the clip out of sight while the geography has no weight.
  if (aRow == GeographyRow() && aCol == kMaximumCol && IsZero(aIndex->GeographyWeight()))
    look.fFontColor = background;
  if (aRow >= 1 && aRow <= n) {
    // A red minimum means that the data themselves hold negative values, whatever lower limit is
    // set. A blue maximum marks an upper limit that differs from the data's own. A red weight goes
    // with the condition that locks the cell in Editable.
    const TDataDefinitionElement* e = fDataDefinition->GetData(aRow - 1);
    if (aCol == kMinimumCol && e->Minimum() < -kTolerance)
      look.fFontColor = kRed;
    if (aCol == kMaximumCol && !Equal(e->IndexMaximum(), e->Maximum()))
      look.fFontColor = kBlue;
    if (aCol == kWeightCol && Equal(e->IndexMinimum(), e->Maximum()))
      look.fFontColor = kRed;
  }
}

std::optional<TGridBorder> TEnhancedIndexForm::GetCellBorder(int aCol, int aRow)
{
  if (aRow == 0 || aCol < kMinimumCol)
    return std::nullopt;
  TGridBorder border;
  border.fColor = kGrey;
  // Solid lines close the series block and follow the accounts total and the rows after it; the
  // lines between other rows are dotted. The geography row gets a double width, setting off the
  // overall total.
  border.fDotted = !(aRow == SeriesCount() || aRow >= AccountsRow());
  border.fWidth = aRow == GeographyRow() ? 2 : 1;
  return border;
}

// ---------------------------------------------------------------------------
// Tools

bool TEnhancedIndexForm::CanScaleAllWeights() const
{
  // At 1 there is nothing to do, and no factor can bring a total of zero to 1.
  const double t = TotalWeight();
  return !Equal(t, 1) && !IsZero(t);
}

bool TEnhancedIndexForm::CanScaleAllExceptDriveTime() const
{
  // t - g is the part to be scaled and serves as divisor, so it must not be zero. Without a
  // geography weight the action would equal scaling everything, and it is off.
  const double t = TotalWeight(), g = aIndex->GeographyWeight();
  return !IsZero(t - g) && !Equal(t, 1) && !IsZero(g);
}

bool TEnhancedIndexForm::CanScaleDataWeights() const
{
  // The weights outside the series stay fixed, so they may add up to at most 1 or no room is left.
  // The product is zero when either the total or the series' sum is, which keeps a zero out of the
  // division.
  const double t = TotalWeight(), d = SeriesWeights();
  return t - d <= 1 && !Equal(t, 1) && !IsZero(t * d);
}

bool TEnhancedIndexForm::CanScaleAccountWeights() const
{
  // The same rule for the account group: other weights of 0.7 leave it 0.3, while 1.1 leaves
  // nothing and turns the action off.
  const double t = TotalWeight(), a = AccountWeights();
  return t - a <= 1 && !Equal(t, 1) && !IsZero(t * a);
}

bool TEnhancedIndexForm::CanResetIndex() const { return !IsZero(TotalWeight()); }

void TEnhancedIndexForm::UpdateTools()
{
  factScaleAllWeights->setEnabled(CanScaleAllWeights());
  factScaleAllExceptDriveTime->setEnabled(CanScaleAllExceptDriveTime());
  factScaleDataWeights->setEnabled(CanScaleDataWeights());
  factScaleAccountWeights->setEnabled(CanScaleAccountWeights());
  factResetIndex->setEnabled(CanResetIndex());
}

// Multiplies the chosen groups by one factor, so the proportions within a group stay as they were.
// The accounts flag covers the segments and the total-accounts weight, the same set that
// AccountWeights adds up. Callers derive the factor and must rule out a zero sum first.
void TEnhancedIndexForm::ScaleWeights(bool series, bool accounts, bool geography, double factor)
{
  if (series)
    for (std::int32_t i = 0; i < fDataDefinition->NumericCount(); ++i) {
      TDataDefinitionElement* e = fDataDefinition->GetData(i);
      e->SetIndexWeight(e->IndexWeight() * factor);
    }
  if (accounts) {
    for (std::int32_t i = 0; i < fSegmentList->Count(); ++i) {
      TSegment* s = fSegmentList->GetSegment(i);
      s->SetIndexWeight(s->IndexWeight() * factor);
    }
    aIndex->SetTotalAccountsWeight(aIndex->TotalAccountsWeight() * factor);
  }
  if (geography)
    aIndex->SetGeographyWeight(aIndex->GeographyWeight() * factor);
  RebuildGrid();
}

void TEnhancedIndexForm::ScaleAllWeights()
{
  // A total of 0.8 gives the factor 1.25, so weights of 0.5 and 0.3 become 0.625 and 0.375.
  if (CanScaleAllWeights())
    ScaleWeights(true, true, true, 1 / TotalWeight());
}

void TEnhancedIndexForm::ScaleAllExceptDriveTime()
{
  if (!CanScaleAllExceptDriveTime())
    return;
  const double t = TotalWeight(), g = aIndex->GeographyWeight();
  // With the geography at 1 nothing is left for the others; the factor would be 0 and wipe out
  // their weights, so the call does nothing.
  if (IsZero((t - g) * (1 - g)))
    return;
  // With a total of 0.8 and a geography of 0.2 the others go from 0.6 to 0.8, a factor of about
  // 1.333, and the geography keeps its 0.2.
  ScaleWeights(true, true, false, (1 - g) / (t - g));
}

void TEnhancedIndexForm::ScaleDataWeights()
{
  if (!CanScaleDataWeights())
    return;
  const double t = TotalWeight(), d = SeriesWeights();
  // With a total of 0.9 of which 0.3 lies on the series, the rest keeps 0.6 and the series must
  // fill 0.4, a factor of about 1.333.
  ScaleWeights(true, false, false, (1 - (t - d)) / d);
}

void TEnhancedIndexForm::ScaleAccountWeights()
{
  if (!CanScaleAccountWeights())
    return;
  const double t = TotalWeight(), a = AccountWeights();
  // With a total of 1.2 of which 0.5 lies on the accounts, the rest keeps 0.7 and the accounts
  // shrink to 0.3, a factor of 0.6.
  ScaleWeights(false, true, false, (1 - (t - a)) / a);
}

void TEnhancedIndexForm::ResetIndex()
{
  if (!CanResetIndex() ||
      !Prompts().YesNo(TPromptKind::pkConfirmation, windowTitle(), QStringLiteral("Reset the Index Weights?")))
    return;
  // The snapshot too: the reset survives Cancel.
  for (TAlignmentIndex* index : {aIndex, fOldIndex.get()}) {
    index->SetGeographyWeight(0);
    // 1 is 100%, the highest clip that EnterCell accepts.
    index->SetGeographyClipped(1);
    index->SetTotalAccountsWeight(0);
  }
  for (std::int32_t i = 0; i < fSegmentList->Count(); ++i)
    fSegmentList->GetSegment(i)->SetIndexWeight(0);
  std::fill(fOldSegmentWeights.begin(), fOldSegmentWeights.end(), 0.0);
  // Of the series only the weights are cleared in the snapshot; their limits, like the team size
  // and scale, keep the opening values and still go back on Cancel.
  for (TDataDefinition* data : {fDataDefinition, fOldDataDefinitions.get()})
    for (std::int32_t i = 0; i < data->NumericCount(); ++i)
      data->GetData(i)->SetIndexWeight(0);
  RebuildGrid();
}

void TEnhancedIndexForm::RestoreSnapshot()
{
  // Does nothing before Prepare, and nothing once the index is written: from then on the changes
  // stay.
  if (!aIndex || fIndexWritten)
    return;
  // Each series re-reads its opening binary form in place, so that views
  // keep their columns.
  const std::int32_t count = std::min(fDataDefinition->NumericCount(), fOldDataDefinitions->NumericCount());
  // Pairs the series by position up to the shorter list, so one added since the opening is left
  // alone.
  for (std::int32_t i = 0; i < count; ++i) {
    QByteArray bytes;
    TBinaryWriter writer(bytes);
    fOldDataDefinitions->GetData(i)->Put(writer);
    TBinaryReader reader(bytes);
    fDataDefinition->GetData(i)->Get(reader);
  }
  aIndex->SetTeamSize(fOldIndex->TeamSize());
  aIndex->SetDataType(TAlignmentIndexDataType(fOldDataType));
  aIndex->SetScaleValue(fOldScaleValue);
  aIndex->SetTargetSeries(fOldIndex->TargetSeries());
  aIndex->SetTotalAccountsWeight(fOldIndex->TotalAccountsWeight());
  aIndex->SetGeographyWeight(fOldIndex->GeographyWeight());
  aIndex->SetGeographyClipped(fOldIndex->GeographyClipped());
  // Weights are matched by position too, so the segments must keep their order while the dialog is
  // open.
  for (std::int32_t i = 0; i < fSegmentList->Count() && std::size_t(i) < fOldSegmentWeights.size(); ++i)
    fSegmentList->GetSegment(i)->SetIndexWeight(fOldSegmentWeights[std::size_t(i)]);
}

// ---------------------------------------------------------------------------
// Target series, writing the index and the histograms

QString TEnhancedIndexForm::TargetName() const
{
  return frbNewDataSeries->isChecked() ? fteNewDataSeries->text() : fcbDataSeries->currentText();
}

void TEnhancedIndexForm::TargetChoiceChanged()
{
  if (fFilling)
    return;
  fteNewDataSeries->setVisible(frbNewDataSeries->isChecked());
  fcbDataSeries->setVisible(frbExistingDataSeries->isChecked());
  // The caption follows the target: a change of series or name replaces a caption typed before.
  fteCaption->setText(TargetName() + QLatin1Char(':'));
}

// Settles the target series, formats it, applies the index and builds the charts. The target must
// be set before Apply, and Apply must come before BuildHistograms, which reads the values of that
// series.
void TEnhancedIndexForm::WriteIndex()
{
  TAlignmentAccounts& accounts = fAlignment->Account();
  // 1. The target.
  if (frbNewDataSeries->isChecked() || fcbDataSeries->count() == 0) {
    auto element = std::make_unique<TDataDefinitionElement>();
    element->SetThousandSeparator(true);
    element->SetDataScope(desBoth);
    element->SetName(fteNewDataSeries->text().trimmed());
    // AddNumeric takes the element over, so its position is looked up through the pointer the call
    // returns.
    aIndex->SetTargetSeries(fDataDefinition->IndexOf(fDataDefinition->AddNumeric(std::move(element), true)));
  } else {
    aIndex->SetTargetSeries(fcbDataSeries->currentIndex());
  }
  const std::int32_t target = aIndex->TargetSeries();
  TDataDefinitionElement* e = fDataDefinition->GetData(target);
  // 2. Its format by the index type.
  if (aIndex->DataType() == idtFTEs) {
    e->SetDataType(detCustom);
    e->SetDecimals(2);
    e->SetPrefix(QString());
    e->SetSuffix(QStringLiteral(" FTEs"));
  } else {
    e->SetDataType(detNumeric);
    e->SetDecimals(0);
    e->SetPrefix(QString());
    e->SetSuffix(QString());
  }
  // 3., 4.
  aIndex->Apply(fAlignment->Zipcode(), accounts);
  // Set after Apply has returned: if it throws, the flag stays false and Cancel can still restore
  // the snapshot.
  fIndexWritten = true;
  BuildHistograms();
  // 5. Territory centres follow the index.
  if (fcbxTerritoryCenter->isChecked()) {
    fAlignment->Territory().Centers().SetCenterType(ctData);
    fAlignment->Territory().Centers().SetCenterIndex(target);
  }
  // 6. A label line on the first territory map.
  if (fcbxAddIndexLabel->isChecked() && fProject) {
    // Without a territory map, or a label layer on it, the label is left out without a message.
    if (TTerritoryMapView* view = fProject->ViewList().GetTerritoryMapView())
      if (TTerritoryLabelLayer* labels = view->TerritoryLabelLayer()) {
        auto line = std::make_unique<TTerritoryLabelElement>(etData, fDataDefinition);
        line->SetIndex(target);
        line->SetCaption(fteCaption->text());
        labels->Add(std::move(line));
      }
  }
}

void TEnhancedIndexForm::BuildHistograms()
{
  // Refills both charts and finds the highest account and zipcode on the way. The account page's
  // bin count and zero setting serve both charts, because BinsChanged and IgnoreZerosChanged keep
  // the two pages' controls equal.
  const std::int32_t target = aIndex->TargetSeries();
  const bool exists = target >= 0 && target < fDataDefinition->NumericCount();
  const bool ignoreZeros = fcbxIgnoreZeros->isChecked();
  const TAlignmentAccounts& accounts = fAlignment->Account();
  const TAlignmentZipcodes& zips = fAlignment->Zipcode();
  for (const bool forAccounts : {true, false}) {
    TChart& chart = forAccounts ? AccountHistogram() : ZipcodeHistogram();
    ClearChartSeries(chart);
    chart.fLegendVisible = false;
    chart.fTitle.clear();
    chart.fBottomAxis.fGridVisible = true;
    chart.fBottomAxis.fGridColor = kSilver;
    chart.fBottomAxis.fGridStyle = TChartPenStyle::Dot;
    chart.Invalidate();
    // The chart is emptied before this test, so a missing target or a project without accounts
    // leaves it blank instead of showing the previous bars.
    if (!exists || (forAccounts && accounts.Count() == 0))
      continue;
    const TDataDefinitionElement* e = fDataDefinition->GetData(target);
    chart.fLeftAxis.fGridVisible = true;
    chart.fLeftAxis.fGridColor = kSilver;
    chart.fLeftAxis.fGridStyle = TChartPenStyle::Dot;
    chart.fBottomAxis.fLabelFormat = aIndex->DataType() == idtFTEs ? QStringLiteral("0.001") : e->SimpleMask();
    TChartSeries& bars = chart.AddSeries(TChartSeriesKind::Histogram);
    bars.fColor = forAccounts ? kAccountBars : kZipcodeBars;
    bars.fBinCount = fseBinCount->value();
    const std::int32_t n = forAccounts ? accounts.Count() : zips.Count();
    bars.fHistogramValues.reserve(std::size_t(n));
    // The start value lies far below ordinary data so that the first record takes the lead, and
    // the strict comparison keeps the earliest of equal values. Zeros left out of the bars still
    // count here: of 0 and -3 the highest is 0.
    double best = forAccounts ? -1e30 : -1e20;
    for (std::int32_t i = 0; i < n; ++i) {
      double v;
      if (forAccounts) {
        TAccount* account = accounts.GetAccount(i);
        v = account->GetData(target);
        if (v > best) {
          best = v;
          fHighestAccount = account;
        }
      } else {
        TZipcode* z = zips.Zipcode(i);
        // A zipcode counts with its own figure plus that of its accounts; ShowHighestZipcode must
        // add the same two to show a matching value.
        v = z->GetNumbericData(target) + z->GetAccountData(target);
        if (v > best) {
          best = v;
          fHighestZipcode = z;
        }
      }
      if (!(ignoreZeros && IsZero(v)))
        bars.fHistogramValues.push_back(v);
    }
    chart.Invalidate();
  }
}

void TEnhancedIndexForm::BinsChanged(int value)
{
  // Stores the count and mirrors it in both boxes. Their signals are blocked, since the other box
  // would otherwise call back in here. Before the index is written there is nothing to chart, so
  // just the setting is kept.
  fPreferences->SetHistogramBins(value);
  for (QSpinBox* box : {fseBinCount, fseBinCount2}) {
    const QSignalBlocker block(box);
    box->setValue(value);
  }
  if (fIndexWritten)
    BuildHistograms();
}

void TEnhancedIndexForm::IgnoreZerosChanged(bool value)
{
  // Works like BinsChanged. The setting alters the bars, not which account or zipcode is the
  // highest.
  fPreferences->SetHistogramIgnoreZeros(value);
  for (QCheckBox* box : {fcbxIgnoreZeros, fcbxIgnoreZeros2}) {
    const QSignalBlocker block(box);
    box->setChecked(value);
  }
  if (fIndexWritten)
    BuildHistograms();
}

void TEnhancedIndexForm::ShowHighestAccount()
{
  // Runs whenever its page is entered. Besides filling the labels it replaces the user's map
  // selection with this one account; without a selection object it stops after the labels.
  TAccount* account = fHighestAccount;
  if (!account) {
    flbHighestAccount->setText(QStringLiteral("-"));
    flbHighestAccountValue->setText(QStringLiteral("-"));
    return;
  }
  const TDataDefinitionElement* e = fDataDefinition->GetData(aIndex->TargetSeries());
  flbHighestAccount->setText(account->Name() + QStringLiteral(" (") + account->ID() + QLatin1Char(')'));
  flbHighestAccountValue->setText(e->Format(account->GetData(aIndex->TargetSeries()), true, true, true));
  if (!fMapSelection)
    return;
  fMapSelection->SelectedZips().Clear();
  fMapSelection->SelectedShape().Clear();
  fMapSelection->SelectedAccounts().clear();
  fMapSelection->SelectedAccounts().push_back(account);
  if (fMapZoom)
    fMapZoom->CenterAtLevel(account->Longitude(), account->Latitude(), 20);
  if (fOnRefreshDisplay)
    fOnRefreshDisplay();
}

void TEnhancedIndexForm::ShowHighestZipcode()
{
  // The zipcode counterpart of ShowHighestAccount, with the same clearing of the earlier selection
  // and the same early end when there is no selection object.
  TZipcode* zip = fHighestZipcode;
  if (!zip) {
    flbHighestZip->setText(QStringLiteral("-"));
    flbHighestZipValue->setText(QStringLiteral("-"));
    return;
  }
  const std::int32_t target = aIndex->TargetSeries();
  const TDataDefinitionElement* e = fDataDefinition->GetData(target);
  flbHighestZip->setText(zip->ID());
  flbHighestZipValue->setText(e->Format(zip->GetNumbericData(target) + zip->GetAccountData(target), true, true, true));
  if (!fMapSelection)
    return;
  fMapSelection->SelectedZips().Clear();
  fMapSelection->SelectedShape().Clear();
  fMapSelection->SelectedAccounts().clear();
  fMapSelection->SelectedZips().Add(zip);
  if (zip->Shape())
    fMapSelection->SelectedShape().Copy(*zip->Shape());
  if (fMapZoom) {
    // A point, or a zipcode without a shape, has no extent to fit, so the map is centred on its
    // location at a fixed level. Otherwise the zoom fits the shape's box with a margin around it.
    if (zip->IsPoint() || !zip->Shape()) {
      fMapZoom->CenterAtLevel(zip->Location().Longitude(), zip->Location().Latitude(), 20);
    } else {
      TGeoBox box(zip->Shape()->Box());
      box.SetMargin(0.03);
      fMapZoom->SetZoom(box);
    }
  }
  if (fOnRefreshDisplay)
    fOnRefreshDisplay();
}

void TEnhancedIndexForm::lbHighestAccountClick()
{
  // While the label shows just a dash, a click on it does nothing.
  if (!fHighestAccount)
    return;
  Prompts().Message(TPromptKind::pkInformation, windowTitle(),
                    fAlignment->Account().AccountName() + QStringLiteral(" ID copies to clipboard"));
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(fHighestAccount->ID());
}

void TEnhancedIndexForm::lbHighestZipClick()
{
  if (!fHighestZipcode)
    return;
  Prompts().Message(TPromptKind::pkInformation, windowTitle(),
                    fAlignment->Zipcode().ShapeName() + QStringLiteral(" ID copies to clipboard"));
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(fHighestZipcode->ID());
}

bool TEnhancedIndexForm::eventFilter(QObject* watched, QEvent* event)
{
  // Acts on the release over a name label and still hands the event to the wizard's filter, so the
  // click is not swallowed here.
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == flbHighestAccount)
      lbHighestAccountClick();
    else if (watched == flbHighestZip)
      lbHighestZipClick();
  }
  return TWizardForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Navigation

bool TEnhancedIndexForm::NextClick()
{
  const int page = CurrentIndex();
  // An open cell editor is closed first, so that its entry is not left pending when the page
  // changes.
  if (fGridWidget->IsEditing())
    fGridWidget->EndEdit();
  switch (page) {
    case 0:
    case 1:
      SetCurrentPage(page + 1);
      break;
    case 2: {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      // The destructor puts the cursor back on every way out of this case, the early return after
      // an error included.
      struct TRestore {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
      } restore;
      try {
        WriteIndex();
      } catch (const std::exception& e) {
        // Nothing crosses the window's event loop; the page stays.
        Prompts().Message(TPromptKind::pkError, windowTitle(), QString::fromUtf8(e.what()));
        return true;
      }
      // Without accounts the account page is skipped; fCanBack tests the same count, so Back does
      // not lead to it either.
      SetCurrentPage(fAlignment->Account().Count() > 0 ? ftsAccountHistogram : ftsZipcodeHistogram);
      break;
    }
    case 3:
      SetCurrentPage(ftsZipcodeHistogram);
      break;
    default:
      // Must come before accept: without the flag fOnCloseQuery refuses on the pages after the
      // target page.
      fFinishing = true;
      accept();
      break;
  }
  return true;
}

bool TEnhancedIndexForm::BackClick()
{
  // Page 3 matches neither branch and stays put, because the index has been written by then.
  const int page = CurrentIndex();
  if (page == 1 || page == 2)
    SetCurrentPage(page - 1);
  else if (page == 4)
    SetCurrentPage(ftsAccountHistogram);
  return true;
}

void TEnhancedIndexForm::PageEntered(int index)
{
  // The histogram pages are reached after WriteIndex has built the charts, so the highest account
  // and zipcode are already known. Entering one of them also selects its record on the map, going
  // back as well as forward.
  fbtnTools->setVisible(Page(index) == ftsIndex);
  btnNext()->setText(Page(index) == ftsZipcodeHistogram ? QStringLiteral("Finish") : QStringLiteral("&Next >"));
  if (Page(index) == ftsAccountHistogram)
    ShowHighestAccount();
  else if (Page(index) == ftsZipcodeHistogram)
    ShowHighestZipcode();
  UpdateButtons();
}
