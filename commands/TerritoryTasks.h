#pragma once
#include <QString>
#include <memory>

#include "commands/ItemTasks.h"
#include "commands/UndoTask.h"
#include "model/Person.h"
#include "support/Colors.h"

class TDistrict;
class TRegion;
class TSalesForceAlignment;
class TSalesRep;
class TTerritory;

// --- territories -----------------------------------------------------------

// A new fill colour (the text colour follows it); undo gives back both
// former colours.
class TRecolorTerritory : public TRecolorLevel<TTerritory, false> {
public:
  using TRecolorLevel::TRecolorLevel;
};

class TRecolorTerritoryText : public TRecolorLevel<TTerritory, true> {
public:
  using TRecolorLevel::TRecolorLevel;
};

// A new territory added to the list. The first Redo takes the palette's
// next colour; later ones give the territory the colours of the first. The
// task owns the territory while the addition is undone (and before the
// first Redo).
class TAddTerritory : public TOwningTask<TTerritory> {
public:
  TAddTerritory(TSalesForceAlignment* alignment, std::unique_ptr<TTerritory> territory);
  ~TAddTerritory() override;
  void Redo() override;
  void Undo() override;
  TTerritory* Territory() const { return fItem; }
  bool Owner() const { return fOwned != nullptr; }

private:
  TColor fColor = clWhite;
  TColor fTextColor = clWhite;
};

// An emptied territory taken out of the list (it keeps its Index, so undo
// puts it back in place). Owns it while the deletion is done.
class TDeleteTerritory : public TDeleteLevel<TTerritory> {
public:
  using TDeleteLevel::TDeleteLevel;
  TTerritory* Territory() const { return fItem; }
  bool Owner() const { return fOwned != nullptr; }
};

class TLockTerritory : public TCustomUndoTask {
public:
  TLockTerritory(TTerritory* territory, bool newLock);
  void Redo() override;
  void Undo() override;

private:
  TTerritory* fTerritory;
  bool fNewLock;
};

class TTerritoryVisible : public TCustomUndoTask {
public:
  TTerritoryVisible(TTerritory* territory, bool newVisible);
  void Redo() override;
  void Undo() override;

private:
  TTerritory* fTerritory;
  bool fNewVisible;
};

// ID and name together; the territory list's dictionary follows the ID.
class TTerritoryIDName : public TCustomUndoTask {
public:
  TTerritoryIDName(TSalesForceAlignment* alignment, TTerritory* territory, const QString& newID,
                   const QString& newName);
  void Redo() override;
  void Undo() override;
  // The new ID must be free (or the territory's own).
  void CheckRedo() const override;

private:
  void Apply(const QString& fromID, const QString& toID, const QString& toName);

  TTerritory* fTerritory;
  QString fOldID;
  QString fOldName;
  QString fNewID;
  QString fNewName;
  TSalesForceAlignment* fAlignment;
};

class TTerritoryChangeDistrict : public TChangeLevelParent<TTerritory, TDistrict> {
public:
  using TChangeLevelParent::TChangeLevelParent;
};

// A territory's person (none opens it); without a territory the person is
// taken off its territory. Staffing switches roles on; undo gives both
// persons back the roles they had.
class TTerritoryRep : public TCustomUndoTask {
public:
  TTerritoryRep(TTerritory* territory, TSalesRep* newRep);
  void Redo() override;
  void Undo() override;

private:
  TTerritory* fTerritory;
  TSalesRep* fNewRep;
  TSalesRep* fOldRep;
  TTerritory* fOldTerritory;
  TRepRoles fNewRepRoles;
  TRepRoles fOldRepRoles;
};

// --- districts -------------------------------------------------------------

class TAddDistrict : public TAddLevel<TDistrict> {
public:
  using TAddLevel::TAddLevel;
  TDistrict* District() const { return fItem; }
  bool Owned() const { return fOwned != nullptr; }
};

class TDeleteDistrict : public TDeleteLevel<TDistrict> {
public:
  using TDeleteLevel::TDeleteLevel;
  TDistrict* District() const { return fItem; }
  bool Owned() const { return fOwned != nullptr; }
};

class TRecolorDistrict : public TRecolorLevel<TDistrict, false> {
public:
  using TRecolorLevel::TRecolorLevel;
};

class TRecolorDistrictText : public TRecolorLevel<TDistrict, true> {
public:
  using TRecolorLevel::TRecolorLevel;
};

class TDistrictChangeName : public TChangeLevelName<TDistrict> {
public:
  using TChangeLevelName::TChangeLevelName;
};

class TDistrictChangeID : public TChangeLevelID<TDistrict> {
public:
  using TChangeLevelID::TChangeLevelID;
};

class TChangeDistrictManager : public TChangeLevelManager<TDistrict> {
public:
  using TChangeLevelManager::TChangeLevelManager;
};

class TDistrictChangeRegion : public TChangeLevelParent<TDistrict, TRegion> {
public:
  using TChangeLevelParent::TChangeLevelParent;
};

// --- regions ---------------------------------------------------------------

class TAddRegion : public TAddLevel<TRegion> {
public:
  using TAddLevel::TAddLevel;
  TRegion* Region() const { return fItem; }
  bool Owned() const { return fOwned != nullptr; }
};

class TDeleteRegion : public TDeleteLevel<TRegion> {
public:
  using TDeleteLevel::TDeleteLevel;
  TRegion* Region() const { return fItem; }
  bool Owned() const { return fOwned != nullptr; }
};

class TRecolorRegion : public TRecolorLevel<TRegion, false> {
public:
  using TRecolorLevel::TRecolorLevel;
};

class TRecolorRegionText : public TRecolorLevel<TRegion, true> {
public:
  using TRecolorLevel::TRecolorLevel;
};

class TRegionChangeName : public TChangeLevelName<TRegion> {
public:
  using TChangeLevelName::TChangeLevelName;
};

class TRegionChangeID : public TChangeLevelID<TRegion> {
public:
  using TChangeLevelID::TChangeLevelID;
};

class TChangeRegionManager : public TChangeLevelManager<TRegion> {
public:
  using TChangeLevelManager::TChangeLevelManager;
};
