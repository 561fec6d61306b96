#pragma once
#include <QKeySequence>
#include <initializer_list>

class TCommandRegistry;

// A command as the registry should hold it: its caption (nullptr where it
// is not fixed) and its shortcut.
struct TCommandRow {
  const char* fId;
  const char* fCaption;
  QKeySequence fShortcut;
};

// Every row's command is registered once with its caption and shortcut, and
// its shortcut names it.
void ExpectRegisteredOnce(const TCommandRegistry& commands, std::initializer_list<TCommandRow> rows);
