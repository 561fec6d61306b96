/*
 * Holds the settings that steer an optimizer run and moves them to and from a JSON file. The
 * constructor sets starting values and then applies a depth preset, which fills the compactness
 * target, population, learning and mutation values together. The setters keep the core count and
 * the multi-core mode in step with each other. Loading passes through ReadJson, which applies the
 * stored depth first and the individually stored values afterwards; saving writes the text built
 * by JsonText. Enumerations are stored by name through the tables at the top.
 */
#include "optimizer/OptCriteria.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <thread>

#include "support/Files.h"
#include "support/JsonHelpers.h"
#include "support/JsonSettings.h"
#include "support/Prompts.h"

namespace {

// Each table is indexed by the enumerator's numeric value, so its order has to follow the enum.
// These texts are also what the settings file holds: changing a spelling, even an odd one, would
// make existing files fall back to the default mode or depth.
constexpr std::array<const char*, 4> kDepthNames{"dooSimpleBalance", "dooSimpleShapeAndBalance",
                                                 "dooExhancedShapeAndBalance", "dooOvernight"};
constexpr std::array<const char*, 3> kMultCoreNames{"mcSingleProcessor", "mcAllProcessors", "mcUserDefined"};
constexpr std::array<const char*, 3> kAffinityNames{"laDisruption", "laRepLocation", "laDisruptionRepLocation"};

// Leaves value untouched when no name matches, so a caller can preload a fallback and ignore the
// result, as ReadJson does. The comparison is case-sensitive.
template <class E, std::size_t N> bool CriterionFromName(const std::array<const char*, N>& names, const QString& name, E& value)
{
  for (std::size_t i = 0; i < N; ++i)
    if (name == QLatin1String(names[i])) {
      value = E(i);
      return true;
    }
  return false;
}

struct TDepthPreset {
  double fCompactnessTarget;
  std::int32_t fPopulation;
  double fLearnRate, fNegativeLearnRate, fMutationRate, fMutationShift;
};

// One row per depth, in the order of kDepthNames. The row at index 3, dooOvernight, gives a
// compactness target of 0.8, a population of 750, learning rates of 0.03 and 0.01, a mutation rate
// of 0.02 and a shift of 0.05.
constexpr std::array<TDepthPreset, 4> kPresets{{
    {0, 50, 0.07, 0.03, 0, 0},
    {0.5, 100, 0.07, 0.03, 0.01, 0.03},
    {0.65, 150, 0.07, 0.03, 0.015, 0.05},
    {0.8, 750, 0.03, 0.01, 0.02, 0.05},
}};

}  // namespace

// The at() call raises std::out_of_range for a value without a table entry; the two functions
// below behave alike.
QString DepthOfOptimizationName(TDepthOfOptimization value) { return QLatin1String(kDepthNames.at(std::size_t(value))); }
QString MultCoreTypeName(TMultCoreType value) { return QLatin1String(kMultCoreNames.at(std::size_t(value))); }
QString LocationAffinityName(TLocationAffinity value) { return QLatin1String(kAffinityNames.at(std::size_t(value))); }
bool DepthOfOptimizationFromName(const QString& name, TDepthOfOptimization& value) { return CriterionFromName(kDepthNames, name, value); }
bool MultCoreTypeFromName(const QString& name, TMultCoreType& value) { return CriterionFromName(kMultCoreNames, name, value); }
bool LocationAffinityFromName(const QString& name, TLocationAffinity& value) { return CriterionFromName(kAffinityNames, name, value); }

TOptCriteria::TOptCriteria()
{
  // SetMultiCore returns early when the mode is unchanged, so a different mode is set first to
  // make the next call fill in fCoreCount.
  fMultiCore = mcSingleProcessor;
  SetMultiCore(mcAllProcessors);
  fDataIndex = -1;
  fDataName.clear();
  fUpperTolerance = 0.15;
  fLowerTolerance = -0.15;
  fPopulation = 200;
  fLearnRate = 0.1;
  fNegativeLearnRate = 0.075;
  fMutationRate = 0.02;
  fMutationShift = 0.05;
  fNaturalBoundaries = true;
  fNBThreshold = 5;
  fCompactnessTarget = 0.6;
  fOverlapThreshold = 0.1;
  fResetOverrides = false;
  fLocationAffinity = laDisruption;
  // Comes last and overrides six of the values above: the population goes from 200 to 150, for
  // example, and the compactness target from 0.6 to 0.65. The tolerances, threshold and overlap
  // value stay.
  SetDepthOfOptimization(dooExhancedShapeAndBalance);
}

