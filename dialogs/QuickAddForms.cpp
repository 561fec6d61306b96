/*
 * Runs small modal dialogs and turns their input into a new object or a pair of flags. The add
 * dialogs share one path: Prepare binds the alignment and clears the last result, text changes
 * revalidate, and Add validates once more before it makes the object and accepts. The enabled
 * state of the Add button carries the verdict of the validation. The person is only built and
 * handed over, whereas a district or region is added through the command center at once.
 * Cancelling leaves the result null.
 */
#include "dialogs/QuickAddForms.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "commands/CommandCenter.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"

namespace {

// Returns the two buttons through the reference parameters, so the caller's member pointers are
// valid only after this call. The buttons have no parent yet; they get one when the row joins a
// layout installed on a dialog.
QHBoxLayout* ButtonRow(QPushButton*& first, const QString& caption, QPushButton*& cancel)
{
  auto* row = new QHBoxLayout;
  first = new QPushButton(caption);
  cancel = new QPushButton(QObject::tr("Cancel"));
  // Enter in a text field presses the default button, but Qt ignores it while the button is
  // disabled, so invalid input cannot be submitted that way.
  first->setDefault(true);
  row->addStretch(1);
  row->addWidget(first);
  row->addWidget(cancel);
  return row;
}

// Hidden explicitly, because Qt would otherwise show the label together with its dialog;
// validation makes it visible when there is something to report.
QLabel* RedLabel(QWidget* parent)
{
  auto* label = new QLabel(parent);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, Qt::red);
  label->setPalette(p);
  label->hide();
  return label;
}

}  // namespace

