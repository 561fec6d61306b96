#pragma once
#include <QString>
#include <memory>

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
class TRecolorTerritory : public TCustomUndoTask {
public:
  TRecolorTerritory(TTerritory* territory, TColor newColor);
  void Redo() override;
  void Undo() override;

private:
  TTerritory* fTerritory;
  TColor fOldColor;
  TColor fNewColor;
  TColor fOldTextColor;
};

class TRecolorTerritoryText : public TCustomUndoTask {
public:
  TRecolorTerritoryText(TTerritory* territory, TColor newColor);
  void Redo() override;
  void Undo() override;

private:
  TTerritory* fTerritory;
  TColor fOldColor;
  TColor fNewColor;
};

// A new territory added to the list. The first Redo takes the palette's
// next colour; later ones give the territory the colours of the first. The
// task owns the territory while the addition is undone (and before the
// first Redo).
class TAddTerritory : public TCustomUndoTask {
public:
  TAddTerritory(TSalesForceAlignment* alignment, std::unique_ptr<TTerritory> territory);
  ~TAddTerritory() override;
  void Redo() override;
  void Undo() override;
  TTerritory* Territory() const { return fTerritory; }
  bool Owner() const { return fOwned != nullptr; }

private:
  TColor fColor = clWhite;
  TColor fTextColor = clWhite;
  TTerritory* fTerritory;
  TSalesForceAlignment* fAlignment;
  std::unique_ptr<TTerritory> fOwned;
};

// An emptied territory taken out of the list (it keeps its Index, so undo
// puts it back in place). Owns it while the deletion is done.
class TDeleteTerritory : public TCustomUndoTask {
public:
  TDeleteTerritory(TSalesForceAlignment* alignment, TTerritory* territory);
  ~TDeleteTerritory() override;
  void Redo() override;
  void Undo() override;
  void CheckRedo() const override;
  TTerritory* Territory() const { return fTerritory; }
  bool Owner() const { return fOwned != nullptr; }

private:
  TSalesForceAlignment* fAlignment;
  TTerritory* fTerritory;
  std::unique_ptr<TTerritory> fOwned;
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

class TTerritoryChangeDistrict : public TCustomUndoTask {
public:
  TTerritoryChangeDistrict(TTerritory* territory, TDistrict* newDistrict);
  void Redo() override;
  void Undo() override;

private:
  TTerritory* fTerritory;
  TDistrict* fNewDistrict;
  TDistrict* fOldDistrict;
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

// A new district added with the palette's colour for its position. Owns it
// while the addition is undone (and before the first Redo).
class TAddDistrict : public TCustomUndoTask {
public:
  TAddDistrict(TSalesForceAlignment* alignment, std::unique_ptr<TDistrict> district);
  ~TAddDistrict() override;
  void Redo() override;
  void Undo() override;
  // The ID must be free.
  void CheckRedo() const override;
  TDistrict* District() const { return fDistrict; }
  bool Owned() const { return fOwned != nullptr; }

private:
  TDistrict* fDistrict;
  TSalesForceAlignment* fAlignment;
  std::unique_ptr<TDistrict> fOwned;
};

class TDeleteDistrict : public TCustomUndoTask {
public:
  TDeleteDistrict(TSalesForceAlignment* alignment, TDistrict* district);
  ~TDeleteDistrict() override;
  void Redo() override;
  void Undo() override;
  void CheckRedo() const override;
  TDistrict* District() const { return fDistrict; }
  bool Owned() const { return fOwned != nullptr; }

private:
  TDistrict* fDistrict;
  TSalesForceAlignment* fAlignment;
  std::unique_ptr<TDistrict> fOwned;
};

class TRecolorDistrict : public TCustomUndoTask {
public:
  TRecolorDistrict(TDistrict* district, TColor newColor);
  void Redo() override;
  void Undo() override;

private:
  TDistrict* fDistrict;
  TColor fOldColor;
  TColor fNewColor;
  TColor fOldTextColor;
};

class TRecolorDistrictText : public TCustomUndoTask {
public:
  TRecolorDistrictText(TDistrict* district, TColor newColor);
  void Redo() override;
  void Undo() override;

private:
  TDistrict* fDistrict;
  TColor fOldColor;
  TColor fNewColor;
};

class TDistrictChangeName : public TCustomUndoTask {
public:
  TDistrictChangeName(TDistrict* district, const QString& newName);
  void Redo() override;
  void Undo() override;

private:
  TDistrict* fDistrict;
  QString fOldName;
  QString fNewName;
};

// The ID is stored trimmed of leading and trailing blanks; the district
// list's dictionary follows it.
class TDistrictChangeID : public TCustomUndoTask {
public:
  TDistrictChangeID(TSalesForceAlignment* alignment, TDistrict* district, const QString& newID);
  void Redo() override;
  void Undo() override;
  void CheckRedo() const override;

private:
  void Apply(const QString& fromID, const QString& toID);