// hardware_concurrency may return 0 when the count is unknown; the result is at least 1, which
// also keeps the clamp ranges valid.
std::int32_t TOptCriteria::ProcessorCount() { return std::max(1, std::int32_t(std::thread::hardware_concurrency())); }

QString TOptCriteria::FileName() { return GetDataFolder(QStringLiteral("Terivane")) + QStringLiteral("Optimizer.json"); }

// The mode decides the core count, except for mcUserDefined, which keeps the current count.
void TOptCriteria::SetMultiCore(TMultCoreType value)
{
  if (value == fMultiCore)
    return;
  fMultiCore = value;
  if (value == mcSingleProcessor)
    fCoreCount = 1;
  else if (value == mcAllProcessors)
    fCoreCount = ProcessorCount();
}

// Clamps the count to the machine and derives the mode from the result. With 8 processors, 20
// becomes 8 and selects mcAllProcessors, 1 selects mcSingleProcessor, and 4 gives mcUserDefined.
void TOptCriteria::SetCoreCount(std::int32_t value)
{
  if (value == fCoreCount)
    return;
  const std::int32_t processors = ProcessorCount();
  fCoreCount = std::clamp(value, 1, processors);
  if (fCoreCount == 1)
    SetMultiCore(mcSingleProcessor);
  else if (fCoreCount == processors)
    SetMultiCore(mcAllProcessors);
  else
    fMultiCore = mcUserDefined;
}

void TOptCriteria::SetDepthOfOptimization(TDepthOfOptimization value)
{
  fDepthOfOptimization = value;
  // A depth without a preset row is still stored, but the tuning values stay as they were. A
  // negative value turns into a huge index here and is caught too.
  if (std::size_t(value) >= kPresets.size())
    return;
  const TDepthPreset& p = kPresets[std::size_t(value)];
  fCompactnessTarget = p.fCompactnessTarget;
  fPopulation = p.fPopulation;
  fLearnRate = p.fLearnRate;
  fNegativeLearnRate = p.fNegativeLearnRate;
  fMutationRate = p.fMutationRate;
  fMutationShift = p.fMutationShift;
}

void TOptCriteria::Copy(const TOptCriteria& xOptCritreria)
{
  fUpperTolerance = xOptCritreria.fUpperTolerance;
  fMultiCore = xOptCritreria.fMultiCore;
  fLowerTolerance = xOptCritreria.fLowerTolerance;
  fDataIndex = xOptCritreria.fDataIndex;
  fPopulation = xOptCritreria.fPopulation;
  fLearnRate = xOptCritreria.fLearnRate;
  fNegativeLearnRate = xOptCritreria.fNegativeLearnRate;
  fMutationRate = xOptCritreria.fMutationRate;
  fMutationShift = xOptCritreria.fMutationShift;
  fResetOverrides = xOptCritreria.fResetOverrides;
}

void TOptCriteria::Load() { LoadFromFile(FileName()); }

void TOptCriteria::LoadFromFile(const QString& fileName)
{
  TJsonDocument doc;
  // Without a readable settings object the current values stay in force.
  if (!ReadJsonSettingsObject(fileName, doc))
    return;
  QStringList faults;
  ReadJson(doc, &faults);
  if (!faults.isEmpty())
    ReportDamagedSettings(fileName, faults.join(QLatin1Char('\n')));
}

