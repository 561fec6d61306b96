/*
 * Rebuilds all territories greedily: each new one is seeded at the unassigned zip code with the
 * highest score and takes the unassigned zip codes within the radius. Execute keeps the scores in
 * the zip codes' tag values and, after each territory, subtracts what was taken from the scores it
 * reached, so the next seed search sees only what is left. The dialog gathers the count, radius
 * and data series; Prepare must run before its OK handler, because it sets the command center used
 * there.
 */
#include "dialogs/tools/TerritoryPlacement.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "commands/CommandCenter.h"
#include "dialogs/tools/RadiusIndex.h"
#include "model/Account.h"
#include "model/AlignmentIndex.h"
#include "model/AlignmentZipcodes.h"
#include "model/ParallelLoop.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"

namespace {

// A zip code must score above this to become a seed.
constexpr double kNoScore = -10000000.0;

}  // namespace

TTerritoryPlacement::TTerritoryPlacement(TCommandCenter& commandCenter)
    : fCommandCenter(&commandCenter), fAlignment(commandCenter.Alignment())
{
}

// The radius is in miles. The dialog accepts larger numbers, so an entry of 5000 miles runs as
// 3000.
void TTerritoryPlacement::SetRadius(std::int32_t value) { fRadius = std::clamp(value, 1, 3000); }

void TTerritoryPlacement::SetDataIndex(std::int32_t value)
{
  // An empty combo box reports -1, which becomes 0 here, as does any index when there are no
  // numeric series.
  const std::int32_t count = fAlignment->DataDefinition().NumericCount();
  fDataIndex = count <= 0 ? 0 : std::clamp(value, 0, count - 1);
}

void TTerritoryPlacement::SetTerritoryCount(std::int32_t value) { fTerritoryCount = std::clamp(value, 1, 1000); }

void TTerritoryPlacement::Execute()
{
  TCommandCenter& center = *fCommandCenter;
  TSalesForceAlignment& a = *fAlignment;
  TTerritoryList& territories = a.Territory();
  // Only the call that opened the action closes it, and the destructor does so on every way out,
  // including an exception.
  const bool opened = center.BeginAction();
  struct TEnd {
    TCommandCenter& fCenter;
    bool fOpened;
    ~TEnd()
    {
      if (fOpened)
        fCenter.EndAction();
    }
  } end{center, opened};

  // Going backwards keeps the remaining positions valid while territories are removed. This comes
  // before seeding, which considers only zip codes without a territory.
  for (std::int32_t i = territories.Count() - 1; i >= 0; --i)
    center.DeleteTerritory(territories.Territory(i));

  const TAlignmentZipcodes& zips = a.Zipcode();
  const std::int32_t n = zips.Count();
  std::vector<TZipcode*> zip(static_cast<std::size_t>(n));
  std::vector<TGeoVertex> where(static_cast<std::size_t>(n));
  std::vector<double> value(static_cast<std::size_t>(n));
  // Position i means the same zip code in zip, where, value and the radius index; the loops below
  // rely on that.
  for (std::int32_t i = 0; i < n; ++i) {
    TZipcode* z = zips.Zipcode(i);
    zip[std::size_t(i)] = z;
    where[std::size_t(i)] = z->Location().Vertex();
    value[std::size_t(i)] = z->GetNumbericData(fDataIndex) + z->GetAccountData(fDataIndex);
  }
  const TRadiusIndex index(where, fRadius);

  // Each zip code's score: its value and that of every zip code within the
  // radius, itself included (so its own value counts twice), summed in
  // list order.
  ParallelForEach(n, [&](std::int32_t i) {
    std::vector<std::int32_t> near;
    index.Within(index.Point(i), near);
    // For a value of 10 with neighbours of 5 and 7 the score is 10 + (10 + 5 + 7) = 32. Each
    // iteration writes only its own zip code's tag, so the threads do not collide.
    double score = value[std::size_t(i)];
    for (const std::int32_t j : near)
      score += value[std::size_t(j)];
    zip[std::size_t(i)]->SetTagValue(score);
  });

  const QString word = territories.TerritoryName();
  std::vector<std::int32_t> near;
  for (std::int32_t k = 1; k <= fTerritoryCount; ++k) {
    std::int32_t seed = -1;
    double best = kNoScore;
    for (std::int32_t i = 0; i < n; ++i) {
      const TZipcode* z = zip[std::size_t(i)];
      // The strict comparison gives a tie to the zip code that comes first in the list.
      if (!z->Territory() && z->TagValue() > best) {
        best = z->TagValue();
        seed = i;
      }
    }
    // With no eligible zip code left, the run ends with fewer territories than requested.
    if (seed < 0)
      break;
    TTerritory* territory = center.AddTerritory();
    const QString name = word + QLatin1Char(' ') + QString::number(k);
    center.ChangeTerritoryID(territory, name);
    center.ChangeTerritoryName(territory, name);

    index.Within(index.Point(seed), near);
    std::vector<std::int32_t> taken;
    TTerritoryZips zipSet;
    TTerritoryAccounts accountSet;
    for (const std::int32_t j : near) {
      TZipcode* z = zip[std::size_t(j)];
      // Earlier territories keep their zip codes. The seed itself has none yet and lies in its own
      // circle, so at least one zip code is taken.
      if (z->Territory())
        continue;
      taken.push_back(j);
      zipSet.Add(z);
      for (const TZipAccounts::TEntry& entry : z->Accounts().Entries())
        accountSet.TryAdd(static_cast<TAccount*>(entry.fAccount));
    }
    center.AssignZips(territory, zipSet);
    center.AssignAccounts(territory, accountSet);

    // The taken zip codes leave every score within their radius, each score
    // losing them in the order they were taken. Distances are symmetric, so
    // the zip codes near each taken one are the scores it reaches.
    std::vector<std::vector<std::int32_t>> reach(taken.size());
    ParallelForEach(std::int32_t(taken.size()), [&](std::int32_t t) {
      index.Within(index.Point(taken[std::size_t(t)]), reach[std::size_t(t)]);
    });
    // Turns the lists around, from the scores each taken zip code reaches to the taken zip codes
    // that reach each score. For reach lists {2, 5} and {5}, the running sums give first[2] = 0,
    // first[5] = 1 and first[6] = 3, and by becomes {0, 0, 1}: score 5 owns slots 1 and 2, taken
    // zip codes 0 and 1.
    std::vector<std::int32_t> first(std::size_t(n) + 1, 0);
    for (const std::vector<std::int32_t>& list : reach)
      for (const std::int32_t x : list)
        ++first[std::size_t(x) + 1];
    for (std::size_t i = 1; i < first.size(); ++i)
      first[i] += first[i - 1];
    std::vector<std::int32_t> by(std::size_t(first.back()));
    std::vector<std::int32_t> fill(first.begin(), first.end() - 1);
    std::vector<std::int32_t> affected;
    for (std::size_t t = 0; t < reach.size(); ++t)
      for (const std::int32_t x : reach[t]) {
        // fill still equals first only at the first entry for x, so x is listed once and no two
        // threads below update the same score.
        if (fill[std::size_t(x)] == first[std::size_t(x)])
          affected.push_back(x);
        by[std::size_t(fill[std::size_t(x)]++)] = std::int32_t(t);
      }
    ParallelForEach(std::int32_t(affected.size()), [&](std::int32_t k) {
      const std::int32_t x = affected[std::size_t(k)];
      TZipcode* z = zip[std::size_t(x)];
      // If the neighbour worth 5 is taken, a score of 32 drops to 27. Subtracting in the order
      // taken keeps the rounding independent of the threads.
      double score = z->TagValue();
      for (std::int32_t at = first[std::size_t(x)]; at < first[std::size_t(x) + 1]; ++at)
        score -= value[std::size_t(taken[std::size_t(by[std::size_t(at)])])];
      z->SetTagValue(score);
    });
  }
}

