/*
 * Spreads the values of zip codes over their surroundings with a weight that falls exponentially
 * with distance, and stores the sums as a data series. The wizard collects a source, a decay rate,
 * options and a target; entering the progress page starts the work. StartCalculation reads the
 * model into tag values, copies positions and sources into plain vectors and hands them to a
 * worker thread running GravitySums. The worker touches no model object: it writes fResult and
 * posts progress to the window's thread. CalculationDone then stores the results there, matched by
 * position in fZipList, so that list must stay unchanged while the task runs.
 */
#include "dialogs/tools/GravityForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "support/Parallel.h"
#include "support/SanitizerSync.h"

#include "dialogs/tools/RadiusIndex.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Preferences.h"

namespace {

const QString kGravityTitle = QStringLiteral("Calculate Gravity Data Series");
// Counted in finished positions. A run with fewer than 500 positions posts no progress at all, and
// its bar goes straight from 0 to 100 when the results are stored.
constexpr std::int32_t kProgressEvery = 500;

// Makes the box for both distances. The lower limit of 0.5 matters beyond the display:
// GravityLambda divides by the distance, so zero must not be enterable.
QDoubleSpinBox* DistanceBox(QWidget* parent)
{
  auto* box = new QDoubleSpinBox(parent);
  box->setDecimals(1);
  box->setRange(0.5, 24000);
  box->setGroupSeparatorShown(true);
  return box;
}

}  // namespace

// Solves exp(-lambda * miles) = 1 - fraction for lambda. A fraction of 0.2 over 10 miles gives
// ln(1.25) / 10, about 0.0223, so the weight is 0.8 at 10 miles and 0.64 at 20. The fraction must
// lie below 1 and the distance above 0, which the ranges of the boxes ensure.
double GravityLambda(double fraction, double miles) { return std::log(1.0 / (1.0 - fraction)) / miles; }

