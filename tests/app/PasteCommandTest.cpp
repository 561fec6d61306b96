// "Paste From Clipboard" through the main window: enabled with text on the
// clipboard only; the wizard runs while the map is frozen, and the map
// grabbed meanwhile shows its highlight.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "app/ModalWindows.h"
#include "app/ui/CommandRegistry.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "query/PasteForm.h"

namespace {

int PixelsOf(const QImage& image, QRgb color)
{
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      n += image.pixel(x, y) == color;
  return n;
}

// Prepares the real wizard without its modal loop, lets the test look, and
// closes it.
class TPreparedPaste : public TModalWindows {
public:
  explicit TPreparedPaste(std::function<void(TPasteForm&)> look) : fLook(std::move(look)) {}

  void Paste(TCommandCenter& command, TMapSelection& selection, TPreferences& preferences,
             TOnRefreshDisplay onRefreshDisplay) override
  {
    ++fPastes;
    TPasteForm form;
    if (form.Prepare(command, selection, preferences, std::move(onRefreshDisplay))) {
      fLook(form);
      form.Cancel();
    }
  }
  void Query(TQueryWindowKind, TCommandCenter&, TProject&, TMapSelection&, TAppMode, TOnRefreshDisplay,
             TPreferences&, const QPoint&) override
  {
  }

  int fPastes = 0;

private:
  std::function<void(TPasteForm&)> fLook;
};

}  // namespace

class PasteCommandTest : public TMainFormTest {};

TEST_F(PasteCommandTest, EnabledWithTextAndTheFrozenMapShowsTheHighlight)
{
  TCommandRegistry& commands = *fForm->Commands();
  EXPECT_EQ(commands.Action("actPaste")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
  auto* image = new QMimeData;
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::red);
  image->setImageData(picture);
  QApplication::clipboard()->setMimeData(image);
  EXPECT_FALSE(commands.Update("actPaste"));

  ZoomToEasternKansas(*fForm);
  QImage frozen;
  bool sawSelection = false;
  auto windows = std::make_unique<TPreparedPaste>([&](TPasteForm& form) {
    sawSelection = form.PasteList().size() == 1 && form.IncludedCount() == 1;
    QApplication::processEvents();
    frozen = GrabMap(*fForm);
  });
  TPreparedPaste* recorder = windows.get();
  fForm->SetModalWindows(std::move(windows));
  QApplication::clipboard()->setText(QString::fromLatin1(kDouglas) + "\r\n");
  ASSERT_TRUE(commands.Update("actPaste"));
  ASSERT_TRUE(commands.Execute("actPaste"));
  EXPECT_EQ(recorder->fPastes, 1);
  EXPECT_TRUE(sawSelection);
  ASSERT_FALSE(frozen.isNull());
  // The wizard closed: the selection is empty and the live map, at the
  // zoom the wizard chose, no longer shows the highlight's outline.
  QApplication::processEvents();
  const QImage after = GrabMap(*fForm);
  const TMapSelection* selection = fForm->CurrentMapView()->Selected();
  ASSERT_TRUE(selection);
  EXPECT_TRUE(selection->SelectedZips().Empty());
  const QRgb outline = PixelColor(selection->Color());
  EXPECT_GT(PixelsOf(frozen, outline), PixelsOf(after, outline) + 20);
}
