#pragma once
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

#include "support/Json.h"

// One task of a project's to-do list.
class TTaskItem {
public:
  // A task with that text and ID; a new GUID when the ID is empty.
  explicit TTaskItem(const QString& text = QString(), const QString& id = QString());

  bool Completed() const { return fCompleted; }
  void SetCompleted(bool value) { fCompleted = value; }
  const QString& Text() const { return fText; }
  void SetText(const QString& value) { fText = value; }
  const QString& ID() const { return fID; }

  // {"ID", "Text", "Completed"}.
  void WriteProperties(TJsonWriter& writer) const;
  // ID and Text from "ID" and "Text" (empty when missing or not texts),
  // Completed from "Completed" (false when missing). Only for a task that is
  // in no list yet: its ID keys the list's index.
  void ReadProperties(const TJsonValue& node);

  // A new GUID as 38 characters: braces, upper-case hexadecimal digits.
  static QString NewID();

private:
  friend class TTaskList;
  bool fCompleted = false;
  QString fText;
  QString fID;
};

// The ordered task list of a project, indexed by task ID. With ShowCompleted
// off, completed tasks are hidden; "visible" positions count only the tasks
// shown.
class TTaskList {
public:
  TTaskList();
  ~TTaskList();
  TTaskList(const TTaskList&) = delete;
  TTaskList& operator=(const TTaskList&) = delete;

  bool ShowCompleted() const { return fShowCompleted; }
  void SetShowCompleted(bool value) { fShowCompleted = value; }

  // Appends a new task with that text and a new GUID.
  TTaskItem* Add(const QString& text);
  // Appends the task unless one with its ID is in the list already; then the
  // task is freed and the answer is nullptr.
  TTaskItem* Add(std::unique_ptr<TTaskItem> task);
  // Removes and frees the task at that position; outside the list nothing.
  void Delete(int index);
  // Removes and frees a task of this list; any other pointer does nothing.
  void Delete(TTaskItem* task);
  // Swaps the tasks at two list positions (nothing when one is outside).
  void Exchange(int first, int second);

  int Count() const { return int(fList.size()); }
  // The task at that list position, or with that ID; nullptr when none.
  TTaskItem* Task(int index) const;
  TTaskItem* Task(const QString& id) const;
  int IndexOf(const TTaskItem* task) const;

  int VisibleCount() const;
  // Position among the visible tasks; -1 when hidden or not in the list.
  int VisibleIndex(const TTaskItem* task) const;
  // Moves the task past exactly one visible task (and the hidden ones
  // between), or to the end of the list when only hidden tasks lie beyond.
  void MoveUp(TTaskItem* task);
  void MoveDown(TTaskItem* task);

  // The visible tasks as lines ("text" or "text<TAB>Completed"), each ended
  // by CR LF; empty when no task is visible.
  QString ClipboardText() const;
  // Appends one task per line of the text: the text before the first TAB; a
  // last field of "Complete", "Completed" or "True" (any case) completes it;
  // lines whose text is blank are skipped.
  void AddFromText(const QString& text);
  // The clipboard forms of the two above; an empty copy leaves the clipboard
  // as it was.
  void CopyToClipBoard() const;
  void PasteFromClipboard();

  // Appends copies of the other list's tasks whose IDs are new here; a task
  // present in both becomes completed when either is. Existing text and
  // order stay.
  void Merge(const TTaskList& other);

  // {"Show Completed", "Items": [task...]}.
  void WriteProperties(TJsonWriter& writer) const;
  // Replaces the list by the JSON form. A later task with an ID already read
  // (two without "ID" included) gets a new GUID, so a damaged list still reads.
  void ReadProperties(const TJsonValue& node);

private:
  void Clear();
  std::vector<std::unique_ptr<TTaskItem>> fList;
  QHash<QString, TTaskItem*> fDict;
  bool fShowCompleted = true;
};