// ---------------------------------------------------------------------------

TTerritoryPlacementForm::TTerritoryPlacementForm(QWidget* parent) : QDialog(parent)
{
  flbCaption = new QLabel(this);
  QFont bold = flbCaption->font();
  bold.setBold(true);
  flbCaption->setFont(bold);
  flbTerritoryCount = new QLabel(this);
  fseTerritoryCount = new QSpinBox(this);
  fseTerritoryCount->setRange(1, 1000000);
  fseTerritoryCount->setGroupSeparatorShown(true);
  fseRadius = new QSpinBox(this);
  fseRadius->setRange(1, 1000000);
  fcbDataSeries = new QComboBox(this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { btnOKClick(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { btnCancelClick(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(flbCaption);
  auto* form = new QFormLayout;
  form->addRow(flbTerritoryCount, fseTerritoryCount);
  form->addRow(QStringLiteral("Radius:"), fseRadius);
  form->addRow(QStringLiteral("Data Series:"), fcbDataSeries);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void TTerritoryPlacementForm::Prepare(TCommandCenter& commandCenter)
{
  fCommandCenter = &commandCenter;
  TSalesForceAlignment& a = *commandCenter.Alignment();
  const QString word = a.Territory().TerritoryName();
  setWindowTitle(word + QStringLiteral(" Placement"));
  flbCaption->setText(word + QStringLiteral(" Placement"));
  flbTerritoryCount->setText(QStringLiteral("Number of ") + a.Territory().TerritoryNamePlural() + QLatin1Char(':'));
  const TDataDefinition& data = a.DataDefinition();
  fcbDataSeries->clear();
  // Items are added in numeric series order, so the combo box position can be passed straight to
  // SetDataIndex.
  for (std::int32_t i = 0; i < data.NumericCount(); ++i)
    fcbDataSeries->addItem(data.GetData(i)->Name());
  const std::int32_t target = a.AlignmentIndex().TargetSeries();
  fcbDataSeries->setCurrentIndex(target >= 0 && target < data.NumericCount() ? target : 0);
  fseTerritoryCount->setValue(10);
  fseRadius->setValue(120);
  fseRadius->setSuffix(a.Zipcode().Miles() ? QStringLiteral(" miles") : QStringLiteral(" km"));
}

void TTerritoryPlacementForm::Execute(TCommandCenter& commandCenter)
{
  Prepare(commandCenter);
  exec();
}

std::int32_t TTerritoryPlacementForm::RadiusMiles() const
{
  const int entered = fseRadius->value();
  if (fCommandCenter->Alignment()->Zipcode().Miles())
    return entered;
  // 120 km is about 74.6 miles and runs as 74. An entry of 1 km truncates to 0, which SetRadius
  // raises to 1.
  return std::int32_t(std::trunc(KilometersToMiles(entered)));
}

void TTerritoryPlacementForm::btnOKClick()
{
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TRestore {
    ~TRestore() { QApplication::restoreOverrideCursor(); }
  } restore;
  // The dialog disappears before the placement starts, and the wait cursor lasts until restore is
  // destroyed on leaving the method.
  hide();
  TTerritoryPlacement placement(*fCommandCenter);
  placement.SetTerritoryCount(fseTerritoryCount->value());
  placement.SetDataIndex(fcbDataSeries->currentIndex());
  placement.SetRadius(RadiusMiles());
  placement.Execute();
  accept();
}

void TTerritoryPlacementForm::btnCancelClick() { reject(); }
