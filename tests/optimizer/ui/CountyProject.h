#pragma once
// A project on the North Carolina counties with their 1974 births (BIR74) as
// its one numeric field, a command center, and optionally islands written
// beside the geography before they are read.

#include <gtest/gtest.h>

#include <QFile>
#include <memory>

#include "commands/CommandCenter.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "optimizer/Islands.h"
#include "project/Project.h"
#include "tests/commands/AlignmentJson.h"
#include "tests/optimizer/OptCounties.h"

struct TCountyProject {
  TCountyBirths fCounties;
  TProject fProject;
  std::unique_ptr<TCommandCenter> fCenter;
  std::int32_t fIndex = -1;

  TSalesForceAlignment& Alignment() const { return fProject.Alignment(); }
  TIslandList& Islands() const { return fProject.Islands(); }

  // Fails the test when the counties cannot be written or read. The islands
  // text, when given, is the geography's islands file; the conurbations
  // text its conurbations file, which the project then loads with the
  // geography.
  void Load(const QByteArray& islands = QByteArray(), const QByteArray& conurbations = QByteArray())
  {
    ASSERT_NO_FATAL_FAILURE(fCounties.Load());
    if (!islands.isEmpty()) {
      QFile file(fCounties.fDir.filePath("nc.islands"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(islands);
    }
    TBaseGeography entry;
    entry.SetFileName(fCounties.fDir.filePath("nc.gbf"));
    if (!conurbations.isEmpty()) {
      QFile file(fCounties.fDir.filePath("nc.conurbations"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(conurbations);
      file.close();
      fProject.LoadBaseGeography(entry);
    } else {
      Alignment().LoadBaseGeography(entry);
    }
    ASSERT_EQ(Alignment().Zipcode().Count(), 100);
    Islands().Load(Alignment());
    auto column = std::make_unique<TDataDefinitionElement>();
    column->SetName("BIR74");
    fIndex = Alignment().DataDefinition().NumericCount();
    Alignment().DataDefinition().AddNumeric(std::move(column), true);
    for (const auto& z : Alignment().Zipcode().ZipcodeList())
      z->SetNumbericData(fIndex, fCounties.fBirths.at(z->ID()));
    fCenter = std::make_unique<TCommandCenter>(&Alignment(), nullptr, TOnCommandNotify());
  }

  // Territories of consecutive zip codes in list order, made outside the
  // history.
  void AddTerritories(int count)
  {
    const auto& zips = Alignment().Zipcode().ZipcodeList();
    const int size = int(zips.size());
    for (int t = 0; t < count; ++t) {
      fCenter->BeginAction();
      TTerritory* territory = fCenter->AddTerritory();
      TTerritoryZips members;
      for (int i = t * size / count; i < (t + 1) * size / count; ++i)
        members.Add(zips[std::size_t(i)].get());
      fCenter->AssignZips(territory, members);
      fCenter->EndAction();
    }
    fCenter->Clear();
  }

  TZipcode* Zip(const QString& id) const { return Alignment().Zipcode().Zipcode(id); }
  QByteArray Json() const { return AlignmentJson(Alignment()); }
};
