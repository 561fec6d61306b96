/*
 * Drives the export dialog against a county map: a test opens the form on the fixture's map view,
 * changes child widgets found by object name, and reads the outcome from the form's HiDef object,
 * from painted images, the clipboard or saved files. Dialog answers come from scripted prompts,
 * which have to be queued before the call that asks for them. Renders run in the background, so
 * results are looked at only after WaitForRenders, Save or reject. Available memory, the saved
 * defaults and the county's miles setting outlive a single test, so the fixture resets them.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QToolButton>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <thread>

#include "CountyAlignment.h"
#include "TestSupport.h"
#include "docexport/ExportViewForm.h"
#include "docexport/render/HighResExport.h"
#include "geometry/Projection.h"
#include "map/layers/StaticLayerList.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "support/Prompts.h"
#include "support/System.h"

namespace {

// Built on first use and then shared by the tests of this process, so a test that changes the
// county has to put it back. TearDown does this for the miles setting only.
TCountyAlignment& ViewCounty()
{
  static TCountyAlignment county;
  return county;
}

TGeoBox Contiguous() { return CountyContiguousBox(); }

QString PdfInfo(const QString& pdf)
{
  // A pdfinfo that can't be started, or isn't done within 60 seconds, gives no error here: the
  // text comes back empty or short, and the caller's search in it fails.
  QProcess p;
  p.start("pdfinfo", {pdf});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// 64 GiB in bytes. The cast comes before the shift because 64 << 30 doesn't fit a 32-bit int.
constexpr std::int64_t kPlenty = std::int64_t(64) << 30;

class ExportView : public ::testing::Test {
protected:
  // The order of these members matters: the layer list points to the zoom and the view to both,
  // and members are destroyed last to first, so the view goes before what it uses. The prompts
  // scope likewise ends before the prompts it refers to.
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};
  std::unique_ptr<TTerritoryMapView> fView;
  TScriptedPrompts fPrompts;
  std::unique_ptr<TPromptsScope> fScope;
  QTemporaryDir fDir;

  void SetUp() override
  {
    // Save writes the defaults even when its file dialog is cancelled, so without this the paper
    // or resolution of an earlier test would show up in the next one.
    QFile::remove(THighResExport::DefaultsFileName());
    SetAvailablePhysicalMemoryOverride(kPlenty);
    fScope = std::make_unique<TPromptsScope>(&fPrompts);
    fView = std::make_unique<TTerritoryMapView>(&ViewCounty().fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr,
                                                nullptr);
  }
  // Also runs after a failed ASSERT, so a test that stops halfway doesn't pass its memory size or
  // its centimetres on to the next.
  void TearDown() override
  {
    SetAvailablePhysicalMemoryOverride(-1);
    ViewCounty().fAlignment.Zipcode().SetMiles(true);
  }
  // The callback runs before Setup so that the hooks it installs already see the opening render.
  // open() returns at once, unlike exec(), and leaves the test in control of the dialog.
  std::unique_ptr<TExportViewForm> Open(std::function<void(TExportViewForm&)> before = {})
  {
    auto form = std::make_unique<TExportViewForm>();
    if (before)
      before(*form);
    form->Setup(fView.get(), Contiguous(), Contiguous());
    form->open();
    return form;
  }
  template <class T> static T* Child(TExportViewForm& form, const char* name)
  {
    // Searches the whole widget tree by type and object name, so a renamed widget, or one of
    // another class, fails with its name in the message.
    T* w = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static QString PeerPython(const QString& script, const QStringList& args)
  {
    const TPeerResult r = RunPeerPython(script, args, 120000);
    EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    return r.fStdout.trimmed();
  }
};

TEST_F(ExportView, OnlyTheNewestOfQuickChangesIsTakenOverAndSaveWaitsForAll)
{
  std::vector<QString> taken;
  // Atomic because the execute hook counts on the render's thread while the test reads on its own.
  std::atomic<int> executed{0};
  auto form = Open([&](TExportViewForm& f) {
    f.fOnRenderExecute = [&](THighResExport&) {
      ++executed;
      // Keeps the opening render busy while A, B and C arrive. Without the pause it could finish
      // between two changes, and the counts below would vary from run to run.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    };
    f.fOnRenderTaken = [&](const THighResExport& page) { taken.push_back(page.Title()); };
  });
  auto* title = Child<QLineEdit>(*form, "teTitle");
  title->setText("A");
  title->setText("B");
  title->setText("C");
  EXPECT_LE(form->RendersInSet(), 2) << "one running, one waiting";
  form->WaitForRenders();
  EXPECT_EQ(form->RendersInSet(), 0);
  // The opening render did run, but its page was outdated by the time it ended. So two renders
  // execute and only one, C's, is taken over.
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken.back(), "C");
  EXPECT_EQ(executed.load(), 2) << "the opening render and the last change; the middle ones were replaced";
  // Save waits for the renders still running, then closes.
  title->setText("D");
  // No file name is queued, so the file dialog counts as cancelled; the form closes all the same.
  form->Save();
  EXPECT_EQ(form->RendersInSet(), 0);
  EXPECT_EQ(taken.back(), "D");
  EXPECT_FALSE(form->isVisible());
}

TEST_F(ExportView, ClosingWaitsForTheRunningRenderAndTakesNothingOver)
{
  int taken = 0;
  auto form = Open([&](TExportViewForm& f) {
    f.fOnRenderExecute = [](THighResExport&) { std::this_thread::sleep_for(std::chrono::milliseconds(200)); };
    f.fOnRenderTaken = [&](const THighResExport&) { ++taken; };
  });
  Child<QLineEdit>(*form, "teTitle")->setText("late");
  ASSERT_GT(form->RendersInSet(), 0);
  form->reject();
  EXPECT_EQ(form->RendersInSet(), 0);
  EXPECT_EQ(taken, 0);
  // Lets the event loop run, so that a takeover still waiting in the queue would be delivered and
  // counted here.
  QTest::qWait(50);
  EXPECT_EQ(taken, 0);
}

TEST_F(ExportView, APortraitPageIsCentredWithEqualBands)
{
  auto form = Open();
  Child<QComboBox>(*form, "cbPaperOrientation")->setCurrentIndex(1);
  form->WaitForRenders();
  const QImage image = form->PaintPreview(QSize(800, 400));
  const QRgb frame = QColor(128, 128, 128).rgb();
  int left = -1, right = -1;
  // Scans the middle row for the grey of the page's frame. Only the first and last hit are kept,
  // so a pixel of the same grey inside the page does no harm.
  for (int x = 0; x < image.width(); ++x)
    if (image.pixel(x, 200) == frame) {
      if (left < 0)
        left = x;
      right = x;
    }
  // 11 x 8.5 inches: 400 / (11 / 8.5) = 309 pixels wide.
  EXPECT_EQ(right - left + 1, 309);
  EXPECT_EQ(left, (800 - 309) / 2) << "bands equal to the pixel";
  // The 491 spare pixels can't be halved: 245 are left of the page and 246 right of it, hence the
  // tolerance of one.
  EXPECT_LE(std::abs(left - (800 - 1 - right)), 1);
  EXPECT_EQ(QColor(image.pixel(left, 0)).rgb(), frame) << "the full height";
  EXPECT_EQ(QColor(image.pixel(left, 399)).rgb(), frame);
  form->reject();
}

TEST_F(ExportView, AFailingRenderStillLeavesTheSet)
{
  auto form = Open([](TExportViewForm& f) {
    // The exception has to end up as text in RenderError, and the render has to leave the set, or
    // waiting and closing would have no end.
    f.fOnRenderExecute = [](THighResExport&) { throw std::runtime_error("broken render"); };
  });
  form->WaitForRenders();
  EXPECT_EQ(form->RendersInSet(), 0);
  EXPECT_TRUE(form->RenderError().contains("broken render")) << form->RenderError().toStdString();
  form->reject();
  EXPECT_EQ(form->RendersInSet(), 0);
}

TEST_F(ExportView, TheReducedResolutionNoteFollowsTheMemory)
{
  SetAvailablePhysicalMemoryOverride(10 << 20);
  auto form = Open();
  form->WaitForRenders();
  EXPECT_TRUE(form->HiDef().ReducedResolutionPreview());
  // Counts the pixels in the bottom 30 rows that have exactly the palette's disabled text colour,
  // in which the note is drawn. Smoothed letter edges have mixed colours and don't count, so the
  // test asks for more than 20 and not for an exact number.
  auto grey = [&] {
    const QImage image = form->PaintPreview(QSize(600, 400));
    const QColor text = form->palette().color(QPalette::Disabled, QPalette::WindowText);
    int n = 0;
    for (int y = 370; y < 400; ++y)
      for (int x = 0; x < 600; ++x)
        n += QColor(image.pixel(x, y)) == text;
    return n;
  };
  EXPECT_GT(grey(), 20);
  SetAvailablePhysicalMemoryOverride(kPlenty);
  // More memory alone changes nothing on the form; the flag follows from a new render.
  form->StartRender();
  form->WaitForRenders();
  EXPECT_FALSE(form->HiDef().ReducedResolutionPreview());
  EXPECT_EQ(grey(), 0);
  form->reject();
}

TEST_F(ExportView, APngAfterAReducedPreviewHasTheChosenResolution)
{
  SetAvailablePhysicalMemoryOverride(10 << 20);
  auto form = Open();
  Child<QComboBox>(*form, "cbResolution")->setCurrentIndex(2);
  form->WaitForRenders();
  ASSERT_TRUE(form->HiDef().ReducedResolutionPreview());
  form->HiDef().SetOpenAfterSave(false);
  const QString png = fDir.filePath("page.png");
  fPrompts.QueueFile(png, 2);
  form->Save();
  EXPECT_TRUE(fPrompts.fRecords.empty()) << fPrompts.fRecords.front().fText.toStdString();
  // 11 x 8.5 inches at 300 dpi are 3300 x 2550 pixels. PNG stores whole pixels per metre, 11811
  // here, which read back as 299.9994 dpi, so the script rounds.
  EXPECT_EQ(PeerPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                       "print(im.size[0], im.size[1], round(im.info['dpi'][0]), round(im.info['dpi'][1]))",
                       {png}),
            "3300 2550 300 300");
}

TEST_F(ExportView, CtrlAtOpeningGivesTheScreenResolution)
{
  QWidget keyboard;
  keyboard.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&keyboard));
  // The key goes to a real, exposed window so that Qt's own modifier state changes. It is held
  // only while the form opens, and released before the checks so that nothing later sees it.
  QTest::keyPress(keyboard.windowHandle(), Qt::Key_Control, Qt::ControlModifier);
  ASSERT_TRUE(IsControlKeyDown());
  auto form = Open();
  QTest::keyRelease(keyboard.windowHandle(), Qt::Key_Control, Qt::NoModifier);
  EXPECT_EQ(Child<QComboBox>(*form, "cbResolution")->currentText(), "Screen (96 dpi)");
  form->reject();
}

TEST_F(ExportView, ASaved750DpiShowsHighAndWritesThePdfAt500)
{
  {
    THighResExport defaults(fView.get(), Contiguous());
    defaults.SetResolution(750);
    defaults.SaveDefaults();
  }
  auto form = Open();
  EXPECT_EQ(Child<QComboBox>(*form, "cbResolution")->currentText(), "High (500 dpi)");
  form->HiDef().SetOpenAfterSave(false);
  // The upper-case extension has to be accepted as it stands: with a second one appended, no file
  // of this name would exist.
  const QString pdf = fDir.filePath("page.PDF");
  fPrompts.QueueFile(pdf, 1);
  form->Save();
  ASSERT_TRUE(QFile::exists(pdf));
  EXPECT_EQ(form->HiDef().Resolution(), 500);
  QFile file(THighResExport::DefaultsFileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The JSON text starts after the first three bytes, which the parser must not get.
  EXPECT_EQ(QJsonDocument::fromJson(file.readAll().mid(3)).object()["Resolution"].toInt(), 500);
  // 11 x 8.5 inches at 72 points an inch.
  EXPECT_TRUE(PdfInfo(pdf).contains("792 x 612 pts")) << PdfInfo(pdf).toStdString();
}

TEST_F(ExportView, TheLabelsBarSetsItsMagnificationOnceAfterTheDrag)
{
  auto form = Open();
  auto* bar = Child<QSlider>(*form, "tbLabels");
  bar->setValue(5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->HiDef().Magnification().Labels() == 0.25; }, 5000));
  form->WaitForRenders();
  EXPECT_DOUBLE_EQ(form->HiDef().Magnification().Labels(), 0.25);
  const int started = form->RendersStarted();
  // Ten moves in quick succession. Each starts the wait anew, so only the last value is applied,
  // 15 for 0.75 as 5 gave 0.25, and one render follows instead of ten.
  for (int v = 6; v <= 15; ++v)
    bar->setValue(v);
  QTest::qWait(300);
  EXPECT_DOUBLE_EQ(form->HiDef().Magnification().Labels(), 0.25) << "not before 500 ms";
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->HiDef().Magnification().Labels() == 0.75; }, 5000));
  EXPECT_EQ(form->RendersStarted(), started + 1);
  EXPECT_EQ(Child<QComboBox>(*form, "cbTextDensity")->currentText(), "Custom");
  EXPECT_EQ(form->HiDef().TextDensity(), TTextDensity::tdCustom);
  form->reject();
}

TEST_F(ExportView, CustomPixelsOfferOnlyPng)
{
  auto form = Open();
  auto* paper = Child<QComboBox>(*form, "cbPaperSize");
  paper->setCurrentIndex(paper->findText("Custom (pixels)"));
  ASSERT_EQ(form->HiDef().PaperSize(), psCustomPixels);
  form->HiDef().SetOpenAfterSave(false);
  // Queued without an extension, so the file found at the end also proves that the default one is
  // added.
  fPrompts.QueueFile(fDir.filePath("pixels"));
  form->Save();
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  const auto& record = fPrompts.fFileRecords.front();
  ASSERT_EQ(record.fTypes.size(), 1u);
  EXPECT_EQ(record.fTypes[0].fCaption, "PNG File");
  EXPECT_EQ(record.fDefaultExtension, ".png");
  EXPECT_EQ(record.fTitle, "File name for high-resolution export file ");
  EXPECT_TRUE(QFile::exists(fDir.filePath("pixels.png")));
}

TEST_F(ExportView, CentimetresRoundTrip)
{
  // Has to come before Open, as the form is set up in the unit that holds at that moment.
  ViewCounty().fAlignment.Zipcode().SetMiles(false);
  {
    auto form = Open();
    ASSERT_FALSE(form->Inches());
    auto* paper = Child<QComboBox>(*form, "cbPaperSize");
    paper->setCurrentIndex(paper->findText("Custom (cm)"));
    Child<QDoubleSpinBox>(*form, "seCustomWidth")->setValue(25.4);
    // The form shows centimetres but keeps inches: 25.4 / 2.54 = 10. The form opened next converts
    // back and has to show 25.4 again.
    EXPECT_NEAR(form->HiDef().CustomWidthInches(), 10, 1e-9);
    EXPECT_EQ(Child<QComboBox>(*form, "cbMargins")->itemText(1), "Narrow (1.25 cm)");
  EXPECT_EQ(Child<QLabel>(*form, "lbTitleSize")->text(), "Title Size & Color:");
  EXPECT_EQ(Child<QDoubleSpinBox>(*form, "seTitleFontSize")->suffix(), " cm");
    form->Save(); // the save dialog cancelled: the defaults are written anyway
    EXPECT_FALSE(form->isVisible());
  }
  auto again = Open();
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(*again, "seCustomWidth")->value(), 25.4);
  // Cancel writes none of the dialog's changes.
  Child<QDoubleSpinBox>(*again, "seCustomWidth")->setValue(30);
  again->reject();
  auto third = Open();
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(*third, "seCustomWidth")->value(), 25.4);
  third->reject();
}

TEST_F(ExportView, CopyPutsThePageOnTheClipboardAsAnImageAndPng)
{
  auto form = Open();
  form->WaitForRenders();
  form->CopyToClipboard(true);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->hasFormat("image/png"));
  QImage png;
  ASSERT_TRUE(png.loadFromData(data->data("image/png"), "PNG"));
  EXPECT_EQ(png.size(), form->HiDef().Preview().size());
  form->CopyToClipboard(false);
  // The clipboard is asked for its data again because the second copy replaces what the earlier
  // pointer referred to.
  ASSERT_TRUE(png.loadFromData(QGuiApplication::clipboard()->mimeData()->data("image/png"), "PNG"));
  EXPECT_EQ(png.size(), form->HiDef().PaperView().size()) << "the map part alone";
  EXPECT_TRUE(fPrompts.fRecords.empty());
  form->reject();
}

TEST_F(ExportView, TheTitleColourComesFromTheColourRequest)
{
  auto form = Open();
  // One colour for two clicks: the first click uses it up, and the second finds the queue empty,
  // which counts as cancelling.
  fPrompts.QueueColor(RGBColor(10, 20, 30));
  const int started = form->RendersStarted();
  QTest::mouseClick(Child<QToolButton>(*form, "shColor"), Qt::LeftButton);
  ASSERT_EQ(fPrompts.fColorRecords.size(), 1u);
  EXPECT_FALSE(fPrompts.fColorRecords[0].fAlpha);
  EXPECT_EQ(form->HiDef().FontColor(), RGBColor(10, 20, 30));
  EXPECT_EQ(form->RendersStarted(), started + 1);
  // Cancelled: nothing changes.
  QTest::mouseClick(Child<QToolButton>(*form, "shColor"), Qt::LeftButton);
  EXPECT_EQ(form->HiDef().FontColor(), RGBColor(10, 20, 30));
  EXPECT_EQ(form->RendersStarted(), started + 1);
  form->reject();
}

TEST_F(ExportView, TheMemoryLineTurnsRedWithLittleToSpare)
{
  auto form = Open();
  auto* available = Child<QLabel>(*form, "lbAvailableMemory");
  EXPECT_TRUE(available->styleSheet().contains("#000000"));
  EXPECT_EQ(available->text(), QLocale(QLocale::English).toString(qlonglong(kPlenty >> 20)) + " mb");
  // Leaves 40 MiB beyond what the export needs. The form notices by itself after a while, so the
  // test waits for the colour instead of triggering an update.
  SetAvailablePhysicalMemoryOverride(form->HiDef().MemoryLoad() + (40 << 20));
  EXPECT_TRUE(QTest::qWaitFor([&] { return available->styleSheet().contains("#ff0000"); }, 5000));
  EXPECT_TRUE(Child<QLabel>(*form, "lbImageSize")->styleSheet().contains("#ff0000"));
  form->reject();
}

} // namespace
