#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "commands/CommandEvents.h"
#include "commands/UndoAction.h"
#include "commands/UndoTask.h"
#include "geometry/GeoShape.h"
#include "model/Person.h"
#include "support/Colors.h"

class IKeyState;
class ITouchAlignView;
class TAccount;
class TAutoRename;
class TColorPalette;
class TDistrict;
class TMapZoom;
class TPreferences;
class TRegion;
class TSalesForceAlignment;
class TSalesRep;
class TSegment;
class TTerritory;
class TTerritoryAccounts;
class TTerritoryZips;
class TTouchAlignState;
class TZipcode;

// What a selection-based assignment moves: zip codes with their accounts,
// zip codes only, accounts only.
enum TAlignmentScope : std::uint8_t { asZipsAccounts, asZips, asAccounts };

// The single door through which the alignment is changed. Every editing
// operation builds an undo task, performs it and records it in the history:
// a linear list of undo actions, one step of undo and redo each. An action
// is opened explicitly (BeginAction ... EndAction) to group what is done in
// between, or made for a single task when none is open.
//
// History: actions 0..LastAction are done, those after it are undone and
// form the redo tail, which a new step drops. The history owns its actions,
// an action its tasks, and a task what it has taken out of the model, so
// dropping steps frees what only they still hold.
class TCommandCenter {
public:
  // Without an alignment until the main window sets one.
  TCommandCenter(TSalesForceAlignment* alignment, TPreferences* preferences,
                 TOnCommandNotify onUpdateStatusBar);
  ~TCommandCenter();
  TCommandCenter(const TCommandCenter&) = delete;
  TCommandCenter& operator=(const TCommandCenter&) = delete;

  TSalesForceAlignment* Alignment() const { return fAlignment; }
  // Another alignment clears the history; the same one keeps it.
  void SetAlignment(TSalesForceAlignment* value);
  TPreferences* Preferences() const { return fPreferences; }
  void SetPreferences(TPreferences* value) { fPreferences = value; }
  TAlignmentScope AlignmentScope() const { return fAlignmentScope; }
  void SetAlignmentScope(TAlignmentScope value) { fAlignmentScope = value; }
  // The project's zoom, for the map tools; not owned.
  TMapZoom* MapZoom() const { return fMapZoom; }
  void SetMapZoom(TMapZoom* value) { fMapZoom = value; }
  bool CanEditTable() const { return fCanEditTable; }
  void SetCanEditTable(bool value) { fCanEditTable = value; }
  // Scratch shapes of the erasing strokes (not owned by the list).
  TGeoShapeList& ShapeList() { return fShapeList; }
  // Answers whether B is held, which pauses a touch-align stroke; not
  // owned. Without one no key counts as held.
  const IKeyState* KeyState() const { return fKeyState; }
  void SetKeyState(const IKeyState* value) { fKeyState = value; }

  // Events.
  const TOnCommandNotify& OnProjectDirty() const { return fOnProjectDirty; }
  void SetOnProjectDirty(TOnCommandNotify v) { fOnProjectDirty = std::move(v); }
  const TOnSetViewState& OnSetViewState() const { return fOnSetViewState; }
  void SetOnSetViewState(TOnSetViewState v) { fOnSetViewState = std::move(v); }
  const TOnGetCurrentView& OnGetCurrentView() const { return fOnGetCurrentView; }
  void SetOnGetCurrentView(TOnGetCurrentView v) { fOnGetCurrentView = std::move(v); }
  const TOnCommandNotify& OnUpdateStatusBar() const { return fOnUpdateStatusBar; }
  void SetOnUpdateStatusBar(TOnCommandNotify v) { fOnUpdateStatusBar = std::move(v); }
  // Points all four events at the main window's handlers (nullptr
  // unassigns them). The handler object outlives the command center or is
  // unwired first.
  void SetEvents(ICommandCenterEvents* events);

  // History.
  // Records a task the caller has already performed.
  TCustomUndoTask* AddTask(std::unique_ptr<TCustomUndoTask> task);
  // Opens a compound action; false, doing nothing, when one is open.
  bool BeginAction();
  // Closes the open action: an empty one is freed; otherwise it becomes a
  // step, undone at once with undoImmediately (it can still be redone).
  // Does nothing without an open action.
  void EndAction(bool undoImmediately = false);
  bool LiveAction() const { return fTempAction != nullptr; }
  void Undo();
  void Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  void Clear();
  // Frees the redo tail.
  void ClearForward();
  void SetBookmark() { fBookmark = fLastAction; }
  void ClearBookmark() { fBookmark = -1; }
  // Undoes every step made since the bookmark (all, without one), then
  // clears the bookmark.
  void UndoToBookmark();
  void DoUpdateStatusBar();

