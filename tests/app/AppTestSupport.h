#pragma once
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QString>
#include <initializer_list>
#include <memory>

#include "app/MainForm.h"
#include "support/Colors.h"
#include "support/Prompts.h"

// The data root of the running tests, filled once with the default
// geography and the shared files (the install step of run.sh).
QString InstalledDataRoot();

// A stored colour as the pixel a picture holds.
QRgb PixelColor(TColor color);
// The pixel of a picture of the window's map at the location of a zip code.
QRgb PixelOfZip(const TMainForm& form, const QImage& map, const QString& id);
// Counties of eastern Kansas, west to east along one row.
extern const char* const kShawnee;
extern const char* const kDouglas;
extern const char* const kJohnson;
// Zooms the window's map onto eastern Kansas, where each county is tens of
// pixels across.
void ZoomToEasternKansas(TMainForm& form);
// Every text of the grid fits the width its column (or merged cell) has in
// the widget, laid out as the grid draws it: in the cell's own font, inside
// the style's margins, beside its check box and sort arrow.
class TTableGridWidget;
void ExpectColumnsHoldTheirTexts(const TTableGridWidget& widget);

// The paint-box pixel of a zip code's location.
QPoint ZipPixel(const TMainForm& form, const char* id);

// The paint box as it paints.
QImage GrabMap(const TMainForm& form);

// A new territory of the zip codes (one undo step each: the territory, its
// zip codes).
class TTerritory;
TTerritory* MakeTerritory(TMainForm& form, std::initializer_list<const char*> ids);

// A main window on the default geography, shown at 1000 x 700, with scripted
// prompts.
class TMainFormTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  std::unique_ptr<TMainForm> fForm;
};

// While on (the default), the welcome dialog and the first-run wizard that a
// window's start-up opens are closed as they show, so windows made on any
// data root start on their default project.
void SetCloseStartUpDialogs(bool value);

// Presses Finish on the new-project wizard once it shows (it runs modally);
// gives up after a few seconds.
void FinishNewFormWhenShown();

// Accepts the invalid-geography notice once it shows, first storing in seen
// "file|country|geography|version".
void AcceptInvalidGeographyNotice(QString& seen);
// Opens a file whose geography is not installed: the notice names the file
// and "country|geography|version", nothing else is shown, the project stays.
void ExpectInvalidGeographyNotice(TMainForm& form, TScriptedPrompts& prompts, const QString& file,
                                  const QString& details);
