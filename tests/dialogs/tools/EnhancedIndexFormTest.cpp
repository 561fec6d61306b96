// The enhanced index wizard on the county alignment: the weight grid's edit
// rules, the Tools actions, the snapshot restored on Cancel, the written
// index and the histogram pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextStream>

#include "dialogs/tools/EnhancedIndexForm.h"
#include "map/view/MapSelection.h"
#include "model/AlignmentIndex.h"
#include "model/Segment.h"
#include "project/Project.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/Streams.h"
#include "tests/common/TestSupport.h"
#include "tests/dialogs/EditFormFixture.h"
#include "views/Chart.h"

namespace {

// Walks the enhanced index wizard through its pages and checks what it writes into the alignment.
// Entries in the weight grid go straight into the data definition, the segments and the alignment
// index, so Cancel has to restore a snapshot taken on opening; the two Binary functions turn the
// models into bytes to compare before and after. The path is Open, Next to the weights, Next to
// the choice of target series, and Next to compute and write the index. From then on the wizard
// shows the account and zip code histograms and can't be cancelled.
QByteArray Binary(const TDataDefinition& data)
{
  QByteArray bytes;
  TBinaryWriter writer(bytes);
  data.Put(writer);
  return bytes;
}

QByteArray Binary(const TAlignmentIndex& index)
{
  QByteArray bytes;
  TBinaryWriter writer(bytes);
  index.Put(writer);
  return bytes;
}

// Holds an alignment with two numeric series and three segments, plus the wizard under test. The
// project takes the preferences and the form works on both, so the form is declared last and goes
// first.
class EnhancedIndexFormTest : public TCountyBaseFixture {
protected:
  void SetUp() override
  {
    BuildCountyAlignment(A(), sDir->filePath("nc.gbf"), 7);
    ASSERT_FALSE(HasFatalFailure());
    // Two series, accounts in two segments and a segment without accounts.
    for (const char* name : {"Population", "Sales"}) {
      // Population becomes series 0 and Sales series 1; the tests use these positions directly,
      // and as the data rows come first they are grid rows 1 and 2.
      auto e = std::make_unique<TDataDefinitionElement>();
      e->SetName(QString::fromLatin1(name));
      A().DataDefinition().AddNumeric(std::move(e), true);
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<double> draw(0, 5000);
    // Population gets values on zip codes only and Sales on accounts only. With draws from 0 up to
    // 5000, Population holds whole numbers below 5000 and Sales whole numbers below 500.
    for (std::int32_t i = 0; i < A().Zipcode().Count(); ++i)
      A().Zipcode().Zipcode(i)->SetNumbericData(0, std::floor(draw(random)));
    for (std::int32_t i = 0; i < A().Account().Count(); ++i) {
      A().Account().GetAccount(i)->SetData(1, std::floor(draw(random) / 10));
      if (i % 2 == 0)
        A().Account().GetAccount(i)->SetSegment(QStringLiteral("Gold"));
    }
    // Stays empty on purpose: the grid has to refuse a weight for a segment without accounts.
    A().Account().Segment().Add(std::make_unique<TSegment>(QStringLiteral("Empty")));
  }
  TSalesForceAlignment& A() { return fProject.Alignment(); }
  // Runs without a map selection; the test that checks the selection calls Prepare itself.
  void Open() { fForm.Prepare(fProject, fPreferences, nullptr, nullptr, {}); }
  int SegmentRow(const QString& name)
  {
    for (int r = 1; r < fForm.IndexGrid().RowCount(); ++r)
      if (fForm.IndexGrid().Cell(TEnhancedIndexForm::kNameCol, r) == name)
        return r;
    return -1;
  }
  // Population 60 % (its range 0 to 5,000), segments 0 and Gold 10 % each, the accounts total
  // 10 %, geography 10 %.
  void FullWeights()
  {
    const int w = TEnhancedIndexForm::kWeightCol;
    ASSERT_TRUE(fForm.EnterCell(TEnhancedIndexForm::kMaximumCol, 1, "5000"));
    ASSERT_TRUE(fForm.EnterCell(w, 1, "60"));
    ASSERT_TRUE(fForm.EnterCell(w, 3, "10"));
    ASSERT_TRUE(fForm.EnterCell(w, SegmentRow("Gold"), "10"));
    ASSERT_TRUE(fForm.EnterCell(w, fForm.AccountsRow(), "10"));
    ASSERT_TRUE(fForm.EnterCell(w, fForm.GeographyRow(), "10"));
    // Entries are in percent and the total is a fraction: 60 + 10 + 10 + 10 + 10 gives 1.
    ASSERT_NEAR(fForm.TotalWeight(), 1, 1e-12);
  }

  QTemporaryDir fDir;
  TPreferences fPreferences{fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini")};
  TProject fProject{&fPreferences};
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TEnhancedIndexForm fForm;
};

}  // namespace

TEST_F(EnhancedIndexFormTest, TheGridHasItsRowsAndMerges)
{
  Open();
  const TTableGrid& g = fForm.IndexGrid();
  const int segments = A().Account().Segment().Count();
  ASSERT_EQ(segments, 3);
  // Nine rows: the header, two series, three segments, the accounts total, geography and the
  // overall total.
  EXPECT_EQ(g.RowCount(), 2 + segments + 4);
  EXPECT_EQ(g.Cell(0, 1), "Data");
  EXPECT_EQ(g.Cell(1, 3), "Unassigned");
  EXPECT_EQ(g.Cell(0, 3), A().Account().AccountPlural());
  EXPECT_EQ(g.Cell(1, fForm.AccountsRow()), "Total");
  EXPECT_EQ(g.Cell(5, fForm.AccountsRow()), "120");
  EXPECT_EQ(g.Cell(0, fForm.GeographyRow()), "Geography / Drive-Time");
  EXPECT_EQ(g.Cell(6, fForm.TotalRow()), "0%");
  ASSERT_TRUE(g.SpanAt(0, 1));
  // The accounts heading covers the three segment rows and the total below them, four rows in all.
  EXPECT_EQ(g.SpanAt(0, 3)->fRowSpan, segments + 1);
  EXPECT_EQ(g.SpanAt(0, fForm.GeographyRow())->fColSpan, 2);
  // Opening fills the team size from the territory count.
  EXPECT_EQ(A().AlignmentIndex().TeamSize(), 12);
  EXPECT_EQ(fForm.teNewDataSeries()->text(), "Index12");
  EXPECT_EQ(fForm.lbNumberOfTerritories()->text(), "Number of " + A().Territory().TerritoryNamePlural() + ":");
}

TEST_F(EnhancedIndexFormTest, EntriesFollowTheEditRules)
{
  Open();
  const int w = TEnhancedIndexForm::kWeightCol, m = TEnhancedIndexForm::kMaximumCol,
            lo = TEnhancedIndexForm::kMinimumCol;
  TAlignmentIndex& index = A().AlignmentIndex();
  const TDataDefinitionElement* population = A().DataDefinition().GetData(0);
  // fStored is the expected answer of EnterCell, fWant the value the model must hold afterwards,
  // even when the entry was refused.
  struct TCase {
    int fCol, fRow;
    const char* fText;
    bool fStored;
    std::function<double()> fValue;
    double fWant;
  };
  const int geo = fForm.GeographyRow();
  // The cases build on one another, so their order matters. Geography's weight stops at 0.90, and
  // its maximum can't go below the weight: 40 against 0.90 stays 0.90, but after the weight drops
  // to 0.20 it becomes 0.40. A weight of 50 then pushes a maximum of 0.30 up to 0.50. For
  // Population, a minimum of 1e12 stops at the series' own Maximum() although the index maximum is
  // 1e9, and a maximum of 1 then ends at that same value.
  const std::vector<TCase> cases = {
      {w, geo, "95", true, [&] { return index.GeographyWeight(); }, 0.90},
      {w, 1, "-5", true, [&] { return population->IndexWeight(); }, 0},
      {w, 1, "150", true, [&] { return population->IndexWeight(); }, 1},
      {w, 1, "25.5", true, [&] { return population->IndexWeight(); }, 0.255},
      {w, 1, "abc", false, [&] { return population->IndexWeight(); }, 0.255},
      {m, geo, "40", true, [&] { return index.GeographyClipped(); }, 0.90},  // below the weight
      {w, geo, "20", true, [&] { return index.GeographyWeight(); }, 0.20},
      {m, geo, "40", true, [&] { return index.GeographyClipped(); }, 0.40},
      {m, geo, "30", true, [&] { return index.GeographyClipped(); }, 0.30},
      {w, geo, "50", true, [&] { return index.GeographyClipped(); }, 0.50},  // raised to the weight
      {lo, 1, "-5", true, [&] { return population->IndexMinimum(); }, 0},
      {m, 1, "1e9", true, [&] { return population->IndexMaximum(); }, 1e9},
      {lo, 1, "1e12", true, [&] { return population->IndexMinimum(); }, population->Maximum()},
      {m, 1, "1", true, [&] { return population->IndexMaximum(); }, population->Maximum()},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(fForm.EnterCell(c.fCol, c.fRow, QString::fromLatin1(c.fText)), c.fStored) << c.fText;
    EXPECT_NEAR(c.fValue(), c.fWant, 1e-12) << c.fCol << "/" << c.fRow << " " << c.fText;
  }
  // A segment without accounts, the read-only statistics and the names
  // cannot be edited; the accounts total can.
  TTableGrid& g = fForm.IndexGrid();
  EXPECT_FALSE(g.UserStartEdit(w, SegmentRow("Empty")));
  EXPECT_FALSE(fForm.EnterCell(w, SegmentRow("Empty"), "10"));
  EXPECT_TRUE(g.UserStartEdit(w, SegmentRow("Gold")));
  g.UserEndEdit(true);
  EXPECT_FALSE(g.CanSelectCell(TEnhancedIndexForm::kMeanCol, 1));
  EXPECT_FALSE(g.CanSelectCell(TEnhancedIndexForm::kNameCol, 1));
  EXPECT_TRUE(g.CanSelectCell(w, fForm.AccountsRow()));
  // The editor opens with the value times 100 and one decimal.
  ASSERT_TRUE(g.UserStartEdit(w, geo));
  EXPECT_EQ(g.EditState().fEditText, "50.0");
  g.UserEditText("12");
  g.UserEndEdit();
  EXPECT_NEAR(index.GeographyWeight(), 0.12, 1e-12);
  EXPECT_EQ(g.Cell(w, geo), "12%");
}

TEST_F(EnhancedIndexFormTest, EachScaleLeavesTheTotalAtOneHundredPercent)
{
  const int w = TEnhancedIndexForm::kWeightCol;
  using TAction = void (TEnhancedIndexForm::*)();
  const TAction actions[] = {&TEnhancedIndexForm::ScaleAllWeights, &TEnhancedIndexForm::ScaleAllExceptDriveTime,
                             &TEnhancedIndexForm::ScaleDataWeights, &TEnhancedIndexForm::ScaleAccountWeights};
  for (const TAction action : actions) {
    // Each pass opens the form anew; the Cancel at its end has put the weights back, so no action
    // sees the result of the one before.
    Open();
    // T = 50 %: population 20, segment Gold 10, accounts total 10, geography 10.
    ASSERT_TRUE(fForm.EnterCell(w, 1, "20"));
    ASSERT_TRUE(fForm.EnterCell(w, 2, "0"));
    ASSERT_TRUE(fForm.EnterCell(w, 3, "0"));
    ASSERT_TRUE(fForm.EnterCell(w, SegmentRow("Gold"), "10"));
    ASSERT_TRUE(fForm.EnterCell(w, fForm.AccountsRow(), "10"));
    ASSERT_TRUE(fForm.EnterCell(w, fForm.GeographyRow(), "10"));
    ASSERT_TRUE(fForm.EnterCell(TEnhancedIndexForm::kMaximumCol, fForm.GeographyRow(), "35"));
    ASSERT_NEAR(fForm.TotalWeight(), 0.5, 1e-12);
    (fForm.*action)();
    EXPECT_NEAR(fForm.TotalWeight(), 1, 1e-12);
    EXPECT_NEAR(A().AlignmentIndex().GeographyClipped(), 0.35, 1e-12);
    if (action == &TEnhancedIndexForm::ScaleAllWeights) {
      // The factor is 1 / 0.5 = 2: 0.2 becomes 0.4, and the three weights of 0.1 become 0.2, which
      // sums to 1.
      EXPECT_NEAR(A().DataDefinition().GetData(0)->IndexWeight(), 0.4, 1e-12);
      EXPECT_NEAR(A().AlignmentIndex().GeographyWeight(), 0.2, 1e-12);
      EXPECT_NEAR(A().AlignmentIndex().TotalAccountsWeight(), 0.2, 1e-12);
      EXPECT_EQ(fForm.IndexGrid().Cell(w, fForm.TotalRow()), "100%");
    }
    if (action == &TEnhancedIndexForm::ScaleAllExceptDriveTime) {
      // Geography keeps its 0.1, so the other 0.4 has to grow to 0.9.
      EXPECT_NEAR(A().AlignmentIndex().GeographyWeight(), 0.1, 1e-12);
    }
    fForm.Cancel();
  }
}

TEST_F(EnhancedIndexFormTest, CancelRestoresTheOpeningBinaryForms)
{
  // Set before opening, so Cancel has to bring back these values and not merely clear the index.
  A().AlignmentIndex().SetScaleValue(2500);
  A().AlignmentIndex().SetDataType(idtValue);
  // Taken before Open, because opening already writes the team size into the index.
  const QByteArray data = Binary(A().DataDefinition()), index = Binary(A().AlignmentIndex());
  Open();
  fForm.show();
  FullWeights();
  ASSERT_TRUE(fForm.EnterCell(TEnhancedIndexForm::kMinimumCol, 1, "100"));
  fForm.rbFTE()->setChecked(true);
  fForm.seNumberOfTerritories()->setValue(30);
  fForm.Next();
  EXPECT_EQ(fForm.CurrentPage(), fForm.tsIndex());
  EXPECT_TRUE(fForm.btnNext()->isEnabled());
  fForm.Cancel();
  EXPECT_FALSE(fForm.isVisible());
  EXPECT_EQ(Binary(A().DataDefinition()), data);
  EXPECT_EQ(Binary(A().AlignmentIndex()), index);
  EXPECT_EQ(A().AlignmentIndex().DataType(), idtValue);
  EXPECT_EQ(A().AlignmentIndex().ScaleValue(), 2500);
  // The segment weights belong to the account segments, so they get a check of their own.
  for (std::int32_t i = 0; i < A().Account().Segment().Count(); ++i)
    EXPECT_EQ(A().Account().Segment().GetSegment(i)->IndexWeight(), 0);
}

TEST_F(EnhancedIndexFormTest, AResetSurvivesCancel)
{
  A().DataDefinition().GetData(0)->SetIndexWeight(0.5);
  A().AlignmentIndex().SetGeographyWeight(0.5);
  A().AlignmentIndex().SetGeographyClipped(0.7);
  Open();
  fForm.show();
  // Queued ahead, because ResetIndex asks for confirmation and takes this answer.
  fPrompts.QueueAnswer(true);
  ASSERT_TRUE(fForm.CanResetIndex());
  fForm.ResetIndex();
  EXPECT_EQ(fForm.TotalWeight(), 0);
  // Cancel returns to the state after the reset, so the 0.5 weights and the 0.7 set before opening
  // stay gone.
  fForm.Cancel();
  EXPECT_EQ(A().DataDefinition().GetData(0)->IndexWeight(), 0);
  EXPECT_EQ(A().AlignmentIndex().GeographyWeight(), 0);
  EXPECT_EQ(A().AlignmentIndex().GeographyClipped(), 1);
}

TEST_F(EnhancedIndexFormTest, AnFteIndexSumsToTheTeamSizeAndTheHighestItemsAreTheFirstMaxima)
{
  Open();
  fForm.show();
  // The team size has to be set before the index is computed; the shares written to the series
  // must add up to this 10.
  fForm.seNumberOfTerritories()->setValue(10);
  fForm.Next();
  FullWeights();
  fForm.Next();
  ASSERT_EQ(fForm.CurrentPage(), fForm.tsDataSeries());
  EXPECT_TRUE(fForm.rbNewDataSeries()->isChecked());
  fForm.teNewDataSeries()->setText("  Workload  ");
  fForm.cbxAddIndexLabel()->setChecked(true);
  // This Next computes and writes the index. From here Back, Cancel and closing are refused, as
  // the alignment has already been changed.
  fForm.Next();
  ASSERT_EQ(fForm.CurrentPage(), fForm.tsAccountHistogram());
  EXPECT_FALSE(fForm.btnCancel()->isEnabled());
  EXPECT_FALSE(fForm.btnBack()->isEnabled());
  EXPECT_FALSE(fForm.CanClose());
  const TDataDefinition& data = A().DataDefinition();
  const std::int32_t target = A().AlignmentIndex().TargetSeries();
  ASSERT_EQ(target, 2);
  const TDataDefinitionElement* e = data.GetData(target);
  EXPECT_EQ(e->Name(), "Workload");
  EXPECT_EQ(e->DataScope(), desBoth);
  EXPECT_EQ(e->DataType(), detCustom);
  EXPECT_EQ(e->Decimals(), 2);
  EXPECT_EQ(e->Suffix(), " FTEs");
  // Writing the index also points the territory centers at the new series.
  EXPECT_EQ(A().Territory().Centers().CenterType(), ctData);
  EXPECT_EQ(A().Territory().Centers().CenterIndex(), target);

  // python sums the index over zip codes and accounts.
  QTemporaryDir dir;
  QFile out(dir.filePath("index.txt"));
  // Written with 17 significant digits so that no double changes on the way, and summed with fsum,
  // which does not pile up rounding errors from step to step.
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  QTextStream text(&out);
  for (std::int32_t i = 0; i < A().Zipcode().Count(); ++i)
    text << QString::number(A().Zipcode().Zipcode(i)->GetNumbericData(target), 'g', 17) << '\n';
  for (std::int32_t i = 0; i < A().Account().Count(); ++i)
    text << QString::number(A().Account().GetAccount(i)->GetData(target), 'g', 17) << '\n';
  text.flush();
  out.close();
  const TPeerResult r = RunPeerPython(
      QStringLiteral("import math, sys\nprint(repr(math.fsum(float(l) for l in open(sys.argv[1]) if l.strip())))\n"),
      {out.fileName()});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_NEAR(r.fStdout.trimmed().toDouble(), 10, 1e-9);

  // The first strict maxima, zeros included.
  TAccount* account = nullptr;
  // Starts below any index value, so an item with 0 can win, and the strict comparison keeps the
  // first of several equal ones.
  double best = -1e30;
  for (std::int32_t i = 0; i < A().Account().Count(); ++i)
    if (A().Account().GetAccount(i)->GetData(target) > best) {
      best = A().Account().GetAccount(i)->GetData(target);
      account = A().Account().GetAccount(i);
    }
  EXPECT_EQ(fForm.HighestAccount(), account);
  EXPECT_EQ(fForm.lbHighestAccount()->text(), account->Name() + " (" + account->ID() + ")");
  TZipcode* zip = nullptr;
  best = -1e20;
  for (std::int32_t i = 0; i < A().Zipcode().Count(); ++i) {
    const TZipcode* z = A().Zipcode().Zipcode(i);
    // A zip code counts with its own value plus that of the accounts in it.
    if (z->GetNumbericData(target) + z->GetAccountData(target) > best) {
      best = z->GetNumbericData(target) + z->GetAccountData(target);
      zip = A().Zipcode().Zipcode(i);
    }
  }
  EXPECT_EQ(fForm.HighestZipcode(), zip);

  // Histograms: the account bars in orange, one value per account.
  ASSERT_EQ(fForm.AccountHistogram().SeriesCount(), 1);
  const TChartSeries& bars = fForm.AccountHistogram().Series(0);
  EXPECT_EQ(bars.fKind, TChartSeriesKind::Histogram);
  EXPECT_EQ(bars.fColor, TColor(0x0080FF));
  EXPECT_EQ(bars.fHistogramValues.size(), std::size_t(A().Account().Count()));
  EXPECT_EQ(fForm.ZipcodeHistogram().Series(0).fColor, TColor(0xD77800));
  EXPECT_EQ(fForm.AccountHistogram().fBottomAxis.fLabelFormat, "0.001");
  // The bin count and ignore-zeros follow each other and the options.
  fForm.seBinCount()->setValue(12);
  // The two histogram pages have their own controls; a change on one must show on the other, in
  // the chart and in the preferences.
  EXPECT_EQ(fForm.seBinCount2()->value(), 12);
  EXPECT_EQ(fPreferences.HistogramBins(), 12);
  EXPECT_EQ(fForm.ZipcodeHistogram().Series(0).fBinCount, 12);
  fForm.cbxIgnoreZeros2()->setChecked(true);
  EXPECT_TRUE(fForm.cbxIgnoreZeros()->isChecked());
  EXPECT_TRUE(fPreferences.HistogramIgnoreZeros());
  // Ignoring zeros changes what the histogram shows, not which item is the highest.
  EXPECT_EQ(fForm.HighestZipcode(), zip);

  // The clipboard notice and the ID.
  fForm.lbHighestZipClick();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), zip->ID());
  ASSERT_FALSE(fPrompts.fRecords.empty());
  EXPECT_EQ(fPrompts.fRecords.back().fText, A().Zipcode().ShapeName() + " ID copies to clipboard");