// Returns, for each position, the sum of all source values times their weight at that distance, in
// the order of the input. Positions without a source value are summed directly; those with one are
// paired in blocks so that most weights are computed once. The two vectors must have equal length.
// onDone is called from worker threads, possibly several at once, so it must tolerate concurrent
// calls.
std::vector<double> GravitySums(const std::vector<TGeoVertex>& positions, const std::vector<double>& source,
                                double lambda, const std::function<void(std::int32_t count)>& onDone)
{
  const std::int32_t n = std::int32_t(positions.size());
  // Converted once up front, because each point takes part in many distance calculations.
  std::vector<TGreatCirclePoint> points;
  points.reserve(positions.size());
  for (const TGeoVertex& v : positions)
    points.push_back(TRadiusIndex::TruePoint(v));
  // Lambda is per mile, so the distance has to come back in miles. A position's own value counts
  // in full, since exp(0) is 1.
  const auto weight = [&](std::size_t i, std::size_t j) {
    return std::exp(-lambda * GreatCircleDistance(points[i], points[j], true));
  };
  // A source of zero adds exactly zero to every sum: only the others are
  // visited, still in list order.
  std::vector<std::int32_t> sources;
  for (std::int32_t j = 0; j < n; ++j)
    if (source[std::size_t(j)] != 0)
      sources.push_back(j);
  std::vector<double> sums(positions.size(), 0.0);
  // Shared by all workers. The atomic increment gives each finished position its own number, so
  // onDone receives every value from 1 to n once, though not necessarily in order. Relaxed
  // ordering is enough because no other data is passed along with the count.
  std::atomic<std::int32_t> processed{0};
  const auto done = [&](std::int32_t count) {
    for (std::int32_t c = 0; c < count; ++c) {
      const std::int32_t at = processed.fetch_add(1, std::memory_order_relaxed) + 1;
      if (onDone)
        onDone(at);
    }
  };
  // The other positions: one sum each over the sources.
  std::vector<std::int32_t> others;
  // Both runs ascend, so one cursor k into the sources splits the positions without a search. With
  // n = 5 and sources 1 and 3, the others are 0, 2 and 4. The test on k comes first because the
  // cursor stands past the end once the last source is met.
  for (std::int32_t i = 0, k = 0; i < n; ++i)
    if (k < std::int32_t(sources.size()) && sources[std::size_t(k)] == i)
      ++k;
    else
      others.push_back(i);
  // Each index occurs once in others, so no two workers write the same element of sums and no lock
  // is needed. The inner loop stays sequential to keep the order of the additions.
  par::parallel_for(par::blocked_range<std::size_t>(0, others.size(), 8), [&](const par::blocked_range<std::size_t>& r) {
    for (std::size_t o = r.begin(); o != r.end(); ++o) {
      const std::size_t i = std::size_t(others[o]);
      double g = 0;
      for (const std::int32_t j : sources)
        g += source[std::size_t(j)] * weight(i, std::size_t(j));
      sums[i] = g;
      done(1);
    }
  });
  // Between two sources the weight is the same both ways (the distance is
  // symmetric to the bit while the longitudes differ by less than 135
  // degrees; beyond, each way is computed): each pair is weighed once and
  // added to both sums. Blocks of sources are taken in order; in step k the
  // pairs of block k with each earlier block c are weighed and added to
  // block c's sums, then block k's own sums take blocks 0 .. k in order, so
  // that every sum still adds its sources in list order.
  constexpr std::size_t kBlock = 128;
  // Rounds up, so the last block may be short: 300 sources make (300 + 127) / 128 = 3 blocks, of
  // 128, 128 and 44. Without sources there are no blocks, the loop below does not run and the
  // division by pairs is never reached.
  const std::size_t m = sources.size(), blocks = (m + kBlock - 1) / kBlock;
  const auto first = [&](std::size_t block) { return block * kBlock; };
  const auto last = [&](std::size_t block) { return std::min(m, (block + 1) * kBlock); };
  // A plain difference with no wrap at the date line. Longitudes 170 and -170 differ by 340 here
  // though they lie 20 degrees apart, so that pair is computed in each direction; this costs time
  // but does not change the result.
  const auto same = [&](std::size_t i, std::size_t j) {
    return std::fabs(points[i].fLongitude - points[j].fLongitude) < 135.0;
  };
  // Kept outside the loop so that the memory is reused from step to step. A tile holds at most 128
  // x 128 doubles, and only tiles of blocks before k are filled in step k.
  std::vector<std::vector<double>> tiles(blocks);  // step k: block k against block c
  std::int64_t reported = 0;
  // Unordered pairs, with each source paired with itself: 300 sources make 300 * 301 / 2 = 45150.
  const double pairs = double(m) * double(m + 1) / 2;
  double weighed = 0;
  for (std::size_t k = 0; k < blocks; ++k) {
    const std::size_t k0 = first(k), k1 = last(k), rows = k1 - k0;
    // Each worker owns one earlier block c: it fills tiles[c] and changes only the sums of that
    // block, so the workers do not meet. Block c already holds sources 0 up to the start of block
    // k, from its own step and the steps since, and so adding block k now continues the list
    // order.
    par::parallel_for(std::size_t(0), k, [&](std::size_t c) {
      const std::size_t c0 = first(c), c1 = last(c), cols = c1 - c0;
      std::vector<double>& tile = tiles[c];
      // Row a is a source of block k and column b one of block c, found at a * cols + b. Since c
      // is before k it is never the short last block, so cols is always 128; rows shrinks only in
      // the final step.
      tile.resize(rows * cols);
      for (std::size_t a = 0; a < rows; ++a) {
        const std::size_t i = std::size_t(sources[k0 + a]);
        for (std::size_t b = 0; b < cols; ++b)
          tile[a * cols + b] = weight(i, std::size_t(sources[c0 + b]));
      }
      // Block c's sums take block k's sources, in order.
      for (std::size_t b = 0; b < cols; ++b) {
        const std::size_t j = std::size_t(sources[c0 + b]);
        // Starts from the stored sum and adds to it one term at a time. Summing block k separately
        // and adding the subtotal would round differently.
        double g = sums[j];
        for (std::size_t a = 0; a < rows; ++a) {
          const std::size_t i = std::size_t(sources[k0 + a]);
          // The tile holds the weight from i to j, and here the one from j to i is needed. They
          // are interchangeable only when same holds; otherwise it is computed again with the
          // arguments swapped.
          g += source[i] * (same(i, j) ? tile[a * cols + b] : weight(j, i));
        }
        sums[j] = g;
      }
    });
    // Must run after the loop above has finished, because it reads all tiles of this step. Each
    // worker writes one sum of block k, which is still zero at this point.
    par::parallel_for(std::size_t(0), rows, [&](std::size_t a) {
      const std::size_t i = std::size_t(sources[k0 + a]);
      double g = sums[i];
      for (std::size_t c = 0; c < k; ++c) {
        const std::size_t c0 = first(c), cols = last(c) - c0;
        // The row of this source in tile c, already in the direction needed, so no test on the
        // longitudes is made.
        const double* row = tiles[c].data() + a * cols;
        for (std::size_t b = 0; b < cols; ++b)
          g += source[std::size_t(sources[c0 + b])] * row[b];
      }
      // Inside block k no tile is used: each row computes its own weights, the pair with itself
      // included. This comes last because block k follows blocks 0 to k - 1 in the list.
      for (std::size_t b = k0; b < k1; ++b)
        g += source[std::size_t(sources[b])] * weight(i, std::size_t(sources[b]));
      sums[i] = g;
    });
    // Progress in positions, in proportion to the pairs weighed.
    weighed += double(rows) * double(k0) + double(rows) * double(rows + 1) / 2;
    // After 8256 of 45150 pairs, 300 sources count as 54 done, and after 32896 as 218. The last
    // step takes m itself and not the rounded share, so that together with the others the count
    // ends exactly at n.
    const std::int64_t target = k + 1 == blocks ? std::int64_t(m) : std::int64_t(double(m) * weighed / pairs);
    done(std::int32_t(target - reported));
    reported = target;
  }
  return sums;
}

