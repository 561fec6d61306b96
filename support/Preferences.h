/*
 * Holds the program's options as typed properties backed by an ini file. TV_PREFERENCE_KEYS is the
 * one list of them: expanding it with different macros gives TPreferences its fields, getters and
 * setters as well as the code that reads and saves them, so these cannot drift apart. Both files
 * are read during construction; after that the getters answer from memory, and a setter passes its
 * change on as its table line says, unless a batch is open. The object also owns the colour styles
 * and pushes fonts and colours to a chart through IChartPreferencesTarget.
 */
#pragma once
#include <QString>
#include <cstdint>
#include <memory>

#include "support/ColorStyle.h"
#include "support/Colors.h"

// The map tool chosen at start.
enum TDefaultMode : std::uint8_t {
  // The ini file stores the ordinal, dmTouchAlign as 8 for example, so inserting or reordering
  // names changes what saved files mean. New ones go at the end, and EnumCount, which names
  // dmTouchOptimize as the last, has to follow.
  dmLasso, dmCicleLasso, dmLassoTerritories, dmPan, dmZoomIn, dmZoomOut, dmDistance, dmRecolor,
  dmTouchAlign, dmCircleTerritories, dmTouchOptimize
};
// The action a map query window proposes.
enum TQueryAction : std::uint8_t {
  // Saved by ordinal as well, from qaNewTerritory as 0 to qaOptimize as 6; a 7 in the file reads
  // as the default, qaNewTerritory.
  qaNewTerritory, qaAssignToTerritory, qaUnassign, qaSetDistricts, qaDeleteAccounts,
  qaResetOverrides, qaOptimize
};
// How coordinates are shown.
enum TLatitudeLongitudeFormat : std::uint8_t { llfDecimal, llfMinutesSeconds };

// What SetChartPreferences needs of a chart; the chart views implement it.
class IChartPreferencesTarget {
public:
  // SetChartPreferences treats the axes unequally: left and bottom also get a dotted grid, while
  // the right axis gets only the title font and weight.
  enum TChartAxis { caLeft, caRight, caBottom };
  virtual ~IChartPreferencesTarget() = default;
  // A new plain canvas in place of the chart's current one.
  virtual void UsePlainCanvas() = 0;
  virtual void SetTitleFont(const QString& fontName, TColor color) = 0;
  virtual void SetAxisTitleFontName(TChartAxis axis, const QString& fontName) = 0;
  virtual void SetAxisGridDotted(TChartAxis axis) = 0;
  // Only a name is passed, as for the axis titles, the marks and the canvas; size and style are
  // left to the implementation.
  virtual void SetLegendFontName(const QString& fontName) = 0;
  // The marks font of every series.
  virtual void SetSeriesMarksFontName(const QString& fontName) = 0;
  // Foot font name and colour, no font style.
  virtual void SetFootFont(const QString& fontName, TColor color) = 0;
  virtual void SetCanvasFontName(const QString& fontName) = 0;
  // Called with false too when ChartBoldAxisLabels is off, so an implementation has to clear bold
  // as well as set it.
  virtual void SetAxisTitleBold(TChartAxis axis, bool bold) = 0;
  virtual void HideBackWallPen() = 0;
};

