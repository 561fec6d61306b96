#pragma once
// "Options": program preferences, settings of the open project and the
// default country and geography, on four pages chosen from a tree. OK
// applies everything inside one batch of the preferences (the ini file is
// written once, whatever happens); switching "Rep Name is ID" on is checked
// first, so a clash applies nothing and leaves the dialog open. The page
// shown is remembered at once, also when the dialog is cancelled.

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class TBaseGeographyList;
class TColorSwatch;
class TCommandCenter;
class TNamingGridEvents;
class TPreferences;
class TProject;
class TTableGrid;
class TTableGridWidget;

class TOptionsForm : public QDialog {
  Q_OBJECT

public:
  // The naming grid: a header row, then one row per pair of words.
  static constexpr int kNamingRows = 7;
  static constexpr int kPageCount = 4;

  explicit TOptionsForm(QWidget* parent = nullptr);
  ~TOptionsForm() override;

  // The opening steps without the modal loop. The command center (or none)
  // loses its history when people are re-keyed.
  void Prepare(TProject& xProject, TPreferences& xPreferences, TBaseGeographyList& xBaseGeography, int xPageIndex,
               TCommandCenter* xCommand = nullptr);
  // Prepare, then the dialog modally; true when closed with OK.
  bool Execute(TProject& xProject, TPreferences& xPreferences, TBaseGeographyList& xBaseGeography, int xPageIndex,
               TCommandCenter* xCommand = nullptr);
  bool OK() const { return fOK; }

  // The wheel's track-bar positions and zoom factors.
  static int ZoomScaleToPosition(double scale);
  static double PositionToZoomScale(int position);
  // The default land and sea colours of "Reset Color".
  static constexpr int kDefaultLandColor = 11787773;
  static constexpr int kDefaultSeaColor = 14532517;

  // The page shown (0 View, 1 Geography, 2 Project, 3 Tools).
  int PageIndex() const;
  // Shows a page as its tree entry does, remembering it.
  void ShowPage(int index);
  TTableGrid& NamingGrid() const;
  // Asks, then gives the swatch its default colour.
  void ResetColor(TColorSwatch* swatch);
  // OK's work; false, with the error shown and nothing applied, when the
  // names cannot serve as IDs.
  bool Apply();

  QTreeWidget* tvPages;
  QStackedWidget* pcPages;
  QSpinBox* seDPI;
  QCheckBox* cbxLowResourceMode;
  QCheckBox* cbxMultiCoreRender;
  QRadioButton* rbDecimals;
  QRadioButton* rbMinutesSeconds;
  QComboBox* cbColorScheme;
  QComboBox* cbColorAccent;
  TColorSwatch* ceLandColor;
  TColorSwatch* ceSeaColor;
  QComboBox* cbCountry;
  QComboBox* cbGeography;
  QCheckBox* cbxCheckVersion;
  QCheckBox* cbxMiles;
  QCheckBox* cbxSnapToTerritories;
  TTableGridWidget* asgNaming;
  QCheckBox* cbxNameIsID;
  QCheckBox* cbxIgnoreGender;
  QSlider* tbZoomWheel;
  QCheckBox* cbxSaveAsDefault;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QMenu* pmReset;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FillGeographies();
  void FillNaming();
  // Shows the page and remembers it at once.
  void PageShown(int index);

  TProject* fProject = nullptr;
  TPreferences* fPreferences = nullptr;
  TBaseGeographyList* fBaseGeography = nullptr;
  TCommandCenter* fCommand = nullptr;
  std::unique_ptr<TNamingGridEvents> fNamingEvents;
  TColorSwatch* fResetSwatch = nullptr;
  bool fOK = false;
};