// Builds the pages in the order in which they are walked and installs the rules for the buttons.
// No alignment is known yet, so the lists, units and names are left to Prepare, which must run
// before the form is shown.
TGravityForm::TGravityForm(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(kGravityTitle);
  resize(560, 420);
  fTimer = new QTimer(this);
  fTimer->setInterval(1000);
  connect(fTimer, &QTimer::timeout, this, [this] { TimerTimer(); });
  // The watcher belongs to the window's thread, so finished is delivered through its event loop.
  // CalculationDone therefore runs there and not on the worker, and only while events are being
  // processed.
  connect(&fWatcher, &QFutureWatcher<void>::finished, this, [this] { CalculationDone(); });

  // Source.
  fwpVariable = AddPage(kGravityTitle, QStringLiteral("Choose the data to be used in the gravity modelel"));
  frbDataSeries = new QRadioButton(QStringLiteral("Data Series:"), fwpVariable);
  fcbDataSeries = new QComboBox(fwpVariable);
  frbAccounts = new QRadioButton(QStringLiteral("Accounts:"), fwpVariable);
  fclbAccounts = new QListWidget(fwpVariable);
  // Without this policy the list would not emit customContextMenuRequested, to which the selection
  // menu is connected.
  fclbAccounts->setContextMenuPolicy(Qt::CustomContextMenu);
  {
    auto* group = new QButtonGroup(fwpVariable);
    group->addButton(frbDataSeries);
    group->addButton(frbAccounts);
    auto* layout = new QVBoxLayout(fwpVariable);
    layout->addWidget(frbDataSeries);
    layout->addWidget(fcbDataSeries);
    layout->addWidget(frbAccounts);
    layout->addWidget(fclbAccounts, 1);
  }
  // One of the two buttons is enough: they exclude each other, so choosing the accounts switches
  // this one off and emits toggled as well.
  connect(frbDataSeries, &QRadioButton::toggled, this, [this] { SourceChanged(); });
  connect(fcbDataSeries, &QComboBox::currentIndexChanged, this, [this] { SourceChanged(); });
  connect(fclbAccounts, &QListWidget::itemChanged, this, [this] { UpdateButtons(); });
  connect(fclbAccounts, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Select All"), this, [this] { SelectAll(true); });
    menu.addAction(QStringLiteral("Select None"), this, [this] { SelectAll(false); });
    // The position arrives in the coordinates of the viewport, as for any scroll area, so it is
    // mapped from there and not from the list widget.
    menu.exec(fclbAccounts->viewport()->mapToGlobal(at));
  });

  // Decay.
  fwpDecay = AddPage(kGravityTitle, QStringLiteral("Define the decay rate in terms of half life, or distance and decay"));
  frbHalfLife = new QRadioButton(QStringLiteral("Half Life:"), fwpDecay);
  fseHalfLife = DistanceBox(fwpDecay);
  frbDecay = new QRadioButton(QStringLiteral("Custom Decay:"), fwpDecay);
  fseDecay = new QDoubleSpinBox(fwpDecay);
  fseDecay->setDecimals(1);
  // Excludes 0 and 100 percent. At 0 the weight would not fall at all, and at 100 GravityLambda
  // would divide by zero.
  fseDecay->setRange(1, 99);
  fseDecay->setSuffix(QStringLiteral("% Decay"));
  fseCustomDecay = DistanceBox(fwpDecay);
  {
    auto* group = new QButtonGroup(fwpDecay);
    group->addButton(frbHalfLife);
    group->addButton(frbDecay);
    auto* layout = new QGridLayout(fwpDecay);
    layout->addWidget(frbHalfLife, 0, 0);
    layout->addWidget(fseHalfLife, 0, 1);
    layout->addWidget(frbDecay, 1, 0);
    layout->addWidget(fseDecay, 1, 1);
    layout->addWidget(fseCustomDecay, 1, 2);
    layout->setRowStretch(2, 1);
  }
  connect(frbHalfLife, &QRadioButton::toggled, this, [this] { DecayChanged(); });

  // Options.
  fwpOptions = AddPage(kGravityTitle, QString());
  flbPointZips = new QLabel(fwpOptions);
  fcbPointZip = new QComboBox(fwpOptions);
  // The index of the chosen entry is compared with the pz constants when the calculation starts,
  // so the order of these texts must match their values.
  fcbPointZip->addItems({QStringLiteral("Same as Polygon Host"), QStringLiteral("Calculate"), QStringLiteral("Ignore")});
  flbAntiGravity = new QLabel(QStringLiteral("Anti Gravity Territories:"), fwpOptions);
  fcbAntiGravity = new QCheckBox(fwpOptions);
  {
    auto* layout = new QFormLayout(fwpOptions);
    layout->addRow(flbPointZips, fcbPointZip);
    layout->addRow(flbAntiGravity, fcbAntiGravity);
  }

  // Target.
  fwpDataSeries = AddPage(kGravityTitle, QStringLiteral("Select the name of the new series or the series to overwrite"));
  frbNewSeries = new QRadioButton(QStringLiteral("Create a New Series:"), fwpDataSeries);
  fteNewSeries = new QLineEdit(fwpDataSeries);
  frbOverwrite = new QRadioButton(QStringLiteral("Overwite Existing:"), fwpDataSeries);
  fcbOverwrite = new QComboBox(fwpDataSeries);
  {
    auto* group = new QButtonGroup(fwpDataSeries);
    group->addButton(frbNewSeries);
    group->addButton(frbOverwrite);
    auto* layout = new QGridLayout(fwpDataSeries);
    layout->addWidget(frbNewSeries, 0, 0);
    layout->addWidget(fteNewSeries, 0, 1);
    layout->addWidget(frbOverwrite, 1, 0);
    layout->addWidget(fcbOverwrite, 1, 1);
    layout->setRowStretch(2, 1);
  }
  connect(frbNewSeries, &QRadioButton::toggled, this, [this] { TargetChanged(); });

  // Progress.
  fwpProgress = AddPage(kGravityTitle, QStringLiteral("Calculation in progress"));
  fProgressBar = new QProgressBar(fwpProgress);
  fProgressBar->setRange(0, 100);
  flbElapsed = new QLabel(fwpProgress);
  flbCompleted = new QLabel(fwpProgress);
  flbCompleted->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  {
    auto* layout = new QVBoxLayout(fwpProgress);
    layout->addWidget(fProgressBar);
    auto* row = new QHBoxLayout;
    row->addWidget(flbElapsed);
    row->addStretch(1);
    row->addWidget(flbCompleted);
    layout->addLayout(row);
    layout->addStretch(1);
  }

  // The first page has nothing before it, and the progress page cannot be left backwards because
  // the model is already being changed.
  fCanBack = [this](bool byDefault) {
    return CurrentPage() != fwpVariable && CurrentPage() != fwpProgress && byDefault;
  };
  // The source page needs a real choice: a series picked in an enabled box, or at least one
  // account segment checked. With no usable source of either kind Next stays off, since the lists
  // are then empty.
  fCanNext = [this](bool byDefault) {
    if (CurrentPage() == fwpProgress)
      return false;
    if (CurrentPage() == fwpVariable) {
      if (frbDataSeries->isChecked())
        return frbDataSeries->isEnabled() && fcbDataSeries->currentIndex() >= 0;
      if (!frbAccounts->isChecked())
        return false;
      for (int i = 0; i < fclbAccounts->count(); ++i)
        if (fclbAccounts->item(i)->checkState() == Qt::Checked)
          return true;
      return false;
    }
    return byDefault;
  };
  // Finish becomes available only after CalculationDone has stored the results.
  fCanFinish = [this](bool) { return CurrentPage() == fwpProgress && fDone; };
  fCanCancel = [this](bool) { return CurrentPage() != fwpProgress; };
  // Refuses to close on the progress page, during the calculation and after it, until Finish has
  // set fFinishing.
  fOnCloseQuery = [this] { return fFinishing || CurrentPage() != fwpProgress; };
  fOnFinish = [this] {
    fOK = true;
    // Set before accept, because the close query above answers yes on the progress page only with
    // this flag.
    fFinishing = true;
    accept();
  };
  fOnCancel = [this] {
    fOK = false;
    QDialog::reject();
  };
  fOnPageEntered = [this](int index) {
    // Both flags are tested so that entering the page again neither starts a second run nor
    // repeats a finished one.
    if (Page(index) == fwpProgress && !fCalculating && !fDone)
      StartCalculation();
  };
}