void TOptCriteria::ReadJson(const TJsonValue& obj, QStringList* faults)
{
  JsonReadString(obj, fDataName, "Criteria", QString());
  // The index is not part of the file; after a load the criterion is known by fDataName alone.
  fDataIndex = -1;
  JsonReadFloat(obj, fLowerTolerance, "Lower Tolerance");
  JsonReadFloat(obj, fUpperTolerance, "Upper Tolerance");
  JsonReadBoolean(obj, fNaturalBoundaries, "Natural Boundaries", false);
  // Whole numbers out of their range are of another kind, as a text would be.
  constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
  JsonReadSettingInteger(obj, fNBThreshold, "Natural Boundaries Threshold", 0, kMaxInt, faults);
  const std::int32_t processors = ProcessorCount();
  JsonReadSettingInteger(obj, fCoreCount, "Core Count", 0, kMaxInt, faults);
  // The file may come from a machine with more cores: a stored 16 becomes 8 on 8 processors, and a
  // stored 0 becomes 1.
  fCoreCount = std::clamp(fCoreCount, 1, processors);
  QString name;
  JsonReadString(obj, name, "Multi Processor Mode", QString());
  if (!name.isEmpty()) {
    // An unknown name ends up as mcAllProcessors, while an empty one keeps the present mode.
    TMultCoreType mode = mcAllProcessors;
    MultCoreTypeFromName(name, mode);
    fMultiCore = mode;
    // Sets the count directly, since SetMultiCore would return early on an unchanged mode and
    // leave the count just read from the file. For mcUserDefined that clamped count stands.
    if (mode == mcSingleProcessor)
      fCoreCount = 1;
    else if (mode == mcAllProcessors)
      fCoreCount = processors;
  }
  JsonReadString(obj, name, "Depth of Optimization", QString());
  if (!name.isEmpty()) {
    TDepthOfOptimization depth = dooExhancedShapeAndBalance;
    DepthOfOptimizationFromName(name, depth);
    // Must run before the values below are read, because the preset would otherwise overwrite the
    // file's own population, rates and compactness target.
    SetDepthOfOptimization(depth);
  }
  JsonReadFloat(obj, fCompactnessTarget, "Compactness Target");
  JsonReadFloat(obj, fOverlapThreshold, "Snake Threshold");
  JsonReadSettingInteger(obj, fPopulation, "Population", 1, kMaxPopulation, faults);
  JsonReadFloat(obj, fLearnRate, "Rate of Learning");
  JsonReadFloat(obj, fNegativeLearnRate, "Rate of Negative Learning");
  JsonReadFloat(obj, fMutationRate, "Mutation Rate");
  JsonReadFloat(obj, fMutationShift, "Mutation Shift");
  JsonReadString(obj, name, "Location Criteria", QString());
  if (!name.isEmpty()) {
    TLocationAffinity affinity = laDisruption;
    LocationAffinityFromName(name, affinity);
    fLocationAffinity = affinity;
  }
}

// The keys must match those in ReadJson, or a saved value would not be found again. fDataIndex and
// fResetOverrides are not written.
QByteArray TOptCriteria::JsonText() const
{
  TJsonWriter writer(true);
  writer.StartObject();
  JsonWriteString(writer, fDataName, "Criteria");
  JsonWriteFloat(writer, fLowerTolerance, "Lower Tolerance");
  JsonWriteFloat(writer, fUpperTolerance, "Upper Tolerance");
  JsonWriteBoolean(writer, fNaturalBoundaries, "Natural Boundaries");
  JsonWriteInteger(writer, fNBThreshold, "Natural Boundaries Threshold");
  JsonWriteInteger(writer, fCoreCount, "Core Count");
  JsonWriteString(writer, MultCoreTypeName(fMultiCore), "Multi Processor Mode");
  JsonWriteString(writer, DepthOfOptimizationName(fDepthOfOptimization), "Depth of Optimization");
  JsonWriteFloat(writer, fCompactnessTarget, "Compactness Target");
  JsonWriteFloat(writer, fOverlapThreshold, "Snake Threshold");
  JsonWriteInteger(writer, fPopulation, "Population");
  JsonWriteFloat(writer, fLearnRate, "Rate of Learning");
  JsonWriteFloat(writer, fNegativeLearnRate, "Rate of Negative Learning");
  JsonWriteFloat(writer, fMutationRate, "Mutation Rate");
  JsonWriteFloat(writer, fMutationShift, "Mutation Shift");
  JsonWriteString(writer, LocationAffinityName(fLocationAffinity), "Location Criteria");
  writer.EndObject();
  return writer.Text();
}

void TOptCriteria::Save() const { SaveToFile(FileName()); }

void TOptCriteria::SaveToFile(const QString& fileName) const
{
  SaveSettingsFile(fileName, JsonText());
}

// Overrides tuning values without touching fDepthOfOptimization, so they no longer match that
// depth's preset. The core settings, fNBThreshold and fLocationAffinity also keep their values.
void TOptCriteria::SetOptimizerTestValues()
{
  fDataIndex = 0;
  fUpperTolerance = 0.1;
  fLowerTolerance = -0.1;
  fNaturalBoundaries = true;
  fLearnRate = 0.04;
  fNegativeLearnRate = 0.001;
  fMutationRate = 0.02;
  fMutationShift = 0.03;
  fPopulation = 300;
  fCompactnessTarget = 0.7;
  fOverlapThreshold = 0.05;
}
