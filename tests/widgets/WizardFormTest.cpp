/*
 * Walks the wizard form through its pages by calling Next, Back, Cancel and Finish, and checks
 * which page is current and which buttons are enabled. One table-driven test covers hidden pages;
 * the others cover changes to the page list, the hooks that can refuse a move or take over a
 * click, and the options for Finish and Cancel. Most steps build on the page the step before left
 * current, so their order matters.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <vector>

#include "widgets/WizardForm.h"

namespace {

// The three enabled flags are compared as one value; the defaulted operator checks them member by
// member.
struct TButtons {
  bool fBack, fNext, fFinish;
  bool operator==(const TButtons&) const = default;
};

TButtons ButtonsOf(const TWizardForm& wizard)
{
  return {wizard.btnBack()->isEnabled(), wizard.btnNext()->isEnabled(), wizard.btnFinish()->isEnabled()};
}

}  // namespace

TEST(WizardFormPages, HiddenPagesArePassedOverBothWays)
{
  struct TCase {
    const char* fName;
    std::vector<bool> fShown;      // of five pages
    std::vector<int> fForward;     // pages reached by Next from the first
    std::vector<int> fBackward;    // pages reached by Back from the last reached
  };
  const TCase cases[] = {
      {"all shown", {true, true, true, true, true}, {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}},
      {"middle hidden", {true, false, true, false, true}, {0, 2, 4}, {4, 2, 0}},
      {"two hidden in a row", {true, true, false, false, true}, {0, 1, 4}, {4, 1, 0}},
      {"last ones hidden", {true, true, true, false, false}, {0, 1, 2}, {2, 1, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    TWizardForm wizard;
    for (int i = 0; i < 5; ++i)
      wizard.AddPage(QString::number(i), QString());
    // Visibility is set after all five pages exist, so the indexes stay those of the full list:
    // hidden pages keep their numbers.
    for (int i = 0; i < 5; ++i)
      wizard.SetPageVisible(i, c.fShown[std::size_t(i)]);
    wizard.show();
    std::vector<int> forward{wizard.CurrentIndex()};
    // Six calls are more than the four moves possible, so the surplus ones must do nothing. With
    // the middle hidden the calls go 0, 2, 4 and the remaining four leave the page alone; only
    // real moves are recorded.
    for (int i = 0; i < 6; ++i) {
      const int before = wizard.CurrentIndex();
      wizard.Next();
      if (wizard.CurrentIndex() != before)
        forward.push_back(wizard.CurrentIndex());
    }
    EXPECT_EQ(forward, c.fForward);
    // On the last shown page Finish is offered and Next is not.
    EXPECT_EQ(ButtonsOf(wizard), (TButtons{true, false, true}));
    // Going back starts wherever the forward walk ended, which is page 2 when the last ones are
    // hidden.
    std::vector<int> backward{wizard.CurrentIndex()};
    for (int i = 0; i < 6; ++i) {
      const int before = wizard.CurrentIndex();
      wizard.Back();
      if (wizard.CurrentIndex() != before)
        backward.push_back(wizard.CurrentIndex());
    }
    EXPECT_EQ(backward, c.fBackward);
    EXPECT_EQ(ButtonsOf(wizard), (TButtons{false, true, false}));
  }
}

TEST(WizardFormPages, ShowingAPageAgainAndInsertingOneKeepTheCurrentPage)
{
  TWizardForm wizard;
  TWizardPage* first = wizard.AddPage("First", QString());
  TWizardPage* last = wizard.AddPage("Last", QString());
  wizard.show();
  wizard.Next();
  EXPECT_EQ(wizard.CurrentPage(), last);
  // The insertion pushes "Last" from index 1 to 2; the wizard stays on the page, not on the index.
  TWizardPage* middle = wizard.InsertPage(1, "Middle", "inserted");
  EXPECT_EQ(wizard.CurrentPage(), last);
  EXPECT_EQ(wizard.IndexOf(middle), 1);
  // While hidden, the middle page is passed over by Back; shown again, it is the next stop after
  // "First".
  wizard.SetPageVisible(middle, false);
  wizard.Back();
  EXPECT_EQ(wizard.CurrentPage(), first);
  wizard.SetPageVisible(middle, true);
  wizard.Next();
  EXPECT_EQ(wizard.CurrentPage(), middle);
  EXPECT_EQ(wizard.lbDescription()->text(), "inserted");
  // Removing the current page makes the one that followed it current, and the title changes with
  // it.
  wizard.RemovePage(middle);
  EXPECT_EQ(wizard.CurrentPage(), last);
  EXPECT_EQ(wizard.PageCount(), 2);
  EXPECT_EQ(wizard.lbTitle()->text(), "Last");
}

TEST(WizardFormPages, FinishCaptionChangingHookAndButtonHook)
{
  TWizardForm wizard;
  for (int i = 0; i < 3; ++i)
    wizard.AddPage(QString::number(i), QString());
  EXPECT_EQ(wizard.FinishCaption(), "&Finish");
  wizard.SetFinishCaption("&Stop");
  EXPECT_EQ(wizard.btnFinish()->text(), "&Stop");
  wizard.show();

  std::vector<std::pair<int, int>> changes;
  bool refuse = false;
  // The hook is asked before the move, and false keeps the page. The refused move is therefore
  // logged as {1, 2}, but page 2 is not entered.
  wizard.fOnPageChanging = [&](int from, int to) {
    changes.emplace_back(from, to);
    return !refuse;
  };
  std::vector<int> entered;
  wizard.fOnPageEntered = [&](int index) { entered.push_back(index); };
  wizard.Next();
  refuse = true;
  wizard.Next();
  EXPECT_EQ(wizard.CurrentIndex(), 1);
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));
  EXPECT_EQ(entered, std::vector<int>{1});
  refuse = false;

  // A handled click leaves the frame's own action out; the others go on.
  std::vector<TWizardButton> clicks;
  wizard.fOnButtonClick = [&](TWizardButton button) {
    clicks.push_back(button);
    return button == TWizardButton::wbCancel || button == TWizardButton::wbBack;
  };
  wizard.Back();
  EXPECT_EQ(wizard.CurrentIndex(), 1);
  wizard.Cancel();
  // Closing the window is reported as a Cancel click too, so the handler keeps the wizard open
  // here and wbCancel appears twice in the log.
  wizard.close();
  EXPECT_TRUE(wizard.isVisible());
  wizard.Next();
  EXPECT_EQ(wizard.CurrentIndex(), 2);
  // A disabled button is not reported.
  wizard.Next();
  EXPECT_EQ(clicks, (std::vector<TWizardButton>{TWizardButton::wbBack, TWizardButton::wbCancel,
                                                 TWizardButton::wbCancel, TWizardButton::wbNext}));
  // Without the hook Finish does its own work: it closes the wizard as accepted.
  wizard.fOnButtonClick = nullptr;
  wizard.Finish();
  EXPECT_FALSE(wizard.isVisible());
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
}

TEST(WizardFormPages, FinishOnEveryPageAndHiddenCancel)
{
  TWizardForm wizard;
  for (int i = 0; i < 3; ++i)
    wizard.AddPage(QStringLiteral("Page"), QString());
  // With page 2 hidden, page 1 is the last one shown, so a single Next reaches the end.
  wizard.SetPageVisible(2, false);
  EXPECT_FALSE(wizard.btnFinish()->isEnabled());
  wizard.SetFinishOnEveryPage(true);
  // Finish is now offered on the first page along with Next, while Back still has nowhere to go.
  EXPECT_EQ(ButtonsOf(wizard), (TButtons{false, true, true}));
  wizard.Next();
  EXPECT_EQ(ButtonsOf(wizard), (TButtons{true, false, true}));

  int cancels = 0;
  wizard.fOnCancel = [&] { ++cancels; };
  wizard.SetCancelVisible(false);
  wizard.show();
  EXPECT_FALSE(wizard.CancelVisible());
  EXPECT_FALSE(wizard.btnCancel()->isVisible());
  // The title bar's close and Escape still cancel.
  wizard.close();
  EXPECT_EQ(cancels, 1);
  int finishes = 0;
  wizard.fOnFinish = [&] { ++finishes; };
  // Back to the first page, so that Finish is tried where it would be disabled without the option.
  wizard.SetCurrentPage(0);
  wizard.Finish();
  EXPECT_EQ(finishes, 1);
}
