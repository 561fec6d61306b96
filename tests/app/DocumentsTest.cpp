/*
 * Drives the main window through the life of a document: saving, opening, converting, dropping,
 * replacing and closing. Scripted prompts stand in for the dialogs, so a test queues its answers
 * before it calls a command and afterwards reads the recorded prompts. MakeWork fills the project
 * with 203 territories, which makes the files large enough for a 4096-byte limit to break a save
 * halfway. Results are checked in the window, in the bytes on disk and, for the file formats, by a
 * separate Python reader. The later tests watch when a replaced project is freed, which depends on
 * the window painting.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "geography/ui/DataLoadForm.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "widgets/MainStatusBar.h"
#include "widgets/QtPrompts.h"
#include "widgets/CommandRegistry.h"
#include "widgets/ViewTabBar.h"
#include "commands/CommandCenter.h"
#include "map/zoom/MapZoom.h"
#include "geometry/GeoPoint.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "project/MRU.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "support/Prompts.h"
#include "tests/common/TestSupport.h"

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. Callers therefore
// compare the result with bytes they know not to be empty, or check its size.
QByteArray ReadAll(const QString& fileName)
{
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that. A failed open is reported but ends just this
// helper, and the calling test goes on without the file.
void WriteAll(const QString& fileName, const QByteArray& bytes)
{
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Files written while it lives fail once they pass a few kilobytes.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t bytes)
  {
    // By default the signal for passing the limit ends the process. Ignored, the write fails with
    // an error instead, which is what the code under test has to handle. The signal stays ignored
    // after the object is gone.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &fOld);
    rlimit limit = fOld;
    // Only the soft limit is lowered. The hard limit is kept as it was, because an ordinary
    // process could not raise it again and the destructor could then not restore the old state.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit holds for the whole process, not for one file, so each object is kept in a block
  // around the single call that is meant to fail.
  ~TFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &fOld); }

private:
  rlimit fOld{};
};

// Gives each test a fresh main window, a temporary folder and a scripted set of prompts. A dialog
// with no queued file counts as cancelled but is still recorded, and several tests use that on
// purpose.
class DocumentsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    InstalledDataRoot();
    fForm = std::make_unique<TMainForm>(QStringList());
    fForm->resize(900, 600);
    fForm->show();
    // Lets the window handle its pending show and paint events, so that a test starts with a
    // window that is already up.
    QApplication::processEvents();
  }
  void TearDown() override
  {
    // The window may already be gone: ClosingRightAfterOpeningFreesEveryProject resets it itself.
    // Otherwise the flag is cleared, since most tests leave changes behind.
    if (fForm)
      fForm->SetProjectDirty(false);
    fForm.reset();
  }

  QString Path(const QString& name) const { return fDir.filePath(name); }

  // Three coloured territories holding a few counties each.
  void MakeWork()
  {
    TSalesForceAlignment& alignment = *fForm->Alignment();
    const struct {
      const char* fId;
      TColor fColor;
      std::vector<const char*> fZips;
    } territories[] = {
        {"North", TColor(0x3366CC), {"17031", "17043", "17197"}},
        {"South", TColor(0x22AA44), {"48201", "48157"}},
        {"West", TColor(0x0000FF), {"06037"}},
    };
    for (const auto& t : territories) {
      // The list takes ownership of the new territory, so it is fetched again by its ID before it
      // is coloured and given zip codes.
      alignment.Territory().Add(std::make_unique<TTerritory>(QString::fromLatin1(t.fId), 0, 0), false);
      TTerritory* territory = alignment.Territory().Territory(QString::fromLatin1(t.fId));
      ASSERT_TRUE(territory);
      territory->SetColor(t.fColor);
      TTerritoryZips zips;
      for (const char* id : t.fZips) {
        TZipcode* zip = alignment.Zipcode().Find(QString::fromLatin1(id), false);
        ASSERT_TRUE(zip) << id;
        zips.Add(zip);
      }
      // The assignment goes through the command center, as a user's edit would. That sets the
      // dirty flag, which is asserted at the end.
      fForm->CommandCenter().AssignZips(territory, zips);
    }
    // The other counties in 200 more territories, so that the files are
    // written in several pieces.
    TAlignmentZipcodes& all = alignment.Zipcode();
    // Unassigned counties are dealt out in turn by index modulo 200: index 203 goes to group 3,
    // which becomes X003. Together with North, South and West that makes the 203 territories the
    // tests count.
    std::vector<TTerritoryZips> rest(200);
    for (std::int32_t i = 0; i < all.Count(); ++i)
      if (!all.Zipcode(i)->Territory())
        rest[std::size_t(i) % rest.size()].Add(all.Zipcode(i));
    for (std::size_t t = 0; t < rest.size(); ++t) {
      // The number is padded to three digits in base 10, so group 7 becomes X007 and the IDs run
      // from X000 to X199.
      const QString id = QStringLiteral("X%1").arg(t, 3, 10, QLatin1Char('0'));
      alignment.Territory().Add(std::make_unique<TTerritory>(id, 0, 0), false);
      fForm->CommandCenter().AssignZips(alignment.Territory().Territory(id), rest[t]);
    }
    ASSERT_TRUE(fForm->ProjectDirty());
  }

  // Gives an empty string both for a zip code the geography lacks and for one that no territory
  // holds, so a comparison with an ID fails in either case without touching a null pointer.
  QString TerritoryOf(const char* zipId) const
  {
    TZipcode* zip = fForm->Alignment()->Zipcode().Find(QString::fromLatin1(zipId), false);
    return zip && zip->Territory() ? zip->Territory()->ID() : QString();
  }

  // Collects the texts of the recorded prompts for failure messages, so that an unexpected prompt
  // can be read in the test output.
  QStringList Texts() const
  {
    QStringList texts;
    for (const auto& r : fPrompts.fRecords)
      texts << r.fText;
    return texts;
  }

  QTemporaryDir fDir;
  // The order of these members matters: they are destroyed from the last to the first, so the
  // window goes before the scope that installed the prompts, and the scope before the prompts it
  // points to.
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  std::unique_ptr<TMainForm> fForm;
};

}  // namespace

TEST_F(DocumentsTest, SaveAsThenOpenRestoresTheWorkInBothForms)
{
  struct TCase {
    const char* fName;
    int fType;
    const char* fPeer;
  };
  // Each case brings a small Python reader that knows nothing of the C++ code. The compressed form
  // is a zlib stream with two little-endian 32-bit numbers, the first being the count of UTF-16
  // units, followed by the text. The plain form is UTF-8 with a byte order mark. Both readers
  // print the number of territories.
  const TCase cases[] = {
      {"work.terivane", 1, R"(
import json, struct, sys, zlib
raw = zlib.decompress(open(sys.argv[1], 'rb').read())
n, size = struct.unpack('<ii', raw[:8])
root = json.loads(raw[8:8 + 2 * n].decode('utf-16-le'))
print(len(root['Alignment']['Territories']['Territory List']))
)"},
      {"work.json", 2, R"(
import json, sys
root = json.load(open(sys.argv[1], encoding='utf-8-sig'))
print(len(root['Alignment']['Territories']['Territory List']))
)"},
  };
  MakeWork();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    const QString file = Path(QString::fromLatin1(c.fName));
    // The dialog returns just "work" and the chosen type: 1 has to add .terivane and 2 has to add
    // .json.
    fPrompts.QueueFile(Path(QFileInfo(file).completeBaseName()), c.fType);  // typed without extension
    ASSERT_TRUE(fForm->actSaveAsExecute());
    ASSERT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(fForm->Project()->FileName(), file);
    EXPECT_EQ(fForm->DocumentName(), file);
    EXPECT_EQ(fForm->MRU().RecentFile(0), file);
    EXPECT_FALSE(fForm->ProjectDirty());  // the file holds every change
    const TPeerResult peer = RunPeerPython(c.fPeer, {file});
    ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
    EXPECT_EQ(peer.fStdout.trimmed(), QStringLiteral("203"));
    // The text is taken from memory right after the save and serves as the reference. The reopened
    // project must give the same text, so anything lost in writing or reading shows up.
    const QByteArray saved = fForm->Project()->JSONText();
    const int views = fForm->ViewCount();

    // Changes after the save, thrown away on opening the file again.
    TTerritory* west = fForm->Alignment()->Territory().Territory(QStringLiteral("West"));
    west->SetColor(TColor(0x123456));
    // Setting a colour directly on the territory does not go through the command center, so the
    // flag is set by hand. Without it, Open would have no reason to ask.
    fForm->SetProjectDirty(true);
    TProject* before = fForm->Project();
    fPrompts.QueueTaskAnswer(kTaskWithout);
    fPrompts.QueueFile(file);
    fForm->actOpenExecute();
    // Comparing addresses is sound here because the replaced project is kept until the new map has
    // been painted, so the new one cannot have been given the same address.
    ASSERT_NE(fForm->Project(), before);
    EXPECT_EQ(fForm->Project()->FileName(), file);
    EXPECT_FALSE(fForm->ProjectDirty());
    EXPECT_EQ(fForm->Project()->JSONText(), saved);
    EXPECT_EQ(fForm->Alignment()->Territory().Count(), 203);
    EXPECT_EQ(fForm->Alignment()->Territory().Territory(QStringLiteral("West"))->Color(), TColor(0x0000FF));
    EXPECT_EQ(fForm->Alignment()->Territory().Territory(QStringLiteral("North"))->Color(), TColor(0x3366CC));
    EXPECT_EQ(TerritoryOf("17043"), QStringLiteral("North"));
    EXPECT_EQ(TerritoryOf("48157"), QStringLiteral("South"));
    EXPECT_EQ(TerritoryOf("06037"), QStringLiteral("West"));
    // This county is not in any of the three named lists, so MakeWork must have put it in one of
    // the X groups.
    EXPECT_TRUE(TerritoryOf("36061").startsWith(QLatin1Char('X')));
    EXPECT_EQ(fForm->ViewCount(), views);
    EXPECT_EQ(fForm->CommandCenter().Alignment(), fForm->Alignment());
    // The history belongs to the project that was replaced. Steps kept from it would refer to
    // objects of the old alignment.
    EXPECT_EQ(fForm->CommandCenter().Count(), 0);
    EXPECT_EQ(fForm->DocumentName(), file);
    EXPECT_EQ(fForm->FreezeDepth(), 0);
    EXPECT_EQ(fForm->ChromeTabs()->Count(), views);

    // Save writes in place, in the file's own form, and clears the flag.
    fForm->Alignment()->Territory().Territory(QStringLiteral("South"))->SetColor(TColor(0x0A0B0C));
    fForm->SetProjectDirty(true);
    // The number of file dialogs so far. It must not grow, as a project that already has a usable
    // name is saved without asking for one.
    const size_t dialogs = fPrompts.fFileRecords.size();
    ASSERT_TRUE(fForm->actSaveExecute());
    EXPECT_EQ(fPrompts.fFileRecords.size(), dialogs);
    EXPECT_FALSE(fForm->ProjectDirty());
    // The two sides must agree for both forms: a compressed name must go with a file that lacks
    // the UTF-8 byte order mark, and a JSON name with a file that starts with it.
    EXPECT_EQ(IsCompressedProjectFileName(file), ReadAll(file).left(3) != QByteArray("\xEF\xBB\xBF"));
    // The file is read into a second project, so the colour is proved to be on disk and not just
    // in the window's own copy.
    std::unique_ptr<TProject> check = TProject::OpenFile(file, fForm->BaseGeographyList());
    EXPECT_EQ(check->Alignment().Territory().Territory(QStringLiteral("South"))->Color(), TColor(0x0A0B0C));
  }
  EXPECT_TRUE(fPrompts.fRecords.size() == 2u) << Texts().join('|').toStdString();  // the two open questions
}

TEST_F(DocumentsTest, FilesThatCannotBeOpenedKeepTheProjectAndSayWhy)
{
  MakeWork();
  const QString notice = ProjectCopyrightNotice();
  const QByteArray missing = QStringLiteral("{\"Copyright Notice\":\"%1\",\"Country\":\"Atlantis\","
                                            "\"Description\":\"Sunken Counties\",\"Shape ID\":\"SUNK\","
                                            "\"Version of Geography\":7}")
                                 .arg(notice)
                                 .toUtf8();
  // The open project's own header with its alignment taken away or replaced
  // by a number.
  QJsonObject header = QJsonDocument::fromJson(fForm->Project()->JSONText()).object();
  // Makes sure the key is really there under this name. Otherwise removing it would change nothing
  // and the case would test a complete file.
  ASSERT_TRUE(header.contains(QStringLiteral("Alignment")));
  header.remove(QStringLiteral("Alignment"));
  const QByteArray noAlignment = QJsonDocument(header).toJson();
  // The alignment is now present but is a number where an object is expected, so a check that
  // merely looks for the key would let it through.
  header.insert(QStringLiteral("Alignment"), 5);
  const QByteArray numberAlignment = QJsonDocument(header).toJson();
  struct TCase {
    const char* fName;
    QByteArray fBytes;
    QString fText;
  };
  const TCase cases[] = {
      {"noalignment.json", noAlignment, "This is not a valid Terivane file"},
      {"numberalignment.json", numberAlignment, "This is not a valid Terivane file"},
      {"corrupt.terivane", "this is no zlib stream", "Cannot Load File"},
      {"truncated.json", "{\"Copyright Notice\":", "This is not a valid Terivane file"},
      {"foreign.json", "{\"Copyright Notice\":\"Someone Else\",\"Country\":\"United States\"}",
       "This is not a valid Terivane file"},
      {"old.tvb", "garbage", "This is not a valid Terivane file"},
      {"book.ptv", "PK", "Cannot Load File"},
  };
  // The pointer shows that the project was not replaced, and the text taken next shows that it was
  // not partly overwritten by a load that failed midway.
  TProject* project = fForm->Project();
  const QByteArray json = project->JSONText();
  const QString documentName = fForm->DocumentName();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    const QString file = Path(QString::fromLatin1(c.fName));
    WriteAll(file, c.fBytes);
    // Cleared for each case, so that the count of one below covers this load alone. The project is
    // dirty, yet the single prompt is the error: LoadFile itself asks nothing about unsaved work.
    fPrompts.fRecords.clear();
    fForm->LoadFile(file);
    ASSERT_EQ(fPrompts.fRecords.size(), 1u) << Texts().join('|').toStdString();
    EXPECT_TRUE(fPrompts.fRecords[0].fText.startsWith(c.fText)) << fPrompts.fRecords[0].fText.toStdString();
    EXPECT_TRUE(fPrompts.fRecords[0].fText.contains(file)) << fPrompts.fRecords[0].fText.toStdString();
    // A file that cannot be inflated says why in the detail text.
    if (QString::fromLatin1(c.fName).endsWith(QLatin1String(".terivane"))) {
      // The detail text names the file and the zlib error, while the main text keeps to the
      // general message.
      EXPECT_TRUE(fPrompts.fRecords[0].fDetail.startsWith(file + ": ")) << fPrompts.fRecords[0].fDetail.toStdString();
      EXPECT_TRUE(fPrompts.fRecords[0].fDetail.contains(QStringLiteral("zlib"))) << fPrompts.fRecords[0].fDetail.toStdString();
    }
    EXPECT_EQ(fForm->Project(), project);
    EXPECT_EQ(fForm->Project()->JSONText(), json);
    EXPECT_EQ(fForm->DocumentName(), documentName);
    EXPECT_TRUE(fForm->ProjectDirty());
    // Loading freezes the window and marks it busy. Both must be undone on the failing path too,
    // or the window would stay blocked.
    EXPECT_EQ(fForm->FreezeDepth(), 0);
    EXPECT_FALSE(fForm->IsBusy());
    // A file that could not be opened must not be put at the head of the recent files.
    EXPECT_NE(fForm->MRU().RecentFile(0), file);
  }
  // A file whose geography is not installed: the notice names it, and the
  // project stays.
  const QString file = Path(QStringLiteral("missing.json"));
  WriteAll(file, missing);
  // The last argument lists what the notice has to name: the country, the description and the
  // geography version from the header above.
  ExpectInvalidGeographyNotice(*fForm, fPrompts, file, "Atlantis|Sunken Counties|7");
}

TEST_F(DocumentsTest, FailedSavesKeepTheOldFileTheNamesAndTheFlag)
{
  MakeWork();
  for (const char* name : {"kept.terivane", "kept.json"}) {
    SCOPED_TRACE(name);
    const QString file = Path(QString::fromLatin1(name));
    fPrompts.QueueFile(file);
    ASSERT_TRUE(fForm->actSaveAsExecute());
    fForm->SetProjectDirty(true);
    const QByteArray old = ReadAll(file);
    // The file must be far larger than the 4096 bytes allowed below. A smaller one could be
    // written in full under the limit, and the save would not fail.
    ASSERT_GT(old.size(), 20000);
    fPrompts.fRecords.clear();
    {
      TFileSizeLimit limit(4096);  // the new file breaks off after 4 KB
      EXPECT_FALSE(fForm->actSaveExecute());
    }
    // The old bytes must survive complete. Writing straight into the existing file would already
    // have cut it to 4 KB by the time the error came.
    EXPECT_EQ(ReadAll(file), old);
    EXPECT_TRUE(fForm->ProjectDirty());
    EXPECT_EQ(fForm->Project()->FileName(), file);
    ASSERT_EQ(fPrompts.fRecords.size(), 1u);
    EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
    // Save and Save As use different capitals in this message, "Error saving file" here and "Error
    // Saving File" further down, and startsWith tells them apart.
    EXPECT_TRUE(fPrompts.fRecords[0].fText.startsWith(QStringLiteral("Error saving file\n\n") + file));

    // Save As over another existing file that fails halfway.
    const QString other = Path(QStringLiteral("other.") + QFileInfo(file).suffix());
    // A hundred known bytes stand for someone's existing file. The suffix is that of the first
    // file, so the same form is written over it.
    WriteAll(other, QByteArray(100, 'x'));
    fPrompts.QueueFile(other);
    {
      TFileSizeLimit limit(4096);
      EXPECT_FALSE(fForm->actSaveAsExecute());
    }
    EXPECT_EQ(ReadAll(other), QByteArray(100, 'x'));
    // The new name may be taken over only after the write has succeeded. Otherwise the next Save
    // would go to a file that does not hold this project.
    EXPECT_EQ(fForm->Project()->FileName(), file);
    EXPECT_EQ(fForm->DocumentName(), file);
    EXPECT_TRUE(fForm->ProjectDirty());
    EXPECT_TRUE(fPrompts.fRecords.back().fText.startsWith(QStringLiteral("Error Saving File\n\n") + other));
    EXPECT_EQ(fForm->MRU().RecentFile(0), file);
  }
}

TEST_F(DocumentsTest, OtherFilesAreNeverOverwrittenBySave)
{
  MakeWork();
  for (const char* name : {"legacy.tvb", "book.ptv", "notes.bak"}) {
    SCOPED_TRACE(name);
    const QString file = Path(QString::fromLatin1(name));
    // The proposal keeps the base name and changes the extension, so legacy.tvb gives
    // legacy.terivane.
    const QString proposed = QFileInfo(file).completeBaseName() + QStringLiteral(".terivane");
    WriteAll(file, "original bytes");
    // Gives the project the foreign name without loading anything, which puts Save in the position
    // of having to overwrite a file of a kind it does not write.
    fForm->Project()->SetFileName(file);
    fForm->SetProjectDirty(true);
    fPrompts.fFileRecords.clear();
    // Cancelled: nothing written, nothing renamed.
    EXPECT_FALSE(fForm->actSaveExecute());
    // No file was queued, so the dialog that Save had to open counts as cancelled. Its record
    // shows what was proposed.
    ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
    EXPECT_EQ(fPrompts.fFileRecords[0].fKind, TScriptedPrompts::TFileRecord::fdSave);
    EXPECT_EQ(fPrompts.fFileRecords[0].fFileName, proposed);
    EXPECT_EQ(fPrompts.fFileRecords[0].fTypeIndex, 1);
    EXPECT_EQ(fForm->Project()->FileName(), file);
    // Confirmed: the compressed form under the new name.
    fPrompts.QueueFile(Path(proposed));
    EXPECT_TRUE(fForm->actSaveExecute());
    EXPECT_EQ(ReadAll(file), QByteArray("original bytes"));
    EXPECT_EQ(fForm->Project()->FileName(), Path(proposed));
    EXPECT_TRUE(TProject::OpenFile(Path(proposed), fForm->BaseGeographyList()));
    // A name of another kind typed in the dialog is refused.
    fPrompts.QueueFile(file);
    fPrompts.fRecords.clear();
    // The queued answer is the foreign file itself. Save As must turn it down with one error
    // message, and the bytes checked next must be unchanged.
    EXPECT_FALSE(fForm->actSaveAsExecute());
    EXPECT_EQ(ReadAll(file), QByteArray("original bytes"));
    ASSERT_EQ(fPrompts.fRecords.size(), 1u);
    EXPECT_TRUE(fPrompts.fRecords[0].fText.startsWith(QStringLiteral("Error Saving File")));
  }
}

TEST_F(DocumentsTest, ClosingWithUnsavedWorkGoesOnlyAfterASave)
{
  MakeWork();
  TProject* project = fForm->Project();
  // The save dialog cancelled.
  fPrompts.QueueTaskAnswer(kTaskFirst);
  // The first answer means saving. The project has no name yet, so that opens a file dialog, and
  // as none is queued it is cancelled. Closing must then be given up, or the work would be lost.
  EXPECT_FALSE(fForm->close());
  EXPECT_EQ(fForm->Project(), project);
  EXPECT_TRUE(fForm->ProjectDirty());
  EXPECT_EQ(fForm->Alignment()->Territory().Count(), 203);
  // The save failing halfway.
  const QString file = Path(QStringLiteral("close.terivane"));
  fPrompts.QueueFile(file);
  ASSERT_TRUE(fForm->actSaveAsExecute());
  EXPECT_FALSE(fForm->ProjectDirty());
  fForm->SetProjectDirty(true);
  // The bytes of the good save, compared after the failed one to show that a refused close leaves
  // the file as it was.
  const QByteArray old = ReadAll(file);
  fPrompts.QueueTaskAnswer(kTaskFirst);
  {
    TFileSizeLimit limit(4096);
    // The project has a name now, so saving goes straight to the file and fails on the limit
    // instead of on a cancelled dialog.
    EXPECT_FALSE(fForm->close());
  }
  EXPECT_TRUE(fForm->isVisible());
  EXPECT_TRUE(fForm->ProjectDirty());
  EXPECT_EQ(ReadAll(file), old);
  // The save succeeding closes the window.
  fPrompts.QueueTaskAnswer(kTaskFirst);
  EXPECT_TRUE(fForm->close());
  EXPECT_FALSE(fForm->ProjectDirty());
  // Through the command: a clean project closes without a question.
  fForm->show();
  // Closing only hid the window, so it can be shown and closed a second time. The number of
  // prompts must stay the same, because the save has cleared the flag.
  const size_t asked = fPrompts.fRecords.size();
  fForm->Commands()->Execute(QStringLiteral("actClose"));
  EXPECT_FALSE(fForm->isVisible());
  EXPECT_EQ(fPrompts.fRecords.size(), asked);
}

TEST_F(DocumentsTest, OpenAndRecentFilesAskFirstAndStopOnCancel)
{
  MakeWork();
  const QString file = Path(QStringLiteral("recent.terivane"));
  fPrompts.QueueFile(file);
  ASSERT_TRUE(fForm->actSaveAsExecute());
  fForm->SetProjectDirty(true);
  TProject* project = fForm->Project();
  // Cancel ends Open before its dialog.
  fPrompts.QueueTaskAnswer(kTaskCancel);
  // Cleared so that an empty list afterwards proves that Open stopped at the question and did not
  // get as far as its dialog.
  fPrompts.fFileRecords.clear();
  fForm->actOpenExecute();
  EXPECT_TRUE(fPrompts.fFileRecords.empty());
  EXPECT_EQ(fForm->Project(), project);
  ASSERT_FALSE(fPrompts.fRecords.empty());
  EXPECT_EQ(fPrompts.fRecords.back().fText, QStringLiteral("You have unsaved changed — what would you like to do?"));
  // Saving first with the dialog cancelled ends it too (the file exists, so
  // Save writes in place: make it fail).
  fPrompts.QueueTaskAnswer(kTaskFirst);
  {
    TFileSizeLimit limit(4096);
    // Item 0 is the file just saved, the head of the recent list. The save chosen in the question
    // fails, so the entry must not be opened and the project stays dirty.
    fForm->dxBarApplicationMenuExtraPaneItemClick(0);
  }
  EXPECT_EQ(fForm->Project(), project);
  EXPECT_TRUE(fForm->ProjectDirty());
  // Saving first, then the recent entry opens.
  fPrompts.QueueTaskAnswer(kTaskFirst);
  fForm->dxBarApplicationMenuExtraPaneItemClick(0);
  // With the limit gone the same click saves first and then loads the file again. That gives a new
  // project object with the same 203 territories.
  EXPECT_NE(fForm->Project(), project);
  EXPECT_EQ(fForm->Project()->FileName(), file);
  EXPECT_EQ(fForm->Alignment()->Territory().Count(), 203);
  // A recent entry whose file is gone leaves the list.
  const QString gone = Path(QStringLiteral("gone.terivane"));
  WriteAll(gone, "x");
  // The entry becomes item 0 while its file still exists. The file is removed next, so the click
  // meets a name with nothing behind it.
  fForm->MRU().AddRecent(gone);
  QFile::remove(gone);
  // Read again because the click above replaced the project, and the older pointer no longer
  // stands for the open one.
  project = fForm->Project();
  fForm->dxBarApplicationMenuExtraPaneItemClick(0);
  EXPECT_EQ(fForm->Project(), project);
  // With the dead entry removed, the file saved earlier moves back to the head of the list.
  EXPECT_EQ(fForm->MRU().RecentFile(0), file);
}

TEST_F(DocumentsTest, DroppedSpreadsheetReachesTheDataImport)
{
  // The extension is in capitals, so the test also shows that the kind of file is recognised
  // whatever its case.
  const QString sheet = Path(QStringLiteral("accounts.XLSX"));
  const QString project = Path(QStringLiteral("other.terivane"));
  WriteAll(sheet, "a,b\n1,2\n");
  WriteAll(project, "x");
  // Builds a drop event from local file URLs in the given order. The data and the event live on
  // the stack, which is enough because event() handles the drop before it returns.
  auto drop = [this](const QStringList& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : files)
      urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Straight to the window: without a drag in progress the application
    // would not route a drop.
    static_cast<QObject*>(fForm.get())->event(&event);
  };
  // The wizard that opens is cancelled at once.
  int wizards = 0;
  // Has to be called before the drop, as the wizard is modal and the drop does not return until it
  // closes. The counter goes up only if a wizard was really open.
  const auto cancelWizard = [&] {
    QTimer::singleShot(0, [&] {
      if (auto* form = qobject_cast<TDataLoadForm*>(QApplication::activeModalWidget())) {
        ++wizards;
        form->Cancel();
      }
    });
  };
  TProject* before = fForm->Project();
  cancelWizard();
  // With the project file first and the sheet second, no wizard opens and no message appears. The
  // next drop swaps the two, and then the wizard opens once.
  drop({project, sheet});  // only the first counts
  EXPECT_TRUE(fPrompts.fRecords.empty());
  EXPECT_EQ(wizards, 0);
  cancelWizard();
  drop({sheet, project});
  EXPECT_EQ(wizards, 1);
  EXPECT_TRUE(fPrompts.fRecords.empty());
  EXPECT_EQ(fForm->Project(), before);
}

TEST_F(DocumentsTest, NewProjectAsksThenStartsOnTheDefaultGeography)
{
  MakeWork();
  TProject* project = fForm->Project();
  // Cancel at the question must leave the same project object open. The project was never saved,
  // so the question has the wording without a file name.
  fPrompts.QueueTaskAnswer(kTaskCancel);
  fForm->actNewProjectExecute();
  EXPECT_EQ(fForm->Project(), project);
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, QStringLiteral("You have not saved this file - what would you like to do?"));

  const QString file = Path(QStringLiteral("today.terivane"));
  fPrompts.QueueFile(file);
  ASSERT_TRUE(fForm->actSaveAsExecute());
  fForm->SetProjectDirty(true);  // changed since
  fPrompts.QueueTaskAnswer(kTaskWithout);
  // The form for a new project blocks the command, so what finishes it has to be arranged
  // beforehand.
  FinishNewFormWhenShown();
  fForm->actNewProjectExecute();
  // The text gives the time of the last save between these two parts. That time differs on each
  // run, so just the start and the end are compared.
  EXPECT_TRUE(fPrompts.fRecords.back().fText.startsWith(
      QStringLiteral("Your current file (today.terivane) has changed since you last saved it at ")))
      << fPrompts.fRecords.back().fText.toStdString();
  EXPECT_TRUE(fPrompts.fRecords.back().fText.endsWith(QStringLiteral("- what would you like to do?")));
  ASSERT_NE(fForm->Project(), project);
  // The new project has no territories but a full geography of 3230 zip codes, so it is ready to
  // work on and not merely empty.
  EXPECT_EQ(fForm->Alignment()->Territory().Count(), 0);
  EXPECT_EQ(fForm->Alignment()->Zipcode().Count(), 3230);
  EXPECT_TRUE(fForm->Project()->FileName().isEmpty());
  EXPECT_TRUE(fForm->DocumentName().isEmpty());
  // Qt shows its modified mark in the place of [*]. The placeholder stays in what windowTitle()
  // returns, so the title is compared with it.
  EXPECT_EQ(fForm->windowTitle(), QStringLiteral("Terivane[*]"));
  EXPECT_EQ(fForm->CommandCenter().Alignment(), fForm->Alignment());
  EXPECT_EQ(fForm->CurrentViewIndex(), 0);
  EXPECT_EQ(fForm->FreezeDepth(), 0);
  EXPECT_TRUE(fForm->MapZoom()->PixelsPerDegree() > 0);
  // An empty new project closes without a question.
  const size_t asked = fPrompts.fRecords.size();
  EXPECT_TRUE(fForm->close());
  EXPECT_EQ(fPrompts.fRecords.size(), asked);
}

TEST_F(DocumentsTest, ConversionBetweenTheTwoFormsKeepsTheText)
{
  MakeWork();
  const QString json = Path(QStringLiteral("plain.json"));
  fPrompts.QueueFile(json);
  ASSERT_TRUE(fForm->actSaveAsExecute());
  TProject* project = fForm->Project();
  const QByteArray before = project->JSONText();

  fPrompts.fFileRecords.clear();
  // The command opens two dialogs, first for the source and then for the target, and the queued
  // files are handed out in that order.
  fPrompts.QueueFile(json);
  fPrompts.QueueFile(Path(QStringLiteral("packed")));  // the default extension is added
  fForm->Commands()->Execute(QStringLiteral("actToggleJSON"));
  ASSERT_EQ(fPrompts.fFileRecords.size(), 2u);
  EXPECT_EQ(fPrompts.fFileRecords[1].fTitle, QStringLiteral("Compress JSON file to Terivane"));
  // The proposed target is the source with its extension changed, in the same folder. The answer
  // queued above overrides it with another name.
  EXPECT_EQ(fPrompts.fFileRecords[1].fFileName, Path(QStringLiteral("plain.terivane")));
  const QString packed = Path(QStringLiteral("packed.terivane"));
  ASSERT_TRUE(QFileInfo(packed).isFile());
  // The script checks the format byte by byte: the zlib header of the strongest compression, a
  // unit size of 2, and a length of 8 plus two bytes per unit. The text must then equal that of
  // the JSON file without its byte order mark.
  const TPeerResult peer = RunPeerPython(R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[0] == 0x78 and data[1] == 0xDA, data[:2]
raw = zlib.decompress(data)
n, size = struct.unpack('<ii', raw[:8])
assert size == 2 and len(raw) == 8 + 2 * n
assert raw[8:].decode('utf-16-le') == open(sys.argv[2], encoding='utf-8-sig').read()
print('ok')
)",
                                         {packed, json});
  EXPECT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();

  fPrompts.QueueFile(packed);
  fPrompts.QueueFile(Path(QStringLiteral("back.json")));
  fForm->actToggleJSONExecute();
  EXPECT_EQ(fPrompts.fFileRecords.back().fTitle, QStringLiteral("Convert Terivane File to JSON"));
  // Going to the compressed form and back must give the same bytes, byte order mark included.
  EXPECT_EQ(ReadAll(Path(QStringLiteral("back.json"))), ReadAll(json));
  // The current project is neither read nor changed.
  EXPECT_EQ(fForm->Project(), project);
  EXPECT_EQ(fForm->Project()->FileName(), json);
  // The compressed file opens.
  fForm->SetProjectDirty(false);
  fForm->LoadFile(packed);
  EXPECT_EQ(fForm->Project()->FileName(), packed);
  // The text was taken before the conversion, so this shows that the converted file also loads as
  // the same project.
  EXPECT_EQ(fForm->Project()->JSONText(), before);
  // A file that is no project file of either form.
  const QString bad = Path(QStringLiteral("bad.terivane"));
  WriteAll(bad, "not zlib");
  fPrompts.QueueFile(bad);
  fPrompts.QueueFile(Path(QStringLiteral("bad.json")));
  fPrompts.fRecords.clear();
  fForm->actToggleJSONExecute();
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_TRUE(fPrompts.fRecords[0].fText.startsWith(QStringLiteral("There was an error while converting the file")));
  // A failed conversion must not leave an empty or partial target behind, which could be taken for
  // a good file.
  EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("bad.json"))));
}

TEST_F(DocumentsTest, MenuCommandsOfLaterWorkAreRegisteredDisabled)
{
  TCommandRegistry* c = fForm->Commands();
  c->UpdateAll();
  // The rules are evaluated for a new, empty project, so these commands must not depend on any
  // work being there. The ID is added to the message because a failure in the loop would not tell
  // which command it was.
  for (const char* id : {"actNewProject", "actOpen", "actSave", "actSaveAs", "actClose", "actToggleJSON", "actMergeFiles",
                         "actImportGeography", "actEncodeGeographyPack"})
    EXPECT_TRUE(c->Action(QString::fromLatin1(id))->isEnabled()) << id;
  for (const char* id : {"actOpenRepository", "actSaveAsRepository"})
    EXPECT_TRUE(c->Action(QString::fromLatin1(id))->isEnabled()) << id;
  // Without a repository there is nothing to save to.
  EXPECT_FALSE(c->Action(QStringLiteral("actSaveRepository"))->isEnabled());
  EXPECT_EQ(c->Action(QStringLiteral("actSaveRepository"))->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
  EXPECT_TRUE(c->Action(QStringLiteral("actDeleteMRU"))->isEnabled());
  EXPECT_TRUE(c->Action(QStringLiteral("actOptions"))->isEnabled());
  EXPECT_EQ(c->Action(QStringLiteral("actSave"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(c->Action(QStringLiteral("actNewProject"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
  EXPECT_EQ(c->Action(QStringLiteral("actDeleteMRU"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
  EXPECT_EQ(c->Action(QStringLiteral("actToggleJSON"))->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J));
}

namespace {

// Expires once the project frees its zoom and its alignment.
std::weak_ptr<int> WatchFreeing(TProject& project)
{
  // Both handlers hold a copy of the token, and the local one goes when the function returns. The
  // weak pointer therefore expires when the last handler is destroyed, so a leak of either the
  // zoom or the alignment keeps it alive.
  auto token = std::make_shared<int>(0);
  project.MapZoom().SetOnChange([token](TMapZoom&) {});
  project.Alignment().SetOnConfigureZipcodeTextData([token](TDataDefinition*, const TDataDefinitionArray&) {});
  return token;
}

// Runs the event loop until the condition holds or two seconds passed.
bool ProcessEventsUntil(const std::function<bool()>& done)
{
  // Each pass handles events for at most 20 ms and then tests the condition again. The condition
  // is evaluated once more at the end, so the result is right even if it became true in the last
  // pass.
  QElapsedTimer stopwatch;
  stopwatch.start();
  while (!done() && stopwatch.elapsed() < 2000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

}  // namespace

TEST_F(DocumentsTest, ReplacedProjectIsFreedOnceTheNewOneShows)
{
  MakeWork();
  const QString compressed = Path(QStringLiteral("work.terivane"));
  const QString plain = Path(QStringLiteral("work.json"));
  // Both files are written by the project itself, without dialogs, so its name and the recent
  // files play no part in what follows.
  fForm->Project()->SaveFile(compressed);
  fForm->Project()->SaveJSON(plain);

  for (const QString& file : {compressed, plain}) {
    SCOPED_TRACE(file.toStdString());
    TProject* before = fForm->Project();
    // The watch is set before the load, while this is still the open project, because the handlers
    // must belong to the object that is about to be replaced.
    const std::weak_ptr<int> old = WatchFreeing(*before);
    fForm->SetProjectDirty(false);
    // The pointer over a zip code of the old project names it.
    const TMapZoom& zoom = *fForm->MapZoom();
    // This refers into the old project, as zoom does. Neither may be used once that project has
    // been freed, and they are not used after the load.
    const TGeoPoint& cook = fForm->Alignment()->Zipcode().Find(QStringLiteral("17031"), false)->Location();
    // The county's position is turned into window pixels with the current zoom, so the pointer
    // lands on it wherever the map happens to be.
    fForm->MapPaintBoxMouseMove(Qt::NoModifier, zoom.LongitudeToX(cook.Longitude()), zoom.LatitudeToY(cook.Latitude()));
    const QString named = fForm->StatusBar()->Panel(1)->text();
    ASSERT_TRUE(named.startsWith(QStringLiteral("17031"))) << named.toStdString();
    fForm->LoadFile(file);
    // The panel named a zip code of the old project, so it has to be cleared with it and not wait
    // for the next mouse move.
    EXPECT_TRUE(fForm->StatusBar()->Panel(1)->text().isEmpty());
    ASSERT_NE(fForm->Project(), before);
    // Nothing of the window points at the old project any more, which is
    // still there until the new map has been painted.
    EXPECT_FALSE(old.expired());
    // The replaced project waits in the window's list of retired projects. Its count goes back to
    // zero after the paint below.
    EXPECT_EQ(fForm->RetiredProjectCount(), 1);
    EXPECT_EQ(fForm->CommandCenter().Alignment(), fForm->Alignment());
    EXPECT_EQ(fForm->CommandCenter().MapZoom(), fForm->MapZoom());
    EXPECT_EQ(fForm->CommandCenter().Count(), 0);
    EXPECT_EQ(fForm->RadialTerritory(), nullptr);
    EXPECT_EQ(fForm->TouchAlignBrush(), &fForm->Project()->ViewList().TouchAlign());
    EXPECT_EQ(fForm->CurrentView(), fForm->ViewAt(0));
    EXPECT_EQ(fForm->ViewList(), &fForm->Project()->ViewList());
    // Taken before events are handled, so a higher count afterwards proves that a paint came
    // before the freeing was seen.
    const int paints = fForm->PaintCount();
    ASSERT_TRUE(ProcessEventsUntil([&] { return old.expired(); }));
    EXPECT_GT(fForm->PaintCount(), paints);  // freed after the new map showed
    EXPECT_EQ(fForm->RetiredProjectCount(), 0);

    // The window works on the new project: pointer, paint, edit and undo.
    fForm->MapPaintBoxMouseMove(Qt::NoModifier, 450, 250);
    // A forced paint and a mouse move reach code that would still use the freed project if a
    // pointer to it had been left anywhere.
    fForm->MapPaintBox()->repaint();
    EXPECT_EQ(TerritoryOf("06037"), QStringLiteral("West"));
    TTerritory* north = fForm->Alignment()->Territory().Territory(QStringLiteral("North"));
    TTerritoryZips zips;
    zips.Add(fForm->Alignment()->Zipcode().Find(QStringLiteral("06037"), false));
    // The county moves from West to North and Undo takes it back, which shows that the command
    // center records and reverses steps on the new alignment.
    fForm->CommandCenter().AssignZips(north, zips);
    EXPECT_EQ(TerritoryOf("06037"), QStringLiteral("North"));
    EXPECT_TRUE(fForm->ProjectDirty());
    fForm->CommandCenter().Undo();
    EXPECT_EQ(TerritoryOf("06037"), QStringLiteral("West"));
    fForm->MapPaintBox()->repaint();
    EXPECT_EQ(fForm->StatusBar()->CountLabel()->text(), QStringLiteral("203"));
  }

  // A new project replaces the open one the same way.
  const std::weak_ptr<int> opened = WatchFreeing(*fForm->Project());
  fForm->SetProjectDirty(false);
  FinishNewFormWhenShown();
  fForm->actNewProjectExecute();
  // The new project must not free the old one at once. The wait that follows gives the window the
  // chance to paint first.
  EXPECT_FALSE(opened.expired());
  EXPECT_TRUE(ProcessEventsUntil([&] { return opened.expired(); }));
  EXPECT_EQ(fForm->Alignment()->Territory().Count(), 0);

  // A window that does not paint frees it without waiting.
  fForm->hide();
  // A hidden window gets no paint events, so freeing that waited for one would never happen. The
  // count stays the same while the old project still goes.
  const int paintsHidden = fForm->PaintCount();
  const std::weak_ptr<int> hidden = WatchFreeing(*fForm->Project());
  fForm->LoadFile(compressed);
  EXPECT_TRUE(ProcessEventsUntil([&] { return hidden.expired(); }));
  EXPECT_EQ(fForm->PaintCount(), paintsHidden);
  EXPECT_EQ(fForm->Alignment()->Territory().Count(), 203);
}

TEST_F(DocumentsTest, ClosingRightAfterOpeningFreesEveryProject)
{
  MakeWork();
  const QString file = Path(QStringLiteral("work.terivane"));
  fForm->Project()->SaveFile(file);
  fForm->SetProjectDirty(false);
  // A watch is set on each project while it is the open one, so all three can be followed after
  // two of them have been replaced.
  const std::weak_ptr<int> first = WatchFreeing(*fForm->Project());
  fForm->LoadFile(file);
  const std::weak_ptr<int> second = WatchFreeing(*fForm->Project());
  fForm->LoadFile(file);
  const std::weak_ptr<int> current = WatchFreeing(*fForm->Project());
  // No events are handled between the two loads, so neither replaced project has seen the paint
  // that would free it and both are still waiting.
  EXPECT_EQ(fForm->RetiredProjectCount(), 2);
  EXPECT_FALSE(first.expired());
  EXPECT_FALSE(second.expired());
  EXPECT_TRUE(fForm->close());
  // Destroying the window has to free the retired projects along with the open one, though the
  // paint they were waiting for did not come.
  fForm.reset();
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(second.expired());
  EXPECT_TRUE(current.expired());
}

// File dialogs that name no folder start in the current project's folder, else
// in the user's documents folder, never in the working directory.
TEST_F(DocumentsTest, FileDialogsStartInTheProjectsFolder)
{
  // Reads the record of the latest dialog. No file is queued for most of them, so they are
  // cancelled, but the folder they would have started in is still recorded.
  const auto lastFolder = [this] { return fPrompts.fFileRecords.back().fFolder; };
  const QString documents = UserDocumentsFolder();
  ASSERT_FALSE(documents.isEmpty());
  // If the tests ran in the documents folder, a dialog that wrongly used the working directory
  // would pass unnoticed, so the two must differ.
  ASSERT_NE(QDir(documents).absolutePath(), QDir::currentPath());

  // A new project: the documents folder, for opening, saving and converting.
  fForm->actOpenExecute();
  EXPECT_EQ(lastFolder(), documents);
  EXPECT_FALSE(fForm->actSaveAsExecute());
  EXPECT_EQ(lastFolder(), documents);
  fForm->actToggleJSONExecute();
  EXPECT_EQ(lastFolder(), documents);

  // Saved into a folder of its own: that folder.
  MakeWork();
  const QString file = Path(QStringLiteral("sub/work.terivane"));
  // The folder has to exist before the save below can create a file in it.
  ASSERT_TRUE(QDir(fDir.path()).mkpath(QStringLiteral("sub")));
  fPrompts.QueueFile(file, 1);
  ASSERT_TRUE(fForm->actSaveAsExecute());
  // With the flag clear, Open goes straight to its dialog, and the folder can be read without
  // answering a question first.
  fForm->SetProjectDirty(false);
  fForm->actOpenExecute();
  EXPECT_EQ(lastFolder(), QFileInfo(file).absolutePath());
  fForm->actToggleJSONExecute();
  EXPECT_EQ(lastFolder(), QFileInfo(file).absolutePath());
  // Save As proposes the file itself, in its folder.
  EXPECT_FALSE(fForm->actSaveAsExecute());
  // The name is proposed without its path, and the folder is handed over separately, as the next
  // line checks.
  EXPECT_EQ(fPrompts.fFileRecords.back().fFileName, QStringLiteral("work.terivane"));
  EXPECT_EQ(lastFolder(), QFileInfo(file).absolutePath());
}

// Zip codes the geography lacks are left out and a zip code listed in two
// territories goes to the later one; after the open the user is told once,
// with the counts and the first codes.
TEST_F(DocumentsTest, OpenTellsOfZipCodesLeftOutOrMoved)
{
  // Makes sure the sample codes suit the installed geography. Were 37001 missing, it would be
  // counted among those left out.
  ASSERT_NE(fForm->Alignment()->Zipcode().Find(QStringLiteral("37001"), false), nullptr);
  QJsonObject root = QJsonDocument::fromJson(fForm->Project()->JSONText()).object();
  QJsonObject alignment = root["Alignment"].toObject();
  QJsonObject territories = alignment["Territories"].toObject();
  // Of the five listed codes, 00000 and 99999 are not in the geography, which makes two left out.
  // 37003 is in both lists, so it ends in T2 and counts as moved.
  territories["Territory List"] = QJsonArray{
      QJsonObject{{"ID", "T1"}, {"Name", "One"}, {"Assigned Zip Codes", QJsonArray{"37001", "37003", "00000"}}},
      QJsonObject{{"ID", "T2"}, {"Name", "Two"}, {"Assigned Zip Codes", QJsonArray{"37003", "99999"}}}};
  // toObject() returned copies, so the changed parts are put back from the inside out. Without
  // these two steps the file would still hold the old territories.
  alignment["Territories"] = territories;
  root["Alignment"] = alignment;
  const QString file = Path(QStringLiteral("drops.json"));
  WriteAll(file, QJsonDocument(root).toJson());
  fPrompts.fRecords.clear();
  fForm->LoadFile(file);
  ASSERT_EQ(fForm->Alignment()->Territory().Count(), 2);
  EXPECT_EQ(fForm->Alignment()->Zipcode().Find(QStringLiteral("37003"), false)->Territory(),
            fForm->Alignment()->Territory().Territory(1));
  // Other prompts may be recorded too, so those with the wanted text are counted. More than one
  // would mean that the user was told twice, and none that the loss went unmentioned.
  int told = 0;
  for (const auto& r : fPrompts.fRecords)
    if (r.fText.contains(QStringLiteral("left out"))) {
      ++told;
      EXPECT_EQ(r.fKind, TPromptKind::pkInformation);
      EXPECT_TRUE(r.fText.contains(QStringLiteral("2 "))) << r.fText.toStdString();
      EXPECT_TRUE(r.fText.contains(QStringLiteral("00000, 99999"))) << r.fText.toStdString();
      // The moved code is given with both territories, the one it was taken from and the one that
      // has it now.
      EXPECT_TRUE(r.fText.contains(QStringLiteral("37003 (T1 to T2)"))) << r.fText.toStdString();
    }
  EXPECT_EQ(told, 1);
  fForm->SetProjectDirty(false);
}