// The options of the program, one key each in Terivane.ini:
// X(type, property, section, key, default, written by Save, how it is read and set)
//   kNormal: read at construction, the setter writes its key;
//   kFieldOnly: read at construction, the setter changes the field only;
//   kFixed: set to the default at every construction, the setter writes its key.
#define TV_PREFERENCE_KEYS(X)                                                                     \
  X(Int, FileFormat, "General", "File Format", 1, true, kNormal)                                 \
  X(DefaultMode, DefaultMode, "General", "Mode", dmTouchAlign, true, kNormal)                    \
  X(Byte, DefaultScope, "General", "Scope", 0, true, kNormal)                                    \
  X(String, ColorPalette, "General", "Color Palette", QStringLiteral("Metro"), true, kNormal)    \
  X(Bool, ShowWelcomeAtStart, "General", "Show Welcome", true, true, kNormal)                    \
  X(Bool, FirstTime, "General", "First Run", true, false, kNormal)                               \
  X(Bool, IgnoreGender, "General", "Ignore Gender", false, true, kNormal)                        \
  X(Bool, SnapToTerritories, "General", "Snap To Territories", false, true, kNormal)             \
  X(Bool, CheckGeographyOnOpen, "General", "Check Geography On Open", true, true, kNormal)       \
  X(Bool, LowResourceMode, "General", "Low Resource Mode", DefaultLowResourceMode(), true, kNormal) \
  X(Int, OptionsPage, "General", "Options Page", 0, true, kNormal)                               \
  X(LatLongFormat, LatitudeLongitudeFormat, "View", "LatLongFormat", llfDecimal, true, kNormal)  \
  X(Int, DPI, "View", "DPI", 96, true, kNormal)                                                  \
  X(Double, ZoomScale, "View", "ZoomScale", 2.0, true, kNormal)                                  \
  X(Bool, HighResWorld, "View", "High Res World", false, true, kNormal)                          \
  X(Color, SeaColor, "View", "SeaColor", 14532517, true, kNormal)                                \
  X(Color, WorldColor, "View", "WorldColor", 9221330, true, kNormal)                             \
  X(Color, UnassignedColor, "View", "UnassignedColor", 11787773, true, kNormal)                  \
  X(Bool, MultiCoreRender, "View", "Multi-Core Render", true, true, kNormal)                     \
  X(Int, ColorScheme, "Ribbon Color Scheme", "ColorScheme", 0, true, kNormal)                    \
  X(Int, ColorAccent, "Ribbon Color Scheme", "ColorAccent", 1, true, kNormal)                    \
  X(String, SHP_Folder, "Geography", "SHP Folder", QString(), true, kNormal)                     \
  X(Bool, ShowOldGeography, "Geography", "ShowOldGeography", false, true, kNormal)               \
  X(String, DownloadEndpoint, "Download", "Endpoint", QString(), false, kNormal)                 \
  X(String, IconFont, "Rep Icons", "Font", QStringLiteral("Ionicons"), false, kNormal)           \
  X(Int, MaleIcon, "Rep Icons", "Male", 61954, false, kNormal)                                   \
  X(Int, FemaleIcon, "Rep Icons", "Female", 62045, false, kNormal)                               \
  X(Int, GridStyle, "Grid", "Style", 4, true, kNormal)                                           \
  X(Int, GridFontSize, "Grid", "FontSize", 10, true, kNormal)                                    \
  X(String, GridFontName, "Grid", "FontName", QStringLiteral("Oswald"), true, kNormal)           \
  X(Color, GridPastleColor, "Grid", "PastleColor", 15269096, true, kFixed)                       \
  X(Color, GridHighlightColor, "Grid", "HighlightColor", 16050428, true, kFieldOnly)             \
  X(Color, GridSelectionColor, "Grid", "SelectionColor", 15387318, true, kFieldOnly)             \
  X(QueryAction, QueryAction, "Query Form", "Action", qaNewTerritory, true, kNormal)             \
  X(Int, QueryFormPage, "Query Form", "Page", 0, true, kNormal)                                  \
  X(Int, QueryFormZipSort, "Query Form", "Zip Sort", 0, true, kNormal)                           \
  X(Int, QueryFormZipSortIndex, "Query Form", "Zip Sort Index", 0, true, kNormal)                \
  X(Int, QueryFormAccountSortType, "Query Form", "Account Sort Type", 0, false, kNormal)         \
  X(Int, QueryFormAccountSortIndex, "Query Form", "Account Sort Index", 0, false, kNormal)       \
  X(Bool, QueryFormAccountSortAscending, "Query Form", "Account Sort Ascending", true, false, kNormal) \
  X(Bool, QueryFormAccountShowAddress, "Query Form", "Show Address", false, true, kNormal)       \
  X(Bool, QueryFormAccountShowSegment, "Query Form", "Show Segment", true, true, kNormal)        \
  X(Bool, QueryFormAccountShowLatLong, "Query Form", "Show Lat Long", false, true, kNormal)      \
  X(Bool, QueryFormAccountShowOverride, "Query Form", "Show Override", false, true, kNormal)     \
  X(Bool, QueryFormAccountShowNumericData, "Query Form", "Show Account Numeric Data", true, true, kNormal) \
  X(Bool, QueryFormAccountShowTextData, "Query Form", "Show Account Text Data", false, true, kNormal) \
  X(Int, QueryFormIDWidth, "Query Form", "ID Width", 0, false, kFixed)                           \
  X(Bool, ChartBoldAxisLabels, "Charts", "Bold Axis Labels", true, true, kNormal)                \
  X(String, ChartFont, "Charts", "Font", QStringLiteral("Oswald"), true, kNormal)                \
  X(Color, ChartTitleColor, "Charts", "Title Color", 8421504, true, kNormal)                     \
  X(Int, HistogramBins, "Charts", "Histogram Bins", 30, false, kNormal)                          \
  X(Bool, HistogramCumulative, "Charts", "Cumulative Histogram", false, false, kNormal)          \
  X(Bool, HistogramIgnoreZeros, "Charts", "Histogram Ignore Zeros", false, false, kNormal)       \
  X(Int, ExportChartTheme, "Export Chart", "Theme", 0, true, kNormal)                            \
  X(Bool, ExportChartBevel, "Export Chart", "Bevel", false, true, kNormal)                       \
  X(Int, ExportChartWidth, "Export Chart", "Width", 850, true, kNormal)                          \
  X(Int, ExportChartHeight, "Export Chart", "Height", 450, true, kNormal)                        \
  X(Int, ExportChartFileFormat, "Export Chart", "FileFormat", 4, true, kNormal)                  \
  X(Bool, ExportChartLegend, "Export Chart", "Legend", false, true, kNormal)                     \
  X(Color, ExportChartBackColor, "Export Chart", "Color", 16777215, true, kNormal)               \
  X(Int, LastNode, "Layers Form", "Last Node", 0, false, kNormal)                                \
  X(Int, LastTab, "Layers Form", "Last Tab", 0, false, kNormal)                                  \
  X(Bool, LockOverrides, "Touch Align", "Lock Overrides", true, true, kNormal)                   \
  X(Bool, PointZipFollowsHost, "Touch Align", "Point Follows Host", true, true, kNormal)         \
  X(Double, CityDensity, "Cities", "Density", 1.0, true, kNormal)                                \
  X(Color, CityFontColor, "Cities", "City Font Color", 0, true, kNormal)                         \
  X(Double, MinimumIsland, "Generalize", "Island", 0.01, false, kNormal)                         \
  X(Double, CoastTolerance, "Generalize", "Coast", 0.003, false, kNormal)                        \
  X(Double, LandTolerance, "Generalize", "Land", 0.002, false, kNormal)                          \
  X(Bool, GeneralizeMulticore, "Generalize", "Multicore", false, false, kNormal)                 \
  X(Double, MaxRadius, "Clean-up", "Max Radius", 1000.0, true, kNormal)                          \
  X(Bool, ExportOpenExcel, "Export", "OpenInExcel", true, false, kNormal)                        \
  X(Bool, ExportSeparateFiles, "Export", "SeparateFiles", false, false, kNormal)                 \
  X(Bool, ExportTerritories, "Export", "Territories", true, false, kNormal)                      \
  X(Bool, ExportDistricts, "Export", "Districts", true, false, kNormal)                          \
  X(Bool, ExportRegions, "Export", "Regions", true, false, kNormal)                              \
  X(Bool, ExportZipcodes, "Export", "Zipcodes", true, false, kNormal)                            \
  X(Bool, ExportZipcodeRanges, "Export", "Zipcode Ranges", false, false, kNormal)                \
  X(Bool, ExportAccounts, "Export", "Accounts", true, false, kNormal)                            \
  X(Bool, ExportReps, "Export", "Reps", true, false, kNormal)                                    \
  X(Int, ExportPaperSize, "Export", "PaperSize", 1, false, kNormal)                              \
  X(Int, ExportTotals, "Export", "Totals", 0, false, kNormal)                                    \
  X(Double, GravityDecay, "Gravity", "Decay", 0.5, true, kNormal)                                \
  X(Double, GravityMiles, "Gravity", "Miles", 50.0, true, kNormal)                               \
  X(Bool, BivariateShowTerritories, "Bivariate", "Show Territories", true, true, kNormal)        \
  X(Bool, BivariateShowLabels, "Bivariate", "Show Territory Labels", false, true, kNormal)       \
  X(String, TerritoryName, "Naming", "Territory", QStringLiteral("Territory"), true, kNormal)    \
  X(String, TerritoryNamePlural, "Naming", "Territory Plural", QStringLiteral("Territories"), true, kNormal) \
  X(String, DistrictName, "Naming", "District", QStringLiteral("District"), true, kNormal)       \
  X(String, DistrictNamePlural, "Naming", "District Plural", QStringLiteral("Districts"), true, kNormal) \
  X(String, RegionName, "Naming", "Region", QStringLiteral("Region"), true, kNormal)             \
  X(String, RegionNamePlural, "Naming", "Region Plural", QStringLiteral("Regions"), true, kNormal) \
  X(String, AccountName, "Naming", "Account", QStringLiteral("Account"), true, kNormal)          \
  X(String, AccountNamePlural, "Naming", "Account Plural", QStringLiteral("Accounts"), true, kNormal) \
  X(String, RepName, "Naming", "Rep", QStringLiteral("Sales Rep"), true, kNormal)                \
  X(String, RepNamePlural, "Naming", "Rep Plural", QStringLiteral("Sales Reps"), true, kNormal)  \
  X(String, DMName, "Naming", "DM Name", QStringLiteral("District Manager"), true, kNormal)      \
  X(String, DMPlural, "Naming", "DM Plural", QStringLiteral("District Managers"), true, kNormal) \
  X(String, RMName, "Naming", "RM Name", QStringLiteral("Region Manager"), true, kNormal)        \
  X(String, RMPlural, "Naming", "RM Plural", QStringLiteral("Region Managers"), true, kNormal)  \
  X(String, VideoTutorialsLink, "Links", "Video Tutorials", QString(), true, kNormal)           \
  X(String, DownloadPageLink, "Links", "Download Page", QString(), true, kNormal)

