#pragma once
// The county alignment with a command center, for the editing dialogs.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "commands/CommandCenter.h"
#include "support/Prompts.h"
#include "tests/commands/AlignmentJson.h"
#include "tests/commands/CountyAlignment.h"

// The county base file, written once per suite into a temporary folder.
class TCountyBaseFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    sDir = new QTemporaryDir;
    WriteCountyBaseFile(sDir->path());
  }
  static void TearDownTestSuite()
  {
    delete sDir;
    sDir = nullptr;
  }

  static QTemporaryDir* sDir;
};

inline QTemporaryDir* TCountyBaseFixture::sDir = nullptr;

class TEditFormFixture : public TCountyBaseFixture {
protected:
  void SetUp() override
  {
    BuildCountyAlignment(fAlignment, sDir->filePath("nc.gbf"), 7);
    ASSERT_FALSE(HasFatalFailure());
    fCenter = std::make_unique<TCommandCenter>(&fAlignment, nullptr, TOnCommandNotify{});
  }

  TSalesRep* Rep(const QString& id) const { return fAlignment.Rep().GetSalesRep(id); }

  TSalesForceAlignment fAlignment;
  std::unique_ptr<TCommandCenter> fCenter;
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
};