TGravityForm::~TGravityForm()
{
  // The task captures this and writes fResult and fProcessed, so the members must not be destroyed
  // while it runs. Progress calls still queued are dropped by Qt together with their receiver.
  fWatcher.waitForFinished();
  SanitizerAcquire(&fWatcher);
}

// Reads the alignment without a check, so it is valid only after Prepare has set it.
bool TGravityForm::Miles() const { return fAlignment->Zipcode().Miles(); }

// Brings every page to its starting state and clears the run flags, so the same form can be used
// again for another alignment. Both arguments are kept by address and must outlive the form's use
// of them.
void TGravityForm::Prepare(TSalesForceAlignment& alignment, TPreferences& preferences)
{
  fAlignment = &alignment;
  fPreferences = &preferences;
  const TAlignmentAccounts& accounts = alignment.Account();
  const TSegmentList& segments = accounts.Segment();
  const TDataDefinition& data = alignment.DataDefinition();
  // Filling the boxes would otherwise run SourceChanged and UpdateButtons on half filled lists.
  // The blockers last to the end of the function, which is why the handlers are called by hand
  // further down.
  const QSignalBlocker blockSeries(fcbDataSeries);
  const QSignalBlocker blockList(fclbAccounts);

  // 1. Account counts of segments.
  frbAccounts->setText(accounts.AccountPlural() + QLatin1Char(':'));
  fclbAccounts->clear();
  if (segments.Count() == 0 || accounts.Count() == 0) {
    frbAccounts->setEnabled(false);
  } else {
    frbAccounts->setEnabled(true);
    frbAccounts->setChecked(true);
    for (std::int32_t i = 0; i < segments.Count(); ++i) {
      QString name = segments.GetSegment(i)->Name();
      name.remove(QLatin1Char(' '));
      // Every segment gets a row, even one without a name, because StartCalculation uses the row
      // number as the segment number.
      auto* item = new QListWidgetItem(name.isEmpty() ? QStringLiteral("No Segment") : name, fclbAccounts);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Checked);
    }
  }
  // 2. A data series, which wins over the accounts.
  fcbDataSeries->clear();
  if (data.NumericCount() == 0) {
    frbDataSeries->setEnabled(false);
  } else {
    frbDataSeries->setEnabled(true);
    // Comes after the accounts button was checked; the group is exclusive, so the series ends up
    // as the choice when both exist.
    frbDataSeries->setChecked(true);
    int chosen = 0;
    // All numeric series are added, so a position in this box is also the series' number. The last
    // name containing "index" wins: for "Index A", "Sales", "Index B" entry 2 is chosen, and
    // without a match entry 0.
    for (std::int32_t i = 0; i < data.NumericCount(); ++i) {
      fcbDataSeries->addItem(data.GetData(i)->Name());
      if (data.GetData(i)->Name().contains(QStringLiteral("index"), Qt::CaseInsensitive))
        chosen = i;
    }
    fcbDataSeries->setCurrentIndex(chosen);
  }
  // 4. Decay, shown in the geography's unit.
  const QString unit = Miles() ? QStringLiteral(" miles") : QStringLiteral(" km");
  // The preference is kept in miles whatever the geography shows; StartCalculation converts back
  // before saving.
  const double distance = Miles() ? preferences.GravityMiles() : MilesToKilometers(preferences.GravityMiles());
  for (QDoubleSpinBox* box : {fseHalfLife, fseCustomDecay}) {
    box->setSuffix(unit);
    box->setValue(distance);
  }
  fseDecay->setValue(preferences.GravityDecay() * 100);
  // The preference holds a fraction, so 0.5 means a half life. The comparison allows a small
  // tolerance because it is a floating point value.
  if (std::fabs(preferences.GravityDecay() - 0.5) <= 1e-6)
    frbHalfLife->setChecked(true);
  else
    frbDecay->setChecked(true);
  // 5. Options.
  flbPointZips->setText(QStringLiteral("Point ") + alignment.Zipcode().ShapeNamePlural() + QLatin1Char(':'));
  fcbPointZip->setCurrentIndex(0);
  const bool territories = alignment.Territory().Count() > 0;
  flbAntiGravity->setEnabled(territories);
  fcbAntiGravity->setEnabled(territories);
  fcbAntiGravity->setChecked(false);
  // 6. Target: series that zip codes hold.
  fcbOverwrite->clear();
  fOverwriteIndex.clear();
  // Series held only by other scopes are skipped, so box positions and series numbers drift apart
  // and fOverwriteIndex maps between them. If series 1 and 2 qualify but 0 does not, it holds 1
  // and 2, and box entry 0 means series 1.
  for (std::int32_t i = 0; i < data.NumericCount(); ++i) {
    const TDataElementScope scope = data.GetData(i)->DataScope();
    if (scope == desZipcode || scope == desBoth) {
      fcbOverwrite->addItem(data.GetData(i)->Name());
      fOverwriteIndex.push_back(i);
    }
  }
  frbOverwrite->setEnabled(!fOverwriteIndex.empty());
  if (!fOverwriteIndex.empty())
    fcbOverwrite->setCurrentIndex(0);
  frbNewSeries->setChecked(true);
  // 7.
  fOK = false;
  fDone = false;
  fCalculating = false;
  fFinishing = false;
  // Called directly because a button that already had its state emits no toggled, and the boxes
  // were blocked. Without these calls a second use could show fields and a proposed name left from
  // the first.
  SourceChanged();
  DecayChanged();
  TargetChanged();
  SetCurrentPage(fwpVariable);
}

