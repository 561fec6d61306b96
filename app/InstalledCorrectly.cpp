/*
 * Tests whether the data folders hold what the program needs, and builds the modal error window
 * that points the user to the setup package. The static check and the window share no state:
 * InstalledCorrectly only returns its verdict, and showing the window is left to the caller.
 */
#include "app/InstalledCorrectly.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QVBoxLayout>

#include "support/Files.h"

const QString TInstalledCorrectlyForm::kInstallLink =
    QStringLiteral("https://files.velnar.com/terivane/setup/");
const QString TInstalledCorrectlyForm::kInstallLinkCaption = QStringLiteral("Terivane Setup");

TInstalledCorrectlyForm::TInstalledCorrectlyForm(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("InstalledCorrectlyForm"));
  setWindowTitle(QStringLiteral("Invalid Configuratuon"));
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* picture = new QLabel(this);
  picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
  picture->setAlignment(Qt::AlignTop);

  fUpper = new QLabel(this);
  fUpper->setObjectName(QStringLiteral("lbUpper"));
  fUpper->setTextFormat(Qt::RichText);
  fUpper->setWordWrap(true);
  fUpper->setText(QStringLiteral("Unfortunately <b>Terivane</b> has <b><u>not</u></b> been installed correctly and "
                                 "is unable to run. Please re-install using the package at the following link:"));
  fLower = new QLabel(this);
  fLower->setObjectName(QStringLiteral("lbLower"));
  fLower->setTextFormat(Qt::RichText);
  fLower->setAlignment(Qt::AlignCenter);
  fLower->setOpenExternalLinks(true);
  // Both parts are escaped because the label reads its text as rich text; a quote in the link
  // would otherwise end the attribute early.
  fLower->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(kInstallLink.toHtmlEscaped(),
                                                              kInstallLinkCaption.toHtmlEscaped()));

  fOK = new QPushButton(QStringLiteral("OK"), this);
  fOK->setObjectName(QStringLiteral("btnOK"));
  fOK->setDefault(true);
  connect(fOK, &QPushButton::clicked, this, &TInstalledCorrectlyForm::btnOKClick);

  auto* texts = new QVBoxLayout;
  texts->addWidget(fUpper);
  texts->addWidget(fLower);
  auto* top = new QHBoxLayout;
  top->addWidget(picture);
  top->addLayout(texts, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(fOK);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(bottom);
  setFixedWidth(440);
}

void TInstalledCorrectlyForm::btnOKClick()
{
  accept();
}

bool TInstalledCorrectlyForm::InstalledCorrectly()
{
  QStringList files;
  const QString program = GetDataFolder(QStringLiteral("Terivane"));
  FindFiles(program, QStringLiteral("*.gbf"), true, files);
  // Newer geographies come as .vbf files of the same layout.
  FindFiles(program, QStringLiteral("*.vbf"), true, files);
  const bool geography = !files.isEmpty();
  // Emptied between the searches, so that geography files found above cannot pass for style files.
  files.clear();
  const QString common = GetDataFolder(QStringLiteral("Common"));
  const bool shared = QFileInfo(common).isDir();
  FindFiles(common, QStringLiteral("*.tsf"), false, files);
  const bool styles = !files.isEmpty();
  // Either palette file is enough. The names are appended directly, which relies on the folder
  // path ending with a separator.
  const bool palettes = QFileInfo::exists(common + QStringLiteral("ColorPalette.ini")) ||
                        QFileInfo::exists(common + QStringLiteral("Color Palettes.json"));
  // All four must hold: geography, shared folder and palette without a single .tsf file still give
  // false.
  return geography && shared && styles && palettes;
}
