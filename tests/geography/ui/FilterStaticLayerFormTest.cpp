/*
 * Checks how postal units and accounts are assigned to the shapes of a static layer, first in
 * memory, then in the exported workbook and through the dialog. The fixture builds a small project
 * whose result can be worked out by hand. CalcMapping fills the element for each unit, the element
 * for each account, and the totals per element. Workbooks are read back by a Python script with
 * openpyxl, so the file is judged by a reader independent of the writer.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include "TestSupport.h"
#include "geography/FilterByStaticLayer.h"
#include "geography/ui/FilterStaticLayerForm.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "project/Project.h"
#include "support/ColorStyle.h"
#include "support/IniFile.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "tests/geography/DataLoadFixture.h"

namespace {

// A rectangle in stored coordinates, clockwise.
std::unique_ptr<TStaticElement> Element(const QString& name, double west, double south, double east, double north)
{
  // The ring is closed by repeating its first point. For b that is (-120, 25), (-120, 25.4),
  // (-119.8, 25.4), (-119.8, 25) and (-120, 25) again, up the west side first.
  auto e = std::make_unique<TStaticElement>();
  e->SetName(name);
  auto part = std::make_unique<TGeoPart>();
  for (auto [x, y] : {std::pair{west, south}, {west, north}, {east, north}, {east, south}, {west, south}})
    part->AddPoint(x, y);
  auto shape = std::make_unique<TGeoShape>();
  shape->Add(std::move(part));
  e->SetShape(std::move(shape));
  return e;
}

// The 4 x 4 grid (0.1 degree cells from 120 W, stored latitude 25) with a
// layer of its west half "b", its east half "A" and "Zed" far away, and
// accounts in both halves and outside.
class FilterTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    fProject = ProjectOn(fGrid.fFileName);
    auto layer = std::make_unique<TStaticLayer>(nullptr);
    layer->SetName(QStringLiteral("Halves"));
    layer->Add(Element(QStringLiteral("b"), -120.0, 25.0, -119.8, 25.4));
    layer->Add(Element(QStringLiteral("A"), -119.8, 25.0, -119.6, 25.4));
    layer->Add(Element(QStringLiteral("Zed"), 10, 10, 11, 11));
    layer->SortElements();
    // fLayer only observes: release() hands the layer to the project's list, so the pointer must
    // not be used once the project is gone.
    fLayer = layer.get();
    fProject->StaticLayerList().Add(layer.release());
    TAlignmentAccounts& accounts = fProject->Alignment().Account();
    // Longitude -119.8 divides the halves: W1 and W2 lie west of it in b, E1 east of it in A, and
    // Out lies in no shape.
    const struct {
      const char* fID;
      double fLat, fLon;
    } places[] = {{"W1", 25.05, -119.95}, {"W2", 25.35, -119.85}, {"E1", 25.15, -119.65}, {"Out", 30, -100}};
    for (const auto& p : places) {
      auto a = std::make_unique<TAccount>(QLatin1String(p.fID), 0, 0);
      a->SetLatitude(p.fLat);
      a->SetLongitude(p.fLon);
      a->SetSegmentIndex(0);
      accounts.Add(std::move(a));
    }
  }
  TGridGeography fGrid;
  std::unique_ptr<TProject> fProject;
  TStaticLayer* fLayer = nullptr;
  QTemporaryDir fStyleDir;
  std::unique_ptr<TColorStyleList> fStyles =
      std::make_unique<TColorStyleList>(TIniFile(fStyleDir.filePath(QStringLiteral("ColorStyles.ini"))));
  // Refers into the list that fStyles owns; it stays good when that pointer is moved, for as long
  // as the new owner keeps the list.
  TColorStyle& fStyle = fStyles->Current();
};

}  // namespace

TEST_F(FilterTest, UnitsAndAccountsByShapeWithTotalsSortedByName)
{
  TFilterByStaticLayer filter(*fProject, *fLayer, fStyle);
  filter.CalcMapping();
  const auto& zips = filter.ZipList();
  ASSERT_EQ(zips.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    // Grid cells run west to east in rows of four.
    ASSERT_TRUE(zips[std::size_t(i)]) << i;
    // Column i % 4 decides: unit 5 is in column 1, west of -119.8, and gives b; unit 6 is in
    // column 2 and gives A.
    EXPECT_EQ(zips[std::size_t(i)]->Name(), (i % 4) < 2 ? QStringLiteral("b") : QStringLiteral("A")) << i;
  }
  ASSERT_EQ(filter.AccountList().size(), 4u);
  // Entries follow the order in which the accounts were added, so index 3 is Out. Null means that
  // no shape holds it, and the totals below leave it out: they add up to 3.
  EXPECT_EQ(filter.AccountList()[3], nullptr);
  QStringList names;
  for (const auto& d : filter.StaticList())
    names << d->Name();
  EXPECT_EQ(names, QStringList({"A", "Zed", "b"}));  // ordinal: upper case first
  EXPECT_EQ(filter.StaticList()[0]->GetSegmentCount(0), 1);
  EXPECT_EQ(filter.StaticList()[1]->GetSegmentCount(0), 0);
  EXPECT_EQ(filter.StaticList()[2]->GetSegmentCount(0), 2);
}

namespace {

// Prints the rows of each sheet under its title, plus the number format of B2 on the second sheet
// and the font of A2 on the first. The rows are gathered before B2 is looked up, because
// openpyxl's cell() creates a missing cell and would otherwise add a column to a sheet that has
// only one.
const char kSheetsPython[] = R"(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {'sheets': wb.sheetnames, 'active': wb.active.title}
for ws in wb.worksheets:
    out[ws.title] = [[c.value for c in row] for row in ws.iter_rows()]
t = wb.worksheets[1]
out['format'] = t.cell(row=2, column=2).number_format
out['font'] = wb.worksheets[0].cell(row=2, column=1).font.name
print(json.dumps(out))
)";

}  // namespace

TEST_F(FilterTest, WorkbookReadByOpenpyxl)
{
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("halves.xlsx"));
  fStyle.SetFontName(QStringLiteral("Liberation Serif"));
  TFilterByStaticLayer filter(*fProject, *fLayer, fStyle);
  // CalcMapping is not called here, so DoExport has to do the mapping itself.
  ASSERT_TRUE(filter.DoExport(file));
  const TPeerResult r = RunPeerPython(QLatin1String(kSheetsPython), {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  EXPECT_EQ(o["sheets"].toArray(), (QJsonArray{"Zip Codes", "Halves"}));
  EXPECT_EQ(o["active"].toString(), QStringLiteral("Zip Codes"));
  const QJsonArray mapping = o["Zip Codes"].toArray();
  // One heading row and 16 units. Row 4 is therefore the fourth unit, in the easternmost column,
  // and belongs to A.
  ASSERT_EQ(mapping.size(), 17);
  EXPECT_EQ(mapping[0].toArray()[2].toString(), QStringLiteral("Halves"));
  EXPECT_EQ(mapping[1].toArray()[0].toString(), QStringLiteral("10000"));
  EXPECT_EQ(mapping[1].toArray()[2].toString(), QStringLiteral("b"));
  EXPECT_EQ(mapping[4].toArray()[2].toString(), QStringLiteral("A"));
  // One segment: its column takes the accounts' plural word.
  EXPECT_EQ(o["Halves"].toArray(), (QJsonArray{QJsonArray{"Halves", "Accounts"}, QJsonArray{"A", 1},
                                               QJsonArray{"Zed", 0}, QJsonArray{"b", 2}}));
  // The third section prints a zero as a dash; the cell still holds 0, as Zed's row shows.
  EXPECT_EQ(o["format"].toString(), QStringLiteral("#,##0;[RED]-#,##0;-"));
  EXPECT_EQ(o["font"].toString(), QStringLiteral("Liberation Serif"));
}

TEST_F(FilterTest, DialogSavesOpensAndReportsAFailedSave)
{
  QTemporaryDir dir;
  TPreferences preferences;
  preferences.SetColorStyle(std::move(fStyles));
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  QList<QUrl> opened;
  // The opener refers to the local list, so it is replaced again further down, before that list
  // goes away.
  SetUrlOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  TFilterStaticLayerForm form;
  form.Fill(fProject.get(), &preferences);
  EXPECT_EQ(form.cbStaticLayer->currentText(), QStringLiteral("Halves"));
  EXPECT_TRUE(form.btnOK->isEnabled());

  // A typed .xls name is written as .xlsx and opened.
  prompts.QueueFile(dir.filePath(QStringLiteral("out.xls")));
  form.btnOKClick();
  ASSERT_EQ(prompts.fFileRecords.size(), 1u);
  EXPECT_EQ(prompts.fFileRecords[0].fTitle, QStringLiteral("Filter by Static Layer"));
  EXPECT_EQ(prompts.fFileRecords[0].fTypes[0].fMask, QStringLiteral("*.xlsx"));
  EXPECT_EQ(prompts.fFileRecords[0].fFileName, QStringLiteral("Halves.xlsx"));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("out.xlsx"))));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out.xls"))));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].toLocalFile(), dir.filePath(QStringLiteral("out.xlsx")));

  // A folder that does not exist: the error names the file and nothing opens.
  const QString bad = dir.filePath(QStringLiteral("missing/out.xlsx"));
  prompts.QueueFile(bad);
  form.btnOKClick();
  EXPECT_EQ(opened.size(), 1);
  ASSERT_EQ(prompts.fRecords.size(), 1u);
  EXPECT_TRUE(prompts.fRecords[0].fText.startsWith(QStringLiteral("Error saving file\n\n") + bad))
      << prompts.fRecords[0].fText.toStdString();
  SetUrlOpener({});

  // Without a static layer OK stays disabled.
  auto empty = ProjectOn(fGrid.fFileName);
  // The same form is filled a second time, so the button's state must be worked out anew and not
  // carried over.
  form.Fill(empty.get(), &preferences);
  EXPECT_FALSE(form.btnOK->isEnabled());
}

TEST_F(FilterTest, WithoutAccountsTheTotalsHaveNoSegmentColumns)
{
  TAlignmentAccounts& accounts = fProject->Alignment().Account();
  while (accounts.Count() > 0)
    accounts.Delete(std::int32_t(0));
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("empty.xlsx"));
  TFilterByStaticLayer filter(*fProject, *fLayer, fStyle);
  ASSERT_TRUE(filter.DoExport(file));
  const TPeerResult r = RunPeerPython(QLatin1String(kSheetsPython), {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  // Elements are still listed without accounts, but each row has a single cell, so the sheet has
  // no second column at all.
  EXPECT_EQ(o["Halves"].toArray(),
            (QJsonArray{QJsonArray{"Halves"}, QJsonArray{"A"}, QJsonArray{"Zed"}, QJsonArray{"b"}}));
}
