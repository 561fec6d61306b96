#pragma once
// The national alignment as a project saved in both file forms, shared by
// the project benchmarks.

#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "bench/common/BenchSupport.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "model/BaseGeography.h"
#include "project/Project.h"
#include "support/DataRoot.h"

// A project on the national zip-code cells with the national alignment,
// saved once in each form, and a catalogue that holds its geography.
struct TNationalProject {
  QTemporaryDir fRoot;
  std::unique_ptr<TProject> fProject;
  TBaseGeographyList fCatalogue{false, fRoot.filePath("none")};
  QString fCompressed;
  QString fPlain;

  TNationalProject()
  {
    SetDataRoot(fRoot.filePath("root"));
    auto entry = std::make_unique<TBaseGeography>(Voronoi().fFileName);
    fProject = std::make_unique<TProject>();
    fProject->LoadBaseGeography(*entry);
    FillNationalAlignment(fProject->Alignment());
    fCatalogue.GetCountry(entry->Country())->GetBaseGeographyType(entry->ShapeTypeID())->Add(std::move(entry), false);
    fCompressed = fRoot.filePath("national.terivane");
    fPlain = fRoot.filePath("national.json");
    fProject->SaveFile(fCompressed);
    fProject->SaveJSON(fPlain);
  }
};

inline TNationalProject& National()
{
  // The project's default map view draws labels: fonts need the application.
  EnsureApplication();
  static TNationalProject project;
  return project;
}

