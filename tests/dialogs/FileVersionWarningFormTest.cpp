/*
 * Runs the version warning both through Execute and through its own event loop, and checks the
 * texts it shows and the ways OK closes it. Since a modal dialog blocks its caller, each test
 * queues the closing action before starting it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "dialogs/FileVersionWarningForm.h"

TEST(FileVersionWarningForm, ShowsTheVersionsAndClosesOnOK)
{
  QWidget main;
  main.setGeometry(100, 100, 800, 600);
  TFileVersionWarningForm form(&main);
  bool shown = false;
  // A zero timer fires once the dialog's event loop is running, so the visible and modal states
  // are read while Execute is blocked. Without the click Execute would not return.
  QTimer::singleShot(0, &form, [&] {
    shown = form.isVisible() && form.isModal();
    form.btnOK()->click();
  });
  form.Execute(QStringLiteral("United States Zip Codes"), 5, 4);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.lbDescription()->text(), "United States Zip Codes");
  EXPECT_EQ(form.lbCreatedVersion()->text(), "5");
  EXPECT_EQ(form.lbInstalledVersion()->text(), "4");
  EXPECT_TRUE(form.windowTitle().isEmpty());
  EXPECT_TRUE(form.btnOK()->isDefault());
  EXPECT_EQ(form.btnOK()->text(), "OK");

  QStringList texts;
  for (const QLabel* label : form.findChildren<QLabel*>())
    texts << label->text();
  for (const char* text :
       {"Different Geography Version",
        "The verson of the base geography used to created this file is not installed on this machine. Here are the "
        "details:",
        "Geography Description:", "Created Using Version:", "Version Installed on This Computer:",
        "Terivane will attempt to load the file using the most recent geography installed on this computer. This may "
        "lead to minor loss of data due to the differences between the two versions"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
  EXPECT_TRUE(form.findChild<QLabel*>("lbHeading")->font().bold());
}

TEST(FileVersionWarningForm, EnterPressesOK)
{
  TFileVersionWarningForm form;
  form.SetDetails(QStringLiteral("Canada FSA"), 0, 7);
  // Version 0 is shown as a number and not left blank.
  EXPECT_EQ(form.lbCreatedVersion()->text(), "0");
  QTimer::singleShot(0, &form, [&] {
    // The key goes to the dialog, not to the button; QDialog passes Return on to its default
    // button.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
  });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
}
