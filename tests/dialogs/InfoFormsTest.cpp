/*
 * Checks the wording, colours and button behaviour of two information windows. The update window
 * is run through three cases with a replaced URL opener and scripted prompts, so no browser starts
 * and an error message is recorded instead of shown. The shortcut window is filled from an
 * alignment with a renamed territory, and its rows are compared with the resulting texts.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "dialogs/InfoForms.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "support/Links.h"
#include "support/Prompts.h"

namespace {

// Reads the colour from the label's palette, which is where the update window's highlighting
// shows.
QColor TextColor(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

}  // namespace

TEST(AppUpdateForm, TextsColoursAndTheDownloadPage)
{
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  // fOpens is what the replaced opener reports back, so false plays a download page that cannot be
  // opened.
  struct TCase {
    bool fAvailable;
    QString fAddress;
    bool fOpens;
    QString fNewText;
  };
  const TCase cases[] = {
      {true, "https://example.org/download", true, "2.1.0.0 Update Available!"},
      {false, "https://example.org/download", false, "2.1.0.0 No Update Available"},
      {true, "", true, "2.1.0.0 Update Available!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fNewText.toStdString() + " " + c.fAddress.toStdString());
    QList<QUrl> opened;
    // The opener refers to this pass's list and case. It is taken out again after the click,
    // before either of them goes away.
    SetUrlOpener([&](const QUrl& url) {
      opened << url;
      return c.fOpens;
    });
    // The prompts are shared by the cases, so the records of the previous one must go.
    prompts.fRecords.clear();
    TAppUpdateForm form;
    // Taken before Prepare, which recolours this label when an update is available.
    const QColor normal = TextColor(form.lbCurrentVersion());
    form.Prepare("2.0.0.0", "2.1.0.0", c.fAvailable, c.fAddress);
    form.show();
    EXPECT_EQ(form.lbCurrentVersion()->text(), "2.0.0.0");
    EXPECT_EQ(form.lbNewVersion()->text(), c.fNewText);
    if (c.fAvailable) {
      EXPECT_EQ(TextColor(form.lbNewVersion()), QColor(204, 0, 0));
      EXPECT_NE(TextColor(form.lbCurrentVersion()), normal);
    } else {
      EXPECT_EQ(TextColor(form.lbCurrentVersion()), normal);
    }
    if (c.fAddress.isEmpty()) {
      EXPECT_EQ(form.btnDownload()->toolTip(), "No download server is configured.");
    }
    form.btnDownload()->click();
    SetUrlOpener({});
    EXPECT_FALSE(form.isVisible());
    // With an empty address the click still closes the window, but the opener is not called.
    EXPECT_EQ(opened.size(), c.fAddress.isEmpty() ? 0 : 1);
    // Just the second case gets here: it has an address and its opener returns false.
    const bool error = !c.fAddress.isEmpty() && !c.fOpens;
    ASSERT_EQ(prompts.fRecords.size(), error ? 1u : 0u);
    if (error) {
      EXPECT_EQ(prompts.fRecords[0].fText, "Error downloading Terivane setup file");
    }
  }
}

TEST(ShortcutForm, WordsInLowerCase)
{
  TSalesForceAlignment alignment;
  // Given with capitals on purpose: inside the sentences the name has to appear as "franchise
  // territory".
  alignment.Territory().SetTerritoryName(QStringLiteral("Franchise Territory"));
  TShortcutForm form;
  form.Prepare(alignment);
  const std::vector<TShortcutRow>& rows = form.Shown();
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[11], (TShortcutRow{"Miscellaneous", "<Right-Click>", "Show the franchise territory's radial menu"}));
  EXPECT_EQ(rows[1].fText, "Temporarily change into \"Recolor\" franchise territory mode");
  EXPECT_EQ(rows[3].fKey, "[ctlt-0]");
  EXPECT_EQ(rows[8].fText, "Toggle the account colors between segment color and the assigned franchise territory color");
  EXPECT_EQ(rows[9].fText, "Toggle the sales rep colors between black and the assigned franchise territory color");
  EXPECT_EQ(rows[13].fText, "Hold down \"L\" while clicking on a franchise territory will toggles its lock");
  EXPECT_EQ(form.windowTitle(), "Terivane's Shortcuts");
}
