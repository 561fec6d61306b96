/*
 * Gives three property dialogs one common body. The base class holds the shared widgets, the
 * opening and closing steps and the edit helpers, and each subclass ties them to one territory,
 * district or region. The base reaches its object through virtual readers and changers, so the
 * flow is written once and a subclass supplies just the access. A run starts with a subclass's
 * Execute or Prepare, which takes the object as well, and ends in accept or reject. The alignment,
 * the preferences and the command center are plain pointers that stay null until a dialog is
 * opened.
 */
#pragma once
// The pop-up property dialogs of a territory, a district and a region. Each
// edit goes through the command center at once, inside one compound action
// opened with the dialog: OK keeps the edits as one undo step, any other way
// out undoes them. The label part is set directly, outside the history.

#include <QDialog>
#include <QPoint>
#include <functional>
#include <memory>
#include <vector>

#include "geometry/GeoPoint.h"
#include "model/Person.h"
#include "support/Colors.h"
#include "support/DisplayEvents.h"

// Declarations are enough here because the header uses these types through pointers, references
// and one unique_ptr; code that touches their members needs the full headers.
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TColorSelector;
class TColorSwatch;
class TCommandCenter;
class TDistrict;
class TGeoShape;
class TPreferences;
class TPropertyGridEvents;
class TRegion;
class TSalesForceAlignment;
class TTableGrid;
class TTableGridWidget;
class TTerritory;
class TValidatedEdit;


// What the three dialogs share; the object's own operations are virtual.
class TPropertyForm : public QDialog {
  Q_OBJECT
public:
  // Modal; the window opens beside the screen point.
  void Execute(TSalesForceAlignment& alignment, TPreferences* preferences, TCommandCenter& command,
               TOnRefreshDisplay onRefreshDisplay, const QPoint& point, const TGeoPoint& geoPoint);
  // The opening steps without the modal loop.
  void Prepare(TSalesForceAlignment& alignment, TPreferences* preferences, TCommandCenter& command,
               TOnRefreshDisplay onRefreshDisplay, const QPoint& point, const TGeoPoint& geoPoint);

  // The candidate people, nearest first.
  const std::vector<TSalesRep*>& SortedReps() const { return fSortedReps; }
  // The data grid's model.
  TTableGrid& Grid() const;
  // The form-size file; by default the program's.
  void SetFormSizeFile(const QString& fileName) { fFormSizeFile = fileName; }

  // None of these widget pointers has an initializer, so the constructor has to create each widget
  // before anything reads the field. They are public, so code outside the class can read and drive
  // the controls directly.
  TValidatedEdit* teID;
  QLineEdit* teName;
  QLabel* lbRepName;
  QComboBox* cbRep;
  // A person comes back from the quick-add dialog belonging to no alignment, which is why AddRep
  // takes it as a unique_ptr. AddDistrict and AddRegion get a plain pointer instead, because their
  // quick-add dialogs have already added the object through the command center.
  QToolButton* btnAddRep;
  TColorSelector* ocsColor;
  TColorSwatch* ceTextColor;
  QCheckBox* cbxLocked;
  QSpinBox* seLabelInPart;
  QPushButton* cxButton1;
  TTableGridWidget* asgGrid;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  // These override QDialog's virtual slots, so a connection made to QDialog::accept or
  // QDialog::reject also ends up here.
  void accept() override;
  void reject() override;
  // Runs what "Add" beside the people does, with the person the quick-add
  // dialog would return (none: cancelled).
  void AddRep(std::unique_ptr<TSalesRep> person);
  void SetClicked();

protected:
  // The pure virtual readers below must not be called from this constructor: the subclass part
  // does not exist yet. Anything that depends on the object has to wait for the opening steps.
  TPropertyForm(const QString& formName, QWidget* parent);
  // Defined out of line because fGridEvents points to a type that is incomplete here, and
  // unique_ptr needs the complete type to delete it.
  ~TPropertyForm() override;
  // The title bar's close button arrives here without passing through btnCancel, so this route too
  // has to lead to undoing the open compound action.
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  // The readers take no object argument. Each subclass answers for the object it was opened with,
  // so that object must be set before the base asks.
  virtual QString ObjectID() const = 0;
  virtual QString ObjectName() const = 0;
  // Gets just the candidate ID; an override that wants to let the object keep its present ID has
  // to make that exception itself.
  virtual bool IDTaken(const QString& id) const = 0;
  virtual TGeoShape* ObjectShape() = 0;
  virtual TSalesRep* Manager() const = 0;
  // One role per level: rrRep for a territory, rrFirstLineManager for a district,
  // rrSecondLineManager for a region. They are the same three roles that the quick-add person
  // dialog offers as check boxes.
  virtual TRepRole ManagerRole() const = 0;
  virtual QString ManagerWord() const = 0;
  virtual QString LevelWord() const = 0;
  virtual TColor ObjectColor() const = 0;
  virtual TColor ObjectTextColor() const = 0;
  virtual TColor AutomaticColor() const = 0;
  virtual std::vector<TColor> PaletteColors() const = 0;
  virtual bool ObjectLocked() const = 0;
  virtual int LabelInPart() const = 0;
  // Not part of the undo history, unlike the changers below, so undoing the compound action does
  // not bring the former value back.
  virtual void SetLabelInPart(int value) = 0;
  virtual double Data(int index) const = 0;
  virtual int SegmentCount(int index) const = 0;
  // The changers from here to ChangeLock return nothing, so a failure can reach the user only as
  // an exception. Run them through Edit, which shows it and then repaints.
  virtual void ChangeID(const QString& id) = 0;
  virtual void ChangeName(const QString& name) = 0;
  virtual void ChangeManager(TSalesRep* person) = 0;
  virtual void Recolor(TColor color) = 0;
  virtual void RecolorText(TColor color) = 0;
  virtual void ChangeLock(bool locked) = 0;
  // The level's own rows (district, region, contiguity), filled at opening.
  virtual void SetupExtra() {}

