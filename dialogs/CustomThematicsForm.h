#pragma once
#include <QDialog>
#include <QImage>
#include <array>
#include <memory>
#include <vector>

#include "support/Colors.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TChart;
class TChartWidget;
class TProject;
class TRibbonGallery;
class TSalesForceAlignment;
class TThematicMapView;
class TThematicStyle;

// "Thematic Bucket Count": the number of categories of a style (2 to 100).
class TBucketCountForm : public QDialog {
  Q_OBJECT

public:
  explicit TBucketCountForm(QWidget* parent = nullptr);
  // True after OK; the style then has the new number of categories.
  bool Execute(TThematicStyle& style);
  // Shows the style's count in the editor.
  void Prepare(TThematicStyle& style);
  // OK: the style takes the editor's count.
  void Confirm();
  QSpinBox* seBucketCount() const { return fseBucketCount; }

private:
  TThematicStyle* fStyle = nullptr;
  QSpinBox* fseBucketCount;
};

// "Create Style": a new colour ramp of 2 to 30 categories from one, two or
// three colours, with a name.
class TCreateThematicForm : public QDialog {
  Q_OBJECT

public:
  explicit TCreateThematicForm(QWidget* parent = nullptr);
  // True after OK; the style has then been rebuilt.
  bool Execute(TThematicStyle& style);
  // Empty name, one colour, magenta swatches, 20 categories.
  void Prepare(TThematicStyle& style);
  // OK: rebuilds the style from the choices.
  void Confirm();

  // The colours of n categories from `colors` (1 to 3) of c1, c2, c3.
  static std::vector<TColor> Ramp(int colors, TColor c1, TColor c2, TColor c3, int n);

  int ColorCount() const;
  void SetColorCount(int count);
  TColor SwatchColor(int index) const { return fColors[std::size_t(index)]; }
  void SetSwatchColor(int index, TColor color);
  QSpinBox* seCategories() const { return fseCategories; }
  QLineEdit* teName() const { return fteName; }
  QPushButton* btnOK() const { return fbtnOK; }
  QPushButton* Swatch(int index) const { return fSwatches[std::size_t(index)]; }

private:
  void UpdateControls();
  void ChooseSwatchColor(int index);

  TThematicStyle* fStyle = nullptr;
  std::array<TColor, 3> fColors{};
  std::array<QRadioButton*, 3> fColorChoices{};
  std::array<QPushButton*, 3> fSwatches{};
  QSpinBox* fseCategories;
  QLineEdit* fteName;
  QPushButton* fbtnOK;
};

// "Customize Thematic Categories": the categories of a thematic map's style
// beside a bar chart of them; each category's bounds and colour, the number
// of categories, a new ramp, the legend's line count, and saving the style
// into a style file and the ribbon gallery. Cancel brings the style back
// exactly as it was at opening.
class TCustomThematicsForm : public QDialog {
  Q_OBJECT

public:
  explicit TCustomThematicsForm(QWidget* parent = nullptr);
  ~TCustomThematicsForm() override;

  // Prepare, then the window modally.
  static void Execute(TProject& project, TThematicMapView& view, TRibbonGallery* gallery, QWidget* parent = nullptr);
  void Prepare(TProject& project, TThematicMapView& view, TRibbonGallery* gallery);

  void BuildChart();
  // Nothing for an index at or past the number of chart series.
  void SelectCategory(int index);
  // The bars take their categories' lengths again.
  void UpdateBars();
  void SetMaximumValue(double value);
  void SetMinimumValue(double value);
  void ChooseCategoryColor();
  void EditBucketCount();
  void NewStyle();
  void Save();
  // Adds or redraws the style's item in the gallery.
  void UpdateGallery();

  // A category's bar length.
  static double BarLength(const TThematicStyle& style, int index);
  // The gallery picture: 87 x 45, white, a band per category.
  static QImage GalleryPicture(const TThematicStyle& style);

  TThematicStyle* Style() const { return fStyle; }
  TChart& Chart() const;
  TChartWidget* chart() const { return fChart; }
  int ClickIndex() const { return fClickIndex; }
  QSpinBox* sePoint() const { return fsePoint; }
  QDoubleSpinBox* seMaximum() const { return fseMaximum; }
  QDoubleSpinBox* seMinimum() const { return fseMinimum; }
  QPushButton* spColor() const { return fspColor; }
  QSpinBox* seMaxLegendCount() const { return fseMaxLegendCount; }
  QLabel* lbMaxLegendCount() const { return flbMaxLegendCount; }
  QPushButton* btnNew() const { return fbtnNew; }
  QPushButton* btnSave() const { return fbtnSave; }
  QPushButton* btnOK() const { return fbtnOK; }
  QPushButton* btnCancel() const { return fbtnCancel; }
  QPushButton* btnBuckets() const { return fbtnBuckets; }

  void reject() override;

private:
  bool IsCount() const;
  void ShowSwatch(TColor color);

  TProject* fProject = nullptr;
  TSalesForceAlignment* fAlignment = nullptr;
  TThematicMapView* fView = nullptr;
  TThematicStyle* fStyle = nullptr;
  std::unique_ptr<TThematicStyle> fCurrentStyle;
  TRibbonGallery* fGallery = nullptr;
  int fClickIndex = -1;

  TChartWidget* fChart;
  QSpinBox* fsePoint;
  QDoubleSpinBox* fseMaximum;
  QDoubleSpinBox* fseMinimum;
  QPushButton* fspColor;
  QLabel* flbMaxLegendCount;
  QSpinBox* fseMaxLegendCount;
  QPushButton* fbtnBuckets;
  QPushButton* fbtnNew;
  QPushButton* fbtnSave;
  QPushButton* fbtnOK;
  QPushButton* fbtnCancel;
};
