/*
 * Builds a dialog with two tabs and runs the bridge search behind the first one. Prepare must come
 * before Process: it loads the zip codes and merges the road types, and Process returns at once
 * while either is missing. Process simplifies the merged layer on a worker thread, walks its roads
 * against the zip codes, links the pairs found and collects one text line for each new link. The
 * lines go to a file only if the user names one.
 */
#include "dialogs/RoadAnalysisForm.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "widgets/ErrorReport.h"
#include "widgets/WaitCursor.h"
#include "views/ui/ChartWidget.h"
#include "dialogs/RoadLinks.h"
#include "map/layers/RoadLayer.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "support/ProgressWindow.h"
#include "project/Project.h"
#include "support/Prompts.h"

TRoadAnalysisForm::TRoadAnalysisForm(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("RoadAnalysisForm"));
  setWindowTitle(QStringLiteral("Road Analysis"));
  pcAnalysis = new QTabWidget;
  pcAnalysis->setObjectName(QStringLiteral("pcAnalysis"));

  auto* bridges = new QWidget;
  btnCalculate = new QPushButton(QStringLiteral("Calculate"));
  btnCalculate->setObjectName(QStringLiteral("btnCalculate"));
  lbTask = new QLabel;
  lbTask->setObjectName(QStringLiteral("lbTask"));
  ProgressBar = new QProgressBar;
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  auto* bridgesLayout = new QVBoxLayout(bridges);
  bridgesLayout->addWidget(btnCalculate, 0, Qt::AlignLeft);
  bridgesLayout->addStretch();
  bridgesLayout->addWidget(lbTask);
  bridgesLayout->addWidget(ProgressBar);
  pcAnalysis->addTab(bridges, QStringLiteral("Bridges"));

  auto* driveTime = new QWidget;
  chDriveTime = new TChartWidget;
  chDriveTime->setObjectName(QStringLiteral("chDriveTime"));
  chDriveTime->Chart().AddSeries(TChartSeriesKind::Line);
  chDriveTime->setMinimumSize(320, 200);
  lbDriveTimeTask = new QLabel;
  lbDriveTimeTask->setObjectName(QStringLiteral("lbDriveTimeTask"));
  pbDriveTime = new QProgressBar;
  pbDriveTime->setObjectName(QStringLiteral("pbDriveTime"));
  pbDriveTime->setRange(0, 100);
  btnDriveTimeCalculate = new QPushButton(QStringLiteral("Calculate"));
  btnDriveTimeCalculate->setObjectName(QStringLiteral("btnDriveTimeCalculate"));
  auto* driveTimeLayout = new QVBoxLayout(driveTime);
  driveTimeLayout->addWidget(chDriveTime, 1);
  driveTimeLayout->addWidget(lbDriveTimeTask);
  driveTimeLayout->addWidget(pbDriveTime);
  driveTimeLayout->addWidget(btnDriveTimeCalculate, 0, Qt::AlignLeft);
  pcAnalysis->addTab(driveTime, QStringLiteral("Drive Time"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pcAnalysis);

  // The inner block ends the wait cursor before accept() closes the dialog. The dialog also closes
  // when the user declines to name a file, since Process then simply returns.
  connect(btnCalculate, &QPushButton::clicked, this, [this] {
    {
      TWaitCursor wait;
      RunGuarded([this] { Process(); });
    }
    accept();
  });
  // Computes nothing: the title shows the whole minutes it took.
  connect(btnDriveTimeCalculate, &QPushButton::clicked, this, [this] {
    QElapsedTimer timer;
    timer.start();
    setWindowTitle(QStringLiteral("Time = ") + QString::number(timer.elapsed() / 60000) + QStringLiteral(" mins"));
  });
}

TRoadAnalysisForm::~TRoadAnalysisForm() = default;