  // Runs an edit, shows an exception, then repaints through the callback.
  void Edit(const std::function<void()>& edit, bool refresh = true);
  void SortList();
  // Refilling a combo box makes Qt emit its index signals just as a user's choice does, so a
  // refill must not be taken for a change of manager.
  void PopulateRepCombo(TSalesRep* selected);
  void FillGrid();
  // fFields is private, so this is how a subclass gets at the layout to add rows of its own.
  QFormLayout* Fields() const { return fFields; }

  // Borrowed, not owned: the alignment and the command center must stay alive for as long as the
  // dialog is open.
  TSalesForceAlignment* fAlignment = nullptr;
  TPreferences* fPreferences = nullptr;
  TCommandCenter* fCommandCenter = nullptr;
  TOnRefreshDisplay fOnRefreshDisplay;
  TGeoPoint fClickGeo;
  // Plain pointers that do not keep the people alive. After a person is added or removed the list
  // has to be rebuilt before it is used again.
  std::vector<TSalesRep*> fSortedReps;
  bool fLoading = false;

private:
  void SetupForm();
  void Finish();

  QString fFormName;
  QString fFormSizeFile;
  // Destroyed with the members of this class, before the QWidget base destructor deletes the child
  // widgets, so no widget may call into it during that last stage.
  std::unique_ptr<TPropertyGridEvents> fGridEvents;
  QFormLayout* fFields;
  QWidget* fButtonPanel;
  bool fFinished = false;
};

// Adds the parent level to the shared fields: a district combo with its own add button, and a
// label for contiguity.
class TTerritoryPropertiesForm : public TPropertyForm {
  Q_OBJECT
public:
  explicit TTerritoryPropertiesForm(QWidget* parent = nullptr);
  // Takes the territory on top of the base's six arguments. It hides the base's Execute, so a call
  // on this class that leaves the territory out does not compile.
  void Execute(TTerritory* xTerritory, TSalesForceAlignment& xAlignment, TPreferences* xPreferences,
               TCommandCenter& xCommand, TOnRefreshDisplay xOnRefreshDisplay, const QPoint& xPoint,
               const TGeoPoint& aGeoPoint);
  void Prepare(TTerritory* xTerritory, TSalesForceAlignment& xAlignment, TPreferences* xPreferences,
               TCommandCenter& xCommand, TOnRefreshDisplay xOnRefreshDisplay, const QPoint& xPoint,
               const TGeoPoint& aGeoPoint);
  // "Add" beside the districts, with the district the quick-add dialog
  // added (none: cancelled).
  void AddDistrict(TDistrict* district);

  QLabel* lbDistrictName;
  QComboBox* cbDistrict;
  QToolButton* btnAddDistrict;
  QLabel* lbContiguous;

protected:
  QString ObjectID() const override;
  QString ObjectName() const override;
  bool IDTaken(const QString& id) const override;
  TGeoShape* ObjectShape() override;
  TSalesRep* Manager() const override;
  TRepRole ManagerRole() const override { return rrRep; }
  QString ManagerWord() const override;
  QString LevelWord() const override;
  TColor ObjectColor() const override;
  TColor ObjectTextColor() const override;
  TColor AutomaticColor() const override;
  std::vector<TColor> PaletteColors() const override;
  bool ObjectLocked() const override;
  int LabelInPart() const override;
  void SetLabelInPart(int value) override;
  double Data(int index) const override;
  int SegmentCount(int index) const override;
  void ChangeID(const QString& id) override;
  void ChangeName(const QString& name) override;
  void ChangeManager(TSalesRep* person) override;
  void Recolor(TColor color) override;
  void RecolorText(TColor color) override;
  void ChangeLock(bool locked) override;
  void SetupExtra() override;

private:
  void FillDistricts();
  // Null until Execute or Prepare receives a territory; the overrides above depend on it.
  TTerritory* fTerritory = nullptr;
};