// Returns fOK and not the dialog's result code. It becomes true as soon as the calculation starts,
// because the model is changed from then on; leaving the wizard earlier yields false.
bool TGravityForm::Execute(TSalesForceAlignment& alignment, TPreferences& preferences)
{
  Prepare(alignment, preferences);
  exec();
  return fOK;
}

// Proposes a new name on every change of the source, replacing the text in the field: "Sales"
// gives "Sales Gravity". The alignment is tested because the signals can arrive before Prepare.
void TGravityForm::SourceChanged()
{
  const bool series = frbDataSeries->isChecked();
  fcbDataSeries->setVisible(series);
  fclbAccounts->setVisible(!series);
  if (series && fcbDataSeries->currentIndex() >= 0)
    fteNewSeries->setText(fcbDataSeries->currentText() + QStringLiteral(" Gravity"));
  else if (fAlignment)
    fteNewSeries->setText(fAlignment->Account().AccountName() + QStringLiteral(" Gravity"));
  UpdateButtons();
}

void TGravityForm::DecayChanged()
{
  const bool halfLife = frbHalfLife->isChecked();
  fseHalfLife->setVisible(halfLife);
  fseDecay->setVisible(!halfLife);
  fseCustomDecay->setVisible(!halfLife);
}

void TGravityForm::TargetChanged()
{
  fteNewSeries->setVisible(frbNewSeries->isChecked());
  fcbOverwrite->setVisible(frbOverwrite->isChecked());
}

