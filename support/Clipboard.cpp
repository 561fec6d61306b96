/*
 * Hands data to the desktop clipboard, or to a replacement function when one is set, and confirms
 * success by reading the formats back.
 */
#include "support/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <utility>

namespace {

std::function<bool(QMimeData*)>& Writer()
{
  static std::function<bool(QMimeData*)> writer;
  return writer;
}

}  // namespace

bool PutOnClipboard(QMimeData* data)
{
  if (!data)
    return false;
  if (Writer())
    return Writer()(data);
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) {
    delete data;
    return false;
  }
  // Listed before the hand-over, because setMimeData takes ownership and the data may be gone
  // afterwards.
  const QStringList formats = data->formats();
  clipboard->setMimeData(data);
  const QMimeData* held = clipboard->mimeData();
  if (!held)
    return false;
  for (const QString& format : formats)
    if (!held->hasFormat(format))
      return false;
  return true;
}

void SetClipboardWriter(std::function<bool(QMimeData*)> writer) { Writer() = std::move(writer); }
