/*
 * Gives project tests a temporary folder holding a grid geography, a catalogue that can find it,
 * and ready projects built on it. SetUp writes and registers the geography before the test body
 * runs, so projects saved there can be opened through fCatalogue.
 */
#pragma once
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "model/BaseGeography.h"
#include "project/Project.h"
#include "project/TaskList.h"
#include "tests/model/AlignmentFixture.h"

// One installed grid geography (version 11) with a catalogue naming it.
class TProjectFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    fGeography = WriteAlignmentGrid(fDir.path(), 1);
    auto entry = std::make_unique<TBaseGeography>(fGeography.FileName());
    fCatalogue.GetCountry(entry->Country())->GetBaseGeographyType(entry->ShapeTypeID())->Add(std::move(entry), false);
  }

  std::unique_ptr<TProject> NewProject()
  {
    auto project = std::make_unique<TProject>();
    project->LoadBaseGeography(fGeography);
    TAlignmentBuilder{project->Alignment()}.Build();
    project->TaskList().Add(QStringLiteral("Call Ann"))->SetCompleted(true);
    project->TaskList().Add(QStringLiteral("Check South"));
    return project;
  }

  QString Path(const QString& name) const { return fDir.filePath(name); }

  // Must stay above fCatalogue, whose initializer reads this path; being declared first, it is
  // also destroyed last.
  QTemporaryDir fDir;
  TBaseGeography fGeography;
  TBaseGeographyList fCatalogue{false, fDir.path() + "/none"};
};
