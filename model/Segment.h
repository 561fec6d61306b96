#pragma once
#include "support/Json.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "support/Colors.h"

class TAccount;
class TBinaryReader;
class TBinaryWriter;
class TColorPaletteList;

enum TSegmentShape : std::uint8_t {
  ssRectangle = 0,
  ssCircle,
  ssRoundedRectangle,
  ssDiamond,
  ssStar,
  ssH,
  ssUpTriangle,
  ssDownTriangle,
  ssCross
};
QString SegmentShapeName(TSegmentShape shape);
// False for an empty or unknown name.
bool SegmentShapeFromName(const QString& name, TSegmentShape& shape);

enum TSegmentSizeType : std::uint8_t { sstIndividual = 0, sstAllSame = 1 };

class TSegment;
using TOnSegmentNameChange = std::function<void(TSegment* sender, const QString& oldName, const QString& newName)>;

// A customer segment: how its accounts are drawn, its index weight and the
// head of the chain of its accounts.
class TSegment {
public:
  explicit TSegment(const QString& xName);
  TSegment(const TSegment&) = delete;
  TSegment& operator=(const TSegment&) = delete;

  const QString& Name() const { return fName; }
  // Announces the change first (the list refuses a name in use by raising),
  // then stores it and renames every account of the chain without events.
  void SetName(const QString& value);
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }
  TSegmentShape Shape() const { return fShape; }
  void SetShape(TSegmentShape v) { fShape = v; }
  std::int32_t ShapeSize() const { return fShapeSize; }
  void SetShapeSize(std::int32_t v) { fShapeSize = v; }
  std::int32_t AppearsAt() const { return fAppearsAt; }
  void SetAppearsAt(std::int32_t v) { fAppearsAt = v; }
  std::int32_t MaxSizeAt() const { return fMaxSizeAt; }
  void SetMaxSizeAt(std::int32_t v) { fMaxSizeAt = v; }
  TColor FillColor() const { return fFillColor; }
  void SetFillColor(TColor v) { fFillColor = v; }
  TColor PenColor() const { return fPenColor; }
  void SetPenColor(TColor v) { fPenColor = v; }
  std::int32_t PenWidth() const { return fPenWidth; }
  void SetPenWidth(std::int32_t v) { fPenWidth = v; }
  bool Transparent() const { return fTransparent; }
  void SetTransparent(bool v) { fTransparent = v; }
  std::int32_t ColWidth() const { return fColWidth; }
  void SetColWidth(std::int32_t v) { fColWidth = v; }
  double IndexWeight() const { return fIndexWeight; }
  void SetIndexWeight(double v) { fIndexWeight = v; }
  double Coverage() const { return fCoverage; }
  void SetCoverage(double v) { fCoverage = v; }
  double Frequency() const { return fFrequency; }
  void SetFrequency(double v) { fFrequency = v; }
  double CallDuration() const { return fCallDuration; }
  void SetCallDuration(double v) { fCallDuration = v; }
  bool UseInProximityCalculation() const { return fUseInProximityCalc; }
  void SetUseInProximityCalculation(bool v) { fUseInProximityCalc = v; }
  const TOnSegmentNameChange& OnSegmentNameChange() const { return fOnSegmentNameChange; }
  void SetOnSegmentNameChange(TOnSegmentNameChange v) { fOnSegmentNameChange = std::move(v); }

  // The chain of the segment's accounts, newest first.
  TAccount* FirstAccount() const { return fFirst; }
  std::int32_t Count() const { return fCount; }
  // Makes the account the head of the chain and counts it.
  void PushAccount(TAccount* account);
  // Takes the account out of the chain and the count; false when the chain
  // does not hold it.
  bool UnlinkAccount(TAccount* account);
  // Forgets the chain (the accounts are freed elsewhere).
  void ResetChain()
  {
    fFirst = nullptr;
    fCount = 0;
  }

  // Moves every account of xSegment into this segment by renaming it.
  void Merge(TSegment& xSegment);
  void ResetWeight() { fIndexWeight = 0; }
  // Every account of the chain gets this segment's Index.
  void SetAccountIndex();
  // A non-zero weight needs at least one account.
  bool ValidIndexWeight() const;

  void Put(TBinaryWriter& s) const;
  void Get(TBinaryReader& s);
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& node);
  void WriteBasicProperties(TJsonWriter& writer) const;
  void ReadBasicProperties(const TJsonValue& node);

private:
  // "Index", "Shape", "Shape Size", "Appears At", "Max Size At".
  void WriteSymbol(TJsonWriter& writer) const;
  void ReadSymbol(const TJsonValue& node);

  QString fName;
  TSegmentShape fShape = ssRectangle;
  TColor fFillColor = 255;
  TAccount* fFirst = nullptr;
  TColor fPenColor = 0;
  bool fTransparent = false;
  std::int32_t fCount = 0;
  std::int32_t fPenWidth = 1;
  std::int32_t fShapeSize = 32;
  std::int32_t fAppearsAt = 60;
  std::int32_t fMaxSizeAt = 1500;
  std::int32_t fIndex = -1;
  std::int32_t fColWidth = -1;
  double fCoverage = 0;
  double fFrequency = 0;
  double fCallDuration = 1.0 / 6.0;
  bool fUseInProximityCalc = true;
  double fIndexWeight = 0;
  TOnSegmentNameChange fOnSegmentNameChange;
};

