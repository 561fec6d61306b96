#pragma once
// Territory placement: every territory is removed, then territories of a
// fixed radius are placed one by one on the free zip code that has the most
// of a data series within that radius, all as one undo step.

#include <QDialog>
#include <cstdint>

class QComboBox;
class QLabel;
class QSpinBox;
class TCommandCenter;
class TSalesForceAlignment;

class TTerritoryPlacement {
public:
  explicit TTerritoryPlacement(TCommandCenter& commandCenter);

  TCommandCenter& CommandCenter() const { return *fCommandCenter; }
  TSalesForceAlignment& Alignment() const { return *fAlignment; }
  // Miles, 1 ... 3000.
  std::int32_t Radius() const { return fRadius; }
  void SetRadius(std::int32_t value);
  // A numeric series (0 when there is none).
  std::int32_t DataIndex() const { return fDataIndex; }
  void SetDataIndex(std::int32_t value);
  // 1 ... 1000.
  std::int32_t TerritoryCount() const { return fTerritoryCount; }
  void SetTerritoryCount(std::int32_t value);

  void Execute();

private:
  TCommandCenter* fCommandCenter;
  TSalesForceAlignment* fAlignment;
  std::int32_t fRadius = 120;
  std::int32_t fDataIndex = 0;
  std::int32_t fTerritoryCount = 10;
};

class TTerritoryPlacementForm : public QDialog {
  Q_OBJECT

public:
  explicit TTerritoryPlacementForm(QWidget* parent = nullptr);

  // Modal.
  void Execute(TCommandCenter& commandCenter);
  // Fills the controls for showing.
  void Prepare(TCommandCenter& commandCenter);
  // Runs the placement with the entered values and closes.
  void btnOKClick();
  void btnCancelClick();
  // The radius in miles as the placement takes it.
  std::int32_t RadiusMiles() const;

  QLabel* lbCaption() const { return flbCaption; }
  QLabel* lbTerritoryCount() const { return flbTerritoryCount; }
  QSpinBox* seTerritoryCount() const { return fseTerritoryCount; }
  QSpinBox* seRadius() const { return fseRadius; }
  QComboBox* cbDataSeries() const { return fcbDataSeries; }

private:
  TCommandCenter* fCommandCenter = nullptr;
  QLabel* flbCaption;
  QLabel* flbTerritoryCount;
  QSpinBox* fseTerritoryCount;
  QSpinBox* fseRadius;
  QComboBox* fcbDataSeries;
};
