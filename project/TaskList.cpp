/*
 * Keeps an ordered list of tasks, with the vector owning them and fixing their order while a hash
 * finds them by ID. The hash holds plain pointers to the same objects, so whatever adds or removes
 * a task changes both containers. Pasted text, merged lists and the JSON form all come in through
 * the owning Add, which enforces unique IDs. The show-completed flag affects visible counts, moves
 * and clipboard text, but not what is saved or merged.
 */
#include "project/TaskList.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>

#include "support/JsonHelpers.h"

TTaskItem::TTaskItem(const QString& text, const QString& id)
    : fText(text), fID(id.isEmpty() ? NewID() : id)
{
}

QString TTaskItem::NewID()
{
  return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

void TTaskItem::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, fID, "ID");
  JsonWriteString(writer, fText, "Text");
  JsonWriteBoolean(writer, fCompleted, "Completed");
  writer.EndObject();
}

void TTaskItem::ReadProperties(const TJsonValue& node)
{
  // Overwrites the ID the constructor generated, even with an empty one; the list's reader settles
  // clashes before it adds the task.
  JsonReadString(node, fID, "ID", QString());
  JsonReadString(node, fText, "Text", QString());
  JsonReadBoolean(node, fCompleted, "Completed", false);
}

TTaskList::TTaskList() = default;
TTaskList::~TTaskList() = default;

void TTaskList::Clear()
{
  fDict.clear();
  fList.clear();
}

TTaskItem* TTaskList::Add(const QString& text)
{
  return Add(std::make_unique<TTaskItem>(text));
}

TTaskItem* TTaskList::Add(std::unique_ptr<TTaskItem> task)
{
  if (!task || fDict.contains(task->fID))
    return nullptr;
  // The plain pointer is taken before the move empties task. It stays valid when the vector grows,
  // because only the owning pointers are relocated.
  TTaskItem* item = task.get();
  fDict.insert(item->fID, item);
  fList.push_back(std::move(task));
  return item;
}

void TTaskList::Delete(int index)
{
  if (index < 0 || index >= Count())
    return;
  // The hash entry goes first: its key is read from the task, which the erase frees.
  fDict.remove(fList[index]->fID);
  fList.erase(fList.begin() + index);
}

void TTaskList::Delete(TTaskItem* task)
{
  // A null or foreign pointer gives -1, which the index overload ignores.
  Delete(IndexOf(task));
}

void TTaskList::Exchange(int first, int second)
{
  if (first < 0 || second < 0 || first >= Count() || second >= Count())
    return;
  // Only the owning pointers swap; the tasks keep their addresses, so the hash needs no update.
  std::swap(fList[first], fList[second]);
}

TTaskItem* TTaskList::Task(int index) const
{
  return index >= 0 && index < Count() ? fList[index].get() : nullptr;
}

TTaskItem* TTaskList::Task(const QString& id) const
{
  return fDict.value(id, nullptr);
}

int TTaskList::IndexOf(const TTaskItem* task) const
{
  if (!task)
    return -1;
  for (int i = 0; i < Count(); ++i)
    if (fList[i].get() == task)
      return i;
  return -1;
}

int TTaskList::VisibleCount() const
{
  if (fShowCompleted)
    return Count();
  return int(std::count_if(fList.begin(), fList.end(), [](const auto& t) { return !t->fCompleted; }));
}

int TTaskList::VisibleIndex(const TTaskItem* task) const
{
  int visible = 0;
  for (const auto& t : fList) {
    const bool shown = fShowCompleted || !t->fCompleted;
    if (t.get() == task)
      return shown ? visible : -1;
    if (shown)
      ++visible;
  }
  return -1;
}

void TTaskList::MoveUp(TTaskItem* task)
{
  int index = IndexOf(task);
  if (index <= 0)
    return;
  // With completed tasks hidden, moving C up in [A, b (completed), C] first gives [A, C, b]; b is
  // hidden, so the loop goes on to [C, A, b] and stops at index 0.
  do {
    Exchange(index, index - 1);
    --index;
    // fList[index + 1] is the task just passed.
  } while (!fShowCompleted && index > 0 && fList[index + 1]->fCompleted);
}

void TTaskList::MoveDown(TTaskItem* task)
{
  int index = IndexOf(task);
  if (index < 0 || index >= Count() - 1)
    return;
  do {
    Exchange(index, index + 1);
    ++index;
  } while (!fShowCompleted && index < Count() - 1 && fList[index - 1]->fCompleted);
}

QString TTaskList::ClipboardText() const
{
  QString text;
  for (const auto& t : fList) {
    if (!fShowCompleted && t->fCompleted)
      continue;
    text += t->fText;
    if (t->fCompleted)
      text += QLatin1String("\tCompleted");
    text += QLatin1String("\r\n");
  }
  return text;
}

void TTaskList::AddFromText(const QString& text)
{
  // CR LF comes first in the pattern so that the pair counts as one break.
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  const QStringList lines = text.split(lineBreak);
  for (const QString& line : lines) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.isEmpty() || fields.first().trimmed().isEmpty())
      continue;
    const QString last = fields.last().toUpper();
    // A lone "Completed" without a TAB is a task text, not a mark. "Call<TAB>note<TAB>true" gives
    // a completed task "Call"; the middle field is dropped.
    const bool completed = fields.size() >= 2
        && (last == QLatin1String("COMPLETE") || last == QLatin1String("COMPLETED")
            || last == QLatin1String("TRUE"));
    auto task = std::make_unique<TTaskItem>(fields.first());
    task->fCompleted = completed;
    Add(std::move(task));
  }
}

void TTaskList::CopyToClipBoard() const
{
  const QString text = ClipboardText();
  if (!text.isEmpty())
    QGuiApplication::clipboard()->setText(text);
}

void TTaskList::PasteFromClipboard()
{
  AddFromText(QGuiApplication::clipboard()->text());
}

void TTaskList::Merge(const TTaskList& other)
{
  for (const auto& t : other.fList) {
    if (TTaskItem* mine = Task(t->fID)) {
      // Completion only spreads: an open task in the other list never reopens one completed here.
      if (t->fCompleted)
        mine->fCompleted = true;
      continue;
    }
    auto copy = std::make_unique<TTaskItem>(t->fText, t->fID);
    copy->fCompleted = t->fCompleted;
    Add(std::move(copy));
  }
}

void TTaskList::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteBoolean(writer, fShowCompleted, "Show Completed");
  writer.Key("Items");
  writer.StartArray();
  for (const auto& t : fList)
    t->WriteProperties(writer);
  writer.EndArray();
  writer.EndObject();
}

void TTaskList::ReadProperties(const TJsonValue& node)
{
  // A missing flag reads as false, unlike the true a new list starts with.
  JsonReadBoolean(node, fShowCompleted, "Show Completed", false);
  Clear();
  const TJsonValue* items = JsonReadArray(node, "Items");
  if (!items)
    return;
  for (const TJsonValue& element : items->GetArray()) {
    if (!element.IsObject())
      continue;
    auto task = std::make_unique<TTaskItem>();
    task->ReadProperties(element);
    // Must come before Add, which would drop a task with a known ID. Of two items without an ID,
    // the first keeps the empty one and the second gets a GUID.
    while (fDict.contains(task->fID))
      task->fID = TTaskItem::NewID();
    Add(std::move(task));
  }
}
