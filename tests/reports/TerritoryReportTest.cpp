#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <cmath>

#include "ReportFixture.h"
#include "SheetPeer.h"
#include "geometry/Projection.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "reports/TerritoryTableReport.h"
#include "support/ColorStyle.h"
#include "support/Preferences.h"

using namespace reports;

namespace {

QString Hex(TColor color)
{
  const TColor c = ResolveColor(color);
  return QString::asprintf("%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
}

QJsonArray Side(const char* style, TColor color) { return QJsonArray{style, Hex(color)}; }

class TerritoryReport : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fDir.isValid());
    fPreferences = std::make_unique<TPreferences>(fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini"));
  }
  TSalesForceAlignment& A() { return *ReportWorld().fAlignment; }
  QJsonObject Dump(const QString& file) { return RunPeerJson(kSheetDumpPython, {file}).object(); }

  QTemporaryDir fDir;
  std::unique_ptr<TPreferences> fPreferences;
  TColorStyle fStyle{RGBColor(31, 78, 121)};
};

TEST_F(TerritoryReport, EveryKindWithTotalsLaysOutTheSheet)
{
  TTerritoryTableReport report(A(), fPreferences.get());
  report.SetReportType(rtEverything);
  report.SetTotalsRow(true);
  const QString file = fDir.filePath("territories.xlsx");
  ASSERT_TRUE(report.DoExport(file, fStyle, nullptr));
  const QJsonObject sheet = Dump(file);

  const auto& chosen = report.Report();
  const int m = int(chosen.size());
  const int n = A().Territory().Count();
  const int last = n + 2;
  // Every kind, the empty segment 0 left out (it has accounts here, so it stays).
  EXPECT_EQ(m, int(report.ColumnList().size()) - 0);
  EXPECT_EQ(sheet["title"].toString(), "Territories");
  EXPECT_EQ(sheet["rows"].toInt(), last);
  EXPECT_EQ(sheet["cols"].toInt(), m);
  EXPECT_EQ(sheet["paper"].toInt(), 1);
  EXPECT_EQ(sheet["fitW"].toInt(), 1);
  EXPECT_EQ(sheet["fitH"].toInt(), 0);
  EXPECT_TRUE(sheet["fitToPage"].toBool());
  EXPECT_FALSE(sheet["gridlines"].toBool());
  EXPECT_EQ(sheet["dpi"].toArray(), (QJsonArray{600, 600}));
  EXPECT_TRUE(sheet["print_titles"].toString().remove('$').endsWith("1:1")) << sheet["print_titles"].toString().toStdString();
  // Name is the third chosen column: the panes freeze left of D.
  EXPECT_EQ(sheet["freeze"].toString(), "D2");

  const QJsonArray cells = sheet["cells"].toArray();
  const auto cell = [&](int row, int col) { return cells[row - 1].toArray()[col - 1].toObject(); };
  const QString dotted = Hex(LightenColor(fStyle.TableLineColor(), 0.5));
  const QString list = Hex(fStyle.TableListColor());
  std::vector<TTerritory*> sorted = A().Territory().List();
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->ID() < b->ID(); });

  for (int c = 1; c <= m; ++c) {
    const TTerritoryTableColumn* column = chosen[std::size_t(c - 1)];
    const TTerritoryTableColumnType kind = column->ColumnType();
    const TKindInfo& info = TTerritoryTableReport::Info(kind);
    const bool identity = info.fFlags & kfIdentity;
    SCOPED_TRACE(column->Title().toStdString());
    const QJsonObject head = cell(1, c);
    EXPECT_EQ(head["v"].toString(), column->Title());
    EXPECT_TRUE(head["wrap"].toBool());
    EXPECT_EQ(head["va"].toString(), "center");
    EXPECT_EQ(head["fill"].toString(), Hex(fStyle.TableHeaderColor()));
    EXPECT_EQ(head["fc"].toString(), Hex(fStyle.TableHeaderFontColor()));
    EXPECT_EQ(head["b"].toArray()[2], Side("medium", fStyle.TableLineColor()));
    EXPECT_EQ(head["b"].toArray()[3], Side("medium", fStyle.TableLineColor()));
    const QString format = kind == ttcData ? A().DataDefinition().GetData(column->Index())->ExcelMask()
                                           : QString::fromLatin1(info.fFormat ? info.fFormat : "General");
    for (int r = 1; r <= last; ++r) {
      const QJsonObject o = cell(r, c);
      EXPECT_EQ(o["nf"].toString(), format) << r;
      const QString align = info.fFlags & kfRight ? "right" : (info.fFlags & kfCentred ? "center" : "");
      EXPECT_EQ(o["h"].toString(), align) << r;
      if (r > 1) {
        EXPECT_EQ(o["fill"].toString(), identity ? list : (r <= n + 1 ? "FFFFFF" : QString())) << r;
      }
      const QJsonArray b = o["b"].toArray();
      if (c == 1) {
        EXPECT_EQ(b[0], Side("medium", fStyle.TableLineColor())) << r;
      }
      if (c == m) {
        EXPECT_EQ(b[1], Side("medium", fStyle.TableLineColor())) << r;
      }
      if (r == last) {
        EXPECT_EQ(b[2], Side("double", fStyle.TableLineColor()));
        EXPECT_EQ(b[3], Side("medium", fStyle.TableLineColor()));
      }
      if (r >= 2 && r <= n) {
        EXPECT_EQ(b[3], identity ? QJsonValue() : QJsonValue(QJsonArray{"dotted", dotted})) << r;
      }
      if (r >= 2 && r <= n + 1 && !identity && c < m &&
          !(TTerritoryTableReport::Info(chosen[std::size_t(c)]->ColumnType()).fFlags & kfIdentity)) {
        EXPECT_EQ(b[1], (QJsonArray{"dotted", dotted})) << r;
      }
    }
    // Totals.
    const QJsonObject total = cell(last, c);
    const QString letters = TkvXLSFile::ColumnLetters(c);
    if (info.fFlags & kfSummed)
      EXPECT_EQ(total["v"].toString(), "=sum(" + letters + "2:" + letters + QString::number(n + 1) + ")");
    else if (kind == ttcID)
      EXPECT_EQ(total["v"].toString(), "Totals:");
    else
      EXPECT_TRUE(total["v"].isNull());
    // Widths: autofitted to at least 7.25 characters, except the account counts.
    const QJsonObject widths = sheet["widths"].toObject();
    const QJsonValue width = widths.value(letters);
    if (info.fFlags & kfNoAutofit) {
      EXPECT_FALSE(widths.contains(letters));
    } else {
      EXPECT_GE(width.toDouble(), 1856 / 256.0 - 1e-9);
    }

    // Values.
    for (int r = 0; r < n; ++r) {
      TTerritory* t = sorted[std::size_t(r)];
      const QJsonObject o = cell(r + 2, c);
      SCOPED_TRACE(t->ID().toStdString());
      TSalesRep* rep = dynamic_cast<TSalesRep*>(t->Rep());
      auto* district = dynamic_cast<TDistrict*>(t->District());
      auto* region = district ? dynamic_cast<TRegion*>(district->Region()) : nullptr;
      const QJsonValue v = o["v"];
      const auto text = [&](const QString& s) {
        EXPECT_EQ(o["t"].toString(), "s");
        EXPECT_EQ(v.toString(), s);
      };
      const auto number = [&](double x) { EXPECT_NEAR(v.toDouble(), x, 1e-9 * std::max(1.0, std::fabs(x))); };
      const auto nothing = [&] { EXPECT_TRUE(v.isNull()); };
      switch (kind) {
      case ttcColor:
        EXPECT_EQ(v.toString(), "g");
        EXPECT_EQ(o["font"].toString(), "Webdings");
        EXPECT_EQ(o["fc"].toString(), Hex(t->Color()));
        break;
      case ttcID: text(t->ID()); break;
      case ttcName: text(t->Name()); break;
      case ttcCenterZipcode: text(t->Center()->ID()); break;
      case ttcCenterLatitude: number(MercatorToLatitude(t->CenterLatitude())); break;
      case ttcDistrictID: district ? text(district->ID()) : nothing(); break;
      case ttcRegionName: region ? text(region->Name()) : nothing(); break;
      case ttcRepID: rep ? text(rep->ID()) : nothing(); break;
      case ttcDistanceToEdge:
        if (rep && !rep->LivesInTerritory())
          number(rep->ToEdgeOfGeography());
        else
          nothing();
        break;
      case ttcLivesInGeography: rep ? number(rep->LivesInTerritory() ? 1 : 0) : nothing(); break;
      case ttcSegment: number(t->GetSegmentCount(column->Index())); break;
      case ttcArea: number(t->Area()); break;
      case ttcContiguousParts: number(t->PartsCount()); break;
      case ttcData: number(t->GetData(column->Index())); break;
      case ttcZipcodeCount: number(t->Zipcodes().Count()); break;
      default: break;
      }
    }
  }

  // The red parts rule covers the totals row.
  const int parts = [&] {
    for (int c = 1; c <= m; ++c)
      if (chosen[std::size_t(c - 1)]->ColumnType() == ttcContiguousParts)
        return c;
    return 0;
  }();
  const QString p = TkvXLSFile::ColumnLetters(parts);
  const QJsonArray cf = sheet["cf"].toArray();
  ASSERT_EQ(cf.size(), 1);
  const QJsonObject rule = cf[0].toObject();
  EXPECT_EQ(rule["range"].toString(), p + "2:" + p + QString::number(last));
  EXPECT_EQ(rule["type"].toString(), "cellIs");
  EXPECT_EQ(rule["op"].toString(), "greaterThan");
  EXPECT_EQ(rule["formula"].toArray(), QJsonArray{"1"});
  EXPECT_EQ(rule["color"].toString(), "FF0000");
}