  fForm.Next();
  EXPECT_EQ(fForm.CurrentPage(), fForm.tsZipcodeHistogram());
  EXPECT_EQ(fForm.btnNext()->text(), "Finish");
  EXPECT_TRUE(fForm.btnBack()->isEnabled());
  fForm.Back();
  EXPECT_EQ(fForm.CurrentPage(), fForm.tsAccountHistogram());
  fForm.Next();
  fForm.Next();
  EXPECT_FALSE(fForm.isVisible());
}

TEST_F(EnhancedIndexFormTest, AValueIndexOverwritesAnExistingSeriesAndSelectsTheHighest)
{
  // A target series stored from before makes the wizard offer the existing series 1 instead of a
  // new one.
  A().AlignmentIndex().SetTargetSeries(1);
  TMapSelection selection(nullptr, &A());
  fForm.Prepare(fProject, fPreferences, &selection, nullptr, {});
  fForm.show();
  fForm.rbAverageOther()->setChecked(true);
  fForm.Next();
  FullWeights();
  fForm.Next();
  EXPECT_TRUE(fForm.rbExistingDataSeries()->isChecked());
  EXPECT_EQ(fForm.cbDataSeries()->currentIndex(), 1);
  fForm.Next();
  const TDataDefinitionElement* e = A().DataDefinition().GetData(1);
  EXPECT_EQ(A().DataDefinition().NumericCount(), 2);
  EXPECT_EQ(e->DataType(), detNumeric);
  EXPECT_EQ(e->Decimals(), 0);
  EXPECT_EQ(e->Suffix(), "");
  // The account page puts the highest account into the map selection; moving on to the zip code
  // page replaces it with the highest zip code.
  ASSERT_EQ(selection.SelectedAccounts().size(), 1u);
  EXPECT_EQ(selection.SelectedAccounts()[0], fForm.HighestAccount());
  fForm.Next();
  EXPECT_TRUE(selection.SelectedAccounts().empty());
  EXPECT_EQ(selection.SelectedZips().Count(), 1);
  EXPECT_TRUE(selection.SelectedZips().Contains(fForm.HighestZipcode()));
}