// The zip code label and the three role boxes get no text here, since their wording comes from the
// alignment and is filled in by Prepare.
TQuickAddRepForm::TQuickAddRepForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(tr("Add Person"));
  auto* form = new QFormLayout;
  teRepName = new QLineEdit;
  teRepID = new QLineEdit;
  teZipcode = new QLineEdit;
  lbZipcode = new QLabel;
  form->addRow(tr("Name:"), teRepName);
  form->addRow(tr("ID:"), teRepID);
  form->addRow(lbZipcode, teZipcode);
  lbZipOK = RedLabel(this);
  form->addRow(QString(), lbZipOK);
  auto* roles = new QGroupBox(tr("Roles"));
  auto* rolesLayout = new QVBoxLayout(roles);
  cbxRep = new QCheckBox;
  cbxDistrictManager = new QCheckBox;
  cbxRegionManager = new QCheckBox;
  rolesLayout->addWidget(cbxRep);
  rolesLayout->addWidget(cbxDistrictManager);
  rolesLayout->addWidget(cbxRegionManager);
  form->addRow(roles);
  cbMale = new QCheckBox;
  form->addRow(tr("Male:"), cbMale);
  lbError = RedLabel(this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(lbError);
  layout->addLayout(ButtonRow(btnAdd, tr("Add"), btnCancel));
  // Keeps the window at its layout's size hint, so it grows and shrinks as the red labels appear
  // and vanish, and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(teRepName, &QLineEdit::textChanged, this, &TQuickAddRepForm::NameChanged);
  connect(teRepID, &QLineEdit::textChanged, this, &TQuickAddRepForm::ValidateEntries);
  connect(teZipcode, &QLineEdit::textChanged, this, &TQuickAddRepForm::ValidateEntries);
  // Connected to clicked, which setChecked does not emit, so Prepare can preset the boxes without
  // blocking their signals.
  for (QCheckBox* box : {cbxRep, cbxDistrictManager, cbxRegionManager})
    connect(box, &QCheckBox::clicked, this, &TQuickAddRepForm::ValidateEntries);
  connect(btnAdd, &QPushButton::clicked, this, &TQuickAddRepForm::AddClicked);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TQuickAddRepForm::Prepare(TSalesForceAlignment& xAlignment, TRepRoles repRoles)
{
  fAlignment = &xAlignment;
  // Without this, cancelling a reused dialog could return the person left over from an earlier
  // run.
  Person.reset();
  const TSalesRepList& list = xAlignment.Rep();
  // Clearing the fields would otherwise run the validation on a half-reset form. The blockers last
  // to the end of the method, which therefore sets the labels and the button itself.
  const QSignalBlocker b1(teRepName), b2(teRepID), b3(teZipcode);
  teRepName->clear();
  teRepID->clear();
  teZipcode->clear();
  // Where the name serves as the ID, the field is locked and NameChanged fills it.
  teRepID->setEnabled(!list.NameIsID());
  lbZipcode->setText(xAlignment.Zipcode().ShapeName() + ":");
  cbxRep->setText(list.RepsCalled());
  cbxDistrictManager->setText(list.DMsCalled());
  cbxRegionManager->setText(list.RMsCalled());
  cbxRep->setChecked(repRoles.Contains(rrRep));
  cbxDistrictManager->setChecked(repRoles.Contains(rrFirstLineManager));
  cbxRegionManager->setChecked(repRoles.Contains(rrSecondLineManager));
  // Checked even when the box is then hidden, so a person added while gender is ignored is stored
  // as male.
  cbMale->setChecked(true);
  cbMale->setVisible(!xAlignment.IgnoreGender());
  lbError->hide();
  lbZipOK->hide();
  // Name, ID and zip code are all empty now, and Add requires each of them.
  btnAdd->setEnabled(false);
}

// The result of exec() is not needed: Person is set only by AddClicked just before it accepts, so
// a cancelled dialog returns null. The roles passed in are starting ticks that the user may
// change.
std::unique_ptr<TSalesRep> TQuickAddRepForm::Execute(TSalesForceAlignment& xAlignment, TRepRoles repRoles)
{
  Prepare(xAlignment, repRoles);
  exec();
  return TakePerson();
}

void TQuickAddRepForm::NameChanged()
{
  if (fAlignment && fAlignment->Rep().NameIsID()) {
    // Setting the ID would trigger ValidateEntries, which runs right below anyway. A name typed as
    // " A1 " gives the ID "A1".
    const QSignalBlocker block(teRepID);
    teRepID->setText(teRepName->text().trimmed());
  }
  ValidateEntries();
}

// Judges the name and ID, the zip code and the roles separately, and enables Add only if all three
// pass. Duplicates are looked up by ID, so two people may share a name if their IDs differ.
void TQuickAddRepForm::ValidateEntries()
{
  if (!fAlignment)
    return;
  const QString name = teRepName->text().trimmed();
  const QString id = teRepID->text().trimmed();
  bool entryValid = false;
  // An untouched form shows no complaint, yet entryValid stays false and Add stays off. With just
  // one of the two fields filled, the message appears.
  if (name.isEmpty() && id.isEmpty()) {
    lbError->hide();
  } else if (!name.isEmpty() && !id.isEmpty()) {
    const bool exists = fAlignment->Rep().GetSalesRep(id) != nullptr;
    lbError->setText(tr("Person already exists!"));
    lbError->setVisible(exists);
    entryValid = !exists;
  } else {
    lbError->setText(tr("Must have name and valid ID!"));
    lbError->show();
  }
  const QString code = teZipcode->text().trimmed();
  bool zipValid = false;
  // An empty code hides the message but leaves zipValid false: the zip code is required even
  // though nothing says so.
  if (code.isEmpty()) {
    lbZipOK->hide();
  } else {
    zipValid = fAlignment->Zipcode().Zipcode(code) != nullptr;
    lbZipOK->setText(fAlignment->Zipcode().ShapeName() + tr(" doesn't exist"));
    lbZipOK->setVisible(!zipValid);
  }
  const bool role = cbxRep->isChecked() || cbxDistrictManager->isChecked() || cbxRegionManager->isChecked();
  btnAdd->setEnabled(entryValid && zipValid && role);
}

void TQuickAddRepForm::AddClicked()
{
  // Checks again at the moment of the click and reads the verdict from the button. This also
  // guarantees that the lookup of the home zip code below finds one, as it uses the same trimmed
  // text.
  ValidateEntries();
  if (!btnAdd->isEnabled())
    return;
  TZipcode* home = fAlignment->Zipcode().Zipcode(teZipcode->text().trimmed());
  auto person = std::make_unique<TSalesRep>(teRepID->text().trimmed(), home);
  person->SetNameIsID(fAlignment->Rep().NameIsID());
  person->SetName(teRepName->text().trimmed());
  person->SetMale(cbMale->isChecked());
  TRepRoles roles;
  roles.Set(rrRep, cbxRep->isChecked());
  roles.Set(rrFirstLineManager, cbxDistrictManager->isChecked());
  roles.Set(rrSecondLineManager, cbxRegionManager->isChecked());
  person->SetRoles(roles);
  // Must be stored before accept() ends the modal loop, because Execute then hands it over.
  Person = std::move(person);
  accept();
}

// Set no text in this constructor: a text change calls Validate, which calls IDTaken, and that is
// still pure virtual until the subclass is constructed.
TQuickAddLevelForm::TQuickAddLevelForm(QWidget* parent) : QDialog(parent)
{
  auto* form = new QFormLayout;
  teID = new QLineEdit;
  teName = new QLineEdit;
  fIDLabel = new QLabel;
  fNameLabel = new QLabel;
  form->addRow(fIDLabel, teID);
  form->addRow(fNameLabel, teName);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(ButtonRow(btnAdd, tr("Add"), btnCancel));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(teID, &QLineEdit::textChanged, this, &TQuickAddLevelForm::Validate);
  connect(teName, &QLineEdit::textChanged, this, &TQuickAddLevelForm::Validate);
  connect(btnAdd, &QPushButton::clicked, this, [this] {
    Validate();
    if (!btnAdd->isEnabled())
      return;
    // Add is the subclass's override; it stores the new object, which Execute returns once
    // accept() has closed the dialog.
    Add(teID->text().trimmed(), teName->text().trimmed());
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Suggests the new ID as the name too. With "District" and "D7" the title reads "Add District" and
// both fields hold "D7". The blockers leave a single validation at the end, so Add is enabled
// straight away if that ID is free.
void TQuickAddLevelForm::Prepare(const QString& levelName, const QString& newID)
{
  setWindowTitle(tr("Add ") + levelName);
  fIDLabel->setText(levelName + tr(" ID:"));
  fNameLabel->setText(levelName + tr(" Name:"));
  const QSignalBlocker b1(teID), b2(teName);
  teID->setText(newID);
  teName->setText(newID);
  Validate();
}

// Only the ID has to be unique; a name merely must not be blank. No message explains a disabled
// button.
void TQuickAddLevelForm::Validate()
{
  const QString id = teID->text().trimmed();
  btnAdd->setEnabled(!id.isEmpty() && !teName->text().trimmed().isEmpty() && !IDTaken(id));
}

// The alignment must be set before the base's Prepare runs, since that validates through IDTaken.
// Clearing fDistrict makes a cancelled run return null.
void TQuickAddDistrictForm::Prepare(TCommandCenter& xCommandCenter)
{
  fCommandCenter = &xCommandCenter;
  fAlignment = xCommandCenter.Alignment();
  fDistrict = nullptr;
  TQuickAddLevelForm::Prepare(fAlignment->District().DistrictName(), fAlignment->District().GetNewID());
}

TDistrict* TQuickAddDistrictForm::Execute(TCommandCenter& xCommandCenter)
{
  Prepare(xCommandCenter);
  exec();
  return fDistrict;
}

bool TQuickAddDistrictForm::IDTaken(const QString& id) const
{
  // Before Prepare there is no alignment to search, and every ID counts as free.
  return fAlignment && fAlignment->District().GetDistrict(id) != nullptr;
}

void TQuickAddDistrictForm::Add(const QString& id, const QString& name)
{
  // The dialog keeps the pointer just to return it and never deletes the district.
  fDistrict = fCommandCenter->DistrictAdd(id, name);
}

// Follows the same order as the district form: alignment first, old result cleared, then the
// base's Prepare.
void TQuickAddRegionForm::Prepare(TCommandCenter& xCommandCenter)
{
  fCommandCenter = &xCommandCenter;
  fAlignment = xCommandCenter.Alignment();
  fRegion = nullptr;
  TQuickAddLevelForm::Prepare(fAlignment->Region().RegionName(), fAlignment->Region().GetNewID());
}

TRegion* TQuickAddRegionForm::Execute(TCommandCenter& xCommandCenter)
{
  Prepare(xCommandCenter);
  exec();
  return fRegion;
}

bool TQuickAddRegionForm::IDTaken(const QString& id) const
{
  return fAlignment && fAlignment->Region().GetRegion(id) != nullptr;
}

void TQuickAddRegionForm::Add(const QString& id, const QString& name)
{
  fRegion = fCommandCenter->RegionAdd(id, name);
}

TQueryAccountsRepsForm::TQueryAccountsRepsForm(QWidget* parent) : QDialog(parent)
{
  // CustomizeWindowHint drops the default title bar, so the heading built below takes its place.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
  auto* header = new QHBoxLayout;
  auto* picture = new QLabel;
  picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
  auto* title = new QLabel(tr("KML Export"));
  QFont font = title->font();
  font.setBold(true);
  font.setPointSize(font.pointSize() + 3);
  title->setFont(font);
  header->addWidget(picture);
  header->addWidget(title, 1);
  cbxAccounts = new QCheckBox(tr("Accounts"));
  cbxRep = new QCheckBox(tr("Rep"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(header);
  layout->addWidget(cbxAccounts);
  layout->addWidget(cbxRep);
  layout->addLayout(ButtonRow(btnOK, tr("OK"), btnCancel));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(btnOK, &QPushButton::clicked, this, [this] {
    OK = true;
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Set once here and not in Execute, so a dialog object that is used again keeps the user's last
  // choice.
  cbxAccounts->setChecked(true);
  cbxRep->setChecked(true);
}

bool TQueryAccountsRepsForm::Execute(bool& includeAccounts, bool& includeReps)
{
  // A former run may have left this true, and Cancel does not touch it.
  OK = false;
  exec();
  includeAccounts = cbxAccounts->isChecked();
  includeReps = cbxRep->isChecked();
  return OK;
}