void TGravityForm::SelectAll(bool checked)
{
  for (int i = 0; i < fclbAccounts->count(); ++i)
    fclbAccounts->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  UpdateButtons();
}

// Runs on the window's thread and does all reading of the model before the task starts. The order
// matters: sources are read into the tags, anti gravity is applied, an overwritten series is
// cleared, and only then are point values folded into their hosts and everything copied for the
// worker.
void TGravityForm::StartCalculation()
{
  TSalesForceAlignment& a = *fAlignment;
  TDataDefinition& data = a.DataDefinition();
  const TAlignmentZipcodes& zips = a.Zipcode();
  fOK = true;
  fStopWatch.restart();

  // The target series.
  if (frbNewSeries->isChecked() || fOverwriteIndex.empty()) {
    auto element = std::make_unique<TDataDefinitionElement>();
    element->SetPrefix(QString());
    element->SetSuffix(QString());
    element->SetDecimals(0);
    element->SetThousandSeparator(true);
    element->SetDataScope(desZipcode);
    element->SetName(fteNewSeries->text().trimmed());
    fDataIndex = data.IndexOf(data.AddNumeric(std::move(element), true));
  } else {
    // The box may have no current entry and report -1; the first series that can be overwritten is
    // then taken.
    fDataIndex = fOverwriteIndex[std::size_t(std::max(0, fcbOverwrite->currentIndex()))];
  }

  // The source values.
  for (std::int32_t i = 0; i < zips.Count(); ++i)
    zips.Zipcode(i)->SetTagValue(0);
  if (frbDataSeries->isChecked()) {
    const std::int32_t s = fcbDataSeries->currentIndex();
    for (std::int32_t i = 0; i < zips.Count(); ++i) {
      TZipcode* z = zips.Zipcode(i);
      // A zip code's source is its own value plus that of its accounts: 30 and 12 give 42.
      z->SetTagValue(z->GetNumbericData(s) + z->GetAccountData(s));
    }
  } else {
    for (int k = 0; k < fclbAccounts->count(); ++k) {
      if (fclbAccounts->item(k)->checkState() != Qt::Checked)
        continue;
      for (std::int32_t i = 0; i < zips.Count(); ++i) {
        TZipcode* z = zips.Zipcode(i);
        // Adds over the checked segments: a zip code with 3 accounts in one and 2 in another gets
        // 5.
        z->SetTagValue(z->TagValue() + z->SegmentCount(k));
      }
    }
  }

  // Anti gravity: each territory's centre zip code gives up the territory's
  // total source value, so that the centre repels.
  if (fcbAntiGravity->isEnabled() && fcbAntiGravity->isChecked()) {
    TTerritoryList& territories = a.Territory();
    // Has to come before Center is read below; a territory may still have none, and is then left
    // out.
    territories.CalculateCenters();
    // All totals are gathered before any centre is lowered, so no territory's total depends on the
    // order of the list. With values 10, 20 and 30 and the centre holding 20, the total is 60 and
    // the centre becomes -40, which brings the territory's sum to zero.
    std::vector<std::pair<TZipcode*, double>> lowered;
    for (std::int32_t t = 0; t < territories.Count(); ++t) {
      TTerritory* territory = territories.Territory(t);
      TZipcode* center = territory->Center();
      if (!center)
        continue;
      double total = 0;
      for (const TZipcode* z : territory->Zipcodes())
        total += z->TagValue();
      lowered.emplace_back(center, total);
    }
    for (const auto& [center, total] : lowered)
      center->SetTagValue(center->TagValue() - total);
  }

  // An overwritten series starts from zero (its old values are read above).
  if (frbOverwrite->isChecked() && !fOverwriteIndex.empty()) {
    TAlignmentAccounts& accounts = a.Account();
    for (std::int32_t i = 0; i < accounts.Count(); ++i)
      accounts.GetAccount(i)->SetData(fDataIndex, 0);
    for (std::int32_t i = 0; i < zips.Count(); ++i)
      zips.Zipcode(i)->SetNumbericData(fDataIndex, 0);
  }

  // The zip codes that take part.
  fPointOption = fcbPointZip->currentIndex();
  fZipList.clear();
  for (std::int32_t i = 0; i < zips.Count(); ++i) {
    TZipcode* z = zips.Zipcode(i);
    // Polygons always take part, points only when they are to be calculated. With the host option
    // a point gives its value to its host, so a host of 5 with a point of 2 counts 7. With the
    // third option a point is neither listed nor added.
    if (!z->IsPoint() || fPointOption == pzCalculate) {
      fZipList.push_back(z);
    } else if (fPointOption == pzSameAsHost) {
      TZipcode* host = z->HostZipcode();
      // A point that is its own host would otherwise add its value to itself.
      if (host && host != z)
        host->SetTagValue(host->TagValue() + z->TagValue());
    }
  }

  fProgressBar->setValue(0);
  flbElapsed->setText(QStringLiteral("Elapsed: 0:00"));
  flbCompleted->clear();

  // The decay, in miles.
  double fraction = 0.5, distance = fseHalfLife->value();
  if (frbDecay->isChecked()) {
    fraction = fseDecay->value() / 100.0;
    distance = fseCustomDecay->value();
  }
  if (!Miles())
    distance = KilometersToMiles(distance);
  // Saved after the conversion, so the preference is a fraction and miles, as Prepare reads them.
  fPreferences->SetGravityDecay(fraction);
  fPreferences->SetGravityMiles(distance);
  fLambda = GravityLambda(fraction, distance);

  std::vector<TGeoVertex> positions;
  std::vector<double> source;
  positions.reserve(fZipList.size());
  source.reserve(fZipList.size());
  // Positions and sources are copied in the order of fZipList, which is how a result finds its zip
  // code later. The tags are read only now, since a point later in the list may have added to a
  // host that was listed before it.
  for (const TZipcode* z : fZipList) {
    positions.push_back(z->Location().Vertex());
    source.push_back(z->TagValue());
  }
  fTimer->start();
  // Reset before the task exists, because the worker increments it from its first finished
  // position.
  fProcessed.store(0);
  // CalculationDone does nothing unless this is set, so it too must precede the start of the task.
  fCalculating = true;
  fProgressMessages = 0;
  UpdateButtons();
  const double lambda = fLambda;
  const std::int32_t n = std::int32_t(fZipList.size());
  // The vectors are moved into the task, which then owns its input. It writes fResult on the
  // worker thread; the window reads that only after the task has finished.
  auto task = [this, positions = std::move(positions), source = std::move(source), lambda, n] {
    fResult = GravitySums(positions, source, lambda, [this, n](std::int32_t) {
      const std::int32_t count = fProcessed.fetch_add(1) + 1;
      if (count % kProgressEvery == 0) {
        // With 2000 positions the 500th gives 250 per mille. An empty list produces no calls, so n
        // is never zero here.
        const int perMille = int(std::nearbyint(double(count) / n * 1000.0));
        // Widgets may be used only on the window's thread, so the value is queued there instead of
        // being shown by the worker.
        QMetaObject::invokeMethod(this, [this, perMille] { Progress(perMille); }, Qt::QueuedConnection);
      }
    });
  };
  fWatcher.setFuture(QtConcurrent::run(SanitizerHandedOver(&fWatcher, std::move(task))));
}