// The first column of the table is pasted onto TV_PREF_TYPE_ to find the C++ type. A new kind
// needs a line here, a branch in ReadPreference unless it can be read as an integer, and a
// PreferenceText overload for its text form.
#define TV_PREF_TYPE_Int int
#define TV_PREF_TYPE_Bool bool
#define TV_PREF_TYPE_Double double
#define TV_PREF_TYPE_String QString
// Colours stand in the table as plain integers and are converted through this type: the 8421504 of
// ChartTitleColor is 0x808080, the 16777215 of ExportChartBackColor is 0xFFFFFF. In the file they
// are signed 32-bit decimals, written and read through qint32.
#define TV_PREF_TYPE_Color TColor
#define TV_PREF_TYPE_Byte std::uint8_t
// This kind and the two below go through the range check in ReadPreference: a "Mode" of 11 or -1
// gives dmTouchAlign, not a value outside the enumeration.
#define TV_PREF_TYPE_DefaultMode TDefaultMode
#define TV_PREF_TYPE_QueryAction TQueryAction
#define TV_PREF_TYPE_LatLongFormat TLatitudeLongitudeFormat

// The single options object. Reads the whole file at construction and writes
// it back (every start stores the keys Save writes, defaults included); each
// setter writes its own key at once, reloading the file first so keys of other
// owners ([General] "Default Country", [Touch Align] "Radius", ...) survive.
// While Updating is on the setters change fields only; switching it off saves.
// Values in the file that do not parse, and enumerations out of range, read
// as their defaults; a file that cannot be read at all is reported once, gives
// every default and is not written at start-up (the first setting saved
// writes it anew). Owns the table colour styles.
class TPreferences {
public:
  // Terivane.ini of the program's data folder, ColorStyles.ini of the shared one.
  TPreferences();
  // Explicit files (tests, tools).
  TPreferences(const QString& fileName, const QString& colorStylesFileName);
  // Writes nothing. Changes made while Updating is on reach the file only through
  // SetUpdating(false) or Save, so a batch still open at this point is lost.
  ~TPreferences();
  // A copy would have fields of its own while writing to the same file, so the two would overwrite
  // each other's options.
  TPreferences(const TPreferences&) = delete;
  TPreferences& operator=(const TPreferences&) = delete;

