/*
 * Compares a list of expected commands with what a registry holds, tagging each failure with the
 * row's id.
 */
#include "CommandRows.h"

#include <gtest/gtest.h>

#include <QAction>

#include "widgets/CommandRegistry.h"

void ExpectRegisteredOnce(const TCommandRegistry& commands, std::initializer_list<TCommandRow> rows)
{
  const QStringList ids = commands.Ids();
  for (const TCommandRow& row : rows) {
    const QString id = QString::fromLatin1(row.fId);
    EXPECT_EQ(ids.count(id), 1) << row.fId;
    const QAction* action = commands.Action(id);
    // A missing action ends the whole function, so later rows go unchecked.
    ASSERT_TRUE(action) << row.fId;
    if (row.fCaption) {
      EXPECT_EQ(action->text(), QString::fromLatin1(row.fCaption)) << row.fId;
    }
    EXPECT_EQ(action->shortcut(), row.fShortcut) << row.fId;
    // An empty shortcut cannot identify a command.
    if (!row.fShortcut.isEmpty()) {
      EXPECT_EQ(commands.IdOfShortcut(row.fShortcut), id) << row.fId;
    }
  }
}