  // --- assignment and account operations -------------------------------
  // Each records one task and performs it; with no action open it is one
  // step by itself, inside a caller's action it joins that action. None
  // fires a view state or the status bar: callers repaint themselves.
  //
  // The set's zip codes not already in the territory move to it (their
  // accounts stay). An empty set records nothing.
  void AssignZips(TTerritory* territory, const TTerritoryZips& zips);
  // Every assigned zip code of the set leaves its territory.
  void UnassignZips(const TTerritoryZips& zips);
  // The accounts move to the territory; an empty set records nothing.
  void AssignAccounts(TTerritory* territory, const TTerritoryAccounts& accounts);
  void UnassignAccounts(const TTerritoryAccounts& accounts);
  void AssignAccount(TAccount* account, TTerritory* territory);
  // An override goes back to the territory of its host zip code; nothing
  // when it is none, or without a host or a host territory.
  void ResetOverride(TAccount* account);
  // Out of its territory, host zip code and the accounts; the step keeps
  // the account alive until the history drops it.
  void DeleteAccount(TAccount* account);
  // DeleteAccount of every account as one task, in one pass over the set.
  // An empty list records nothing.
  void DeleteAccounts(std::vector<TAccount*> accounts);
  void RenameAccount(TAccount* account, const QString& newName);
  // Segment edits change the segment list directly and clear the history.
  TSegment* AddSegment(const QString& segmentName);
  void DeleteSegment(TSegment* segment);
  void ExchangeSegments(std::int32_t index1, std::int32_t index2);

  // --- personnel operations --------------------------------------------
  // The list takes the new person (its ID must be free).
  TSalesRep* AddRep(std::unique_ptr<TSalesRep> salesRep);
  void DeleteRep(TSalesRep* salesRep);
  // The territory's person (nullptr opens it); without a territory the
  // person leaves its territory.
  void ChangeRep(TTerritory* territory, TSalesRep* salesRep);
  // The district's (region's) manager; without one the person leaves its
  // district (region).
  void ChangeManager(TDistrict* district, TSalesRep* salesRep);
  void ChangeManager(TRegion* region, TSalesRep* salesRep);
  void ChangeRepName(TSalesRep* salesRep, const QString& name);
  // The ID must be free (callers check; a taken one raises before anything
  // is recorded).
  void ChangeRepID(TSalesRep* salesRep, const QString& id);
  // Unchanged roles record nothing.
  void ChangeRepRoles(TSalesRep* salesRep, TRepRoles roles);
  void ChangeRepPerformanceRating(TSalesRep* salesRep, double rating);
  void ChangeRepJobTitle(TSalesRep* salesRep, const QString& text);
  void ChangeRepStreet1(TSalesRep* salesRep, const QString& text);
  void ChangeRepStreet2(TSalesRep* salesRep, const QString& text);
  void ChangeRepCity(TSalesRep* salesRep, const QString& text);
  void ChangeRepState(TSalesRep* salesRep, const QString& text);
  // The home zip code (nullptr for none).
  void ChangeRepZipcode(TSalesRep* salesRep, TZipcode* zipcode);
  void ChangeRepSex(TSalesRep* salesRep, bool male);
  void ChangeRepEmail(TSalesRep* salesRep, const QString& text);
  void ChangeRepPhoneNumber(TSalesRep* salesRep, const QString& text);