using TOnSetSegmentSize =
    std::function<void(void* sender, std::int32_t xShapeSize, std::int32_t xAppearAt, std::int32_t xMaxSizeAt)>;

// One symbol size for every segment, when chosen.
class TSegmentSize {
public:
  TSegmentSizeType SizeType() const { return fSegmentSizeType; }
  // Announces the size whenever the new type is sstAllSame.
  void SetSizeType(TSegmentSizeType v);
  std::int32_t ShapeSize() const { return fShapeSize; }
  void SetShapeSize(std::int32_t v) { Store(fShapeSize, v); }
  std::int32_t AppearsAt() const { return fAppearsAt; }
  void SetAppearsAt(std::int32_t v) { Store(fAppearsAt, v); }
  std::int32_t MaxSizeAt() const { return fMaxSizeAt; }
  void SetMaxSizeAt(std::int32_t v) { Store(fMaxSizeAt, v); }
  const TOnSetSegmentSize& OnSetSegmentSize() const { return fOnSetSegmentSize; }
  void SetOnSetSegmentSize(TOnSetSegmentSize v) { fOnSetSegmentSize = std::move(v); }

  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& node);

private:
  void Announce();
  // A changed value is stored and announced.
  void Store(std::int32_t& field, std::int32_t v);

  std::int32_t fShapeSize = 32;
  TOnSetSegmentSize fOnSetSegmentSize;
  std::int32_t fAppearsAt = 60;
  TSegmentSizeType fSegmentSizeType = sstIndividual;
  std::int32_t fMaxSizeAt = 1500;
};

class TSegmentList;
using TOnAddSegment = std::function<void(void* sender, TSegment* xSegment)>;
using TOnDeleteSegment = std::function<void(TSegmentList* sender, TSegment* xSegment)>;
using TOnExchangeSegments = std::function<void(TSegmentList* sender, std::int32_t i1, std::int32_t i2)>;

// The segments of an alignment in display order; the unassigned segment
// (empty name) is always at position 0 and each segment's Index is its
// position.
class TSegmentList {
public:
  TSegmentList();
  virtual ~TSegmentList();
  TSegmentList(const TSegmentList&) = delete;
  TSegmentList& operator=(const TSegmentList&) = delete;

  std::int32_t Count() const { return std::int32_t(fList.size()); }
  // Range-checked: out of range raises std::out_of_range.
  TSegment* GetSegment(std::int32_t xIndex) const;
  TSegment* operator[](std::int32_t xIndex) const { return GetSegment(xIndex); }
  // nullptr when no segment has the name.
  TSegment* GetSegment(const QString& xName) const { return fDictionary.value(xName, nullptr); }
  std::int32_t IndexOf(const TSegment* xSegment) const;

  // Gives the segment a free name, a symbol and a colour, appends it and
  // announces it.
  virtual TSegment* Add(std::unique_ptr<TSegment> xSegment);
  // Moves the segment's accounts to the unassigned segment first; the
  // unassigned segment itself cannot be deleted (std::invalid_argument).
  virtual void Delete(std::int32_t xIndex);
  virtual void Delete(TSegment* xSegment);
  // Frees every segment, the unassigned one too.
  virtual void Clear();
  void Exchange(std::int32_t i1, std::int32_t i2);
  // By Index, ascending; the Index values are not renumbered.
  void Sort();
  void SetAccountIndexes();
  // The segments' accounts are gone: every chain is emptied.
  void ResetChains();

  double TotalIndexWeight() const;
  bool ValidIndexWeights() const;
  void ResetWeights();
  // Always raises "Integrity Check in Release Code".
  bool Integrity() const;

  TColorPaletteList& ColorPalette() { return *fColorPalette; }
  TSegmentSize& SegmentSize() { return fSegmentSize; }
  const TSegmentSize& SegmentSize() const { return fSegmentSize; }
  const TOnAddSegment& OnAddSegment() const { return fOnAddSegment; }
  void SetOnAddSegment(TOnAddSegment v) { fOnAddSegment = std::move(v); }
  const TOnDeleteSegment& OnDeleteSegment() const { return fOnDeleteSegment; }
  void SetOnDeleteSegment(TOnDeleteSegment v) { fOnDeleteSegment = std::move(v); }
  const TOnExchangeSegments& OnExchangeSegments() const { return fOnExchangeSegments; }
  void SetOnExchangeSegments(TOnExchangeSegments v) { fOnExchangeSegments = std::move(v); }

  void Put(TBinaryWriter& s) const;
  // Replaces the list by the stored segments; a repeated name raises
  // std::invalid_argument.
  void Get(TBinaryReader& s);
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& node);

  QString GetUniqueName(const QString& xName) const;

private:
  void DoSegmentNameChange(TSegment* sender, const QString& oldName, const QString& newName);
  void DoSetSegmentSize(std::int32_t shapeSize, std::int32_t appearsAt, std::int32_t maxSizeAt);
  TSegment* Unassigned() const;
  void Hook(TSegment* segment);

  std::vector<std::unique_ptr<TSegment>> fList;
  QHash<QString, TSegment*> fDictionary;
  std::unique_ptr<TColorPaletteList> fColorPalette;
  TOnDeleteSegment fOnDeleteSegment;
  TOnAddSegment fOnAddSegment;
  TOnExchangeSegments fOnExchangeSegments;
  TSegmentSize fSegmentSize;
};
