/*
 * Edits the people of an alignment: choosing a row in the list loads that person into the pages,
 * and a committed field becomes a command at once instead of waiting for OK. Prepare has to run
 * before the window is shown, because it sets the bookmark to which Cancel rolls back. Handlers
 * send their commands through Edit, which reports failures and refreshes Undo and Redo. Changes
 * that affect the list itself go through PopulatePeopleList, which ends in SelectRep. While
 * fLoading is set the handlers ignore changes the form makes itself, and fClosing stops the text
 * and rating commits once the window is going away.
 */
#include "dialogs/RepEditForm.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/ColorSelector.h"
#include "widgets/DialogWidgets.h"
#include "commands/CommandCenter.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Prompts.h"

namespace {

// The residence pictures: a house in green (lives there) or red (outside).
QPixmap ResidencePicture(bool inside)
{
  // The size matches the fixed 28 by 28 labels made by roleRow in the constructor.
  QPixmap picture(28, 28);
  // A new pixmap has undefined content, so it has to be filled before the house is painted on it.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = inside ? QColor(0, 150, 0) : QColor(204, 0, 0);
  painter.setPen(QPen(color.darker(), 1));
  painter.setBrush(color);
  const QPolygon roof({QPoint(3, 14), QPoint(14, 3), QPoint(25, 14)});
  painter.drawPolygon(roof);
  painter.drawRect(7, 14, 14, 11);
  return picture;
}

// A null item gives white, the colour FillCombo also uses for its "Not Assigned" row.
template <class T>
QColor ItemColor(T* item)
{
  return item ? ColorToQColor(item->Color()) : QColor(Qt::white);
}

// The ID is added only when it tells more than the name: name "North" with ID "T12" gives "North
// (T12)", while name and ID both "T12" give just "T12". The item must not be null.
template <class T>
QString AssignmentText(T* item)
{
  return item->Name() != item->ID() ? item->Name() + " (" + item->ID() + ")" : item->ID();
}

// Row 0 is always "Not Assigned" and carries a null pointer; the items follow in the given order.
// Row 0 stays selected when current is null or does not occur in items.
template <class T>
void FillCombo(TColorComboBox& combo, const std::vector<T*>& items, T* current)
{
  combo.clear();
  combo.AddColorItem(QObject::tr("Not Assigned"), Qt::white, QVariant::fromValue<void*>(nullptr));
  int selected = 0;
  for (T* item : items) {
    combo.AddColorItem(AssignmentText(item), ItemColor(item), QVariant::fromValue<void*>(item));
    // The row just added is the last one. If current is the second item, the combo holds three
    // rows at this point, so row 2 is selected.
    if (item == current)
      selected = combo.count() - 1;
  }
  combo.setCurrentIndex(selected);
}

// The pointer was stored as void* and has lost its type, so T must be the type the combo was
// filled with. Row 0 gives null, and so does an index out of range, whose item data is empty.
template <class T>
T* ComboItem(const TColorComboBox& combo, int index)
{
  return static_cast<T*>(combo.itemData(index).value<void*>());
}

}  // namespace

// Returns a sorted copy and leaves the input as it was. Without byDistance the order is by ID;
// with it, by the distance from the person's position to the centre of each item's shape.
template <class T>
std::vector<T*> SortForPerson(const std::vector<T*>& items, const TSalesRep& person, bool byDistance)
{
  std::vector<T*> sorted(items);
  if (!byDistance) {
    // IDs compare as text and not as numbers, so "T10" comes before "T2".
    std::stable_sort(sorted.begin(), sorted.end(), [](T* a, T* b) { return a->ID() < b->ID(); });
    return sorted;
  }
  const TGeoPoint home(person.Longitude(), person.Latitude());
  // Each distance is worked out once and kept beside its item, so the sort does not compute it
  // again for every comparison.
  std::vector<std::pair<double, T*>> keyed;
  keyed.reserve(sorted.size());
  for (T* item : sorted) {
    const TGeoShape* shape = item->Shape();
    const bool shapeless = !shape || shape->Count() == 0;
    // An item without a shape has no centre to measure to. Its key of -1 puts it ahead of all real
    // distances: keys 4, -1 and 1 come out as -1, 1 and 4.
    keyed.emplace_back(shapeless ? -1.0 : home.Distance2(shape->Center()), item);
  }
  // Only the key is compared, and the sort is stable, so items at equal distance and those without
  // a shape keep their input order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i)
    sorted[i] = keyed[i].second;
  return sorted;
}

// The template's body is in this source file, so code elsewhere can link only to the item types
// instantiated here. Another item type needs its own line.
template std::vector<TTerritory*> SortForPerson(const std::vector<TTerritory*>&, const TSalesRep&, bool);
template std::vector<TDistrict*> SortForPerson(const std::vector<TDistrict*>&, const TSalesRep&, bool);
template std::vector<TRegion*> SortForPerson(const std::vector<TRegion*>&, const TSalesRep&, bool);