TEST_F(TerritoryReport, LibreOfficeTotalsEqualTheColumnSums)
{
  TTerritoryTableReport report(A(), fPreferences.get());
  report.SetTotalsRow(true);
  for (TTerritoryTableColumnType kind : {ttcZipcodeCount, ttcContiguousParts, ttcOverrideGains, ttcArea})
    report.AddToReport(report.GetColumn(kind, -1), -1);
  const QString file = fDir.filePath("totals.xlsx");
  ASSERT_TRUE(report.DoExport(file, fStyle, nullptr));
  const TPeerResult r = RunPeerPython(kRecalcPython, {file, fDir.path()}, 240000);
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(r.fStdout.toUtf8()).array();
  const int n = A().Territory().Count();
  ASSERT_EQ(rows.size(), n + 2);
  const auto value = [](QString s) {
    s.remove(',');
    return s == "-" || s.isEmpty() ? 0.0 : s.toDouble();
  };
  int summed = 0;
  for (std::size_t c = 0; c < report.Report().size(); ++c) {
    const TTerritoryTableColumnType kind = report.Report()[c]->ColumnType();
    if (!(TTerritoryTableReport::Info(kind).fFlags & kfSummed) || kind == ttcData)
      continue;
    double sum = 0;
    for (int row = 1; row <= n; ++row)
      sum += value(rows[row].toArray()[qsizetype(c)].toString());
    const double total = value(rows[n + 1].toArray()[qsizetype(c)].toString());
    EXPECT_NEAR(total, sum, kind == ttcArea ? 0.05 * n + 0.05 : 1e-9) << report.Report()[c]->Title().toStdString();
    EXPECT_GT(total, 0);
    ++summed;
  }
  EXPECT_GE(summed, 6);
  EXPECT_EQ(rows[n + 1].toArray()[1].toString(), "Totals:");
}

}  // namespace
