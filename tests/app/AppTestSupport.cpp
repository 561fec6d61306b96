/*
 * Prepares the data root and the main window for the window tests and gives them helpers that turn
 * zip codes into map pixels. Modal dialogs block the code that opens them, so they are handled
 * from timers armed beforehand, which run inside the dialog's own event loop. A filter on the
 * application, installed for the whole test run, closes the start-up dialogs while
 * sCloseStartUpDialogs is on.
 */
#include "AppTestSupport.h"

#include "GridTexts.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <optional>
#include <stdexcept>

#include <QLabel>
#include <QTimer>

#include "app/MapPaintBox.h"
#include "views/ui/TableGridWidget.h"
#include "commands/CommandCenter.h"
#include "dialogs/NewForm.h"
#include "dialogs/WelcomeForm.h"
#include "geography/ui/InvalidGeographyForm.h"
#include "project/Project.h"
#include "geometry/GeoBox.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/Zipcode.h"
#include "support/DataRoot.h"
#include "support/Preferences.h"
#include "tools/GeographyBuild.h"
#include "views/TableGrid.h"

// The static initialiser installs the files on the first call alone; the root and the two
// preferences are set again on every call, so a test that changed them doesn't affect the next
// one.
QString InstalledDataRoot()
{
  static const QString root = [] {
    InstallDataFiles(DefaultSourceDataFolder());
    return DataRoot();
  }();
  SetDataRoot(root);
  // Windows made on this root start on the default project; the start-up
  // dialogs have tests of their own.
  TPreferences preferences;
  preferences.SetShowWelcomeAtStart(false);
  preferences.SetFirstTime(false);
  return root;
}

// A TColor holds red in its lowest byte: 0x0000FF gives QColor(255, 0, 0). The result is opaque,
// as QColor's alpha defaults to 255.
QRgb PixelColor(TColor color)
{
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF).rgb();
}

QRgb PixelOfZip(const TMainForm& form, const QImage& map, const QString& id)
{
  TZipcode* zip = form.Alignment()->Zipcode().Find(id, false);
  EXPECT_TRUE(zip) << id.toStdString();
  // EXPECT_TRUE doesn't end the function, so a missing zip code must return here. 0 has alpha 0
  // and so never equals a result of PixelColor.
  if (!zip)
    return 0;
  const TMapZoom& zoom = *form.MapZoom();
  return map.pixel(zoom.LongitudeToX(zip->Location().Longitude()), zoom.LatitudeToY(zip->Location().Latitude()));
}

const char* const kShawnee = "20177";
const char* const kDouglas = "20045";
const char* const kJohnson = "20091";

// The alignment must hold both counties. Shawnee and Johnson span the box; pending events are run
// afterwards so the window has taken in the new zoom.
void ZoomToEasternKansas(TMainForm& form)
{
  TAlignmentZipcodes& zips = form.Alignment()->Zipcode();
  TGeoBox box;
  box.Assign(zips.Find(QString::fromLatin1(kShawnee), false)->Location());
  box.Add(zips.Find(QString::fromLatin1(kJohnson), false)->Location());
  box.SetMargin(0.5);
  form.MapZoom()->SetZoom(box);
  QApplication::processEvents();
}

QPoint ZipPixel(const TMainForm& form, const char* id)
{
  const TZipcode* zip = form.Alignment()->Zipcode().Find(QString::fromLatin1(id), false);
  const TMapZoom& zoom = *form.MapZoom();
  return QPoint(zoom.LongitudeToX(zip->Location().Longitude()), zoom.LatitudeToY(zip->Location().Latitude()));
}

QImage GrabMap(const TMainForm& form)
{
  return form.MapPaintBox()->grab().toImage();
}

TTerritory* MakeTerritory(TMainForm& form, std::initializer_list<const char*> ids)
{
  TCommandCenter& center = form.CommandCenter();
  TTerritory* territory = center.AddTerritory();
  TTerritoryZips zips;
  for (const char* id : ids)
    zips.Add(form.Alignment()->Zipcode().Find(QString::fromLatin1(id), false));
  center.AssignZips(territory, zips);
  return territory;
}

