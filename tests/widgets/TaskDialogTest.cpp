/*
 * Drives the task dialog and the Qt prompts the way a user would, with synthetic clicks and keys.
 * Answer() builds a fresh dialog from CloseQuestion() for each answer, so no result carries over
 * from one case to the next. The file dialogs are configured but not shown, and a change of type
 * is raised by emitting their signal directly. The last test makes a real blocking call and
 * therefore answers it from a timer.
 */
#include <gtest/gtest.h>

#include <QCommandLinkButton>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "widgets/QtPrompts.h"
#include "widgets/TaskDialog.h"

namespace {

TTaskDialogSetup CloseQuestion()
{
  TTaskDialogSetup setup;
  setup.fTitle = "Confirm";
  setup.fText = "You have unsaved changed — what would you like to do?";
  // No default is set here; the tests expect kTaskFirst to be it, although Cancel stands first in
  // the list.
  setup.fButtons = {{kTaskCancel, "Cancel"},
                    {kTaskFirst, "Save Current File Then Close"},
                    {kTaskWithout, "Close Without Saving"}};
  return setup;
}

// Opens the dialog window-modal without blocking, answers it with answer()
// and returns the dialog's result.
int Answer(const std::function<void(TTaskDialog&)>& answer)
{
  TTaskDialog dialog(CloseQuestion());
  dialog.open();
  // Input sent before the window is up may get lost. EXPECT is used because ASSERT's bare return
  // does not compile in a function that returns int.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  answer(dialog);
  // open() does not block, so the answer must have closed the dialog by now; result() is then read
  // while the dialog still lives.
  EXPECT_FALSE(dialog.isVisible());
  return dialog.result();
}

}  // namespace

TEST(TaskDialog, EachButtonGivesItsAnswer)
{
  // The button's id is itself the dialog's result, so one loop covers both sides.
  for (int id : {kTaskCancel, kTaskFirst, kTaskWithout})
    EXPECT_EQ(Answer([id](TTaskDialog& d) { QTest::mouseClick(d.Button(id), Qt::LeftButton); }), id);
}

TEST(TaskDialog, EnterTakesTheDefaultAndEscapeCancels)
{
  // The probe is not shown: default flags and texts are set by construction alone.
  TTaskDialog probe(CloseQuestion());
  EXPECT_TRUE(probe.Button(kTaskFirst)->isDefault());
  EXPECT_FALSE(probe.Button(kTaskCancel)->isDefault());
  EXPECT_EQ(probe.findChild<QLabel*>("title")->text(), "Confirm");
  EXPECT_EQ(probe.windowTitle(), "Terivane");

  EXPECT_EQ(Answer([](TTaskDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }), kTaskCancel);
  // Return goes to the widget with the focus, so this also fails if the focus starts on a button
  // other than the default.
  EXPECT_EQ(Answer([](TTaskDialog& d) { QTest::keyClick(d.focusWidget(), Qt::Key_Return); }), kTaskFirst);
  EXPECT_EQ(Answer([](TTaskDialog& d) { d.close(); }), kTaskCancel);
}

