// "Paste From Clipboard" through the main window: enabled with text on the
// clipboard only; the wizard runs while the map is frozen, and the map
// grabbed meanwhile shows its highlight.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTableView>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "app/ModalWindows.h"
#include "widgets/CommandRegistry.h"
#include "views/ui/TableGridWidget.h"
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

// The list of the real wizard fills the window's width, the names' column
// taking what the others leave, and every text fits its column.
TEST_F(PasteCommandTest, TheListFillsTheWindowAndHoldsItsTexts)
{
  QApplication::clipboard()->setText(QString::fromLatin1(kShawnee) + "\r\n" + QString::fromLatin1(kDouglas) +
                                     "\r\nno such entry\r\n");
  ZoomToEasternKansas(*fForm);
  bool looked = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* form = qobject_cast<TPasteForm*>(QApplication::activeModalWidget());
    if (!form)
      return;
    poll.stop();
    for (int i = 0; i < 3 && form->CurrentPage() != form->wpList(); ++i)
      form->Next();
    EXPECT_EQ(form->CurrentPage(), form->wpList());
    auto* widget = form->wpList()->findChild<TTableGridWidget*>();
    EXPECT_TRUE(widget);
    for (const int width : {560, 900}) {
      if (!widget)
        break;
      SCOPED_TRACE(width);
      form->resize(width, form->height());
      QApplication::processEvents();
      const QTableView& body = *widget->BodyView();
      int columns = 0;
      for (int c = 0; c < body.model()->columnCount(); ++c)
        columns += body.isColumnHidden(c) ? 0 : body.columnWidth(c);
      EXPECT_GT(body.viewport()->width(), width / 2);
      EXPECT_EQ(columns, body.viewport()->width());
      ExpectColumnsHoldTheirTexts(*widget);
    }
    looked = true;
    form->Cancel();
  });
  poll.start();
  ASSERT_TRUE(fForm->Commands()->Update("actPaste"));
  ASSERT_TRUE(fForm->Commands()->Execute("actPaste"));
  EXPECT_TRUE(looked);
}
