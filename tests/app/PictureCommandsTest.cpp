// The map and chart picture commands: the map copied and saved, the chart
// exported, copied and saved in every format, on the county geography.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/MapPaintBox.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "commands/CommandCenter.h"
#include "export/ui/ExportChartForm.h"
#include "map/view/MapView.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/AccountSet.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Clipboard.h"
#include "support/Preferences.h"

namespace {

// Runs the map and chart picture commands through the form's command registry and compares what
// reaches the disk or the clipboard with the view and preferences behind it. File dialogs and
// messages are scripted: a test queues the dialog's answer, executes the command, then reads the
// recorded dialog and any error prompt. The chart format, width and height live in the form's
// preferences, so SetUp keeps them and TearDown puts them back. The map tests call SizeMap first
// so that pictures have a known size, and the chart save and copy tests need OpenValueChart before
// their command.
class PictureCommands : public TMainFormTest {
protected:
  void SetUp() override
  {
    TMainFormTest::SetUp();
    TPreferences& p = fForm->Preferences();
    fFormat = p.ExportChartFileFormat();
    fWidth = p.ExportChartWidth();
    fHeight = p.ExportChartHeight();
  }
  void TearDown() override
  {
    // An empty function replaces the refusing writer some tests install, so that the refusal does
    // not carry over into the next test.
    SetClipboardWriter({});
    TPreferences& p = fForm->Preferences();
    p.SetExportChartFileFormat(fFormat);
    p.SetExportChartWidth(fWidth);
    p.SetExportChartHeight(fHeight);
    // The base teardown comes last because the restores above still reach the preferences through
    // fForm.
    TMainFormTest::TearDown();
  }

  TCommandRegistry& Commands() const { return *fForm->Commands(); }
  // True means the command was executed, not that it succeeded: a save that ends in an error
  // prompt still returns true.
  bool Run(const char* id) const { return Commands().Execute(QString::fromLatin1(id)); }

  // The paint box (and so the map) at a size.
  void SizeMap(const QSize& size)
  {
    // The ribbon's groups would keep the window wider than the map needs.
    fForm->Ribbon()->setMinimumWidth(1);
    // The window is resized by the difference between the wanted and the present box size: a box
    // of 700 x 500 wanted at 800 x 600 adds 100 to each side. Layout may not follow exactly the
    // first time, so events are processed and the step is repeated, up to four times. The loop
    // gives up silently, which is why the callers assert the size they get.
    for (int i = 0; i < 4 && fForm->MapPaintBox()->size() != size; ++i) {
      fForm->resize(fForm->size() + size - fForm->MapPaintBox()->size());
      QApplication::processEvents();
    }
    // repaint() draws at once instead of queueing, so the map has been painted at the new size
    // before a command takes its picture.
    fForm->MapPaintBox()->repaint();
    QApplication::processEvents();
  }

  // A value chart of a numeric column over three territories, shown.
  void OpenValueChart()
  {
    TSalesForceAlignment& a = *fForm->Alignment();
    auto column = std::make_unique<TDataDefinitionElement>();
    column->SetName(QStringLiteral("Sales"));
    a.DataDefinition().AddNumeric(std::move(column), true);
    // Taken after the new column is added, so it counts that column too, and the column's own
    // index is data - 1.
    const std::int32_t data = a.DataDefinition().NumericCount();
    const double values[] = {10, 40, 25};
    for (int i = 0; i < 3; ++i) {
      const QString id = QStringLiteral("T%1").arg(i + 1);
      a.Territory().Add(std::make_unique<TTerritory>(id, data, a.Account().Segment().Count()), false);
      // The list owns the territory after Add, so it is looked up again by its id. T1, T2 and T3
      // get 10, 40 and 25.
      a.Territory().Find(id)->SetData(data - 1, values[i]);
    }
    // The model was changed directly rather than by a command, so the command states are refreshed
    // before the chart command is run.
    Commands().UpdateAll();
    ASSERT_TRUE(Run("actAddTerritoryChart"));
  }

