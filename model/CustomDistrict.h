#pragma once
#include "support/Json.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <vector>
#include <atomic>
#include <cstdint>
#include <memory>

#include "geometry/GeoPoint.h"
#include "geometry/GeoShape.h"
#include "model/ManagementLevel.h"
#include "support/Colors.h"

class TBinaryReader;
class TBinaryWriter;
class TCustomRegion;
class TTerritory;

// Moves the member to the position (clamped); false when it is not in the
// list or already there.
template <class T> bool MoveMember(std::vector<T*>& list, T* member, std::size_t index)
{
  const auto it = std::find(list.begin(), list.end(), member);
  if (it == list.end())
    return false;
  const std::size_t from = std::size_t(it - list.begin());
  index = std::min(index, list.size() - 1);
  if (from == index)
    return false;
  list.erase(it);
  list.insert(list.begin() + std::ptrdiff_t(index), member);
  return true;
}

// What a district holds by itself: identity, display attributes, its merged
// boundary with a dirty flag and scratch values. What it derives from its
// territories (totals, segment counts, accounts, lock and visibility states,
// the shape) the concrete district supplies.
class TCustomDistrict {
public:
  // ID and name are both id; black with white text, no region.
  explicit TCustomDistrict(const QString& id);
  virtual ~TCustomDistrict();
  TCustomDistrict(const TCustomDistrict&) = delete;
  TCustomDistrict& operator=(const TCustomDistrict&) = delete;

  const QString& ID() const { return fID; }
  void SetID(const QString& value) { fID = value; }
  const QString& Name() const { return fName; }
  void SetName(const QString& value) { fName = value; }
  TCustomRegion* Region() const { return fRegion; }
  // Keeps the regions' district lists in step: off the old region, onto the
  // new one.
  void SetRegion(TCustomRegion* value);
  TColor Color() const { return fColor; }
  // An unchanged colour does nothing; otherwise the text colour follows it.
  void SetColor(TColor value);
  TColor TextColor() const { return fTextColor; }
  void SetTextColor(TColor value) { fTextColor = value; }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t value) { fIndex = value; }
  double TagValue() const { return fTagValue; }
  void SetTagValue(double value) { fTagValue = value; }
  bool Checked() const { return fChecked; }
  void SetChecked(bool value) { fChecked = value; }
  std::int32_t LabelInPart() const { return fLabelInPart; }
  void SetLabelInPart(std::int32_t value) { fLabelInPart = value; }
  std::int32_t Tag() const { return fTag; }
  void SetTag(std::int32_t value) { fTag = value; }
  bool DirtyShape() const { return fDirtyShape.load(std::memory_order_relaxed); }
  // Setting it true marks the region's shape dirty too (safe from parallel
  // loops: the flags are atomic).
  void SetDirtyShape(bool value);
  // Rebuilt first when dirty.
  TGeoShape* Shape() { return GetShape(); }
  void SetShape(std::unique_ptr<TGeoShape> shape) { fShape = std::move(shape); }
  TManagementLevelToggleState Locked() const { return GetLocked(); }
  void SetLocked(TManagementLevelToggleState value) { DoSetLocked(value); }
  TManagementLevelToggleState Visible() const { return GetVisible(); }
  void SetVisible(TManagementLevelToggleState value) { DoSetVisible(value); }

  // The ID alone when the name equals it or is blank; else "name (ID)".
  QString FullName() const;
  // Name, colours (as stored) and label part.
  void CopyAttributes(const TCustomDistrict& district);
  // Name and both colours equal.
  bool SameAttributes(const TCustomDistrict& district) const;
  // Stored degrees: inside the shape or within radius of its centre.
  bool InRadius(const TGeoPoint& point, double radius);
  // Drops every part and marks the shape dirty, leaving the region alone.
  void RemoveGeography();

  // Version 2: name, colour, text colour, index, label part; no ID (Get
  // takes the name as ID).
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream);

  // The running total of one numeric data column.
  virtual double GetData(std::int32_t index) const = 0;
  // Accounts in one segment.
  virtual std::int32_t GetSegmentCount(std::int32_t index) const = 0;
  virtual std::int32_t TotalAccounts() const = 0;
  // The district's own members into an object the caller has opened.
  virtual void WriteProperties(TJsonWriter& writer) const;
  virtual void ReadProperties(const TJsonValue& node);
  // True when there is a shape object.
  virtual bool Integrity() const;

  // The territory side of the link: a territory whose District becomes (or
  // stops being) this district, after its field is stored. The concrete
  // district keeps its territory list here; the base holds none.
  virtual void TerritoryJoined(TTerritory& territory);
  virtual void TerritoryLeft(TTerritory& territory);
  // The cached centre (and the region's) is out of date; the base caches none.
  virtual void InvalidateCenter();

protected:
  virtual TManagementLevelToggleState GetLocked() const = 0;
  virtual void DoSetLocked(TManagementLevelToggleState value) = 0;
  virtual void DoSetVisible(TManagementLevelToggleState value) = 0;
  virtual TManagementLevelToggleState GetVisible() const = 0;
  // The shape, rebuilt first when it is dirty.
  virtual TGeoShape* GetShape() = 0;
  // The stored shape, as it is.
  TGeoShape* ShapeField() const { return fShape.get(); }
  void SetDirtyShapeField(bool value) { fDirtyShape.store(value, std::memory_order_relaxed); }

private:
  std::int32_t fTag = 0;
  QString fID;
  QString fName;
  TColor fColor = clBlack;
  TColor fTextColor = clWhite;
  std::int32_t fIndex = -1;
  double fTagValue = 0;
  bool fChecked = false;
  std::unique_ptr<TGeoShape> fShape;
  std::atomic<bool> fDirtyShape{true};
  std::int32_t fLabelInPart = 0;
  TCustomRegion* fRegion = nullptr;
};

// Column widths of the district table.
class TDistrictColumnWidth {
public:
  std::int32_t Name() const { return fName; }
  void SetName(std::int32_t value) { fName = value; }
  std::int32_t Manager() const { return fManager; }
  void SetManager(std::int32_t value) { fManager = value; }
  std::int32_t TerritoryCount() const { return fTerritoryCount; }
  void SetTerritoryCount(std::int32_t value) { fTerritoryCount = value; }
  std::int32_t ID() const { return fID; }
  void SetID(std::int32_t value) { fID = value; }

  // Version 1, name, manager, territory count (no ID width).
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream);
  // A complete object: "ID", "Name", "Manager", "Territory Count".
  void WriteProperties(TJsonWriter& writer) const;
  // Absent keys leave the width as it was.
  void ReadProperties(const TJsonValue& node);

private:
  std::int32_t fName = 0;
  std::int32_t fManager = 0;
  std::int32_t fTerritoryCount = 0;
  std::int32_t fID = 0;
};