TEST(QtPrompts, FileDialogFollowsItsSetupAndTheTypeChangeHandler)
{
  TFileDialogSetup setup;
  setup.fTitle = "Save Static Boundary Layer to Disk";
  setup.fTypes = {{"Terivane Static Boundary File", "*.sbf"}, {"Google KML", "*.kml"}, {"Google KMZ", "*.kmz"}};
  // Type indexes count from 1, hence the "- 1" in the handler below.
  setup.fTypeIndex = 1;
  setup.fDefaultExtension = ".sbf";
  setup.fFileName = "/tmp/Counties.sbf";
  int changes = 0;
  // The handler edits the setup it is handed, and the edit must reach the dialog: filter 3 sets
  // ".kmz", and the suffix becomes "kmz". The setup is written to after configuring, so it has to
  // outlive its use by the dialog.
  setup.fOnTypeChange = [&changes](TFileDialogSetup& s) {
    ++changes;
    s.fDefaultExtension = QStringList{".sbf", ".kml", ".kmz"}[s.fTypeIndex - 1];
  };
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  ConfigureFileDialog(dialog, setup, true);
  const QStringList filters = FileDialogFilters(setup);
  EXPECT_EQ(filters[0], "Terivane Static Boundary File (*.sbf)");
  EXPECT_EQ(dialog.nameFilters(), filters);
  EXPECT_EQ(dialog.selectedNameFilter(), filters[0]);
  EXPECT_EQ(dialog.defaultSuffix(), "sbf");
  EXPECT_EQ(dialog.windowTitle(), setup.fTitle);
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));

  // Nobody can pick a filter in a hidden dialog, so the signal is raised by hand.
  Q_EMIT dialog.filterSelected(filters[2]);
  EXPECT_EQ(setup.fTypeIndex, 3);
  EXPECT_EQ(dialog.defaultSuffix(), "kmz");
  Q_EMIT dialog.filterSelected(filters[2]);  // same type again: no change event
  EXPECT_EQ(changes, 1);

  TFileDialogSetup several;
  several.fTypes = {{"Excel Files", "*.xlsx;*.xls;*.xlsm"}};
  // Masks are separated by semicolons in the setup and by spaces in a Qt filter.
  EXPECT_EQ(FileDialogFilters(several)[0], "Excel Files (*.xlsx *.xls *.xlsm)");
  // Captions that name their masks already, as the writers' filters do, get
  // them once; a caption naming other masks keeps its own and gets the list.
  TFileDialogSetup named;
  named.fTypes = {{"GeoJSON Files (*.geojson)", "*.geojson"},
                  {"Excel 2007-2010 Format (*.xlsx)", "*.xlsx"},
                  {"Excel Files (*.xlsx)", "*.xlsx;*.xls"}};
  EXPECT_EQ(FileDialogFilters(named),
            QStringList({"GeoJSON Files (*.geojson)", "Excel 2007-2010 Format (*.xlsx)",
                         "Excel Files (*.xlsx) (*.xlsx *.xls)"}));

  // Without a folder anywhere the dialog starts in the documents folder, not
  // the working directory; a folder or a name with a folder decides otherwise.
  const struct {
    QString fFileName, fFolder, fExpected;
  } starts[] = {
      {"", "", UserDocumentsFolder()},
      {"Counties.sbf", "", UserDocumentsFolder()},
      {"Counties.sbf", QDir::tempPath(), QDir::tempPath()},
      {QDir::rootPath() + "Counties.sbf", QDir::tempPath(), QDir::rootPath()},
  };
  // In the last row the folder within the name wins over fFolder.
  for (const auto& start : starts) {
    SCOPED_TRACE(start.fFileName.toStdString() + " in " + start.fFolder.toStdString());
    TFileDialogSetup plain;
    plain.fFileName = start.fFileName;
    plain.fFolder = start.fFolder;
    QFileDialog opened;
    opened.setOption(QFileDialog::DontUseNativeDialog);
    ConfigureFileDialog(opened, plain, false);
    EXPECT_EQ(QDir(opened.directory()).absolutePath(), QDir(start.fExpected).absolutePath());
  }
}

TEST(QtPrompts, ModalHooksRunAroundDialogs)
{
  TQtPrompts prompts;
  QStringList calls;
  prompts.fOnBeforeModal = [&calls]() { calls << "freeze"; };
  prompts.fOnAfterModal = [&calls]() { calls << "thaw"; };
  // Answer the box from inside its own event loop.
  QTimer answer;
  answer.setInterval(10);
  // The timer repeats, because a tick may come before the box is up; it stops at the first box
  // found, so just one Escape is sent.
  QObject::connect(&answer, &QTimer::timeout, [&answer]() {
    if (QWidget* box = QApplication::activeModalWidget()) {
      answer.stop();
      QTest::keyClick(box, Qt::Key_Escape);
    }
  });
  answer.start();
  EXPECT_FALSE(prompts.YesNo(TPromptKind::pkConfirmation, "Confirm", "Would you like to close this view?"));
  EXPECT_EQ(calls, QStringList({"freeze", "thaw"}));
}
