#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "app/ui/CommandRegistry.h"
#include "geography/ui/FilterStaticLayerForm.h"

TEST_F(TMainFormTest, FilterByStaticLayerOpensItsDialog)
{
  const QAction* action = fForm->Commands()->Action(QStringLiteral("actFilterByStaticLayer"));
  ASSERT_TRUE(action);
  EXPECT_EQ(action->text(), QStringLiteral("Filter Data by Static Layer"));
  EXPECT_NE(action->toolTip(), QStringLiteral("Not available in this version"));
  ASSERT_TRUE(fForm->Commands()->Update(QStringLiteral("actFilterByStaticLayer")));
  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TFilterStaticLayerForm*>(QApplication::activeModalWidget());
    shown = form != nullptr;
    if (form) {
      EXPECT_EQ(form->windowTitle(), QStringLiteral("Filter by Static Layer"));
      EXPECT_EQ(form->cbStyles->count(), fForm->Preferences().ColorStyle().Count());
      form->btnCancelClick();
    }
  });
  fForm->Commands()->Execute(QStringLiteral("actFilterByStaticLayer"));
  EXPECT_TRUE(shown);
}
