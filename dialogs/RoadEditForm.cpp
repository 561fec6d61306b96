/*
 * Loads the road files of the folder that belongs to the geography into a list of layers, lets the
 * user change, reorder, merge and delete them, and writes the list back on export. Prepare comes
 * first, as it sets the alignment, the folder and the list. Tree and fList run in parallel, row i
 * showing entry i, so a change of order or length is made to both. Field edits go straight into
 * the current layer, while the files wait for Export. Two more commands walk the roads across the
 * alignment's zip codes, one adding neighbor links, the other setting travel times and saving the
 * geography.
 */
#include "dialogs/RoadEditForm.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "widgets/ColorSelector.h"
#include "widgets/ErrorReport.h"
#include "widgets/WaitCursor.h"
#include "dialogs/RoadLinks.h"
#include "geography/ZipLinks.h"
#include "map/layers/MapLayer.h"
#include "map/layers/RoadLayer.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "support/ProgressWindow.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "support/Strings.h"

namespace {

const QString kTitle = QStringLiteral("Edit Roads");
// The data under this format is the dragged row's number as decimal text. It means something only
// inside the tree that started the drag, hence the checks of the event's source below.
const char kDragFormat[] = "application/x-terivane-road-type";

// The flat tree of road types: a left-button press on a node starts dragging
// it once the mouse has moved 10 pixels; a drop on another node reports the
// two positions.
class TRoadTypeTree : public QTreeWidget {
public:
  explicit TRoadTypeTree(QWidget* parent = nullptr) : QTreeWidget(parent)
  {
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Qt's own item dragging stays off, because mouseMoveEvent starts the drag with its own data
    // and its own distance.
    setDragEnabled(false);
  }

  // Receives row numbers, not nodes. It is called from the event loop after the drop, so the
  // receiver has to check that the rows still exist.
  std::function<void(int source, int target, Qt::KeyboardModifiers modifiers)> fOnDrop;

protected:
  void mousePressEvent(QMouseEvent* event) override
  {
    QTreeWidget::mousePressEvent(event);
    // Cleared on every press, so a press on the empty area or with another button cannot start a
    // drag with an older row.
    fDragged = -1;
    if (event->button() == Qt::LeftButton)
      if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) {
        fDragged = indexOfTopLevelItem(item);
        fPress = event->position().toPoint();
      }
  }
  void mouseMoveEvent(QMouseEvent* event) override
  {
    // The distance is the sum of both directions: 6 pixels across and 4 down are enough.
    if ((event->buttons() & Qt::LeftButton) && fDragged >= 0 &&
        (event->position().toPoint() - fPress).manhattanLength() >= 10) {
      auto* mime = new QMimeData;
      mime->setData(QString::fromLatin1(kDragFormat), QByteArray::number(fDragged));
      auto* drag = new QDrag(this);
      drag->setMimeData(mime);
      // exec() runs its own event loop until the drag ends. With the row cleared first, a further
      // mouse move cannot start a second drag.
      fDragged = -1;
      // Copy is offered beside move because holding Ctrl, which here means merging without a
      // question, turns a drag into a copy.
      drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
      return;
    }
    QTreeWidget::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override
  {
    fDragged = -1;
    QTreeWidget::mouseReleaseEvent(event);
  }
  void dragEnterEvent(QDragEnterEvent* event) override
  {
    if (event->source() == this && event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat)))
      event->acceptProposedAction();
    else
      event->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* event) override
  {
    if (Target(event) >= 0)
      event->acceptProposedAction();
    else
      event->ignore();
  }
  void dropEvent(QDropEvent* event) override
  {
    const int target = Target(event);
    if (target < 0) {
      event->ignore();
      return;
    }
    event->acceptProposedAction();
    // The event is gone once this handler returns, so row and modifier keys are read now and
    // captured by value for the queued call.
    const int source = event->mimeData()->data(QString::fromLatin1(kDragFormat)).toInt();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // The merge asks and frees nodes: after the drag has ended.
    QMetaObject::invokeMethod(
        this, [this, source, target, modifiers] {
          if (fOnDrop)
            fOnDrop(source, target, modifiers);
        },
        Qt::QueuedConnection);
  }

