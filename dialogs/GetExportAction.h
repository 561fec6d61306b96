#pragma once
// "Export Table": asked before a table is exported. The user picks the
// colour style of the workbook, may change its font and colours, the paper
// size and whether the file opens afterwards, sees a preview table in the
// style, and chooses to save, copy or cancel. Every change is stored at once
// and survives Cancel.

#include <QDialog>
#include <array>

#include "views/TableGrid.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TColorStyle;
class TColorSwatch;
class TPreferences;
class TTableGridWidget;

enum TExportActionTask { eatCancel, eatSave, eatCopy };

class TGetExportAction : public QDialog, public ITableGridEvents {
  Q_OBJECT

public:
  // The seven colours of a style, in the order of the swatches.
  enum TSwatch {
    swTitleFont,
    swTitleLine,
    swTableLine,
    swTableHeader,
    swTableHeaderFont,
    swTableList,
    swTableHighlight,
    swCount
  };
  static constexpr int kPreviewSize = 25;

  explicit TGetExportAction(QWidget* parent = nullptr);
  ~TGetExportAction() override;

  // Fills the window from the preferences, shows it modally and answers
  // what to do; closing the window answers eatCancel.
  TExportActionTask Execute(TPreferences* xPreferences);
  // The window filled, for a caller that shows it itself.
  void Prepare(TPreferences* xPreferences);
  TExportActionTask TaskToPerform() const { return fTaskToPerform; }

  QComboBox* cbSetStyle() const { return fcbSetStyle; }
  QComboBox* cbSetPaperSize() const { return fcbSetPaperSize; }
  QCheckBox* cbxOpen() const { return fcbxOpen; }
  QTabWidget* Pages() const { return fPages; }
  TColorSwatch* Swatch(TSwatch which) const { return fSwatches[std::size_t(which)]; }
  QFontComboBox* cbFont() const { return fcbFont; }
  QSpinBox* seFontSize() const { return fseFontSize; }
  QPushButton* btnCancel() const { return fbtnCancel; }
  QPushButton* btnSave() const { return fbtnSave; }
  QPushButton* btnCopy() const { return fbtnCopy; }
  TTableGrid* PreviewGrid() const;
  // The style shown: the selected entry's, or nullptr.
  TColorStyle* SelectedStyle() const;

  // --- the preview's look ---
  Qt::Alignment GetAlignment(int aCol, int aRow) override;
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override;
  bool CanSelectCell(int, int) override { return false; }
  // The borders of the cell in the style's table line colour.
  void CustomCellDraw(int aCol, int aRow, QPainter& painter, const QRect& rect) override;

private:
  void BuildPreview();
  void StyleChosen(int index);
  void ShowStyle();
  void SwatchChanged(TSwatch which, const QColor& color);
  void Finish(TExportActionTask task);

  TPreferences* fPreferences = nullptr;
  TExportActionTask fTaskToPerform = eatCancel;
  bool fFilling = false;
  QComboBox* fcbSetStyle = nullptr;
  QComboBox* fcbSetPaperSize = nullptr;
  QCheckBox* fcbxOpen = nullptr;
  QTabWidget* fPages = nullptr;
  TTableGridWidget* fgrdPreview = nullptr;
  std::array<TColorSwatch*, swCount> fSwatches{};
  QFontComboBox* fcbFont = nullptr;
  QSpinBox* fseFontSize = nullptr;
  QPushButton* fbtnCancel = nullptr;
  QPushButton* fbtnSave = nullptr;
  QPushButton* fbtnCopy = nullptr;
};