  int fFormat = 0, fWidth = 0, fHeight = 0;
  // The directory is deleted with everything written into it when the fixture is destroyed.
  QTemporaryDir fDir;
};

// The actions of a ribbon group's buttons, in their order.
QList<QAction*> Buttons(const TRibbonGroup* group)
{
  QList<QAction*> actions;
  // The search goes down through nested children as well. A button without a default action adds a
  // null entry, so callers look for a given action instead of counting.
  for (const QToolButton* button : group->findChildren<QToolButton*>())
    actions << button->defaultAction();
  return actions;
}

QImage Read(const QString& fileName, QByteArray* format = nullptr)
{
  QImageReader reader(fileName);
  // The format is asked for before read() moves through the file. An unreadable file gives a null
  // image of size 0 x 0, so the callers' size checks fail on it.
  if (format)
    *format = reader.format();
  return reader.read();
}

TEST_F(PictureCommands, SaveMapWritesTheComposedMapAtTheZoomSize)
{
  SizeMap(QSize(800, 600));
  ASSERT_EQ(fForm->MapZoom()->Width(), 800);
  ASSERT_EQ(fForm->MapZoom()->Height(), 600);
  for (const char* id : {"actCopyMapToClipboard", "actSaveMap"}) {
    TRibbonGroup* group = fForm->Ribbon()->Tab(QStringLiteral("rtTools"))->Group(QStringLiteral("Export"));
    ASSERT_TRUE(group);
    // The button must hold the very action the registry returns, so that a click and Run lead to
    // the same command.
    EXPECT_TRUE(Buttons(group).contains(Commands().Action(QString::fromLatin1(id)))) << id;
    EXPECT_TRUE(Commands().Update(QString::fromLatin1(id))) << id;
  }
  const QString file = fDir.filePath("map");
  // The answer must be queued before Run, because the dialog is asked for while the command
  // executes.
  fPrompts.QueueFile(file);
  ASSERT_TRUE(Run("actSaveMap"));
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  const TScriptedPrompts::TFileRecord& r = fPrompts.fFileRecords[0];
  EXPECT_EQ(r.fTitle, "Save Current Map as Image");
  EXPECT_EQ(r.fFileName, "");
  EXPECT_EQ(r.fDefaultExtension, ".png");
  ASSERT_EQ(r.fTypes.size(), 1u);
  EXPECT_EQ(r.fTypes[0].fCaption, "PNG Image");
  EXPECT_EQ(r.fTypes[0].fMask, "*.png");
  QByteArray format;
  // The queued name had no extension, so finding the file under this name shows that the default
  // one was added.
  const QImage saved = Read(file + ".png", &format);
  EXPECT_EQ(format, "png");
  ASSERT_EQ(saved.size(), QSize(800, 600));
  // QImage equality also compares the pixel format, so both sides are brought to one format before
  // their pixels are compared.
  const QImage map = fForm->CurrentMapView()->GetMap().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(saved.convertToFormat(QImage::Format_ARGB32), map);
  EXPECT_TRUE(fPrompts.fRecords.empty());

  // A file that cannot be written is reported.
  fPrompts.QueueFile(fDir.filePath("missing/map.png"));
  // The folder "missing" is never created, so the file cannot be opened for writing.
  ASSERT_TRUE(Run("actSaveMap"));
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Error saving file");
}

TEST_F(PictureCommands, CopyMapCopiesThePictureTheMapShowsAtItsOwnSize)
{
  SizeMap(QSize(800, 600));
  QAction* copy = Commands().Action("actCopyMapToClipboard");
  EXPECT_EQ(copy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
  // Cleared first, so that the image read back can only come from this copy.
  QApplication::clipboard()->clear();
  ASSERT_TRUE(Run("actCopyMapToClipboard"));
  const QImage copied = QApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), QSize(800, 600));
  EXPECT_EQ(copied.convertToFormat(QImage::Format_ARGB32),
            fForm->CurrentMapPicture().convertToFormat(QImage::Format_ARGB32));
  EXPECT_TRUE(fPrompts.fRecords.empty());