void TMainFormTest::SetUp()
{
  InstalledDataRoot();
  fForm = std::make_unique<TMainForm>(QStringList());
  fForm->resize(1000, 700);
  fForm->show();
  QApplication::processEvents();
}

void TMainFormTest::TearDown()
{
  // A test may have released the window itself. The scripted prompts are members of the fixture
  // and outlive the window destroyed here.
  if (fForm)
    fForm->SetProjectDirty(false);
  fForm.reset();
}

namespace {

bool sCloseStartUpDialogs = true;

// Closes the start-up dialogs as they show; a wizard started by a command
// (not the first-run style) is left alone.
class TStartUpDialogCloser : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::Show && sCloseStartUpDialogs) {
      auto* newForm = qobject_cast<TNewForm*>(watched);
      QDialog* dialog = newForm && newForm->FormStyle() == nsWelcome ? static_cast<QDialog*>(newForm)
                                                                       : qobject_cast<TWelcomeForm*>(watched);
      if (dialog)
        QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
    }
    return false;
  }
};

class TStartUpDialogEnvironment : public ::testing::Environment {
public:
  void SetUp() override { qApp->installEventFilter(&fCloser); }
  void TearDown() override { qApp->removeEventFilter(&fCloser); }

private:
  TStartUpDialogCloser fCloser;
};

// The variable exists for its initialiser, which registers the environment before main runs;
// googletest then owns the object. The filter itself waits for SetUp, as it needs qApp.
[[maybe_unused]] ::testing::Environment* const sStartUpDialogEnvironment =
    ::testing::AddGlobalTestEnvironment(new TStartUpDialogEnvironment);

}  // namespace

void SetCloseStartUpDialogs(bool value) { sCloseStartUpDialogs = value; }

void FinishNewFormWhenShown()
{
  // Both objects live on the heap because the function returns before the first tick; the tick
  // that finds the wizard or gives up frees them. 250 tries of 20 ms are about five seconds.
  auto* poll = new QTimer;
  auto* tries = new int(0);
  QObject::connect(poll, &QTimer::timeout, [poll, tries] {
    auto* form = qobject_cast<TNewForm*>(QApplication::activeModalWidget());
    if (form)
      form->Finish();
    if (form || ++*tries > 250) {
      poll->stop();
      poll->deleteLater();
      delete tries;
    }
  });
  poll->start(20);
}

void ExpectColumnsHoldTheirTexts(const TTableGridWidget& widget)
{
  ExpectGridHoldsItsTexts(*widget.Model(), *widget.BodyView());
}

void AcceptInvalidGeographyNotice(QString& seen)
{
  // Arm this before the call that opens the notice, and keep seen alive until the timer has fired.
  // It fires once: without a notice at that moment, seen stays as it was.
  QTimer::singleShot(0, [&seen] {
    auto* notice = qobject_cast<TInvalidGeographyForm*>(QApplication::activeModalWidget());
    if (!notice)
      return;
    seen = QStringList({notice->FileName(), notice->lbCountry()->text(), notice->lbGeography()->text(),
                        notice->lbVersion()->text()})
               .join(QLatin1Char('|'));
    notice->accept();
  });
}

void ExpectInvalidGeographyNotice(TMainForm& form, TScriptedPrompts& prompts, const QString& file,
                                  const QString& details)
{
  TProject* before = form.Project();
  const QByteArray json = before->JSONText();
  prompts.fRecords.clear();
  QString seen;
  AcceptInvalidGeographyNotice(seen);
  form.LoadFile(file);
  EXPECT_EQ(seen, file + QLatin1Char('|') + details);
  EXPECT_TRUE(prompts.fRecords.empty());
  // The same pointer shows that the project wasn't replaced, the same JSON that it wasn't altered
  // in place. A freeze depth of 0 shows that each freeze made while loading was undone.
  EXPECT_EQ(form.Project(), before);
  EXPECT_EQ(form.Project()->JSONText(), json);
  EXPECT_EQ(form.FreezeDepth(), 0);
}