TEST_F(EnhancedIndexFormTest, SidewaysMovesPassOverTheStatistics)
{
  Open();
  TTableGrid& g = fForm.IndexGrid();
  ASSERT_TRUE(g.UserSelectCell(TEnhancedIndexForm::kMinimumCol, 1));
  // The statistics column refuses the focus, but the form then moves on in the same direction:
  // from the minimum past the mean to the maximum, and back past the median to the minimum.
  EXPECT_FALSE(g.UserSelectCell(TEnhancedIndexForm::kMeanCol, 1));
  // The move follows through the event queue, so the focus is checked only after the events are
  // processed.
  QCoreApplication::processEvents();
  EXPECT_EQ(g.FocusCol(), TEnhancedIndexForm::kMaximumCol);
  EXPECT_EQ(g.FocusRow(), 1);
  EXPECT_FALSE(g.UserSelectCell(TEnhancedIndexForm::kMedianCol, 1));
  QCoreApplication::processEvents();
  EXPECT_EQ(g.FocusCol(), TEnhancedIndexForm::kMinimumCol);
}

TEST_F(EnhancedIndexFormTest, ClosingIsRefusedOnTheHistogramPagesAndRestoresBefore)
{
  const QByteArray index = Binary(A().AlignmentIndex());
  Open();
  fForm.show();
  fForm.Next();
  FullWeights();
  // The title bar's close on the weight page restores the snapshot.
  fForm.close();
  EXPECT_FALSE(fForm.isVisible());
  EXPECT_EQ(Binary(A().AlignmentIndex()), index);
  Open();
  fForm.show();
  fForm.Next();
  FullWeights();
  fForm.Next();
  fForm.Next();
  ASSERT_EQ(fForm.CurrentPage(), fForm.tsAccountHistogram());
  fForm.close();
  EXPECT_TRUE(fForm.isVisible());
  // Cancel is refused in the same way as the title bar's close, and the index stays written.
  fForm.Cancel();
  EXPECT_TRUE(fForm.isVisible());
  EXPECT_NE(Binary(A().AlignmentIndex()), index);
}
