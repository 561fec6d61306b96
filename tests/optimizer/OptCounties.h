#pragma once
// The North Carolina counties as alignment zip codes (written by the python
// peers) with their 1974 births (BIR74) by FIPS code.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>

#include "geometry/Dbf.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "tests/common/TestSupport.h"
#include "tests/model/AlignmentZipcodesFixture.h"

struct TCountyBirths {
  QTemporaryDir fDir;
  TAlignmentZipcodes fSet;
  std::map<QString, double> fBirths;

  // Fails the test when the counties cannot be written or read.
  void Load()
  {
    WriteCountyBaseFile(fDir.path());
    TBaseGeography entry;
    entry.SetFileName(fDir.filePath("nc.gbf"));
    fSet.LoadBaseFile(entry, true);
    ASSERT_EQ(fSet.Count(), 100);
    TDBFReader dbf(TestDataPath("nc-counties/nc.dbf"));
    ASSERT_TRUE(dbf.Active());
    const int fips = dbf.GetFieldIndex("FIPS"), bir = dbf.GetFieldIndex("BIR74");
    for (dbf.First(); dbf.Next();)
      fBirths[dbf.GetString(fips)] = dbf.GetNumber(bir);
    ASSERT_EQ(fBirths.size(), 100u);
  }
};