// Builds the widgets and connects them, without any data. The role names, the filter names and the
// zipcode label stay blank until Prepare calls SetCaptions.
TRepEditForm2::TRepEditForm2(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(tr("Edit Personnel"));
  // The flags ask for a title but no close button. OK, Cancel and Escape lead to accept or reject,
  // where the bookmark is dealt with.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  resize(657, 449);

  auto* header = new QLabel(tr("Edit Personnel"), this);
  QFont headerFont = header->font();
  headerFont.setPointSize(headerFont.pointSize() + 4);
  headerFont.setBold(true);
  header->setFont(headerFont);
  header->setContentsMargins(8, 6, 8, 6);

  // Left: toolbar and list.
  auto* toolbar = new QToolBar(this);
  toolbar->setIconSize(QSize(24, 24));
  const auto icon = [this](QStyle::StandardPixmap p) { return style()->standardIcon(p); };
  actAdd = toolbar->addAction(icon(QStyle::SP_FileDialogNewFolder), tr("Add"));
  actAdd->setShortcut(Qt::Key_Insert);
  actDelete = toolbar->addAction(icon(QStyle::SP_TrashIcon), tr("Delete"));
  actFilter = new QAction(icon(QStyle::SP_FileDialogDetailedView), tr("Filter"), this);
  auto* filterMenu = new QMenu(this);
  actFilterAll = filterMenu->addAction(tr("All"));
  filterMenu->addSeparator();
  actFilterRep = filterMenu->addAction(QString());
  actFilterFLM = filterMenu->addAction(QString());
  actFilterSLM = filterMenu->addAction(QString());
  for (QAction* a : {actFilterAll, actFilterRep, actFilterFLM, actFilterSLM}) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  actFilter->setMenu(filterMenu);
  toolbar->addAction(actFilter);
  // The filter action has no handler of its own; with InstantPopup a plain click opens the menu
  // that holds the choices.
  if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(actFilter)))
    button->setPopupMode(QToolButton::InstantPopup);
  actRefresh = toolbar->addAction(icon(QStyle::SP_BrowserReload), tr("Refresh"));
  actUndo = toolbar->addAction(icon(QStyle::SP_ArrowBack), tr("Undo"));
  actUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  actRedo = toolbar->addAction(icon(QStyle::SP_ArrowForward), tr("Redo"));
  actRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
  lbPeople = new QListWidget(this);
  auto* left = new QVBoxLayout;
  left->addWidget(toolbar);
  left->addWidget(lbPeople);

  // Page "Role".
  fPages = new QTabWidget(this);
  auto* role = new QWidget;
  auto* roleForm = new QFormLayout(role);
  teUniqueID = new QLineEdit;
  teName = new QLineEdit;
  teJobTitle = new QLineEdit;
  sePerformanceRating = new QDoubleSpinBox;
  sePerformanceRating->setButtonSymbols(QAbstractSpinBox::NoButtons);
  // A spin box starts with the range 0 to 99.99 and clamps what it is given. With that range a
  // rating of 250 would load as 99.99, and leaving the field would store the clamped value.
  sePerformanceRating->setRange(-1e15, 1e15);
  sePerformanceRating->setDecimals(2);
  sePerformanceRating->setGroupSeparatorShown(true);
  roleForm->addRow(tr("Unique ID:"), teUniqueID);
  roleForm->addRow(tr("Name:"), teName);
  roleForm->addRow(tr("Job Title:"), teJobTitle);
  roleForm->addRow(tr("Performance Rating:"), sePerformanceRating);
  // The parameters are references to the member pointers, so one call creates the widgets and sets
  // three members. The returned row has no parent yet; addRow on the form takes it over.
  const auto roleRow = [](QCheckBox*& box, TColorComboBox*& combo, QLabel*& image) {
    auto* row = new QHBoxLayout;
    box = new QCheckBox;
    combo = new TColorComboBox;
    combo->setMinimumWidth(220);
    image = new QLabel;
    image->setFixedSize(28, 28);
    row->addWidget(box);
    row->addWidget(combo, 1);
    row->addWidget(image);
    return row;
  };
  roleForm->addRow(tr("Role:"), roleRow(cbxSalesRep, cbTerritory, imgTerritory));
  roleForm->addRow(QString(), roleRow(cbxDistrictManager, cbDistrict, imgDistrict));
  roleForm->addRow(QString(), roleRow(cbxRegionalManager, cbRegion, imgRegion));
  cbTerritory->SetArrowKeysIgnored(true);
  lbError = new TErrorLabel(tr("Error: ID already exists"));
  roleForm->addRow(QString(), lbError);
  fPages->addTab(role, tr("Role"));

  // Page "Contact".
  auto* contact = new QWidget;
  auto* contactForm = new QFormLayout(contact);
  teStreet1 = new QLineEdit;
  teStreet2 = new QLineEdit;
  teCity = new QLineEdit;
  teState = new QLineEdit;
  teZipcode = new QLineEdit;
  tePhoneNumber = new QLineEdit;
  teEmail = new QLineEdit;
  cbxMale = new QCheckBox(tr("Male"));
  teStreet1->setPlaceholderText(tr("Street"));
  teCity->setPlaceholderText(tr("City"));
  teState->setPlaceholderText(tr("State or Province"));
  teEmail->setPlaceholderText(tr("Email"));
  tePhoneNumber->setPlaceholderText(tr("Phone Number"));
  contactForm->addRow(tr("Address:"), teStreet1);
  contactForm->addRow(QString(), teStreet2);
  contactForm->addRow(QString(), teCity);
  contactForm->addRow(QString(), teState);
  lbZipcode = new QLabel;
  contactForm->addRow(lbZipcode, teZipcode);
  contactForm->addRow(QString(), tePhoneNumber);
  contactForm->addRow(QString(), teEmail);
  contactForm->addRow(QString(), cbxMale);
  lbError2 = new TErrorLabel(tr("Error: Invalid Zip Code"));
  contactForm->addRow(QString(), lbError2);
  fPages->addTab(contact, tr("Contact"));

  // Bottom band.
  cbxNameIsID = new QCheckBox(tr("Name is ID"));
  btnOK = new QPushButton(tr("OK"));
  btnCancel = new QPushButton(tr("Cancel"));
  // Push buttons in a dialog are auto-default, so Enter in a text field would also press one and
  // close the window. With that off, Enter just commits the field through editingFinished.
  btnOK->setAutoDefault(false);
  btnCancel->setAutoDefault(false);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(cbxNameIsID);
  bottom->addStretch(1);
  bottom->addWidget(btnOK);
  bottom->addWidget(btnCancel);

  auto* body = new QHBoxLayout;
  body->addLayout(left, 2);
  body->addWidget(fPages, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addLayout(body, 1);
  layout->addLayout(bottom);

  // Handlers.
  connect(lbPeople, &QListWidget::currentRowChanged, this, [this](int) {
    // PopulatePeopleList clears and refills the list under this flag and calls SelectRep itself at
    // the end. Without the check, passing rows would be loaded during the refill.
    if (fLoading)
      return;
    QListWidgetItem* item = lbPeople->currentItem();
    TSalesRep* person = item ? static_cast<TSalesRep*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
    if (person != fSelected)
      SelectRep();
  });
  // editingFinished comes both on Enter and on loss of focus, so it can arrive twice for one edit
  // or with no edit at all. The commit handlers therefore compare with the stored value before
  // they issue a command.
  connect(teName, &QLineEdit::editingFinished, this, &TRepEditForm2::NameCommitted);
  connect(teUniqueID, &QLineEdit::editingFinished, this, &TRepEditForm2::IDCommitted);
  connect(teZipcode, &QLineEdit::editingFinished, this, &TRepEditForm2::ZipCommitted);
  connect(teJobTitle, &QLineEdit::editingFinished, this,
          [this] { TextCommitted(teJobTitle, &TCustomRep::JobTitle, &TCommandCenter::ChangeRepJobTitle); });
  connect(teStreet1, &QLineEdit::editingFinished, this,
          [this] { TextCommitted(teStreet1, &TCustomRep::StreetAddress, &TCommandCenter::ChangeRepStreet1); });
  connect(teStreet2, &QLineEdit::editingFinished, this,
          [this] { TextCommitted(teStreet2, &TCustomRep::StreetAddress2, &TCommandCenter::ChangeRepStreet2); });
  connect(teCity, &QLineEdit::editingFinished, this,
          [this] { TextCommitted(teCity, &TCustomRep::City, &TCommandCenter::ChangeRepCity); });
  connect(teState, &QLineEdit::editingFinished, this,
          [this] { TextCommitted(teState, &TCustomRep::State, &TCommandCenter::ChangeRepState); });
  connect(teEmail, &QLineEdit::editingFinished, this,
          [this] { TextCommitted(teEmail, &TCustomRep::Email, &TCommandCenter::ChangeRepEmail); });
  connect(tePhoneNumber, &QLineEdit::editingFinished, this,
          [this] { TextCommitted(tePhoneNumber, &TCustomRep::PhoneNumber, &TCommandCenter::ChangeRepPhoneNumber); });
  connect(sePerformanceRating, &QDoubleSpinBox::editingFinished, this, &TRepEditForm2::RatingCommitted);
  // clicked and activated follow the user's action and are not emitted by setChecked or
  // setCurrentIndex, so loading a person does not start these handlers.
  for (QCheckBox* box : {cbxSalesRep, cbxDistrictManager, cbxRegionalManager})
    connect(box, &QCheckBox::clicked, this, &TRepEditForm2::RoleClicked);
  connect(cbTerritory, &QComboBox::activated, this, &TRepEditForm2::TerritoryChosen);
  connect(cbDistrict, &QComboBox::activated, this, &TRepEditForm2::DistrictChosen);
  connect(cbRegion, &QComboBox::activated, this, &TRepEditForm2::RegionChosen);
  connect(cbxMale, &QCheckBox::clicked, this, &TRepEditForm2::MaleClicked);
  connect(cbxNameIsID, &QCheckBox::clicked, this, &TRepEditForm2::NameIsIDClicked);
  connect(actAdd, &QAction::triggered, this, &TRepEditForm2::AddClicked);
  connect(actDelete, &QAction::triggered, this, &TRepEditForm2::DeleteClicked);
  connect(filterMenu, &QMenu::triggered, this, &TRepEditForm2::FilterClicked);
  connect(actRefresh, &QAction::triggered, this, &TRepEditForm2::PopulatePeopleList);
  connect(actUndo, &QAction::triggered, this, &TRepEditForm2::UndoClicked);
  connect(actRedo, &QAction::triggered, this, &TRepEditForm2::RedoClicked);
  // accept and reject are virtual, so these two connections reach the overrides at the end of this
  // class.
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TRepEditForm2::~TRepEditForm2() = default;

void TRepEditForm2::Execute(TCommandCenter& commandCenter)
{
  Prepare(commandCenter);
  exec();
}

// Resets everything an earlier run may have left behind, so the same form can be shown again. The
// command center, the alignment and the rep list must be set before PopulatePeopleList and
// SetCaptions, which read them.
void TRepEditForm2::Prepare(TCommandCenter& commandCenter)
{
  fCommandCenter = &commandCenter;
  // Set before any edit can happen, since reject undoes back to this point.
  fCommandCenter->SetBookmark();
  fAlignment = fCommandCenter->Alignment();
  fRepList = &fAlignment->Rep();
  fFilter = TRepRoles{rrRep, rrFirstLineManager, rrSecondLineManager};
  // With no selection PopulatePeopleList picks the first row instead of looking for the person of
  // an earlier run.
  fSelected = nullptr;
  fClosing = false;
  fPages->setCurrentIndex(0);
  for (QAction* a : {actFilterAll, actFilterRep, actFilterFLM, actFilterSLM})
    a->setChecked(true);
  PopulatePeopleList();
  SetCaptions();
  fLoading = true;
  cbxNameIsID->setChecked(fRepList->NameIsID());
  fLoading = false;
  cbxMale->setVisible(!fAlignment->IgnoreGender());
}

void TRepEditForm2::SetCaptions()
{
  actFilterRep->setText(fRepList->RepsCalledPlural());
  actFilterFLM->setText(fRepList->DMsCalledPlural());
  actFilterSLM->setText(fRepList->RMsCalledPlural());
  cbxSalesRep->setText(fRepList->RepsCalled());
  cbxDistrictManager->setText(fRepList->DMsCalled());
  cbxRegionalManager->setText(fRepList->RMsCalled());
  lbZipcode->setText(fAlignment->Zipcode().ShapeName() + ":");
}

// When names serve as IDs the name alone is enough; otherwise a person appears as, for example,
// "Ann (R7)".
QString TRepEditForm2::ItemText(const TSalesRep& person) const
{
  return fRepList->NameIsID() ? person.Name() : person.Name() + " (" + person.ID() + ")";
}

// Rebuilds the list from the rep list and the filter, keeps the selected person if still listed,
// and reloads the fields. Row i of the widget always shows fListed[i], which DeleteClicked relies
// on to find the neighbour.
void TRepEditForm2::PopulatePeopleList()
{
  const bool all = actFilterAll->isChecked();
  fListed.clear();
  // One role in common with the filter is enough: somebody who is both rep and first line manager
  // stays listed while either is ticked. All skips the test.
  for (TSalesRep* person : fRepList->List())
    if (all || (person->Roles().Bits() & fFilter.Bits()))
      fListed.push_back(person);
  std::stable_sort(fListed.begin(), fListed.end(), [](TSalesRep* a, TSalesRep* b) {
    return QString::compare(a->Name(), b->Name(), Qt::CaseInsensitive) < 0;
  });
  fLoading = true;
  lbPeople->setUpdatesEnabled(false);
  lbPeople->clear();
  int select = -1;
  for (std::size_t i = 0; i < fListed.size(); ++i) {
    auto* item = new QListWidgetItem(ItemText(*fListed[i]));
    item->setData(Qt::UserRole, QVariant::fromValue<void*>(fListed[i]));
    lbPeople->addItem(item);
    // The earlier selection is only compared and not dereferenced, because an undo may have taken
    // that person out of the rep list.
    if (fListed[i] == fSelected)
      select = int(i);
  }
  // The first row is a fallback only when nobody was selected. If the filter has hidden the
  // selected person, select stays -1, no row is current, and SelectRep empties the fields.
  if (select < 0 && !fSelected && !fListed.empty())
    select = 0;
  lbPeople->setCurrentRow(select);
  lbPeople->setUpdatesEnabled(true);
  fLoading = false;
  // Called directly because the row signal was ignored during the refill. It also reloads the
  // fields when the same person stays selected, which shows the values after an undo or redo.
  SelectRep();
}

void TRepEditForm2::EnableFields(bool enabled)
{
  for (QWidget* w : {static_cast<QWidget*>(teName), static_cast<QWidget*>(teJobTitle),
                     static_cast<QWidget*>(sePerformanceRating), static_cast<QWidget*>(cbxSalesRep),
                     static_cast<QWidget*>(cbxDistrictManager), static_cast<QWidget*>(cbxRegionalManager),
                     static_cast<QWidget*>(cbTerritory), static_cast<QWidget*>(cbDistrict),
                     static_cast<QWidget*>(cbRegion), static_cast<QWidget*>(teStreet1),
                     static_cast<QWidget*>(teStreet2), static_cast<QWidget*>(teCity), static_cast<QWidget*>(teState),
                     static_cast<QWidget*>(teZipcode), static_cast<QWidget*>(tePhoneNumber),
                     static_cast<QWidget*>(teEmail), static_cast<QWidget*>(cbxMale)})
    w->setEnabled(enabled);
  // While the name doubles as the ID, NameCommitted changes both and this box only mirrors the
  // result. fSelected has to be up to date before this call.
  teUniqueID->setEnabled(enabled && fSelected && !fSelected->NameIsID());
}

// Takes the person from the current row, which makes the list the source of fSelected, and loads
// all fields from that person without issuing a command.
void TRepEditForm2::SelectRep()
{
  QListWidgetItem* item = lbPeople->currentItem();
  fSelected = item ? static_cast<TSalesRep*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
  lbError->hide();
  lbError2->hide();
  // Raised before any field is touched, so that text left from the previous person cannot be
  // committed to the new one.
  fLoading = true;
  EnableFields(fSelected != nullptr);
  if (!fSelected) {
    for (QLineEdit* e : {teUniqueID, teName, teJobTitle, teStreet1, teStreet2, teCity, teState, teZipcode,
                         tePhoneNumber, teEmail})
      e->clear();
    for (QCheckBox* b : {cbxSalesRep, cbxDistrictManager, cbxRegionalManager, cbxMale})
      b->setChecked(false);
    for (QWidget* w : {static_cast<QWidget*>(cbTerritory), static_cast<QWidget*>(cbDistrict),
                       static_cast<QWidget*>(cbRegion), static_cast<QWidget*>(imgTerritory),
                       static_cast<QWidget*>(imgDistrict), static_cast<QWidget*>(imgRegion)})
      w->hide();
    sePerformanceRating->setValue(0);
    // This early return has to lower the flag itself, or the handlers would go on ignoring the
    // user.
    fLoading = false;
    UpdateActions();
    return;
  }
  TSalesRep& p = *fSelected;
  FillTerritoryDistrictRegionCombobox();
  teUniqueID->setText(p.ID());
  teName->setText(p.Name());
  teJobTitle->setText(p.JobTitle());
  sePerformanceRating->setValue(p.PerformanceRating());
  cbxSalesRep->setChecked(p.IsRep());
  cbxDistrictManager->setChecked(p.IsDistrictManager());
  cbxRegionalManager->setChecked(p.IsRegionalManager());
  cbTerritory->setVisible(p.IsRep());
  cbDistrict->setVisible(p.IsDistrictManager());
  cbRegion->setVisible(p.IsRegionalManager());
  teStreet1->setText(p.StreetAddress());
  teStreet2->setText(p.StreetAddress2());
  teCity->setText(p.City());
  teState->setText(p.State());
  teEmail->setText(p.Email());
  tePhoneNumber->setText(p.PhoneNumber());
  // A person without a home shows an empty field; selecting writes nothing.
  teZipcode->setText(p.HostZip() ? p.HostZip()->ID() : QString());
  cbxMale->setChecked(p.Male());
  fLoading = false;
  UpdateActions();
}

// Refills the three combos in the order that suits the person's home, then redraws the house
// pictures. It runs when a person is loaded and again after the home has changed.
void TRepEditForm2::FillTerritoryDistrictRegionCombobox()
{
  if (!fSelected)
    return;
  const TSalesRep& p = *fSelected;
  // AddClicked gives new people FirstNonePoint() as their home. That zipcode, like no home at all,
  // means sorting by ID; any other home means sorting by distance.
  const bool byDistance = p.HostZip() && p.HostZip() != fAlignment->Zipcode().FirstNonePoint();
  // SelectRep calls this with the flag already raised and ZipCommitted calls it with the flag
  // down. Restoring the old value keeps SelectRep protected for the rest of its loading.
  const bool loading = fLoading;
  fLoading = true;
  FillCombo(*cbTerritory, SortForPerson(fAlignment->Territory().List(), p, byDistance), p.Territory());
  FillCombo(*cbDistrict, SortForPerson(fAlignment->District().List(), p, byDistance), p.District());
  FillCombo(*cbRegion, SortForPerson(fAlignment->Region().List(), p, byDistance), p.Region());
  fLoading = loading;
  UpdateResidenceImages();
}

void TRepEditForm2::UpdateResidenceImages()
{
  const auto show = [](QLabel* image, bool assigned, bool livesThere) {
    image->setVisible(assigned);
    if (assigned) {
      image->setPixmap(ResidencePicture(livesThere));
      image->setToolTip(livesThere ? tr("Lives inside") : tr("Lives outside"));
    }
  };
  if (!fSelected) {
    for (QLabel* image : {imgTerritory, imgDistrict, imgRegion})
      image->hide();
    return;
  }
  // The && makes sure that the residence question is put only when there is an assignment; without
  // one the picture is hidden.
  show(imgTerritory, fSelected->Territory(), fSelected->Territory() && fSelected->LivesInTerritory());
  show(imgDistrict, fSelected->District(), fSelected->District() && fSelected->LivesInDistrict());
  show(imgRegion, fSelected->Region(), fSelected->Region() && fSelected->LivesInRegion());
}

void TRepEditForm2::UpdateActions()
{
  actDelete->setEnabled(lbPeople->currentItem() != nullptr);
  actUndo->setEnabled(fCommandCenter && fCommandCenter->CanUndo());
  actRedo->setEnabled(fCommandCenter && fCommandCenter->CanRedo());
  // All overrides the role filters, so they are greyed while it is ticked. Their ticks remain and
  // count again once All is off.
  for (QAction* a : {actFilterRep, actFilterFLM, actFilterSLM})
    a->setEnabled(!actFilterAll->isChecked());
}

// Changes the text in place. After a rename the row keeps its position until PopulatePeopleList
// next sorts the list by name.
void TRepEditForm2::RewriteItem()
{
  if (QListWidgetItem* item = lbPeople->currentItem(); item && fSelected)
    item->setText(ItemText(*fSelected));
}

TRepRoles TRepEditForm2::GetRoles() const
{
  TRepRoles roles;
  roles.Set(rrRep, cbxSalesRep->isChecked());
  roles.Set(rrFirstLineManager, cbxDistrictManager->isChecked());
  roles.Set(rrSecondLineManager, cbxRegionalManager->isChecked());
  return roles;
}

// Runs one change and turns an exception into a message, so it does not escape into Qt's event
// handling. The caller continues either way; one that must know whether the change succeeded sets
// a variable inside the function, as AddClicked and DeleteClicked do.
void TRepEditForm2::Edit(const std::function<void()>& edit)
{
  try {
    edit();
  } catch (const std::exception& e) {
    Prompts().Message(TPromptKind::pkError, windowTitle(), QString::fromUtf8(e.what()));
  }
  UpdateActions();
}

void TRepEditForm2::IDError(const QString& text)
{
  lbError->Flash(text);
}

// Works in two modes. When the name is the ID, the text must be non-empty and unique and is
// written with ChangeRepID; otherwise only the name changes.
void TRepEditForm2::NameCommitted()
{
  if (fLoading || fClosing || !fSelected)
    return;
  TSalesRep* p = fSelected;
  const QString name = teName->text().trimmed();
  if (p->NameIsID()) {
    // Shows what is stored now: the new value after a successful change, the old one after a
    // refusal or a failed command. The flag keeps the handlers quiet meanwhile.
    const auto reset = [this, p] {
      fLoading = true;
      teUniqueID->setText(p->ID());
      teName->setText(p->Name());
      teName->end(false);
      fLoading = false;
    };
    if (name.isEmpty()) {
      IDError(tr("Error: ID cannot be empty"));
      reset();
      return;
    }
    TSalesRep* other = fRepList->GetSalesRep(name);
    // The lookup also finds the person being edited, whose own ID must not count as a duplicate.
    if (other && other != p) {
      IDError(tr("Error: ID already exists"));
      reset();
      return;
    }
    // Both are compared because they may still differ. With name "Ann" and ID "R7", typing "R7"
    // matches the ID but still has to change the name.
    if (name != p->Name() || name != p->ID())
      Edit([&] { fCommandCenter->ChangeRepID(p, name); });
    reset();
  } else if (name != p->Name()) {
    // With a separate ID the form sets no limits on the name: it may be empty or the same as
    // somebody else's.
    Edit([&] { fCommandCenter->ChangeRepName(p, name); });
  }
  RewriteItem();
}

// Counterpart of NameCommitted for people whose ID is separate from the name. An empty ID or one
// held by another person is refused, and the box returns to the stored ID.
void TRepEditForm2::IDCommitted()
{
  if (fLoading || fClosing || !fSelected || fSelected->NameIsID())
    return;
  TSalesRep* p = fSelected;
  const QString id = teUniqueID->text().trimmed();
  const auto reset = [this, p] {
    fLoading = true;
    teUniqueID->setText(p->ID());
    teUniqueID->end(false);
    fLoading = false;
  };
  if (id.isEmpty()) {
    IDError(tr("Error: ID cannot be empty"));
    reset();
    return;
  }
  TSalesRep* other = fRepList->GetSalesRep(id);
  if (other && other != p) {
    IDError(tr("Error: ID already exists"));
    reset();
    return;
  }
  if (id != p->ID())
    Edit([&] { fCommandCenter->ChangeRepID(p, id); });
  reset();
  RewriteItem();
}

void TRepEditForm2::ZipCommitted()
{
  if (fLoading || fClosing || !fSelected)
    return;
  TSalesRep* p = fSelected;
  const QString code = teZipcode->text().trimmed();
  // No home counts as empty text, so leaving an empty box untouched is no change and raises no
  // error.
  const QString stored = p->HostZip() ? p->HostZip()->ID() : QString();
  if (code == stored)
    return;
  // Clearing the box does not remove a home: empty text gives null just as an unknown code does,
  // so the error flashes and the stored code comes back.
  TZipcode* zip = code.isEmpty() ? nullptr : fAlignment->Zipcode().Zipcode(code);
  if (!zip) {
    lbError2->Flash();
    fLoading = true;
    teZipcode->setText(stored);
    fLoading = false;
    return;
  }
  Edit([&] { fCommandCenter->ChangeRepZipcode(p, zip); });
  // The distances depend on the home, so the combos need a new order and the house pictures a new
  // answer.
  FillTerritoryDistrictRegionCombobox();
}

// Shared commit for the plain text fields; the caller passes the getter to compare with and the
// command to issue. For the city box these are City and ChangeRepCity. Added spaces at either end
// are trimmed and cause no command.
void TRepEditForm2::TextCommitted(QLineEdit* edit, const QString& (TCustomRep::*get)() const,
                                  void (TCommandCenter::*change)(TSalesRep*, const QString&))
{
  if (fLoading || fClosing || !fSelected)
    return;
  TSalesRep* p = fSelected;
  const QString text = edit->text().trimmed();
  if (text != (p->*get)())
    Edit([&] { (fCommandCenter->*change)(p, text); });
}

void TRepEditForm2::RatingCommitted()
{
  if (fLoading || fClosing || !fSelected)
    return;
  TSalesRep* p = fSelected;
  const double value = sePerformanceRating->value();
  if (!(value == p->PerformanceRating()))
    Edit([&] { fCommandCenter->ChangeRepPerformanceRating(p, value); });
}

void TRepEditForm2::RoleClicked()
{
  if (fLoading || !fSelected)
    return;
  cbTerritory->setVisible(cbxSalesRep->isChecked());
  cbDistrict->setVisible(cbxDistrictManager->isChecked());
  cbRegion->setVisible(cbxRegionalManager->isChecked());
  // A picture needs both the role and an assignment; a role just ticked has its combo shown but no
  // house until something is assigned.
  imgTerritory->setVisible(cbxSalesRep->isChecked() && fSelected->Territory());
  imgDistrict->setVisible(cbxDistrictManager->isChecked() && fSelected->District());
  imgRegion->setVisible(cbxRegionalManager->isChecked() && fSelected->Region());
  TSalesRep* p = fSelected;
  // All three boxes are read, so the command carries the complete set of roles and not just the
  // one that was clicked.
  const TRepRoles roles = GetRoles();
  Edit([&] { fCommandCenter->ChangeRepRoles(p, roles); });
}

// The "Not Assigned" row gives a null territory, which is passed on like any other choice.
// activated also fires when the same row is picked again, and the comparison keeps that from
// becoming a command.
void TRepEditForm2::TerritoryChosen(int index)
{
  if (fLoading || !fSelected)
    return;
  TSalesRep* p = fSelected;
  TTerritory* t = ComboItem<TTerritory>(*cbTerritory, index);
  if (t != p->Territory())
    Edit([&] { fCommandCenter->ChangeRep(t, p); });
  UpdateResidenceImages();
}

void TRepEditForm2::DistrictChosen(int index)
{
  if (fLoading || !fSelected)
    return;
  TSalesRep* p = fSelected;
  TDistrict* d = ComboItem<TDistrict>(*cbDistrict, index);
  // The type of the argument decides which ChangeManager is called: a district here, a region in
  // RegionChosen.
  if (d != p->District())
    Edit([&] { fCommandCenter->ChangeManager(d, p); });
  UpdateResidenceImages();
}

void TRepEditForm2::RegionChosen(int index)
{
  if (fLoading || !fSelected)
    return;
  TSalesRep* p = fSelected;
  TRegion* r = ComboItem<TRegion>(*cbRegion, index);
  if (r != p->Region())
    Edit([&] { fCommandCenter->ChangeManager(r, p); });
  UpdateResidenceImages();
}

void TRepEditForm2::MaleClicked()
{
  if (fLoading || !fSelected)
    return;
  TSalesRep* p = fSelected;
  const bool male = cbxMale->isChecked();
  if (male != p->Male())
    Edit([&] { fCommandCenter->ChangeRepSex(p, male); });
}

// Switches the setting directly on the rep list and not through a command, hence the question
// beforehand.
void TRepEditForm2::NameIsIDClicked()
{
  if (fLoading)
    return;
  const bool on = cbxNameIsID->isChecked();
  // The click has already flipped the box, so on is the wanted state and its opposite is the one
  // to return to.
  const auto revert = [this, on] {
    fLoading = true;
    cbxNameIsID->setChecked(!on);
    fLoading = false;
  };
  if (!Prompts().YesNo(TPromptKind::pkWarning, windowTitle(),
                       tr("This cannot be undone. Are you sure you'd like to continue?"))) {
    revert();
    return;
  }
  try {
    fRepList->SetNameIsID(on);
  } catch (const std::exception& e) {
    Prompts().Message(TPromptKind::pkError, windowTitle(), QString::fromUtf8(e.what()));
    revert();
    PopulatePeopleList();
    return;
  }
  // The setting affects the row texts and whether the ID box is enabled, so both the list and the
  // fields are reloaded.
  PopulatePeopleList();
  fCommandCenter->Clear();
  // PopulatePeopleList has updated the actions already, but before Clear, so Undo and Redo have to
  // be evaluated once more.
  UpdateActions();
}

void TRepEditForm2::AddClicked()
{
  TZipcode* home = fAlignment->Zipcode().FirstNonePoint();
  auto person = std::make_unique<TSalesRep>(fRepList->GetNewRepID(), home);
  // Gives the new person a role that passes the filter. With only the two manager filters ticked,
  // first line manager wins; with none ticked the person becomes a rep and stays unlisted until
  // the filter changes.
  if (!actFilterAll->isChecked() && !actFilterRep->isChecked()) {
    TRepRoles roles;
    if (actFilterFLM->isChecked())
      roles.Include(rrFirstLineManager);
    else if (actFilterSLM->isChecked())
      roles.Include(rrSecondLineManager);
    else
      roles.Include(rrRep);
    person->SetRoles(roles);
  }
  TSalesRep* added = nullptr;
  // Ownership moves into the command center. If AddRep throws, added stays null and the earlier
  // selection is kept.
  Edit([&] { added = fCommandCenter->AddRep(std::move(person)); });
  if (added)
    fSelected = added;
  PopulatePeopleList();
}

void TRepEditForm2::DeleteClicked()
{
  const int row = lbPeople->currentRow();
  if (row < 0 || !fSelected)
    return;
  // The neighbour is chosen before the deletion, while fListed still matches the rows. With rows
  // A, B and C, deleting B selects C and deleting C selects B; deleting a lone row leaves nothing
  // to select.
  TSalesRep* next = nullptr;
  if (row + 1 < int(fListed.size()))
    next = fListed[std::size_t(row + 1)];
  else if (row > 0)
    next = fListed[std::size_t(row - 1)];
  TSalesRep* p = fSelected;
  bool deleted = false;
  Edit([&] {
    fCommandCenter->DeleteRep(p);
    deleted = true;
  });
  // After a failed deletion the person is still there and stays selected.
  if (deleted)
    fSelected = next;
  PopulatePeopleList();
}

// All needs no branch, because PopulatePeopleList reads its tick directly. fFilter keeps the role
// choices meanwhile.
void TRepEditForm2::FilterClicked(QAction* action)
{
  if (action == actFilterRep)
    fFilter.Set(rrRep, action->isChecked());
  else if (action == actFilterFLM)
    fFilter.Set(rrFirstLineManager, action->isChecked());
  else if (action == actFilterSLM)
    fFilter.Set(rrSecondLineManager, action->isChecked());
  PopulatePeopleList();
}

void TRepEditForm2::UndoClicked()
{
  if (!fCommandCenter->CanUndo())
    return;
  Edit([this] { fCommandCenter->Undo(); });
  // An undone step may have added, removed or renamed somebody, so the whole list is rebuilt along
  // with the fields.
  PopulatePeopleList();
}

void TRepEditForm2::RedoClicked()
{
  if (!fCommandCenter->CanRedo())
    return;
  Edit([this] { fCommandCenter->Redo(); });
  PopulatePeopleList();
}

// The edits were applied when they were committed, so there is nothing to save here; only the way
// back to the bookmark is given up.
void TRepEditForm2::accept()
{
  fClosing = true;
  if (fCommandCenter)
    fCommandCenter->ClearBookmark();
  QDialog::accept();
}

void TRepEditForm2::reject()
{
  // Raised first because closing can take the focus from a field, whose editingFinished would
  // otherwise issue a new command after the rollback.
  fClosing = true;
  if (fCommandCenter) {
    fCommandCenter->UndoToBookmark();
    // Has to follow the undo, which is what turns the cancelled edits into steps that could be
    // redone.
    fCommandCenter->ClearForward();
  }
  QDialog::reject();
}