// Built like the territory form, one level up: the parent offered in the combo is a region.
class TDistrictPropertyForm : public TPropertyForm {
  Q_OBJECT
public:
  explicit TDistrictPropertyForm(QWidget* parent = nullptr);
  void Execute(TDistrict* district, TSalesForceAlignment& alignment, TPreferences* preferences,
               TCommandCenter& command, TOnRefreshDisplay onRefreshDisplay, const QPoint& point,
               const TGeoPoint& geoPoint);
  void Prepare(TDistrict* district, TSalesForceAlignment& alignment, TPreferences* preferences,
               TCommandCenter& command, TOnRefreshDisplay onRefreshDisplay, const QPoint& point,
               const TGeoPoint& geoPoint);
  // Counterpart of AddDistrict, with null again meaning that the quick-add dialog was cancelled.
  // The region was added inside this dialog's compound action, so leaving without OK takes it out
  // again.
  void AddRegion(TRegion* region);

  QLabel* lbRegionName;
  QComboBox* cbRegion;
  QToolButton* btnAddRegion;

protected:
  QString ObjectID() const override;
  QString ObjectName() const override;
  bool IDTaken(const QString& id) const override;
  TGeoShape* ObjectShape() override;
  TSalesRep* Manager() const override;
  TRepRole ManagerRole() const override { return rrFirstLineManager; }
  QString ManagerWord() const override;
  QString LevelWord() const override;
  TColor ObjectColor() const override;
  TColor ObjectTextColor() const override;
  TColor AutomaticColor() const override;
  std::vector<TColor> PaletteColors() const override;
  bool ObjectLocked() const override;
  int LabelInPart() const override;
  void SetLabelInPart(int value) override;
  double Data(int index) const override;
  int SegmentCount(int index) const override;
  void ChangeID(const QString& id) override;
  void ChangeName(const QString& name) override;
  void ChangeManager(TSalesRep* person) override;
  void Recolor(TColor color) override;
  void RecolorText(TColor color) override;
  void ChangeLock(bool locked) override;
  void SetupExtra() override;

private:
  void FillRegions();
  // Null until Execute or Prepare receives a district.
  TDistrict* fDistrict = nullptr;
};

// The top of the three levels. It has no parent to choose, hence no extra combo or add button, and
// it keeps the base's empty SetupExtra.
class TRegionPropertyForm : public TPropertyForm {
  Q_OBJECT
public:
  explicit TRegionPropertyForm(QWidget* parent = nullptr);
  void Execute(TRegion* region, TSalesForceAlignment& alignment, TPreferences* preferences,
               TCommandCenter& command, TOnRefreshDisplay onRefreshDisplay, const QPoint& point,
               const TGeoPoint& geoPoint);
  void Prepare(TRegion* region, TSalesForceAlignment& alignment, TPreferences* preferences,
               TCommandCenter& command, TOnRefreshDisplay onRefreshDisplay, const QPoint& point,
               const TGeoPoint& geoPoint);

protected:
  QString ObjectID() const override;
  QString ObjectName() const override;
  bool IDTaken(const QString& id) const override;
  TGeoShape* ObjectShape() override;
  TSalesRep* Manager() const override;
  TRepRole ManagerRole() const override { return rrSecondLineManager; }
  QString ManagerWord() const override;
  QString LevelWord() const override;
  TColor ObjectColor() const override;
  TColor ObjectTextColor() const override;
  TColor AutomaticColor() const override;
  std::vector<TColor> PaletteColors() const override;
  bool ObjectLocked() const override;
  int LabelInPart() const override;
  void SetLabelInPart(int value) override;
  double Data(int index) const override;
  int SegmentCount(int index) const override;
  void ChangeID(const QString& id) override;
  void ChangeName(const QString& name) override;
  void ChangeManager(TSalesRep* person) override;
  void Recolor(TColor color) override;
  void RecolorText(TColor color) override;
  void ChangeLock(bool locked) override;

private:
  TRegion* fRegion = nullptr;
};
