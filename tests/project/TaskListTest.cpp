/*
 * Checks a task list through its public calls: lookup by position and by ID, moves among the
 * visible tasks, text and clipboard exchange, merging, and the JSON form. Most cases fill a list,
 * act on it and compare the one-line summary from Order, so text, order and completion are checked
 * together. The JSON cases go through WriteJson and ReadJson, which wrap the writer and the
 * parser. The clipboard case works on the application-wide clipboard, so a QGuiApplication must
 * exist before it runs, and it replaces what the clipboard held.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

#include "project/TaskList.h"
#include "support/JsonHelpers.h"

namespace {

// The tasks' texts in list order, a '*' after a completed one.
std::string Order(const TTaskList& list)
{
  // An empty list and a single open task without text both give "", so only Count() tells them
  // apart. The result is UTF-8.
  QStringList parts;
  for (int i = 0; i < list.Count(); ++i)
    parts << list.Task(i)->Text() + (list.Task(i)->Completed() ? "*" : "");
  return parts.join(',').toStdString();
}

// A, B (completed), C (completed), D.
void FillABCD(TTaskList& list)
{
  for (const char* t : {"A", "B", "C", "D"})
    list.Add(QString::fromLatin1(t));
  // The completed tasks are neighbours in the middle, so with them hidden a move from either end
  // has to pass more than one task.
  list.Task(1)->SetCompleted(true);
  list.Task(2)->SetCompleted(true);
}

QByteArray WriteJson(const TTaskList& list)
{
  TJsonWriter writer(false);
  list.WriteProperties(writer);
  return writer.Text();
}

// Does not clear the list first, so repeated calls on one list also show that reading replaces the
// old tasks.
void ReadJson(TTaskList& list, const char* text)
{
  const TJsonDocument doc = JsonParse(QByteArray(text));
  list.ReadProperties(doc);
}

}  // namespace

TEST(TaskList, NewTaskHasBracedUpperCaseGuid)
{
  TTaskList list;
  TTaskItem* a = list.Add("A");
  TTaskItem* b = list.Add("B");
  // 32 hex digits, four hyphens and two braces make 38 characters, the length that the
  // damaged-form test expects of new IDs.
  static const QRegularExpression guid(
      "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
  EXPECT_TRUE(guid.match(a->ID()).hasMatch()) << a->ID().toStdString();
  EXPECT_NE(a->ID(), b->ID());
  EXPECT_FALSE(a->Completed());
  EXPECT_EQ(list.Task(a->ID()), a);
  EXPECT_EQ(list.Task("{nope}"), nullptr);
  // Two tasks take positions 0 and 1. Positions outside that range give nullptr, just as an
  // unknown ID does.
  EXPECT_EQ(list.Task(2), nullptr);
  EXPECT_EQ(list.Task(-1), nullptr);
}

TEST(TaskList, AddRefusesKnownIdAndDeleteKeepsIndex)
{
  TTaskList list;
  TTaskItem* a = list.Add(std::make_unique<TTaskItem>("A", "{1}"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(list.Add(std::make_unique<TTaskItem>("other", "{1}")), nullptr);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Task("{1}")->Text(), "A");

  list.Add("B");
  list.Delete(5);
  list.Delete(-1);
  EXPECT_EQ(list.Count(), 2);
  // Deleting must also take the ID out of the lookup, or the search for "{1}" would find a removed
  // task and the later Add would be refused.
  list.Delete(a);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Task("{1}"), nullptr);
  // The ID is free again.
  EXPECT_NE(list.Add(std::make_unique<TTaskItem>("A2", "{1}")), nullptr);
}

TEST(TaskList, VisibleCountAndIndex)
{
  TTaskList list;
  FillABCD(list);
  EXPECT_EQ(list.VisibleCount(), 4);
  EXPECT_EQ(list.VisibleIndex(list.Task(3)), 3);
  list.SetShowCompleted(false);
  EXPECT_EQ(list.VisibleCount(), 2);
  // D keeps list position 3, but with B and C hidden only A is before it, so its visible index is
  // 1. A hidden task gets -1, like one that was never in the list.
  EXPECT_EQ(list.VisibleIndex(list.Task(3)), 1);
  EXPECT_EQ(list.VisibleIndex(list.Task(1)), -1);
  TTaskItem stranger("X");
  EXPECT_EQ(list.VisibleIndex(&stranger), -1);
}

TEST(TaskList, MovesPassOneVisibleTask)
{
  struct TCase {
    bool showCompleted;
    int task;  // list position in A, B*, C*, D
    bool up;
    const char* expected;
  };
  // The last case moves B while it is itself hidden: it still goes past A, the nearest visible
  // task above.
  const TCase cases[] = {
      {false, 3, true, "D,A,B*,C*"},   // passes the hidden C and B, then A
      {false, 0, false, "B*,C*,D,A"},  // passes the hidden B and C, then D
      {true, 3, true, "A,B*,D,C*"},
      {true, 0, false, "B*,A,C*,D"},
      {false, 0, true, "A,B*,C*,D"},   // first: nothing
      {false, 3, false, "A,B*,C*,D"},  // last: nothing
      {false, 1, true, "B*,A,C*,D"},
  };
  // Each case needs a fresh list because a move changes the order that the next case would start
  // from.
  for (const TCase& c : cases) {
    TTaskList list;
    FillABCD(list);
    list.SetShowCompleted(c.showCompleted);
    TTaskItem* task = list.Task(c.task);
    if (c.up)
      list.MoveUp(task);
    else
      list.MoveDown(task);
    EXPECT_EQ(Order(list), c.expected) << c.task << (c.up ? " up" : " down");
  }
  // Only hidden tasks below: the task goes to the end.
  TTaskList list;
  list.Add("A");
  list.Add("B")->SetCompleted(true);
  list.SetShowCompleted(false);
  list.MoveDown(list.Task(0));
  EXPECT_EQ(Order(list), "B*,A");
}

TEST(TaskList, PasteLines)
{
  struct TCase {
    const char* text;
    const char* expected;
  };
  // CRLF, LF and a lone CR all end a line. The last tab field marks completion when it is
  // "Completed", "complete" or "TRUE", but not "done". A line with blank text is dropped even if
  // it has a completion field, while the spaces around "x" are kept.
  const TCase cases[] = {
      {"First\r\nSecond\tdone", "First,Second"},
      {"First\nSecond\tCompleted", "First,Second*"},
      {"First\rSecond\tcomplete", "First,Second*"},
      {"Second\tnote\tTRUE\r\n", "Second*"},
      {"TRUE", "TRUE"},  // one field is never a completion
      {"   \r\n\tCompleted\r\n\r\n  x ", "  x "},
      {"", ""},
  };
  for (const TCase& c : cases) {
    TTaskList list;
    list.AddFromText(QString::fromLatin1(c.text));
    EXPECT_EQ(Order(list), c.expected) << c.text;
  }
}

TEST(TaskList, ClipboardCopyAndPaste)
{
  QClipboard* clipboard = QGuiApplication::clipboard();
  TTaskList list;
  FillABCD(list);
  list.CopyToClipBoard();
  EXPECT_EQ(clipboard->text(), "A\r\nB\tCompleted\r\nC\tCompleted\r\nD\r\n");
  list.SetShowCompleted(false);
  list.CopyToClipBoard();
  EXPECT_EQ(clipboard->text(), "A\r\nD\r\n");

  // All hidden: the clipboard stays as it was.
  TTaskList hidden;
  hidden.Add("X")->SetCompleted(true);
  hidden.SetShowCompleted(false);
  clipboard->setText("kept");
  hidden.CopyToClipBoard();
  EXPECT_EQ(clipboard->text(), "kept");

  // The copied form pastes back with the completions.
  clipboard->setText(TTaskList().ClipboardText() + "A\r\nB\tCompleted\r\n");
  // The empty list's text put in front of the lines must not add a task of its own.
  TTaskList pasted;
  pasted.PasteFromClipboard();
  EXPECT_EQ(Order(pasted), "A,B*");
}

TEST(TaskList, MergeOnlyEverCompletes)
{
  TTaskList mine;
  mine.Add(std::make_unique<TTaskItem>("Call", "{1}"));
  mine.Add(std::make_unique<TTaskItem>("Mail", "{2}"))->SetCompleted(true);
  TTaskList theirs;
  theirs.Add(std::make_unique<TTaskItem>("Call changed", "{1}"))->SetCompleted(true);
  theirs.Add(std::make_unique<TTaskItem>("Mail", "{2}"));
  theirs.Add(std::make_unique<TTaskItem>("New", "{3}"))->SetCompleted(true);

  // {1} takes over the completion but keeps its own text, {2} stays completed although the other
  // side has it open, and {3} is new and is added with its ID.
  mine.Merge(theirs);
  EXPECT_EQ(Order(mine), "Call*,Mail*,New*");
  EXPECT_EQ(mine.Task("{3}")->ID(), "{3}");
  // The added task is a separate object, so each list keeps its own.
  EXPECT_NE(mine.Task("{3}"), theirs.Task("{3}"));

  theirs.Merge(mine);
  EXPECT_EQ(Order(theirs), "Call changed*,Mail*,New*");
}

TEST(TaskList, JsonRoundTripKeepsOrderAndCompletion)
{
  TTaskList list;
  list.Add(std::make_unique<TTaskItem>("Call \"Bob\"", "{1}"));
  list.Add(std::make_unique<TTaskItem>(QString::fromUtf8("Zürich"), "{2}"))->SetCompleted(true);
  // A new list shows completed tasks, so false proves that the flag is really written and read.
  list.SetShowCompleted(false);
  const QByteArray json = WriteJson(list);
  EXPECT_EQ(json,
            QByteArray("{\"Show Completed\":false,\"Items\":["
                       "{\"ID\":\"{1}\",\"Text\":\"Call \\\"Bob\\\"\",\"Completed\":false},"
                       "{\"ID\":\"{2}\",\"Text\":\"Z\xC3\xBCrich\",\"Completed\":true}]}"));

  TTaskList read;
  read.Add("to be replaced");
  read.ReadProperties(JsonParse(json));
  EXPECT_FALSE(read.ShowCompleted());
  EXPECT_EQ(Order(read), "Call \"Bob\",Z\xC3\xBCrich*");
  EXPECT_EQ(read.Task("{2}")->Text(), QString::fromUtf8("Zürich"));
  EXPECT_EQ(WriteJson(read), json);
}

TEST(TaskList, ReadsDamagedAndOlderForms)
{
  TTaskList list;
  // Without "Show Completed" and "Completed"; other kinds of elements skipped.
  ReadJson(list, R"({"Items":[{"ID":"{1}","Text":"A"}, 3, "x", {"Text":7}]})");
  // Completed tasks are shown by default, so false comes from reading a document without the key.
  EXPECT_FALSE(list.ShowCompleted());
  ASSERT_EQ(list.Count(), 2);
  // 3 and "x" are skipped, but {"Text":7} is an object and stays as a task with empty text, hence
  // the trailing comma.
  EXPECT_EQ(Order(list), "A,");
  EXPECT_TRUE(list.Task(1)->ID().isEmpty());  // an item without "ID" reads the empty ID
  EXPECT_EQ(list.Task(""), list.Task(1));

  // Duplicate IDs, two empty ones included: the first keeps it, later ones get new GUIDs.
  ReadJson(list, R"({"Show Completed":true,"Items":[{"ID":"{1}","Text":"A"},{"ID":"{1}","Text":"B","Completed":true},
                     {"Text":"C"},{"Text":"D"}]})");
  EXPECT_TRUE(list.ShowCompleted());
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(Order(list), "A,B*,C,D");
  EXPECT_EQ(list.Task("{1}")->Text(), "A");
  EXPECT_NE(list.Task(1)->ID(), "{1}");
  EXPECT_EQ(list.Task(1)->ID().size(), 38);
  EXPECT_EQ(list.Task("")->Text(), "C");
  EXPECT_EQ(list.Task(3)->ID().size(), 38);
  // The replacement ID must be in the lookup as well, not just on the task.
  EXPECT_EQ(list.Task(list.Task(1)->ID()), list.Task(1));

  // Not an object, or no "Items": an empty list.
  ReadJson(list, "[1,2]");
  EXPECT_EQ(list.Count(), 0);
}