  TSalesForceAlignment* fAlignment;
  TDistrict* fDistrict;
  QString fOldID;
  QString fNewID;
};

// A district's manager; without a district the person leaves its district.
// Undo gives both persons back the roles they had.
class TChangeDistrictManager : public TCustomUndoTask {
public:
  TChangeDistrictManager(TDistrict* district, TSalesRep* newManager);
  void Redo() override;
  void Undo() override;

private:
  TDistrict* fDistrict;
  TSalesRep* fNewManager;
  TSalesRep* fOldManager;
  TDistrict* fOldDistrict;
  TRepRoles fNewManagerRoles;
  TRepRoles fOldManagerRoles;
};

class TDistrictChangeRegion : public TCustomUndoTask {
public:
  TDistrictChangeRegion(TDistrict* district, TRegion* newRegion);
  void Redo() override;
  void Undo() override;

private:
  TDistrict* fDistrict;
  TRegion* fNewRegion;
  TRegion* fOldRegion;
};

// --- regions ---------------------------------------------------------------

class TAddRegion : public TCustomUndoTask {
public:
  TAddRegion(TSalesForceAlignment* alignment, std::unique_ptr<TRegion> region);
  ~TAddRegion() override;
  void Redo() override;
  void Undo() override;
  void CheckRedo() const override;
  TRegion* Region() const { return fRegion; }
  bool Owned() const { return fOwned != nullptr; }

private:
  TRegion* fRegion;
  TSalesForceAlignment* fAlignment;
  std::unique_ptr<TRegion> fOwned;
};

class TDeleteRegion : public TCustomUndoTask {
public:
  TDeleteRegion(TSalesForceAlignment* alignment, TRegion* region);
  ~TDeleteRegion() override;
  void Redo() override;
  void Undo() override;
  void CheckRedo() const override;
  TRegion* Region() const { return fRegion; }
  bool Owned() const { return fOwned != nullptr; }

private:
  TRegion* fRegion;
  TSalesForceAlignment* fAlignment;
  std::unique_ptr<TRegion> fOwned;
};

class TRecolorRegion : public TCustomUndoTask {
public:
  TRecolorRegion(TRegion* region, TColor newColor);
  void Redo() override;
  void Undo() override;

private:
  TRegion* fRegion;
  TColor fOldColor;
  TColor fNewColor;
  TColor fOldTextColor;
};

class TRecolorRegionText : public TCustomUndoTask {
public:
  TRecolorRegionText(TRegion* region, TColor newColor);
  void Redo() override;
  void Undo() override;

private:
  TRegion* fRegion;
  TColor fOldColor;
  TColor fNewColor;
};

class TRegionChangeName : public TCustomUndoTask {
public:
  TRegionChangeName(TRegion* region, const QString& newName);
  void Redo() override;
  void Undo() override;

private:
  TRegion* fRegion;
  QString fOldName;
  QString fNewName;
};

class TRegionChangeID : public TCustomUndoTask {
public:
  TRegionChangeID(TSalesForceAlignment* alignment, TRegion* region, const QString& newID);
  void Redo() override;
  void Undo() override;
  void CheckRedo() const override;

private:
  void Apply(const QString& fromID, const QString& toID);

  TSalesForceAlignment* fAlignment;
  TRegion* fRegion;
  QString fOldID;
  QString fNewID;
};

// A region's manager; without a region the person leaves its region. Undo
// gives both persons back the roles they had.
class TChangeRegionManager : public TCustomUndoTask {
public:
  TChangeRegionManager(TRegion* region, TSalesRep* newManager);
  void Redo() override;
  void Undo() override;

private:
  TRegion* fRegion;
  TSalesRep* fNewManager;
  TSalesRep* fOldManager;
  TRegion* fOldRegion;
  TRepRoles fNewManagerRoles;
  TRepRoles fOldManagerRoles;
};