  // --- territory, district and region operations ----------------------
  // Where an operation says "joins", it records into a caller's open action
  // and otherwise opens and closes its own; operations on a whole level open
  // their own action (a caller's action takes them in).
  //
  // A new territory with the first free ID, named after it, in the
  // palette's next colour.
  TTerritory* AddTerritory();
  // Joins: its zip codes, accounts, person and district are released, then
  // it leaves the list.
  void DeleteTerritory(TTerritory* territory);
  void DeleteCheckedTerritories();
  // Nothing when another territory has the ID (exact, untrimmed).
  void ChangeTerritoryID(TTerritory* territory, const QString& newID);
  void ChangeTerritoryName(TTerritory* territory, const QString& newName);
  // Nothing when the colour is the territory's.
  void Recolor(TTerritory* territory, TColor color);
  void RecolorTerritoryText(TTerritory* territory, TColor color);
  // Every unlocked visible territory takes the palette's next colour; then
  // clashes with neighbours of the same colour try further colours.
  void RecolorTerritories(TColorPalette& palette);
  void ChangeLock(TTerritory* territory, bool lock);
  void ChangeVisible(TTerritory* territory, bool visible);
  void ChangeAllTerritoriesLocked(bool lock);
  void ChangeAllTerritoriesVisible(bool visible);

  // The ID trimmed must be free: a taken one raises "Duplicates not
  // allowed" before anything is recorded.
  TDistrict* DistrictAdd(const QString& id, const QString& name);
  // The district list's next free ID, named after it.
  TDistrict* DistrictAdd();
  // The territory's district (nullptr: none).
  void DistrictAssignTerritory(TTerritory* territory, TDistrict* district);
  // Joins: its territories, region and manager are released, then it
  // leaves the list.
  void DeleteDistrict(TDistrict* district);
  void DeleteCheckedDistricts();
  void RenameDistrict(TDistrict* district, const QString& name);
  // Trimmed; when a district has that ID nothing is recorded (the views are
  // still told to redraw).
  void ChangeDistrictID(TDistrict* district, const QString& newID);
  void RecolorDistrict(TDistrict* district, TColor color);
  void RecolorDistrictText(TDistrict* district, TColor color);
  void RecolorDistricts(TColorPalette& palette);
  void ChangeDistrictLock(TDistrict* district, bool lock);
  void ChangeDistrictVisible(TDistrict* district, bool visible);
  void ChangeAllDistrictLock(bool lock);
  void ChangeAllDistrictVisible(bool visible);

  // As DistrictAdd.
  TRegion* RegionAdd(const QString& id, const QString& name);
  TRegion* RegionAdd();
  TRegion* RegionAdd(std::unique_ptr<TRegion> region);
  void RegionAssignDistrict(TDistrict* district, TRegion* region);
  void DeleteRegion(TRegion* region);
  void DeleteCheckedRegions();
  void ChangeRegionID(TRegion* region, const QString& newID);
  void ChangeRegionName(TRegion* region, const QString& name);
  void RecolorRegion(TRegion* region, TColor color);
  void RecolorRegionText(TRegion* region, TColor color);
  void RecolorRegions(TColorPalette& palette);
  void ChangeRegionLock(TRegion* region, bool lock);
  void ChangeRegionVisible(TRegion* region, bool visible);
  void ChangeAllRegionLock(bool lock);
  // Territories outside every region are untouched.
  void ChangeAllRegionVisible(bool visible);

  // Records the computed batch (TAutoRename::DoRename) as one step and
  // applies it; the step owns the working copy.
  void BatchRename(std::unique_ptr<TAutoRename> autoRename);

  // --- touch-align strokes ----------------------------------------------
  // A stroke runs from TouchAlignDown to TouchAlignUp and is one step of
  // undo. Down opens it and performs its first step; each Move is one step
  // (none while B is held); Up closes it. Coordinates are the stored
  // latitude and the longitude of the mouse point, the radius in degrees.
  // Each overload checks the view's kind (std::logic_error when it is not
  // the kind the overload serves); Move and Up serve every kind.
  //
  // Territory map: territory is the one under the point (or none); doErase
  // for the right button, forcedAdd paints into a new territory, constrain
  // limits the stroke to the filter layer's element, includeAccounts moves
  // the accounts with the zip codes.
  void TouchAlignDown(ITouchAlignView& view, TTouchAlignState& brush, TTerritory* territory, bool doErase,
                      double latitude, double longitude, double radius, bool forcedAdd, bool constrain,
                      bool includeAccounts);
  // District map: the territory under the point (required).
  void TouchAlignDown(ITouchAlignView& view, TTouchAlignState& brush, TTerritory* territory, double latitude,
                      double longitude, double radius, bool forceAdd);
  // Region map: the district of the territory under the point (required).
  void TouchAlignDown(ITouchAlignView& view, TTouchAlignState& brush, TDistrict* district, double latitude,
                      double longitude, double radius, bool forceAdd);
  // constrain counts on a territory map only.
  void TouchAlignMove(ITouchAlignView& view, TTouchAlignState& brush, double latitude, double longitude,
                      double radius, bool constrain = false);
  void TouchAlignUp(ITouchAlignView& view, TTouchAlignState& brush);

