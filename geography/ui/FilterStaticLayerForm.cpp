/*
 * Lets the user pick a static layer and a colour style and exports the filter result to an Excel
 * workbook. Fill loads both combo boxes from the project and the preferences and decides whether
 * OK is available. btnOKClick turns the chosen positions back into objects, asks for a file name
 * and hands the work to TFilterByStaticLayer. The project and preferences are kept as plain
 * pointers, so both must outlive the dialog's use.
 */
#include "geography/ui/FilterStaticLayerForm.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "geography/FilterByStaticLayer.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "project/Project.h"
#include "support/ColorStyle.h"
#include "support/DetailedError.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

TFilterStaticLayerForm::TFilterStaticLayerForm(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("FilterStaticLayerForm"));
  setWindowTitle(QStringLiteral("Filter by Static Layer"));
  // The controls are created without a parent; the dialog takes ownership once their layouts are
  // added to the one installed on it.
  cbStaticLayer = new QComboBox;
  cbStyles = new QComboBox;
  btnOK = new QPushButton(QStringLiteral("OK"));
  btnCancel = new QPushButton(QStringLiteral("Cancel"));
  btnOK->setDefault(true);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Static Layer:"), cbStaticLayer);
  form->addRow(QStringLiteral("Style:"), cbStyles);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

// Combo positions equal list positions, and btnOKClick indexes the lists with them. Sorting a box
// or leaving out an entry would pick the wrong object, as would changing the lists while the
// dialog is open. Either argument may be null; its box then stays empty and OK is disabled.
void TFilterStaticLayerForm::Fill(TProject* AProject, TPreferences* APreferences)
{
  Project = AProject;
  Preferences = APreferences;
  cbStaticLayer->clear();
  if (Project)
    for (int i = 0; i < Project->StaticLayerList().Count(); ++i)
      cbStaticLayer->addItem(Project->StaticLayerList().Items(i)->Name());
  cbStaticLayer->setCurrentIndex(cbStaticLayer->count() > 0 ? 0 : -1);
  cbStyles->clear();
  if (Preferences) {
    const TColorStyleList& styles = Preferences->ColorStyle();
    for (int i = 0; i < styles.Count(); ++i)
      cbStyles->addItem(styles[i].Name());
    // A stored position outside the list selects nothing: with three styles, 0 to 2 are accepted,
    // while 3 or -1 gives -1.
    cbStyles->setCurrentIndex(styles.CurrentStyle() >= 0 && styles.CurrentStyle() < styles.Count() ? styles.CurrentStyle() : -1);
  }
  // Nothing to filter by without a static layer.
  btnOK->setEnabled(cbStaticLayer->count() > 0 && cbStyles->currentIndex() >= 0);
}

void TFilterStaticLayerForm::Execute(TProject* AProject, TPreferences* APreferences)
{
  Fill(AProject, APreferences);
  exec();
}

void TFilterStaticLayerForm::btnOKClick()
{
  if (!Project || !Preferences || cbStaticLayer->currentIndex() < 0 || cbStyles->currentIndex() < 0)
    return;
  const TStaticLayer& layer = *Project->StaticLayerList().Items(cbStaticLayer->currentIndex());
  const TColorStyle& style = Preferences->ColorStyle()[cbStyles->currentIndex()];
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Filter by Static Layer");
  setup.fTypes = {{QStringLiteral("Microsoft Excel"), QStringLiteral("*.xlsx")}};
  setup.fDefaultExtension = QStringLiteral(".xlsx");
  // A layer name may contain characters a file name cannot, so the suggestion is cleaned first.
  setup.fFileName = MakeValidFileName(layer.Name() + QStringLiteral(".xlsx"));
  setup.fOverwritePrompt = true;
  const QString chosen = Prompts().SaveFile(setup);
  // A cancelled file prompt skips the export, and the dialog still closes through accept at the
  // end.
  if (!chosen.isEmpty()) {
    const QString fileName = FilterWorkbookName(chosen);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    hide();
    bool written = false;
    try {
      TFilterByStaticLayer filter(*Project, layer, style);
      written = filter.DoExport(fileName);
    } catch (const std::exception& e) {
      // The wait cursor is an application-wide override, so each path has to restore it exactly
      // once. Here that comes before the message, which would otherwise appear under the wait
      // cursor.
      QApplication::restoreOverrideCursor();
      Prompts().MessageDetail(TPromptKind::pkError, QStringLiteral("Terivane"),
                              QStringLiteral("Error saving file\n\n") + fileName + QStringLiteral("\n\n") +
                                  QString::fromUtf8(e.what()),
                              ErrorDetail(e));
      reject();
      return;
    }
    QApplication::restoreOverrideCursor();
    // The workbook is opened only if DoExport returned true; a false result closes the dialog
    // without a message.
    if (written)
      ShellOpen(fileName);
  }
  accept();
}