  const QString& FileName() const { return fFileName; }

// Gives each table line a getter and a setter declaration. The setter bodies come from
// TV_PREF_SETTER, which uses the same type lookup, so the signatures match. Getters return by
// value: a QString taken by a caller stays as it was when the option changes later.
#define TV_PREF_DECLARE(kind, name, section, key, def, save, mode) \
  TV_PREF_TYPE_##kind name() const { return f##name; }              \
  void Set##name(TV_PREF_TYPE_##kind value);
  TV_PREFERENCE_KEYS(TV_PREF_DECLARE)
#undef TV_PREF_DECLARE

  // Held in memory only; the table views' column types as their ordinals.
  int QueryFormTerritorySortType() const { return fQueryFormTerritorySortType; }
  // The setters of this group assign and nothing more: no clamping, no write and no regard to
  // Updating. The zip and account sort orders, by contrast, are table entries with ini keys.
  void SetQueryFormTerritorySortType(int value) { fQueryFormTerritorySortType = value; }
  int QueryFormTerritorySortIndex() const { return fQueryFormTerritorySortIndex; }
  void SetQueryFormTerritorySortIndex(int value) { fQueryFormTerritorySortIndex = value; }
  bool QueryFormTerritorySortAscending() const { return fQueryFormTerritorySortAscending; }
  void SetQueryFormTerritorySortAscending(bool value) { fQueryFormTerritorySortAscending = value; }
  int QueryFormDistrictSortType() const { return fQueryFormDistrictSortType; }
  void SetQueryFormDistrictSortType(int value) { fQueryFormDistrictSortType = value; }
  int QueryFormDistrictSortIndex() const { return fQueryFormDistrictSortIndex; }
  void SetQueryFormDistrictSortIndex(int value) { fQueryFormDistrictSortIndex = value; }
  bool QueryFormDistrictSortAscending() const { return fQueryFormDistrictSortAscending; }
  void SetQueryFormDistrictSortAscending(bool value) { fQueryFormDistrictSortAscending = value; }
  int QueryFormRegionSortType() const { return fQueryFormRegionSortType; }
  void SetQueryFormRegionSortType(int value) { fQueryFormRegionSortType = value; }
  int QueryFormRegionSortIndex() const { return fQueryFormRegionSortIndex; }
  void SetQueryFormRegionSortIndex(int value) { fQueryFormRegionSortIndex = value; }
  bool QueryFormRegionSortAscending() const { return fQueryFormRegionSortAscending; }
  void SetQueryFormRegionSortAscending(bool value) { fQueryFormRegionSortAscending = value; }

