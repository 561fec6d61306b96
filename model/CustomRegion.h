#pragma once
#include "support/Json.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

#include "geometry/GeoShape.h"
#include "model/ManagementLevel.h"
#include "support/Colors.h"

class TCustomDistrict;

// What a region holds by itself; the concrete region supplies what it
// derives from its districts and keeps the list of them.
class TCustomRegion {
public:
  // ID and name are both id; no colour (clNone) and black text.
  explicit TCustomRegion(const QString& id);
  virtual ~TCustomRegion();
  TCustomRegion(const TCustomRegion&) = delete;
  TCustomRegion& operator=(const TCustomRegion&) = delete;

  const QString& ID() const { return fID; }
  void SetID(const QString& value) { fID = value; }
  const QString& Name() const { return fName; }
  void SetName(const QString& value) { fName = value; }
  TColor Color() const { return fColor; }
  // An unchanged colour does nothing; otherwise the text colour follows it.
  void SetColor(TColor value);
  TColor TextColor() const { return fTextColor; }
  void SetTextColor(TColor value) { fTextColor = value; }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t value)
  {
    if (value != fIndex)
      fIndex = value;
  }
  double TagValue() const { return fTagValue; }
  void SetTagValue(double value) { fTagValue = value; }
  bool Checked() const { return fChecked; }
  void SetChecked(bool value) { fChecked = value; }
  bool DirtyShape() const { return fDirtyShape.load(std::memory_order_relaxed); }
  // Atomic: districts mark it from parallel loops.
  void SetDirtyShape(bool value) { fDirtyShape.store(value, std::memory_order_relaxed); }
  std::int32_t LabelInPart() const { return fLabelInPart; }
  void SetLabelInPart(std::int32_t value) { fLabelInPart = value; }
  std::int32_t Tag() const { return fTag; }
  void SetTag(std::int32_t value) { fTag = value; }
  // Rebuilt first when dirty.
  TGeoShape* Shape() { return GetShape(); }
  void SetShape(std::unique_ptr<TGeoShape> shape) { fShape = std::move(shape); }
  TManagementLevelToggleState Locked() const { return GetLocked(); }
  void SetLocked(TManagementLevelToggleState value) { DoSetLocked(value); }
  TManagementLevelToggleState Visible() const { return GetVisible(); }
  void SetVisible(TManagementLevelToggleState value) { DoSetVisible(value); }

  QString FullName() const;
  // Name, colours (as stored) and label part.
  void CopyAttributes(const TCustomRegion& region);
  // Drops every part and marks the shape dirty.
  void RemoveGeography();

  virtual double GetData(std::int32_t index) const = 0;
  virtual std::int32_t GetSegmentCount(std::int32_t index) const = 0;
  virtual std::int32_t TotalAccounts() const = 0;
  virtual void CreateShape() = 0;
  // The region's own members into an object the caller has opened.
  virtual void WriteProperties(TJsonWriter& writer) const;
  virtual void ReadProperties(const TJsonValue& node);

  // The district side of the link: a district joining or leaving this
  // region. The concrete region keeps its district list here; the base
  // holds none.
  virtual void DistrictJoined(TCustomDistrict& district);
  virtual void DistrictLeft(TCustomDistrict& district);
  // The cached centre is out of date; the base caches none.
  virtual void InvalidateCenter();

protected:
  virtual TManagementLevelToggleState GetLocked() const = 0;
  virtual TGeoShape* GetShape() = 0;
  virtual TManagementLevelToggleState GetVisible() const = 0;
  virtual void DoSetLocked(TManagementLevelToggleState value) = 0;
  virtual void DoSetVisible(TManagementLevelToggleState value) = 0;
  TGeoShape* ShapeField() const { return fShape.get(); }

private:
  std::int32_t fTag = 0;
  QString fName;
  TColor fColor = clNone;
  TColor fTextColor = clBlack;
  std::int32_t fIndex = -1;
  double fTagValue = 0;
  bool fChecked = false;
  std::unique_ptr<TGeoShape> fShape;
  std::atomic<bool> fDirtyShape{true};
  QString fID;
  std::int32_t fLabelInPart = 0;
};

// Column widths of the region table.
class TRegionColumnWidth {
public:
  virtual ~TRegionColumnWidth() = default;

  std::int32_t Name() const { return fName; }
  void SetName(std::int32_t value) { fName = value; }
  std::int32_t Manager() const { return fManager; }
  void SetManager(std::int32_t value) { fManager = value; }
  std::int32_t DistrictCount() const { return fDistrictCount; }
  void SetDistrictCount(std::int32_t value) { fDistrictCount = value; }
  std::int32_t TerritoryCount() const { return fTerritoryCount; }
  void SetTerritoryCount(std::int32_t value) { fTerritoryCount = value; }
  std::int32_t ID() const { return fID; }
  void SetID(std::int32_t value) { fID = value; }

  // A complete object: "ID", "Name", "Manager", "Territory Count",
  // "District Count".
  virtual void WriteProperties(TJsonWriter& writer) const;
  // Absent keys leave the width as it was.
  virtual void ReadProperties(const TJsonValue& node);

private:
  std::int32_t fName = 0;
  std::int32_t fManager = 0;
  std::int32_t fDistrictCount = 0;
  std::int32_t fTerritoryCount = 0;
  std::int32_t fID = 0;
};