  std::int32_t Count() const { return std::int32_t(fList.size()); }
  // Range-checked.
  TUndoAction* Action(std::int32_t index) const { return fList.at(std::size_t(index)).get(); }
  std::int32_t LastAction() const { return fLastAction; }
  std::int32_t Bookmark() const { return fBookmark; }
  TUndoAction* TempAction() const { return fTempAction.get(); }

protected:
  // Appends the task to the open action, or makes it a step of its own.
  TCustomUndoTask* InternalAddTask(std::unique_ptr<TCustomUndoTask> task);
  // Drops the redo tail, appends the action and fires OnProjectDirty.
  void PushAction(std::unique_ptr<TUndoAction> action);

  // The two orders of the editing operations. Record then perform: the task
  // is checked first and, should its Redo fail, taken out of the history
  // again before the error goes on, so the history only holds tasks that
  // were performed.
  TCustomUndoTask* RecordPerform(std::unique_ptr<TCustomUndoTask> task);
  // Perform then record; afterPerform (events fired between the two) runs
  // before the task is recorded, which happens even when it raises.
  TCustomUndoTask* PerformRecord(std::unique_ptr<TCustomUndoTask> task,
                                 const std::function<void()>& afterPerform = {});

  void DoProjectDirty();
  void DoSetViewState(TViewState state);
  ICommandView* DoGetCurrentView();

private:
  // The cascade of a territory's deletion, without its events.
  void DeleteTerritorySteps(TTerritory* territory);
  // Touch-align steps.
  template <class F> void StrokeGuard(ITouchAlignView& view, TTouchAlignState& brush, F&& step);
  bool BrushPaused() const;
  void FillZipScope(ITouchAlignView& view, TTouchAlignState& brush, double latitude, double longitude);
  void TerritoryStrokeStep(ITouchAlignView& view, TTouchAlignState& brush, double latitude, double longitude,
                           double radius, bool constrain);
  void TerritoryStrokeUp(ITouchAlignView& view, TTouchAlignState& brush);
  void DistrictStrokeStep(ITouchAlignView& view, TTouchAlignState& brush, double latitude, double longitude,
                          double radius);
  void RegionStrokeStep(ITouchAlignView& view, TTouchAlignState& brush, double latitude, double longitude,
                        double radius);

  void Drop(std::int32_t fromIndex);
  void EndTerritoryUpdate();
  void TakeBackLastTask();

  TSalesForceAlignment* fAlignment = nullptr;
  TPreferences* fPreferences = nullptr;
  std::vector<std::unique_ptr<TUndoAction>> fList;
  std::int32_t fLastAction = -1;
  std::int32_t fBookmark = -1;
  std::unique_ptr<TUndoAction> fTempAction;
  TGeoShapeList fShapeList;
  TOnCommandNotify fOnProjectDirty;
  TOnSetViewState fOnSetViewState;
  TOnGetCurrentView fOnGetCurrentView;
  TAlignmentScope fAlignmentScope = asZipsAccounts;
  TMapZoom* fMapZoom = nullptr;
  TOnCommandNotify fOnUpdateStatusBar;
  bool fCanEditTable = true;
  const IKeyState* fKeyState = nullptr;
};

// Opens an action for a compound operation and closes it on every way out,
// an exception included, keeping what was recorded; then runs onExit (which
// resets a brush's stroke state, for example). Inside a caller's action it
// opens nothing and closes nothing: the tasks join that action.
class TActionScope {
public:
  explicit TActionScope(TCommandCenter& commandCenter, std::function<void()> onExit = {});
  ~TActionScope();
  TActionScope(const TActionScope&) = delete;
  TActionScope& operator=(const TActionScope&) = delete;

  // Whether this scope opened the action.
  bool Opened() const { return fOpened; }
  // Closes the action now when this scope opened it.
  void End(bool undoImmediately = false);

private:
  TCommandCenter& fCommandCenter;
  std::function<void()> fOnExit;
  bool fOpened;
};