  // Const covers the pointer, not the list: a caller holding a const TPreferences can still edit
  // the styles. The reference is good only until SetColorStyle puts another list in place.
  TColorStyleList& ColorStyle() const { return *fColorStyle; }
  // Takes ownership and destroys the previous list. The new list must not be null, since
  // ColorStyle dereferences the pointer. This call itself writes nothing to the styles file.
  void SetColorStyle(std::unique_ptr<TColorStyleList> list) { fColorStyle = std::move(list); }

  bool Updating() const { return fUpdating; }
  void SetUpdating(bool value);

  // Writes every key marked for Save in one pass; false when the file could
  // not be written (nothing is shown).
  bool Save();
  // Writes one key at once unless Updating is on; a failure beeps.
  void SaveValue(const QString& section, const QString& key, bool value);
  // The overloads are chosen by the argument's type, and each gives the same text form that the
  // table setters write. They change no field: a table key written this way keeps its old value in
  // memory, and a later Save can put that old value back.
  void SaveValue(const QString& section, const QString& key, int value);
  void SaveValue(const QString& section, const QString& key, TColor value);
  void SaveValue(const QString& section, const QString& key, const QString& value);
  // A string literal needs this overload: the language prefers turning a pointer into bool over
  // building a QString, so without it the bool version would be called and write 1.
  void SaveValue(const QString& section, const QString& key, const char* value);
  // Formatted by TIniFile::FloatToIniText, as the table's doubles are, and not by QString::number,
  // whose default keeps six significant digits.
  void SaveValue(const QString& section, const QString& key, double value);

  // Applies the chart fonts, colours and pens.
  void SetChartPreferences(IChartPreferencesTarget& chart) const;

  // The default of "Low Resource Mode": under 4 GB of memory on a system that is not x64.
  static bool DefaultLowResourceMode();
  // Takes the figures as arguments, so the rule can be tried without regard to the machine at
  // hand. The table's default calls the other form, which Load evaluates at every start even when
  // the key is in the file; once the key has been saved, the stored answer wins.
  static bool DefaultLowResourceMode(double memoryGB, bool x64);

private:
  // Assigns the fields directly instead of calling the setters, so reading the file triggers no
  // write. The constructor is its only caller.
  void Load();
  // The single way out for one key: the table setters and the SaveValue overloads all end here, so
  // the Updating check and the beep on failure are in one place.
  void SaveText(const QString& section, const QString& key, const QString& text);

  QString fFileName;
  QString fColorStylesFileName;
  // Starts on, so that no setter could write before the constructor has read the files; the
  // constructor switches it off just before its own Save.
  bool fUpdating = true;

// One field for each table line. The empty braces value-initialise it before the constructor body
// runs; Load then assigns every one of them, the kFixed ones included.
#define TV_PREF_FIELD(kind, name, section, key, def, save, mode) TV_PREF_TYPE_##kind f##name{};
  TV_PREFERENCE_KEYS(TV_PREF_FIELD)
#undef TV_PREF_FIELD

  int fQueryFormTerritorySortType = 0;
  // Starts at -1, where the sort indexes kept in the table default to 0.
  int fQueryFormTerritorySortIndex = -1;
  bool fQueryFormTerritorySortAscending = true;
  int fQueryFormDistrictSortType = 0;
  int fQueryFormDistrictSortIndex = -1;
  bool fQueryFormDistrictSortAscending = true;
  int fQueryFormRegionSortType = 0;
  int fQueryFormRegionSortIndex = -1;
  bool fQueryFormRegionSortAscending = true;

  // Not null once the constructor has finished: it is filled from the styles file or, when that is
  // damaged, with the default styles.
  std::unique_ptr<TColorStyleList> fColorStyle;
};
