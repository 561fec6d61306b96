/*
 * Shows help pages in a text browser that fills a top-level window and decides for itself where a
 * clicked link goes.
 */
#include "app/HelpWindow.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "support/Links.h"

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), fBrowser(new QTextBrowser(this))
{
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Terivane Help"));
  fBrowser->setObjectName(QStringLiteral("HelpBrowser"));
  // With this off the browser follows no link itself and only reports it, so the choice falls to
  // LinkClicked.
  fBrowser->setOpenLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(fBrowser);
  connect(fBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { LinkClicked(url); });
  resize(900, 700);
}

void THelpWindow::ShowPage(const QString& fileName)
{
  fBrowser->setSource(QUrl::fromLocalFile(fileName));
  show();
  raise();
  activateWindow();
}

void THelpWindow::LinkClicked(const QUrl& url)
{
  // A relative link has no scheme and would fail isLocalFile, so it is first resolved against the
  // current page.
  const QUrl target = fBrowser->source().resolved(url);
  if (target.isLocalFile())
    fBrowser->setSource(target);
  else
    OpenLink(target.toString());
}