private:
  // The node under the pointer when it is not the dragged one, else -1.
  int Target(const QDropEvent* event) const
  {
    if (event->source() != this || !event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat)))
      return -1;
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // Over the empty area there is no item, and -1 makes both the drag move and the drop be
    // refused.
    const int target = item ? indexOfTopLevelItem(item) : -1;
    const int source = event->mimeData()->data(QString::fromLatin1(kDragFormat)).toInt();
    return target == source ? -1 : target;
  }

  QPoint fPress;
  // Row of the node under the last left press, or -1 when a mouse move must not start a drag.
  int fDragged = -1;
};

QSpinBox* NewSpin(const char* name, int minimum, int maximum, const char* suffix)
{
  auto* spin = new QSpinBox;
  spin->setObjectName(QLatin1String(name));
  spin->setRange(minimum, maximum);
  spin->setSuffix(QLatin1String(suffix));
  spin->setGroupSeparatorShown(true);
  return spin;
}

// Renames a file over another (replacing it); false with the reason.
bool ReplaceFile(const QString& from, const QString& to, QString& reason)
{
  // This rename replaces an existing target, which QFile::rename refuses to do. The overload with
  // an error code reports a failure through it instead of throwing.
  std::error_code error;
  std::filesystem::rename(std::filesystem::path(from.toStdString()), std::filesystem::path(to.toStdString()), error);
  if (error)
    reason = QString::fromStdString(error.message());
  return !error;
}

}  // namespace