// Stores the results, fills the points that follow their host, and opens the way to Finish. The
// guard makes any call outside a running calculation do nothing.
void TGravityForm::CalculationDone()
{
  SanitizerAcquire(&fWatcher);
  if (!fCalculating)
    return;
  // Stored here, on the window's thread: a store adjusts its territory's
  // totals.
  for (std::size_t i = 0; i < fZipList.size() && i < fResult.size(); ++i)
    fZipList[i]->SetNumbericData(fDataIndex, fResult[i]);
  // Comes after the loop above, because each point copies the value just stored for its host.
  // Points without another host are passed over and keep what the target series holds for them.
  if (fPointOption == pzSameAsHost) {
    const TAlignmentZipcodes& zips = fAlignment->Zipcode();
    for (std::int32_t i = 0; i < zips.Count(); ++i) {
      TZipcode* z = zips.Zipcode(i);
      if (!z->IsPoint())
        continue;
      TZipcode* host = z->HostZipcode();
      if (host && host != z)
        z->SetNumbericData(fDataIndex, host->GetNumbericData(fDataIndex));
    }
  }
  fTimer->stop();
  // Cleared after all results are stored; WaitForCalculation loops until it sees this.
  fCalculating = false;
  fDone = true;
  fProgressBar->setValue(100);
  flbCompleted->setText(QStringLiteral("Remaining: 0:00"));
  UpdateButtons();
}