void TRoadAnalysisForm::Prepare(TProject& xProject)
{
  lbTask->setText(QStringLiteral("Task Progress"));
  const QString fileName = xProject.Alignment().Zipcode().FileName();
  {
    // The block closes the progress window before the merge below starts, and also when loading
    // throws.
    std::unique_ptr<IProgressWindow> progress = CreateProgressWindow();
    progress->Execute();
    try {
      fZipcodes = std::make_unique<TAlignmentZipcodes>(fileName, progress->Callback());
    } catch (const std::exception& e) {
      // Raised again with the file's name in the text, so that the message tells which geography
      // could not be read.
      throw std::runtime_error(QStringLiteral("The geography file \"%1\" could not be read: %2")
                                   .arg(fileName, QString::fromUtf8(e.what()))
                                   .toStdString());
    }
  }
  // Has to happen before Process, which builds its link snapshot and its point index from the zip
  // codes that remain here.
  fZipcodes->DeletePointZips();
  // Starts as an empty layer. A project without a road list leaves it empty but not null, so
  // Process still runs and has no roads to walk.
  fAll = std::make_unique<TRoadsLayer>(QStringLiteral("All"), nullptr);
  if (const TRoadsLayerList* roads = xProject.RoadsLayerList())
    for (int i = 0; i < roads->Count(); ++i)
      fAll->Merge(*roads->Items(i));
}

void TRoadAnalysisForm::Execute(TProject& xProject)
{
  Prepare(xProject);
  exec();
}

void TRoadAnalysisForm::Process()
{
  if (!fZipcodes || !fAll)
    return;
  lbTask->setText(QStringLiteral("Simplifying"));
  // Simplify runs on another thread, and Qt widgets may be touched only from the GUI thread. The
  // progress callback therefore posts each new bar value instead of setting it directly.
  RunOnWorkerThread([this](const TPostToCaller& post) {
    fAll->SetOnRoadSimplifyProgress([this, &post](const void*, const QString&, int percent) {
      post([this, percent] { ProgressBar->setValue(percent); });
    });
    // The callback holds a reference to post, which belongs to this worker call, while the layer
    // lives on in fAll. The destructor removes the callback on a normal end and also when Simplify
    // throws.
    struct TUnhook {
      TRoadsLayer* fLayer;
      ~TUnhook() { fLayer->SetOnRoadSimplifyProgress({}); }
    } unhook{fAll.get()};
    fAll->Simplify();
  });
  lbTask->setText(QStringLiteral("New Neighbors = 0"));
  TAlignmentZipcodes& zips = *fZipcodes;
  const TRoadsLayer& all = *fAll;
  const std::int32_t count = all.Count();
  const TLinkSnapshot links(zips);
  const TZipPointIndex index(zips);
  QStringList lines;
  // The first function only reads the index, the snapshot and the road, and fills that road's
  // steps. The second one makes the links and touches the widgets. Keep changes to the zip codes
  // out of the first.
  RunRoadWalks(
      count, [&](std::int32_t road, TRoadZipSteps& steps) { WalkBridges(index, links, all.GetRoad(road), false, steps); },
      [&](std::int32_t road, const TRoadZipSteps& steps) {
        // The bar moves on every 50th road: with 200 roads, road 150 sets it to 75.
        if (road % 50 == 0)
          ProgressBar->setValue(int(qint64(road) * 100 / count));
        for (const TRoadZipStep& step : steps) {
          // False means that no new link was made, as when an earlier road already joined the two,
          // so a pair is neither listed nor counted twice.
          if (!LinkBothWays(step.fFrom, step.fTo, 0))
            continue;
          lines << step.fFrom->ID() + QLatin1Char('|') + step.fTo->ID();
          lbTask->setText(QStringLiteral("New Neighbors = ") + QString::number(lines.size()));
        }
      });
  const QString fileName = AskLinkFileName(QStringLiteral("Save Connected Zips"), QStringLiteral("Bridge Files"), zips.FileName());
  if (!fileName.isEmpty())
    WriteLinkLines(fileName, lines, false);
}
