#pragma once
#include <QWidget>

class QTextBrowser;
class QUrl;

// The help pages in a window of the program's own, so that help needs no
// desktop browser. Pages and their anchors open here; web and mail links go
// to the desktop.
class THelpWindow : public QWidget {
public:
  explicit THelpWindow(QWidget* parent = nullptr);
  // Shows the page and brings the window to the front.
  void ShowPage(const QString& fileName);
  QTextBrowser* Browser() const { return fBrowser; }

private:
  void LinkClicked(const QUrl& url);

  QTextBrowser* fBrowser;
};