  // A clipboard held by another program refuses.
  SetClipboardWriter([](QMimeData* data) {
    // The writer owns the data it is handed and must delete it even when it refuses; returning
    // false is what leads to the error prompt.
    delete data;
    return false;
  });
  ASSERT_TRUE(Run("actCopyMapToClipboard"));
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Clipboard Locked - Try Again");
}

TEST_F(PictureCommands, ChartCommandsSitInBothChartTabsAndNeedAChartView)
{
  for (const char* id : {"actExportChart", "actCopyChart", "actSaveChart"}) {
    // No chart view has been added yet, so the commands must report themselves as unavailable
    // although their buttons are already in the tabs.
    EXPECT_FALSE(Commands().Update(QString::fromLatin1(id))) << id;
    for (const char* tab : {"rtSimpleChart", "rtCenterChart"}) {
      TRibbonGroup* group = fForm->Ribbon()->Tab(QString::fromLatin1(tab))->Group(QStringLiteral("Export"));
      ASSERT_TRUE(group) << tab;
      EXPECT_TRUE(Buttons(group).contains(Commands().Action(QString::fromLatin1(id)))) << id << tab;
    }
  }
  Commands().UpdateAll();
  ASSERT_TRUE(Run("actAddCenterAnalysisChart"));
  for (const char* id : {"actExportChart", "actCopyChart", "actSaveChart"})
    EXPECT_TRUE(Commands().Update(QString::fromLatin1(id))) << id;
  // The export dialog shows a copy of the view's chart.
  bool shown = false;
  // The export command does not return until its dialog closes. The timer is therefore set
  // beforehand and fires inside the dialog's own event loop, where it notes the form and rejects
  // it; without that the test would hang.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TExportChartForm*>(QApplication::activeModalWidget());
    shown = form != nullptr;
    if (form)
      form->reject();
  });
  ASSERT_TRUE(Run("actExportChart"));
  EXPECT_TRUE(shown);
  // The freeze around the dialog must be undone once it closes, on the cancelled path too.
  EXPECT_EQ(fForm->FreezeDepth(), 0);
}

