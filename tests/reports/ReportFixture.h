#pragma once
// The alignment the report tests share, on the county geography: one
// territory per state, districts of census divisions, regions of census
// regions, two segments, the unemployment rate and a county count, and
// people placed to meet the edge cases (reps living outside, territories
// without reps, a district without a manager, a rep who also manages).

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "TestSupport.h"
#include "model/SalesForceAlignment.h"

struct TReportWorld {
  std::unique_ptr<TSalesForceAlignment> fAlignment;
};

// Built once per test program; the alignment may be read, not reshaped.
TReportWorld& ReportWorld();
// A fresh alignment of the same content, for tests that change it.
std::unique_ptr<TSalesForceAlignment> BuildReportAlignment();

// Runs the python script on the arguments and parses its standard output as
// JSON; a failure of the script fails the test.
QJsonDocument RunPeerJson(const char* script, const QStringList& args);
