#pragma once
#include <QDialog>
#include <functional>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class TColorSwatch;
class TGeoPoint;
class TRoadsLayer;
class TSalesForceAlignment;

// "Edit Roads": the road types of the current geography, each kept in its
// own road file in the "Cities & Roads" folder beside the geography's folder.
// The form edits its own copies (name, speed, colour, widths), reorders,
// deletes and merges them and writes them back on Export; the project's road
// layers are never touched. "Neighbors" and "Drivetime" make zip-code links
// of the open alignment from the roads.
class TRoadEditForm : public QDialog {
  Q_OBJECT

public:
  explicit TRoadEditForm(QWidget* parent = nullptr);
  ~TRoadEditForm() override;

  // Loads the road types of the alignment's geography, sorted by ZOrder, and
  // fills the tree; false after the error message when the road folder holds
  // no road file. A road file that cannot be read raises its error.
  bool Prepare(TSalesForceAlignment& aAlignment);
  // Prepare, then the dialog, modally.
  void Execute(TSalesForceAlignment& aAlignment);

  // The folder "Cities & Roads" beside the folder of the geography file.
  static QString RoadFolder(const QString& geographyFileName);
  // The road file of a road type in the folder: its name made one safe file
  // name component, with ".trd".
  static QString RoadFileName(const QString& folder, const QString& roadType);

  // The selected road type leaves the list (enabled with two or more).
  void Delete();
  // Exchange the selected road type with its neighbour; ZOrder stays.
  void Up();
  void Down();
  // Merges the road type at source into the one at target (positions in the
  // list), after asking unless askFirst is false; the target keeps its
  // settings. False when not merged.
  bool Merge(int source, int target, bool askFirst);
  // Writes every road type to its road file, the old road files replaced
  // only when all were written, and closes the dialog. False, with the
  // message shown, when nothing was changed on disk: two types share a file
  // name, or a file could not be written.
  bool Export();
  // "Neighbors": bridges between the zip codes the roads join, added to the
  // alignment's zip codes and offered as a bridge file.
  void CreateBridges();
  // "Drivetime": the travel times of the alignment's links from the roads,
  // saved into the geography file (the previous file kept as ".bak").
  void CreateDrivetime();
  // Whether the straight step between two road points crosses a third zip
  // code of the alignment.
  bool CrossesAnotherZip(const TGeoPoint& StartPoint, const TGeoPoint& EndPoint) const;

  const std::vector<std::unique_ptr<TRoadsLayer>>& List() const { return fList; }
  const QString& Folder() const { return fFolder; }
  // The selected road type; nullptr when none.
  TRoadsLayer* Current() const;
  int CurrentIndex() const;
  void SetCurrentIndex(int index);

  // Writes one road file: WriteRoadFile unless replaced.
  std::function<void(TRoadsLayer& roadType, const QString& fileName)> fRoadFileWriter;
  // A road type as it was loaded (same settings and roads) keeps the bytes
  // of its file: the file holds true latitudes, memory the Mercator form, and
  // a conversion both ways may move the last digit. Any other is written.
  void WriteRoadFile(TRoadsLayer& roadType, const QString& fileName);
  // Whether the road type is as it was loaded from its file.
  bool Untouched(const TRoadsLayer& roadType) const;

  QTreeWidget* tvRoads;
  QAction* actDelete;
  QAction* actUp;
  QAction* actDown;
  QLineEdit* edRoadType;
  QLabel* lbRoadCount;
  TColorSwatch* spColor;
  QSpinBox* seMaxWidth;
  QSpinBox* seAppearAt;
  QSpinBox* seMaxWidthAt;
  QSpinBox* seSpeed;
  QPushButton* btnDrivetime;
  QPushButton* btnNeighbors;
  QPushButton* btnExport;
  QPushButton* btnCancel;

private:
  void FillTree();
  void ShowCurrent();
  void UpdateActions();
  void Exchange(int index, int other);
  std::vector<TRoadsLayer*> RoadTypes() const;
  // Keeps the previous geography file as "<name>.bak"; false after telling.
  bool KeepPreviousGeography(const QString& fileName);

  // What each road type was when loaded.
  struct TLoadedState {
    QString fRoadType;
    int fMaxWidth, fMaxWidthAt, fAppearAt, fZOrder, fSpeed, fCount;
    std::uint32_t fColor;
  };
  static TLoadedState StateOf(const TRoadsLayer& roadType);
  std::unordered_map<const TRoadsLayer*, TLoadedState> fLoaded;

  TSalesForceAlignment* fAlignment = nullptr;
  std::vector<std::unique_ptr<TRoadsLayer>> fList;
  QString fFolder;
  bool fShowing = false;
};
