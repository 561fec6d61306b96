#pragma once
// The county alignment with a command center, the options in a temporary
// file and seeded numeric series, for the data-series tools.

#include <memory>
#include <random>

#include "model/DataDefinition.h"
#include "support/Preferences.h"
#include "tests/dialogs/EditFormFixture.h"

class TDataToolsFixture : public TEditFormFixture {
protected:
  void SetUp() override
  {
    TEditFormFixture::SetUp();
    fPreferences = std::make_unique<TPreferences>(fIni.filePath("Terivane.ini"), fIni.filePath("Styles.ini"));
  }

  // A numeric series of the scope with seeded values on every zip code (and
  // on every third account when it has account scope); its position.
  std::int32_t AddSeries(const QString& name, TDataElementScope scope, std::uint32_t seed)
  {
    auto e = std::make_unique<TDataDefinitionElement>();
    e->SetName(name);
    e->SetDataScope(scope);
    TDataDefinition& data = fAlignment.DataDefinition();
    const std::int32_t at = data.IndexOf(data.AddNumeric(std::move(e), true));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> draw(0, 1000);
    for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i)
      fAlignment.Zipcode().Zipcode(i)->SetNumbericData(at, scope == desAccount ? 0 : draw(random));
    if (scope != desZipcode)
      for (std::int32_t i = 0; i < fAlignment.Account().Count(); i += 3)
        fAlignment.Account().GetAccount(i)->SetData(at, draw(random));
    return at;
  }

  QTemporaryDir fIni;
  std::unique_ptr<TPreferences> fPreferences;
};