// Waiting for the task alone is not enough: the results are stored by CalculationDone, which
// arrives as an event. Events are therefore processed until that has run, so the call belongs on
// the window's thread.
void TGravityForm::WaitForCalculation()
{
  fWatcher.waitForFinished();
  SanitizerAcquire(&fWatcher);
  while (fCalculating)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Drops fractions of a second and treats negative times as zero. Hours appear only when there are
// some: 65000 gives 1:05 and 3725000 gives 1:02:05.
QString TGravityForm::TimeText(qint64 milliseconds)
{
  const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
  const qint64 h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
  if (h == 0)
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

void TGravityForm::Progress(int perMille)
{
  ++fProgressMessages;
  // The bar counts whole percent, so 255 per mille shows as 25.
  fProgressBar->setValue(perMille / 10);
  if (perMille > 0) {
    const qint64 e = fStopWatch.elapsed();
    // Assumes the rest runs at the average pace so far: 20 seconds at 250 per mille mean 80 in
    // total, so 1:00 remains. At 0 per mille no estimate is made, which also avoids dividing by
    // zero.
    const qint64 r = qint64(double(e) * 1000.0 / perMille - double(e));
    flbCompleted->setText(QStringLiteral("Remaining: ") + TimeText(r));
  }
}

// Driven by the one second timer and not by Progress, so the elapsed time moves on even when no
// position has been reported.
void TGravityForm::TimerTimer() { flbElapsed->setText(QStringLiteral("Elapsed: ") + TimeText(fStopWatch.elapsed())); }
