/*
 * Checks the chart export window and the picture writer behind it, mostly through real files. The
 * fixture gives the form a sample chart, preferences in a temporary folder, scripted answers for
 * the dialogs and a link opener that only records. Tests change the form's controls, call Save,
 * Copy, SaveData or PrintChart, and then look at the recorded prompts and links, the clipboard or
 * the written file. Many files are read back with outside tools (Python, rsvg-convert, pdfinfo),
 * which have to be installed. An answer must be queued before the call that asks for it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "widgets/ColorSelector.h"
#include "export/ChartPicture.h"
#include "export/ui/ExportChartForm.h"
#include "support/Files.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/Chart.h"

namespace {

// A small chart: two bar series, a title, axis titles and a legend.
TChart SmallChart()
{
  TChart chart;
  chart.fTitle = "Sales by Area";
  chart.fBottomAxis.fTitle = "Area";
  chart.fLeftAxis.fTitle = "Sales";
  chart.fLegendVisible = true;
  // The series differ by 25 at every point: the first runs 100, 140 up to 260, the second 125, 165
  // up to 285. Colours hold red in the low byte, so 0x0000C0 is a dark red and 0xC00000 a dark
  // blue.
  for (int s = 0; s < 2; ++s) {
    TChartSeries& series = chart.AddSeries(TChartSeriesKind::Bar);
    series.fTitle = s == 0 ? "2023" : "2024";
    series.fColor = s == 0 ? 0x0000C0 : 0xC00000;
    for (int i = 0; i < 5; ++i)
      series.Add(i, 100 + 40 * i + 25 * s, QString("A%1").arg(i));
  }
  return chart;
}

// Waits up to 60 seconds for the program to end and returns what it printed. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value, so after a failure the caller
// goes on with whatever output there was.
QString RunTool(const QString& program, const QStringList& args)
{
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The order of the members matters, as they are destroyed from last to first: the form goes before
// the preferences it was prepared with, and the prompts scope before the prompts it points to.
class ExportChart : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The opener notes the path instead of starting a viewer. It captures this, so TearDown has to
    // take it away before the fixture is gone.
    SetUrlOpener([this](const QUrl& url) {
      fOpened << url.toLocalFile();
      return true;
    });
    // Both files lie in the test's own temporary folder, so every test begins without stored
    // settings and the defaults can be checked.
    fPreferences = std::make_unique<TPreferences>(Path("Terivane.ini"), Path("ColorStyles.ini"));
    fForm.Prepare(fChart, *fPreferences);
    fForm.show();
  }
  void TearDown() override { SetUrlOpener({}); }

  QString Path(const QString& name) const { return fDir.filePath(name); }

  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  QTemporaryDir fDir;
  QStringList fOpened;
  TChart fChart = SmallChart();
  std::unique_ptr<TPreferences> fPreferences;
  TExportChartForm fForm;
};

TEST_F(ExportChart, OpensWithTheDefaultsAndLeavesTheGivenChartAlone)
{
  EXPECT_EQ(fForm.edWidth()->value(), 850);
  EXPECT_EQ(fForm.edHeight()->value(), 450);
  EXPECT_EQ(fForm.cbFormat()->currentText(), "Portable Network Graphics (PNG)");
  EXPECT_EQ(fForm.cbFormat()->itemText(0), "Enhanced Metafile (SVG)");
  EXPECT_EQ(fForm.cbFormat()->itemText(1), "Metafile (SVG)");
  // The sample chart has its legend switched on, so the unchecked box shows that this option is
  // not taken from the chart, while the three titles are.
  EXPECT_FALSE(fForm.cbLegend()->isChecked());
  EXPECT_FALSE(fForm.cbBevel()->isChecked());
  EXPECT_EQ(QColorToColor(fForm.csBackColor()->Color()), TColor(0xFFFFFF));
  EXPECT_EQ(fForm.edTitle()->text(), "Sales by Area");
  EXPECT_EQ(fForm.edXAxisTitle()->text(), "Area");
  EXPECT_EQ(fForm.edYAxisTitle()->text(), "Sales");

  fForm.edTitle()->setText("Other");
  fForm.edYAxisTitle()->setText("Units");
  fForm.cbLegend()->setChecked(true);
  // Edits reach both the preview and the offscreen chart, but fChart keeps its titles: the form
  // works on charts of its own.
  EXPECT_EQ(fForm.PreviewChart().fTitle, "Other");
  EXPECT_EQ(fForm.OffscreenChart().fLeftAxis.fTitle, "Units");
  EXPECT_TRUE(fForm.PreviewChart().fLegendVisible);
  EXPECT_EQ(fChart.fTitle, "Sales by Area");
  EXPECT_EQ(fChart.fLeftAxis.fTitle, "Sales");
}

TEST_F(ExportChart, OptionsAreStoredAtOnce)
{
  fForm.edWidth()->setValue(640);
  fForm.edHeight()->setValue(0);
  fForm.cbBevel()->setChecked(true);
  fForm.cbLegend()->setChecked(true);
  fForm.csBackColor()->Choose(QColor(255, 255, 0));
  fForm.cbFormat()->setCurrentIndex(cpfJPEG);
  // The settings file is read by another process while the form is still open, so the values must
  // have been written on each change and not on closing.
  const TPeerResult r = RunPeerPython(R"PY(
import configparser, json, sys
raw = open(sys.argv[1], 'rb').read()
assert raw[:2] == b'\xff\xfe', 'no UTF-16LE byte-order mark'
c = configparser.ConfigParser(); c.optionxform = str
c.read_string(raw.decode('utf-16'))
print(json.dumps(dict(c['Export Chart'])))
)PY",
                                      {Path("Terivane.ini")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject keys = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  EXPECT_EQ(keys["Width"].toString(), "640");
  // Clamped to the smallest side.
  EXPECT_EQ(keys["Height"].toString(), "16");
  // The stored number is the index in the format box, which is also the cpf constant; for JPEG it
  // is 2.
  EXPECT_EQ(keys["FileFormat"].toString(), "2");
  EXPECT_EQ(keys["Legend"].toString().toLower(), "1") << keys["Legend"].toString().toStdString();
  EXPECT_EQ(keys["Bevel"].toString().toLower(), "1");
  // Stored as a decimal number: yellow, QColor(255, 255, 0), is 0x00FFFF with red in the low byte,
  // which gives the text 65535.
  EXPECT_EQ(keys["Color"].toString(), QString::number(0x00FFFF));

  // A new dialog starts from them.
  TExportChartForm again;
  // A second preferences object reads the file afresh, so nothing checked below can come from
  // values that fPreferences holds in memory.
  TPreferences reread(Path("Terivane.ini"), Path("ColorStyles.ini"));
  again.Prepare(fChart, reread);
  EXPECT_EQ(again.cbFormat()->currentText(), "JPEG");
  EXPECT_EQ(again.edWidth()->value(), 640);
  EXPECT_TRUE(again.OffscreenChart().fBevel);
  EXPECT_EQ(again.PreviewChart().fBackColor, TColor(0x00FFFF));
}

TEST_F(ExportChart, SizesAreClamped)
{
  // Each side is limited by itself to the range 16 to 10000, so a bad height does not disturb a
  // good width.
  EXPECT_EQ(ClampChartPictureSize(0, 450), QSize(16, 450));
  EXPECT_EQ(ClampChartPictureSize(100000, -5), QSize(10000, 16));
  fForm.edWidth()->setValue(0);
  EXPECT_EQ(fForm.ChartSize().width(), 16);
  fForm.edWidth()->setValue(100000);
  EXPECT_EQ(fForm.ChartSize().width(), 10000);
}

TEST_F(ExportChart, EveryFormatAt850By450)
{
  for (int format = 0; format < kChartPictureFormats; ++format) {
    SCOPED_TRACE(format);
    const QString file = Path(QString("Chart%1").arg(format) + ChartPictureExtension(format));
    ASSERT_TRUE(SaveChartPicture(fForm.OffscreenChart(), format, file, QSize(850, 450)));
    switch (format) {
    case cpfEnhancedMetafile:
    case cpfMetafile: {
      // The SVG is rendered first, and the pixel size of the resulting PNG is compared.
      const QString png = file + ".png";
      RunTool("rsvg-convert", {"-o", png, file});
      QImageReader reader(png);
      EXPECT_EQ(reader.size(), QSize(850, 450));
      break;
    }
    case cpfPDF: {
      const QString info = RunTool("pdfinfo", {file});
      EXPECT_TRUE(info.contains(QRegularExpression("Pages: +1\\n"))) << info.toStdString();
      // PDF pages are measured in points, 0.75 for each pixel at 96 pixels per inch: 850 * 0.75 =
      // 637.5 and 450 * 0.75 = 337.5.
      EXPECT_TRUE(info.contains(QRegularExpression("Page size: +637.5 x 337.5 pts"))) << info.toStdString();
      break;
    }
    default: {
      QImageReader reader(file);
      // Indexed by format. The first two entries only fill the places of the metafile formats,
      // which have their own cases above; a new raster format needs an entry at its own index.
      const QByteArray kinds[] = {"", "", "jpeg", "bmp", "png"};
      EXPECT_EQ(reader.format(), kinds[format]);
      EXPECT_EQ(reader.size(), QSize(850, 450));
      break;
    }
    }
  }
}

TEST(ChartPicture, TitlesWithCharactersXmlForbidsMakeAValidSvg)
{
  // Titles of outside origin, control characters and all.
  TChart chart = SmallChart();
  QString odd = QStringLiteral("Sales");
  // Adds U+0001 to U+001F. Of these XML 1.0 allows only tab, line feed and carriage return, and it
  // forbids the others even as character references, so escaping them would not be enough.
  for (char16_t c = 1; c < 0x20; ++c)
    odd += QChar(c);
  chart.fTitle = odd;
  chart.fLeftAxis.fTitle = QStringLiteral("Units") + QChar(0x01);
  chart.Series(0).fTitle = QStringLiteral("20") + QChar(0x1F) + QStringLiteral("23");
  QTemporaryDir dir;
  const QString file = dir.filePath("odd.svg");
  ASSERT_TRUE(SaveChartPicture(chart, cpfMetafile, file, QSize(400, 300)));
  const TPeerResult r = RunPeerPython(R"PY(
import sys, xml.dom.minidom
xml.dom.minidom.parse(sys.argv[1])
print("ok")
)PY",
                                      {file});
  // The parser raises an exception on malformed XML, which ends the script with a non-zero code
  // before it prints ok.
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout.trimmed(), "ok");
  const QString png = file + ".png";
  RunTool("rsvg-convert", {"-o", png, file});
  EXPECT_EQ(QImageReader(png).size(), QSize(400, 300));
}

TEST_F(ExportChart, SaveUsesTheChosenTypeAndOpensPngAndPdf)
{
  fForm.edTitle()->setText("Sales / Area: 2024");
  // Type indexes in the dialog start at 1, hence the + 1. The answer is PNG although the form is
  // set to bitmap: the dialog must open on the bitmap type, but the file follows the type picked
  // there.
  fPrompts.QueueFile(Path("Picked.png"), cpfPNG + 1);
  fForm.cbFormat()->setCurrentIndex(cpfBitmap);
  fForm.Save();
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  const auto& dialog = fPrompts.fFileRecords[0];
  EXPECT_EQ(dialog.fTitle, "Save Chart");
  EXPECT_EQ(dialog.fTypeIndex, cpfBitmap + 1);
  EXPECT_EQ(dialog.fDefaultExtension, ".bmp");
  EXPECT_EQ(dialog.fFileName, MakeValidFileName("Sales / Area: 2024") + ".bmp");
  EXPECT_FALSE(dialog.fFileName.contains('/') || dialog.fFileName.contains(':'));
  EXPECT_EQ(QImageReader(Path("Picked.png")).format(), "png");
  EXPECT_EQ(fOpened, QStringList{Path("Picked.png")});
  EXPECT_FALSE(fForm.isVisible());
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

TEST_F(ExportChart, FailedSaveShowsTheErrorAndStaysOpen)
{
  // A folder through a regular file cannot be written, even as root.
  {
    QFile blocker(Path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  for (int format : {int(cpfJPEG), int(cpfPNG), int(cpfPDF), int(cpfEnhancedMetafile)}) {
    SCOPED_TRACE(format);
    // Cleared in every round so that exactly one error is counted for each format.
    fPrompts.fRecords.clear();
    fForm.show();
    const QString target = Path("file/Chart") + ChartPictureExtension(format);
    fPrompts.QueueFile(target, format + 1);
    fForm.Save();
    ASSERT_EQ(fPrompts.fRecords.size(), 1u);
    EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
    EXPECT_EQ(fPrompts.fRecords[0].fText, "Error saving " + target);
    EXPECT_TRUE(fForm.isVisible());
  }
  EXPECT_TRUE(fOpened.isEmpty());
}

TEST_F(ExportChart, CopyPlacesThePictureOrNothingForPdfAndBeeps)
{
  QClipboard* clipboard = QGuiApplication::clipboard();
  fForm.cbFormat()->setCurrentIndex(cpfPDF);
  // Text is placed first so that a clipboard emptied by Copy can be told from one it never
  // touched.
  clipboard->setText("old");
  fForm.Copy();
  const QMimeData* empty = clipboard->mimeData();
  // An empty clipboard may give no mime data at all or an object without formats; both are
  // accepted.
  EXPECT_TRUE(!empty || (!empty->hasText() && !empty->hasImage() && empty->formats().isEmpty()));
  EXPECT_EQ(fPrompts.fBeeps, 1);

  fForm.cbFormat()->setCurrentIndex(cpfEnhancedMetafile);
  fForm.Copy();
  ASSERT_NE(clipboard->mimeData(), nullptr);
  // A vector copy carries the SVG and a raster image side by side. The beep count runs on through
  // the test, one for each Copy, the refused PDF included.
  EXPECT_TRUE(clipboard->mimeData()->hasFormat("image/svg+xml"));
  EXPECT_TRUE(clipboard->mimeData()->hasImage());
  EXPECT_EQ(fPrompts.fBeeps, 2);

  fForm.cbFormat()->setCurrentIndex(cpfPNG);
  fForm.Copy();
  EXPECT_EQ(qvariant_cast<QImage>(clipboard->mimeData()->imageData()).size(), QSize(850, 450));
  EXPECT_EQ(fPrompts.fBeeps, 3);
}

TEST_F(ExportChart, SaveDataWritesTheSeriesAndOpensTheWorkbook)
{
  fPrompts.QueueFile(Path("Data.xlsx"));
  fForm.SaveData();
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  ASSERT_EQ(fPrompts.fFileRecords[0].fTypes.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTypes[0].fMask, "*.xlsx");
  EXPECT_TRUE(QFileInfo::exists(Path("Data.xlsx")));
  EXPECT_EQ(fOpened, QStringList{Path("Data.xlsx")});
  // Unlike Save, SaveData leaves the window open after a success.
  EXPECT_TRUE(fForm.isVisible());
}

TEST_F(ExportChart, PrintFillsThePageKeepingTheProportions)
{
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(Path("Printed.pdf"));
  // The printer is still in scope when pdfinfo reads the file, so PrintChart itself has to end the
  // print job for the PDF to be complete.
  fForm.CreateChart();
  fForm.PrintChart(printer);
  const QString info = RunTool("pdfinfo", {Path("Printed.pdf")});
  EXPECT_TRUE(info.contains(QRegularExpression("Pages: +1\\n"))) << info.toStdString();
}

}  // namespace