TEST_F(PictureCommands, SaveChartWritesEverySixTypes)
{
  OpenValueChart();
  TPreferences& p = fForm->Preferences();
  p.SetExportChartWidth(640);
  p.SetExportChartHeight(360);
  // The stored format counts from 0 and the dialog's type from 1. Starting at 2, the first pass
  // expects type 3 and ".jpg" to be proposed; it picks type 1, which stores 0, so the second pass
  // expects type 1 and ".svg".
  p.SetExportChartFileFormat(2);
  const char* const extensions[] = {".svg", ".svg", ".jpg", ".bmp", ".png", ".pdf"};
  for (int type = 1; type <= 6; ++type) {
    SCOPED_TRACE(type);
    fPrompts.fFileRecords.clear();
    const QString base = fDir.filePath(QStringLiteral("chart%1").arg(type));
    fPrompts.QueueFile(base, type);
    // Read before the command runs, because saving overwrites it with the chosen type.
    const int before = p.ExportChartFileFormat();
    ASSERT_TRUE(Run("actSaveChart"));
    ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
    const TScriptedPrompts::TFileRecord& r = fPrompts.fFileRecords[0];
    // The dialog proposes the type last used and its extension.
    EXPECT_EQ(r.fTypeIndex, before + 1);
    EXPECT_EQ(r.fDefaultExtension, QString::fromLatin1(extensions[before]));
    EXPECT_EQ(r.fTitle, "Save Chart as Image to Disk");
    EXPECT_EQ(r.fFileName, "");
    ASSERT_EQ(r.fTypes.size(), 6u);
    EXPECT_EQ(p.ExportChartFileFormat(), type - 1);
    const QString file = base + QString::fromLatin1(extensions[type - 1]);
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    if (type <= 2) {
      const QString png = base + "-svg.png";
      // An SVG is checked by rendering it with an external program and measuring the result. A
      // missing program gives a nonzero result and fails here.
      ASSERT_EQ(QProcess::execute("rsvg-convert", {"-o", png, file}), 0);
      EXPECT_EQ(Read(png).size(), QSize(640, 360));
    } else if (type == 6) {
      QProcess info;
      info.start("pdfinfo", {file});
      ASSERT_TRUE(info.waitForFinished(30000));
      ASSERT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
      const QString text = QString::fromUtf8(info.readAllStandardOutput());
      EXPECT_TRUE(text.contains(QRegularExpression("Pages:\\s+1\\n"))) << text.toStdString();
      // A PDF page is measured in points of 1/72 inch. At 96 pixels to the inch, 640 x 360 pixels
      // are 640 * 72 / 96 = 480 by 360 * 72 / 96 = 270 points.
      EXPECT_TRUE(text.contains("480 x 270 pts")) << text.toStdString();
    } else {
      QByteArray format;
      EXPECT_EQ(Read(file, &format).size(), QSize(640, 360));
      const char* const formats[] = {"jpeg", "bmp", "png"};
      EXPECT_EQ(format, QByteArray(formats[type - 3]));
    }
  }
  // The records are cleared at the start of each pass, so this is the dialog of the sixth.
  const TScriptedPrompts::TFileRecord& last = fPrompts.fFileRecords.back();
  const char* const captions[] = {"Enhanced Metafile (SVG)", "Windows Metafile (SVG)", "JPEG", "Bitmap", "PNG",
                                  "Adobe PDF"};
  const char* const masks[] = {"*.svg", "*.svg", "*.jpg", "*.bmp", "*.png", "*.pdf"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(last.fTypes[std::size_t(i)].fCaption, QString::fromLatin1(captions[i]));
    EXPECT_EQ(last.fTypes[std::size_t(i)].fMask, QString::fromLatin1(masks[i]));
  }
  EXPECT_TRUE(fPrompts.fRecords.empty());

  // Choosing a type stores it even when the dialog is then cancelled.
  fPrompts.QueueFile(QString(), 4);
  ASSERT_TRUE(Run("actSaveChart"));
  // The null name queued above stands for a cancelled dialog. The last pass left 5 stored, so 3
  // can only come from type 4.
  EXPECT_EQ(p.ExportChartFileFormat(), 3);

  // Every format reports a file that cannot be written.
  for (int type : {3, 5, 6}) {
    fPrompts.fRecords.clear();
    fPrompts.QueueFile(fDir.filePath("missing/chart"), type);
    ASSERT_TRUE(Run("actSaveChart"));
    ASSERT_EQ(fPrompts.fRecords.size(), 1u) << type;
    EXPECT_EQ(fPrompts.fRecords[0].fText, "Error saving file");
  }
}

TEST_F(PictureCommands, CopyChartFollowsTheFormatAndPdfLeavesTheClipboardEmpty)
{
  OpenValueChart();
  TPreferences& p = fForm->Preferences();
  p.SetExportChartWidth(500);
  p.SetExportChartHeight(300);
  p.SetExportChartFileFormat(4);
  ASSERT_TRUE(Run("actCopyChart"));
  EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(500, 300));
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("image/png"));

  p.SetExportChartFileFormat(2);
  ASSERT_TRUE(Run("actCopyChart"));
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("image/jpeg"));

  // Text is put on the clipboard first, so that finding it empty afterwards shows the copy cleared
  // it rather than left it alone.
  QApplication::clipboard()->setText("before");
  p.SetExportChartFileFormat(5);
  ASSERT_TRUE(Run("actCopyChart"));
  const QMimeData* held = QApplication::clipboard()->mimeData();
  // The message is built only when the check fails, and it cannot fail with a null held, so the
  // pointer is not followed when null.
  EXPECT_TRUE(!held || held->formats().isEmpty()) << held->formats().join(',').toStdString();
  EXPECT_TRUE(fPrompts.fRecords.empty());

  // Back to PNG, since the PDF format put no picture on the clipboard and the refusal needs a copy
  // that offers one.
  p.SetExportChartFileFormat(4);
  SetClipboardWriter([](QMimeData* data) {
    delete data;
    return false;
  });
  ASSERT_TRUE(Run("actCopyChart"));
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Clipboard Locked - Try Again");
}

}  // namespace
