#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

#include "support/Json.h"

enum TDepthOfOptimization { dooSimpleBalance, dooSimpleShapeAndBalance, dooExhancedShapeAndBalance, dooOvernight };
enum TMultCoreType { mcSingleProcessor, mcAllProcessors, mcUserDefined };
enum TLocationAffinity { laDisruption, laRepLocation, laDisruptionRepLocation };

// Member names as the settings file stores them ("dooOvernight"); a name
// that is no member gives false and leaves value.
QString DepthOfOptimizationName(TDepthOfOptimization value);
QString MultCoreTypeName(TMultCoreType value);
QString LocationAffinityName(TLocationAffinity value);
bool DepthOfOptimizationFromName(const QString& name, TDepthOfOptimization& value);
bool MultCoreTypeFromName(const QString& name, TMultCoreType& value);
bool LocationAffinityFromName(const QString& name, TLocationAffinity& value);

// The settings of one optimization run: the balanced data field and its
// tolerances, the effort (depth presets), natural boundaries and the tuning
// of their search, how results are matched to existing territories and how
// many processors the passes use. Kept between runs in "Optimizer.json".
class TOptCriteria {
public:
  TOptCriteria();

  // The largest population a settings file may ask for: each member of the
  // natural-boundaries search holds a row of every link.
  static constexpr std::int32_t kMaxPopulation = 10000;

  // The machine's logical processors (at least 1).
  static std::int32_t ProcessorCount();
  // "Optimizer.json" in the program's data folder.
  static QString FileName();

  double LearnRate() const { return fLearnRate; }
  void SetLearnRate(double v) { fLearnRate = v; }
  double UpperTolerance() const { return fUpperTolerance; }
  void SetUpperTolerance(double v) { fUpperTolerance = v; }
  std::int32_t Population() const { return fPopulation; }
  void SetPopulation(std::int32_t v) { fPopulation = v; }
  std::int32_t DataIndex() const { return fDataIndex; }
  void SetDataIndex(std::int32_t v) { fDataIndex = v; }
  double NegativeLearnRate() const { return fNegativeLearnRate; }
  void SetNegativeLearnRate(double v) { fNegativeLearnRate = v; }
  double MutationShift() const { return fMutationShift; }
  void SetMutationShift(double v) { fMutationShift = v; }
  double LowerTolerance() const { return fLowerTolerance; }
  void SetLowerTolerance(double v) { fLowerTolerance = v; }
  TMultCoreType MultiCore() const { return fMultiCore; }
  // mcSingleProcessor sets the count to 1, mcAllProcessors to the processor
  // count, mcUserDefined leaves it.
  void SetMultiCore(TMultCoreType value);
  std::int32_t CoreCount() const { return fCoreCount; }
  // Clamped to 1 ... processor count; the mode follows (1: single, all:
  // all processors, else user defined).
  void SetCoreCount(std::int32_t value);
  double MutationRate() const { return fMutationRate; }
  void SetMutationRate(double v) { fMutationRate = v; }
  const QString& DataName() const { return fDataName; }
  void SetDataName(const QString& v) { fDataName = v; }
  bool NaturalBoundaries() const { return fNaturalBoundaries; }
  void SetNaturalBoundaries(bool v) { fNaturalBoundaries = v; }
  TDepthOfOptimization DepthOfOptimization() const { return fDepthOfOptimization; }
  // Sets the depth and its preset of six tuning values.
  void SetDepthOfOptimization(TDepthOfOptimization value);
  double CompactnessTarget() const { return fCompactnessTarget; }
  void SetCompactnessTarget(double v) { fCompactnessTarget = v; }
  double OverlapThreshold() const { return fOverlapThreshold; }
  void SetOverlapThreshold(double v) { fOverlapThreshold = v; }
  TLocationAffinity LocationAffinity() const { return fLocationAffinity; }
  void SetLocationAffinity(TLocationAffinity v) { fLocationAffinity = v; }
  std::int32_t NaturalBoundariesThreshold() const { return fNBThreshold; }
  void SetNaturalBoundariesThreshold(std::int32_t v) { fNBThreshold = v; }
  bool ResetOverrides() const { return fResetOverrides; }
  void SetResetOverrides(bool v) { fResetOverrides = v; }

  // The tolerances, the processor mode (alone), the data index, the
  // natural-boundaries tuning and ResetOverrides of the other criteria.
  void Copy(const TOptCriteria& xOptCritreria);

  // Reads FileName(); a missing file changes nothing, and so does an
  // unreadable or damaged one or one that holds no JSON object, which is
  // reported once. A member of another kind leaves its setting as it was; so
  // does a whole-number member that is no whole number in its range
  // (Population 1 to kMaxPopulation, the threshold and Core Count 0 and up),
  // which is reported once (ReportDamagedSettings).
  void Load();
  void LoadFromFile(const QString& fileName);
  // Replaces FileName() (SaveSettingsFile: through a temporary file, a
  // damaged file kept beside it first); a failure raises std::runtime_error
  // naming the file and the reason, and the old file stays.
  void Save() const;
  void SaveToFile(const QString& fileName) const;
  // The text Save writes: an indented object, UTF-8 without byte-order mark.
  QByteArray JsonText() const;
  // Applies the members of a parsed settings object; whole-number members
  // that are no whole number in their range are described in *faults.
  void ReadJson(const TJsonValue& obj, QStringList* faults = nullptr);
  // The settings of the optimizer test: the first numeric field within
  // ±10 %, natural boundaries and a fixed search tuning; the rest stays.
  void SetOptimizerTestValues();

private:
  double fLearnRate = 0;
  double fUpperTolerance = 0;
  std::int32_t fPopulation = 0;
  std::int32_t fDataIndex = -1;
  double fNegativeLearnRate = 0;
  double fMutationShift = 0;
  double fLowerTolerance = 0;
  TMultCoreType fMultiCore = mcSingleProcessor;
  std::int32_t fCoreCount = 1;
  double fMutationRate = 0;
  QString fDataName;
  bool fNaturalBoundaries = false;
  TDepthOfOptimization fDepthOfOptimization = dooSimpleBalance;
  double fCompactnessTarget = 0;
  double fOverlapThreshold = 0;
  TLocationAffinity fLocationAffinity = laDisruption;
  std::int32_t fNBThreshold = 0;
  bool fResetOverrides = false;
};