TRoadEditForm::TRoadEditForm(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("RoadEditForm"));
  setWindowTitle(kTitle);
  // Export writes each file through this function object, so the way a file is written can be
  // exchanged without touching the staging around it.
  fRoadFileWriter = [this](TRoadsLayer& roadType, const QString& fileName) { WriteRoadFile(roadType, fileName); };

  auto* tree = new TRoadTypeTree;
  tvRoads = tree;
  tvRoads->setObjectName(QStringLiteral("tvRoads"));
  // A plain drop asks before merging; a drop with Ctrl held merges at once.
  tree->fOnDrop = [this](int source, int target, Qt::KeyboardModifiers modifiers) {
    RunGuarded([&] { Merge(source, target, !modifiers.testFlag(Qt::ControlModifier)); });
  };

  const auto action = [this](const char* name, const QString& caption, const QKeySequence& key) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty()) {
      a->setShortcut(key);
      // The key works only while the tree itself has the focus, which is why the action is also
      // added to the tree. Ctrl+Up pressed in a spin box does not move a road type.
      a->setShortcutContext(Qt::WidgetShortcut);
      tvRoads->addAction(a);
    }
    return a;
  };
  actDelete = action("actDelete", QStringLiteral("Delete"), QKeySequence());
  actUp = action("actUp", QStringLiteral("Up"), QKeySequence(Qt::CTRL | Qt::Key_Up));
  actDown = action("actDown", QStringLiteral("Down"), QKeySequence(Qt::CTRL | Qt::Key_Down));
  connect(actDelete, &QAction::triggered, this, [this] { Delete(); });
  connect(actUp, &QAction::triggered, this, [this] { Up(); });
  connect(actDown, &QAction::triggered, this, [this] { Down(); });

  auto* treeButtons = new QHBoxLayout;
  for (QAction* a : {actDelete, actUp, actDown}) {
    auto* button = new QToolButton;
    button->setDefaultAction(a);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    treeButtons->addWidget(button);
  }
  treeButtons->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(tvRoads);
  left->addLayout(treeButtons);

  edRoadType = new QLineEdit;
  edRoadType->setObjectName(QStringLiteral("edRoadType"));
  lbRoadCount = new QLabel;
  lbRoadCount->setObjectName(QStringLiteral("lbRoadCount"));
  spColor = new TColorSwatch;
  spColor->setObjectName(QStringLiteral("spColor"));
  spColor->setMinimumSize(48, 20);
  seMaxWidth = NewSpin("seMaxWidth", 1, 20, " Pixels");
  seAppearAt = NewSpin("seAppearAt", 10, 20000, " PPD");
  seMaxWidthAt = NewSpin("seMaxWidthAt", 10, 20000, " PPD");
  seSpeed = NewSpin("seSpeed", 0, 255, " mph");
  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Type of Road:"), edRoadType);
  fields->addRow(QStringLiteral("Number of Roads:"), lbRoadCount);
  fields->addRow(QStringLiteral("Color:"), spColor);
  fields->addRow(QStringLiteral("Maximum Width:"), seMaxWidth);
  fields->addRow(QStringLiteral("Appears At:"), seAppearAt);
  fields->addRow(QStringLiteral("Maximum Width At:"), seMaxWidthAt);
  fields->addRow(QStringLiteral("Speed:"), seSpeed);

  // Stored without outer blanks: typing " Main Road " gives the type the name "Main Road", while
  // the field keeps what was typed.
  connect(edRoadType, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (TRoadsLayer* type = Current(); type && !fShowing)
      type->SetRoadType(text.trimmed());
  });
  spColor->fOnChange = [this](const QColor& color) {
    if (TRoadsLayer* type = Current())
      type->SetColor(QColorToColor(color));
  };
  // valueChanged also fires when the program sets a value. Without the fShowing test, ShowCurrent
  // would write the displayed values back into the layer.
  const auto bind = [this](QSpinBox* spin, void (TRoadsLayer::*set)(int)) {
    connect(spin, &QSpinBox::valueChanged, this, [this, set](int value) {
      if (TRoadsLayer* type = Current(); type && !fShowing)
        (type->*set)(value);
    });
  };
  bind(seMaxWidth, &TRoadsLayer::SetMaxWidth);
  bind(seAppearAt, &TRoadsLayer::SetAppearAt);
  bind(seMaxWidthAt, &TRoadsLayer::SetMaxWidthAt);
  bind(seSpeed, &TRoadsLayer::SetSpeed);
  connect(tvRoads, &QTreeWidget::currentItemChanged, this, [this] {
    ShowCurrent();
    UpdateActions();
  });

  const auto button = [](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    // In a dialog, Enter would otherwise press an auto-default button, so finishing a name with
    // Enter could start an export or a calculation.
    b->setAutoDefault(false);
    return b;
  };
  btnDrivetime = button("btnDrivetime", QStringLiteral("Drivetime"));
  btnNeighbors = button("btnNeighbors", QStringLiteral("Neighbors"));
  btnExport = button("btnExport", QStringLiteral("Export"));
  btnCancel = button("btnCancel", QStringLiteral("Cancel"));
  connect(btnDrivetime, &QPushButton::clicked, this, [this] { RunGuarded([this] { CreateDrivetime(); }); });
  connect(btnNeighbors, &QPushButton::clicked, this, [this] { RunGuarded([this] { CreateBridges(); }); });
  connect(btnExport, &QPushButton::clicked, this, [this] { RunGuarded([this] { Export(); }); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addLayout(fields, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btnDrivetime);
  bottom->addWidget(btnNeighbors);
  bottom->addStretch();
  bottom->addWidget(btnExport);
  bottom->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(bottom);
  UpdateActions();
}

TRoadEditForm::~TRoadEditForm() = default;

// The folder lies beside the geography file's own folder: a geography in /data/Geo has its roads
// in "/data/Cities & Roads".
QString TRoadEditForm::RoadFolder(const QString& geographyFileName)
{
  return ExpandRelativePath(QStringLiteral("../Cities & Roads"), QFileInfo(geographyFileName).absolutePath());
}

QString TRoadEditForm::RoadFileName(const QString& folder, const QString& roadType)
{
  // Room for the extension within one component's 255 bytes.
  QString name = SafeFileComponent(roadType);
  // 251 bytes and the 4 of ".trd" make 255. The size is counted in UTF-8, where one character can
  // take several bytes, so the name is cut step by step and measured again.
  while (name.toUtf8().size() > 251) {
    // A character outside the basic plane takes two QString units, and both are cut together so
    // that no half of a pair remains. The shortened name has a new end and is therefore made safe
    // again.
    name.chop(name.size() > 1 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    name = SafeFileComponent(name);
  }
  return folder + QLatin1Char('/') + name + QStringLiteral(".trd");
}

// Keeps a pointer to the alignment, which must outlive the form's use of it. Returns false, with a
// message shown and an empty list, when the folder has no road files.
bool TRoadEditForm::Prepare(TSalesForceAlignment& aAlignment)
{
  fAlignment = &aAlignment;
  fList.clear();
  fFolder = RoadFolder(aAlignment.Zipcode().FileName());
  QStringList files;
  FindFiles(fFolder, QStringLiteral("*.trd"), false, files);
  if (files.isEmpty()) {
    Prompts().Message(TPromptKind::pkError, kTitle, QStringLiteral("No Road Files (.trd) in the selected folder"));
    return false;
  }
  fLoaded.clear();
  for (const QString& file : files) {
    fList.push_back(TRoadsLayer::LoadFromFile(file, nullptr));
    // Recorded right after loading and keyed by the layer's address. WriteRoadFile later uses it
    // to decide whether the original bytes can be copied.
    fLoaded[fList.back().get()] = StateOf(*fList.back());
  }
  // Sorting moves the unique_ptrs, not the layers, so the addresses used as keys in fLoaded stay
  // valid.
  MiddlePivotSort(fList, [](const std::unique_ptr<TRoadsLayer>& a, const std::unique_ptr<TRoadsLayer>& b) {
    return a->ZOrder() < b->ZOrder() ? -1 : a->ZOrder() > b->ZOrder() ? 1 : 0;
  });
  FillTree();
  return true;
}

void TRoadEditForm::Execute(TSalesForceAlignment& aAlignment)
{
  if (Prepare(aAlignment))
    exec();
}

void TRoadEditForm::FillTree()
{
  tvRoads->clear();
  for (const auto& type : fList)
    tvRoads->addTopLevelItem(new QTreeWidgetItem(QStringList{type->RoadType()}));
  SetCurrentIndex(fList.empty() ? -1 : 0);
  // The tree signals only a change of its current item, so fields and buttons are also refreshed
  // directly, for instance when the list is empty.
  ShowCurrent();
  UpdateActions();
}

int TRoadEditForm::CurrentIndex() const
{
  QTreeWidgetItem* item = tvRoads->currentItem();
  return item ? tvRoads->indexOfTopLevelItem(item) : -1;
}

void TRoadEditForm::SetCurrentIndex(int index)
{
  // An index outside the rows, such as -1, leaves the tree without a current item.
  tvRoads->setCurrentItem(index >= 0 && index < tvRoads->topLevelItemCount() ? tvRoads->topLevelItem(index) : nullptr);
}

// Null when no row is current or the row has no entry in fList. Callers must test it, because tree
// signals can arrive while tree and list differ in length.
TRoadsLayer* TRoadEditForm::Current() const
{
  const int index = CurrentIndex();
  return index >= 0 && index < int(fList.size()) ? fList[std::size_t(index)].get() : nullptr;
}

void TRoadEditForm::ShowCurrent()
{
  const TRoadsLayer* type = Current();
  // Blocks the handlers of the name field and the spin boxes while the values are filled in. A
  // spin box also clamps to its range: an AppearAt of 5 is shown as 10, and the layer keeps 5.
  fShowing = true;
  edRoadType->setText(type ? type->RoadType() : QString());
  lbRoadCount->setText(type ? FormatNumber(type->Count(), 0, true) : QString());
  spColor->SetColor(type ? ColorToQColor(type->Color()) : QColor(Qt::white));
  seMaxWidth->setValue(type ? type->MaxWidth() : seMaxWidth->minimum());
  seAppearAt->setValue(type ? type->AppearAt() : seAppearAt->minimum());
  seMaxWidthAt->setValue(type ? type->MaxWidthAt() : seMaxWidthAt->minimum());
  seSpeed->setValue(type ? type->Speed() : seSpeed->minimum());
  fShowing = false;
  for (QWidget* w : std::initializer_list<QWidget*>{edRoadType, spColor, seMaxWidth, seAppearAt, seMaxWidthAt, seSpeed})
    w->setEnabled(type != nullptr);
}

void TRoadEditForm::UpdateActions()
{
  const int index = CurrentIndex();
  const int count = tvRoads->topLevelItemCount();
  // The last road type cannot be deleted, so Export always has at least one file to write after a
  // deletion.
  actDelete->setEnabled(index >= 0 && count > 1);
  actUp->setEnabled(index > 0);
  actDown->setEnabled(index >= 0 && index < count - 1);
}

void TRoadEditForm::Delete()
{
  const int index = CurrentIndex();
  if (index < 0 || fList.size() < 2)
    return;
  // takeTopLevelItem hands over ownership, hence the delete. Removing the row can change the
  // current item and run ShowCurrent while fList still holds the old entry, so the fields are
  // shown again below, once both agree.
  delete tvRoads->takeTopLevelItem(index);
  fList.erase(fList.begin() + index);
  ShowCurrent();
  UpdateActions();
}

// Works only for neighboring rows, where taking a node out and inserting it at the other place
// equals a swap. With A, B, C and the rows 2 and 1, both list and tree become A, C, B.
void TRoadEditForm::Exchange(int index, int other)
{
  // The list is swapped before the tree changes, so that the refresh set off by setCurrentItem
  // finds the moved type under its new row.
  std::swap(fList[std::size_t(index)], fList[std::size_t(other)]);
  QTreeWidgetItem* item = tvRoads->takeTopLevelItem(index);
  tvRoads->insertTopLevelItem(other, item);
  tvRoads->setCurrentItem(item);
  UpdateActions();
}

void TRoadEditForm::Up()
{
  const int index = CurrentIndex();
  if (index > 0)
    Exchange(index, index - 1);
}

void TRoadEditForm::Down()
{
  const int index = CurrentIndex();
  if (index >= 0 && index < int(fList.size()) - 1)
    Exchange(index, index + 1);
}

bool TRoadEditForm::Merge(int source, int target, bool askFirst)
{
  const int count = int(fList.size());
  // The rows come from a drop that was queued, so they are checked against the list as it is now.
  if (source < 0 || target < 0 || source >= count || target >= count || source == target)
    return false;
  TRoadsLayer& from = *fList[std::size_t(source)];
  TRoadsLayer& into = *fList[std::size_t(target)];
  if (askFirst && !Prompts().YesNo(TPromptKind::pkConfirmation, kTitle,
                                   QStringLiteral("Merge ") + from.RoadType() + QStringLiteral(" into ") +
                                       into.RoadType() + QStringLiteral("?")))
    return false;
  into.Merge(from);
  // The entry is keyed by the address of a layer that is freed a few lines below, so it has to go
  // first.
  fLoaded.erase(&from);
  // The node is remembered instead of its row, because removing the source can shift it: with
  // source 0 and target 2, the target ends up in row 1.
  QTreeWidgetItem* targetItem = tvRoads->topLevelItem(target);
  delete tvRoads->takeTopLevelItem(source);
  // Frees the source layer; the reference "from" must not be used after this.
  fList.erase(fList.begin() + source);
  tvRoads->setCurrentItem(targetItem);
  ShowCurrent();
  UpdateActions();
  return true;
}

// Returns true only after the new files are in place and the dialog is accepted. On false the
// dialog stays open with its list, so the user can rename a type and export again.
bool TRoadEditForm::Export()
{
  // Final path of each type, at the same index as in fList. All paths are checked before the first
  // file is written.
  std::vector<QString> targets;
  for (std::size_t i = 0; i < fList.size(); ++i) {
    const QString target = RoadFileName(fFolder, fList[i]->RoadType());
    if (!IsPathInside(target, fFolder)) {
      Prompts().Message(TPromptKind::pkError, kTitle,
                        QStringLiteral("The road type \"%1\" cannot be written to the road folder \"%2\".")
                            .arg(fList[i]->RoadType(), fFolder));
      return false;
    }
    // Paths are compared rather than type names, because two different names can become the same
    // file name once unsuitable characters are replaced or long names are cut.
    for (std::size_t j = 0; j < i; ++j)
      if (targets[j] == target) {
        Prompts().Message(TPromptKind::pkError, kTitle,
                          QStringLiteral("The road types \"%1\" and \"%2\" would both be written to \"%3\". "
                                         "Give one of them another name before exporting.")
                              .arg(fList[j]->RoadType(), fList[i]->RoadType(), QFileInfo(target).fileName()));
        return false;
      }
    targets.push_back(target);
  }
  const bool simplify = Prompts().YesNo(TPromptKind::pkConfirmation, kTitle,
                                        QStringLiteral("Would you like to simplify the road network?"));
  // Writes the files under the hourglass; an error text when nothing (or,
  // for a failed replace, not every file) was changed.
  QString warning;
  // Doing the work in a lambda ends the hourglass and the progress window on every return, before
  // a message box opens.
  const QString error = [&]() -> QString {
    TWaitCursor wait;
    QStringList old;
    FindFiles(fFolder, QStringLiteral("*.trd"), false, old);
    std::vector<QString> staged;
    // Takes a start index because, during the replacing, the entries before it have already been
    // renamed to their final names.
    const auto removeStaged = [&](std::size_t from) {
      for (std::size_t i = from; i < staged.size(); ++i)
        QFile::remove(staged[i]);
    };
    std::unique_ptr<IProgressWindow> progress = CreateProgressWindow();
    progress->Execute();
    // Every type is written under a temporary name first: the old files stay
    // until all are written.
    for (std::size_t i = 0; i < fList.size(); ++i) {
      TRoadsLayer& type = *fList[i];
      try {
        if (simplify) {
          // The layer reports whole percents, while the window takes a fraction: 45 becomes 0.45.
          type.SetOnRoadSimplifyProgress([&progress](const void* sender, const QString& task, int percent) {
            progress->ProgressUpdate(sender, task, percent / 100.0);
          });
          type.Simplify();
          type.SetOnRoadSimplifyProgress({});
        }
        // A free name that the writer creates: the file gets the user's mode
        // (a temporary file made first would keep its private one).
        QString name;
        // The name lies in the road folder itself, so the later rename stays within one file
        // system; a rename across two would fail.
        do
          name = fFolder + QStringLiteral("/.roads-") + RandomHexChars(8) + QStringLiteral(".tmp");
        while (QFileInfo::exists(name));
        // Noted before the writer runs, so that a file left half written by a failure is removed
        // as well.
        staged.push_back(name);
        fRoadFileWriter(type, staged.back());
      } catch (const std::exception& e) {
        // The callback refers to the progress window, which ends with this lambda, while the layer
        // stays in the list. It has to be cleared on the error path too.
        type.SetOnRoadSimplifyProgress({});
        removeStaged(0);
        return QStringLiteral("The road files were not changed: \"%1\" could not be written (%2).")
            .arg(targets[i], QString::fromUtf8(e.what()));
      }
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
      QString reason;
      if (!ReplaceFile(staged[i], targets[i], reason)) {
        // Starts at i, since the file whose rename failed still has its temporary name.
        removeStaged(i);
        return QStringLiteral("\"%1\" could not be replaced (%2); the road files before it in the list were written.")
            .arg(targets[i], reason);
      }
    }
    QStringList failed;
    // The listing was made before the replacing, so it also contains names that have just been
    // rewritten. Those are kept; the others belong to deleted, merged or renamed types.
    for (const QString& file : old) {
      const QString name = QFileInfo(file).fileName();
      const bool written = std::any_of(targets.begin(), targets.end(),
                                       [&](const QString& target) { return QFileInfo(target).fileName() == name; });
      // A file that cannot be deleted leads only to a warning, because the new files are already
      // complete at this point.
      if (!written && !QFile::remove(file))
        failed << file;
    }
    if (!failed.isEmpty())
      warning = QStringLiteral("These road files of road types no longer in the list could not be deleted:\n") +
                failed.join(QLatin1Char('\n'));
    return QString();
  }();
  if (!error.isEmpty()) {
    Prompts().Message(TPromptKind::pkError, kTitle, error);
    return false;
  }
  if (!warning.isEmpty())
    Prompts().Message(TPromptKind::pkWarning, kTitle, warning);
  accept();
  return true;
}

TRoadEditForm::TLoadedState TRoadEditForm::StateOf(const TRoadsLayer& roadType)
{
  // The values are matched by position, so their order must follow the fields of TLoadedState. A
  // merge that adds roads shows up in the count.
  return {roadType.RoadType(), roadType.MaxWidth(), roadType.MaxWidthAt(), roadType.AppearAt(),
          roadType.ZOrder(),   roadType.Speed(),    roadType.Count(),      std::uint32_t(roadType.Color())};
}

bool TRoadEditForm::Untouched(const TRoadsLayer& roadType) const
{
  const auto it = fLoaded.find(&roadType);
  // A layer without a recorded state counts as changed and is written out from memory.
  if (it == fLoaded.end())
    return false;
  const TLoadedState now = StateOf(roadType);
  const TLoadedState& then = it->second;
  return now.fRoadType == then.fRoadType && now.fMaxWidth == then.fMaxWidth && now.fMaxWidthAt == then.fMaxWidthAt &&
         now.fAppearAt == then.fAppearAt && now.fZOrder == then.fZOrder && now.fSpeed == then.fSpeed &&
         now.fCount == then.fCount && now.fColor == then.fColor;
}

// An unchanged type is copied byte for byte from the file it was loaded from; a changed one, or
// one whose file cannot be read, is saved from memory. This relies on Export replacing files only
// after all are staged, since the original must still be there.
void TRoadEditForm::WriteRoadFile(TRoadsLayer& roadType, const QString& fileName)
{
  QFile original(roadType.FileName());
  QByteArray bytes;
  if (!Untouched(roadType) || !original.open(QIODevice::ReadOnly) || !ReadOpenFile(original, bytes)) {
    roadType.SaveRoadFile(fileName);
    return;
  }
  // QSaveFile puts the file in place only on commit(), so a short write leaves no partial file
  // under the given name. The exception ends up in Export, which then removes the staged files.
  QSaveFile out(fileName);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    throw std::runtime_error("Cannot save " + fileName.toStdString() + ": " + out.errorString().toStdString());
}

// The list keeps ownership; the pointers are good only until a type is deleted, merged or
// reloaded.
std::vector<TRoadsLayer*> TRoadEditForm::RoadTypes() const
{
  std::vector<TRoadsLayer*> types;
  for (const auto& type : fList)
    types.push_back(type.get());
  return types;
}

bool TRoadEditForm::CrossesAnotherZip(const TGeoPoint& StartPoint, const TGeoPoint& EndPoint) const
{
  // The leading :: selects the free function; without it the name would find this member. The
  // index is built anew for each call, so this suits single questions rather than a loop.
  return fAlignment && ::CrossesAnotherZip(TZipPointIndex(fAlignment->Zipcode()), StartPoint, EndPoint);
}

// Links are made in the open alignment's own zip codes, so they stay there even when the user
// names no file at the end.
void TRoadEditForm::CreateBridges()
{
  if (!fAlignment)
    return;
  TAlignmentZipcodes& zips = fAlignment->Zipcode();
  const double speed = BridgeSpeed(RoadTypes());
  // All types are joined into one numbering for the walk. The pointers lead into the layers of
  // fList, which must not change before the walk is over.
  std::vector<const TRoad*> roads;
  for (const auto& type : fList)
    for (int i = 0; i < type->Count(); ++i)
      roads.push_back(&type->GetRoad(i));
  const std::int32_t total = std::int32_t(roads.size());
  const TLinkSnapshot links(zips);
  const TZipPointIndex index(zips);
  QStringList lines;
  {
    std::unique_ptr<IProgressWindow> progress = CreateProgressWindow();
    progress->Execute();
    const auto show = [&](std::int32_t done) {
      progress->ProgressUpdate(this, QStringLiteral("New Neighbors: ") + QString::number(lines.size()),
                               total > 0 ? double(done) / total : 1.0);
    };
    RunRoadWalks(
        total,
        [&](std::int32_t road, TRoadZipSteps& steps) { WalkBridges(index, links, *roads[std::size_t(road)], true, steps); },
        [&](std::int32_t road, const TRoadZipSteps& steps) {
          // The window is refreshed on every 128th road and, further down, after each new link, so
          // the shown count keeps up.
          if (road % 128 == 0)
            show(road);
          for (const TRoadZipStep& step : steps) {
            // Not where a bridge was made earlier in the run.
            const int minutes = TZipLinkFile::DefaultMinutes(*step.fFrom, *step.fTo, speed);
            if (!LinkBothWays(step.fFrom, step.fTo, minutes))
              continue;
            // One line for each new link, such as "+|A|B|12" for the IDs A and B and 12 minutes.
            lines << QStringLiteral("+|") + step.fFrom->ID() + QLatin1Char('|') + step.fTo->ID() + QLatin1Char('|') +
                         QString::number(minutes);
            show(road);
          }
        });
  }
  const QString fileName = AskLinkFileName(QStringLiteral("Save Bridge File to Disk"), QStringLiteral("Terivane Bridge File"), zips.FileName());
  if (!fileName.isEmpty())
    WriteLinkLines(fileName, lines, true);
}

// Returns true when there is no earlier file or its copy was written, and false after telling the
// user why not. One copy is kept: the next run replaces the .bak file.
bool TRoadEditForm::KeepPreviousGeography(const QString& fileName)
{
  QFile previous(fileName);
  if (!previous.exists())
    return true;
  const QString backup = fileName + QStringLiteral(".bak");
  QByteArray bytes;
  QString reason;
  if (!previous.open(QIODevice::ReadOnly) || !ReadOpenFile(previous, bytes)) {
    reason = previous.errorString();
  } else {
    // Through QSaveFile an older backup survives until the new one is completely written.
    QSaveFile out(backup);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
      reason = out.errorString();
  }
  if (reason.isEmpty())
    return true;
  Prompts().Message(TPromptKind::pkError, kTitle,
                    QStringLiteral("The geography file \"%1\" was not changed: its previous version could not be kept "
                                   "as \"%2\" (%3).")
                        .arg(fileName, backup, reason));
  return false;
}

// Works in two passes: first every link gets a travel time at the default speed, then the roads
// lower it wherever they are faster. Links are neither added nor removed.
void TRoadEditForm::CreateDrivetime()
{
  if (!fAlignment)
    return;
  TWaitCursor wait;
  TAlignmentZipcodes& zips = fAlignment->Zipcode();
  // nearbyint rounds halves to the even neighbor in the default rounding mode: 32.5 becomes 32 and
  // 33.5 becomes 34.
  const std::int32_t defaultSpeed = std::int32_t(std::nearbyint(DefaultDriveSpeed(RoadTypes())));
  // The roads in list order; a type below 1 mph has no travel time and is
  // left out of the walk.
  std::vector<const TRoad*> roads;
  // Position in fList of each road's type, parallel to roads. Two types with 2 and 3 roads give 0,
  // 0, 1, 1, 1.
  std::vector<std::int32_t> typeOf;
  for (std::size_t t = 0; t < fList.size(); ++t)
    for (int i = 0; i < fList[t]->Count(); ++i) {
      roads.push_back(&fList[t]->GetRoad(i));
      typeOf.push_back(std::int32_t(t));
    }
  const std::int32_t total = std::int32_t(roads.size());
  {
    std::unique_ptr<IProgressWindow> progress = CreateProgressWindow();
    progress->Execute();
    const std::int32_t count = zips.Count();
    for (std::int32_t z = 0; z < count; ++z) {
      if (z % 1024 == 0)
        progress->ProgressUpdate(this, QStringLiteral("Set Default Speed"), double(z) / count);
      TZipcode* zip = zips.Zipcode(z);
      for (std::int32_t i = 0; i < zip->Neighbors().Count(); ++i) {
        TNeighbor* link = zip->Neighbors()[i];
        const TZipcode* other = link->Zipcode();
        // Overwrites the old time, so a second run starts afresh and slower road speeds can raise
        // a time again. A link to a point zip code takes no time.
        link->SetTravelTime(other && other->IsPoint() ? 0 : zip->TravelTime(other, defaultSpeed));
      }
    }
    const TZipPointIndex index(zips);
    std::int32_t typeStart = 0;
    RunRoadWalks(
        total,
        [&](std::int32_t road, TRoadZipSteps& steps) {
          const std::int32_t speed = fList[std::size_t(typeOf[std::size_t(road)])]->Speed();
          // With a lower speed the steps stay empty, and the second function then changes no link
          // for that road.
          if (speed >= 1)
            WalkDriveTimes(index, *roads[std::size_t(road)], speed, steps);
        },
        [&](std::int32_t road, const TRoadZipSteps& steps) {
          // Finds the first road of each type, which needs the roads in rising order. The count
          // restarts there, so a new type's name shows at once: types starting at roads 0 and 300
          // are reported at 0, 128, 256, 300, 428 and so on.
          if (road == 0 || typeOf[std::size_t(road)] != typeOf[std::size_t(road - 1)])
            typeStart = road;
          if ((road - typeStart) % 128 == 0)
            progress->ProgressUpdate(this, fList[std::size_t(typeOf[std::size_t(road)])]->RoadType(),
                                     double(road) / total);
          for (const TRoadZipStep& step : steps) {
            // Each direction is a link of its own and is updated separately; where one is missing,
            // it is passed over. The smaller time wins: from 20 minutes, a road of 12 gives 12,
            // and a later one of 15 changes nothing.
            for (auto [from, to] : {std::pair(step.fTo, step.fFrom), std::pair(step.fFrom, step.fTo)})
              if (TNeighbor* link = from->Neighbors().GetNeighbor(to))
                link->SetTravelTime(std::min(link->TravelTime(), step.fMinutes));
          }
        });
  }
  // The geography file is the installed geography of every project that
  // uses it: its previous version is kept beside it.
  const QString fileName = zips.FileName();
  // Without a backup the file is left alone; the new times still remain in the open alignment.
  if (!KeepPreviousGeography(fileName))
    return;
  try {
    zips.SaveBaseFile(fileName);
  } catch (const std::exception& e) {
    // Raised again with the file name, for the guarded button handler that called this method.
    throw std::runtime_error(QStringLiteral("The drive times could not be saved to \"%1\": %2")
                                 .arg(fileName, QString::fromUtf8(e.what()))
                                 .toStdString());
  }
}
