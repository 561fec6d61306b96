// The main window's commands that turn the current map or chart into a
// picture: the map copied or saved, the chart exported, copied or saved.

#include <QAction>
#include <QImageWriter>
#include <QMimeData>
#include <QSaveFile>
#include <algorithm>
#include <memory>

#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "views/ui/ChartWidget.h"
#include "export/ChartPicture.h"
#include "export/ui/ExportChartForm.h"
#include "map/view/MapView.h"
#include "map/zoom/MapZoom.h"
#include "support/Clipboard.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/Chart.h"
#include "views/ChartUtils.h"

namespace {

// The JPEG quality of the chart commands.
constexpr int kChartCommandJpegQuality = 80;
// QImageWriter's PNG quality 0 is compression level 9.
constexpr int kBestPngCompression = 0;

void ShowError(const QString& text) { Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), text); }

const QString kClipboardLocked = QStringLiteral("Clipboard Locked - Try Again");

// The stored chart format, a number outside 0..5 counting as PNG as the
// picture writer takes it.
int ChartFormat(const TPreferences& preferences)
{
  const int format = preferences.ExportChartFileFormat();
  return format >= 0 && format < kChartPictureFormats ? format : int(cpfPNG);
}

// The copy of a view's chart that the commands write: sized, bevelled and
// coloured from the chart export preferences (it draws flat already).
struct TChartCopy {
  // A separate chart, so the preferences applied below change the picture and not the chart on
  // screen.
  std::unique_ptr<TChart> fChart = std::make_unique<TChart>();
  QSize fSize;

  TChartCopy(const TChart& chart, const TPreferences& preferences)
  {
    CopyChart(chart, *fChart);
    fChart->fBevel = preferences.ExportChartBevel();
    fChart->fBackColor = preferences.ExportChartBackColor();
    // The stored width and height pass through the clamp before any picture is drawn at that size.
    fSize = ClampChartPictureSize(preferences.ExportChartWidth(), preferences.ExportChartHeight());
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Map pictures

void TMainForm::actCopyMapToClipboardExecute()
{
  // The picture the map shows, at its own size.
  const QImage& picture = CurrentMapPicture();
  // Without a picture the command ends silently and leaves the clipboard as it was.
  if (picture.isNull())
    return;
  auto* data = new QMimeData;
  data->setImageData(picture);
  if (!PutOnClipboard(data))
    ShowError(kClipboardLocked);
}

void TMainForm::actSaveMapExecute()
{
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Save Current Map as Image");
  setup.fTypes = {{QStringLiteral("PNG Image"), QStringLiteral("*.png")}};
  setup.fTypeIndex = 1;
  setup.fDefaultExtension = QStringLiteral(".png");
  setup.fFolder = DialogFolder();
  setup.fOverwritePrompt = true;
  // The default extension is applied to the dialog's answer before the empty test, which is how a
  // cancelled dialog is recognised.
  const QString fileName = ApplyDefaultExtension(Prompts().SaveFile(setup), setup);
  TMapView* view = CurrentMapView();
  if (fileName.isEmpty() || !view || !MapZoom())
    return;
  // The composed map without tool overlays, at the zoom's pixel size.
  const QImage& map = view->GetMap();
  const QSize size(MapZoom()->Width(), MapZoom()->Height());
  // The copy starts at the top left corner. With a zoom of 800 by 600, a 1000 by 700 map loses its
  // right 200 columns and bottom 100 rows, while a smaller map is padded to the full size. When
  // the sizes agree, the image is shared without copying pixels.
  const QImage picture = map.size() == size ? map : map.copy(QRect(QPoint(0, 0), size));
  // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed save
  // leaves an existing picture intact.
  QSaveFile file(fileName);
  // A null picture stops here, before the file is opened. From this point saved carries the result
  // of each step, and a later step is tried only if the earlier ones succeeded.
  bool saved = !picture.isNull() && file.open(QIODevice::WriteOnly);
  if (saved) {
    QImageWriter writer(&file, "png");
    writer.setQuality(kBestPngCompression);
    saved = writer.write(picture);
  }
  if (saved)
    saved = file.commit();
  else
    file.cancelWriting();
  if (!saved)
    ShowError(QStringLiteral("Error saving file"));
}

// ---------------------------------------------------------------------------
// Chart pictures

TChart* TMainForm::CurrentViewChart() const
{
  if (CurrentValueChart())
    return &fChart->Chart();
  if (CurrentCenterChart())
    return &fSimpleChart->Chart();
  return nullptr;
}

void TMainForm::RegisterChartPictureCommands()
{
  const auto register_ = [this](const char* id, const char* caption, const char* icon, std::function<void()> run) {
    TCommand c;
    c.fId = QString::fromLatin1(id);
    c.fCaption = QString::fromLatin1(caption);
    c.fIcon = QString::fromLatin1(icon);
    // A busy window is reported first; the chart test is asked only when the window is not busy.
    // It looks up the current chart at each call, so the answer follows the tab the user is on.
    c.fLacking = Needs(ndNotBusy, [this] {
      return CurrentViewChart() ? QString() : QStringLiteral("Needs a chart: switch to a chart's tab");
    });
    c.fExecute = std::move(run);
    return fCommands->Register(c);
  };
  QAction* const actions[] = {register_("actExportChart", "Export Chart", "chart-bar",
                                        [this] {
                                          const TChart* chart = CurrentViewChart();
                                          // The chart is looked up afresh when the command runs,
                                          // as the view may differ from the one seen when the
                                          // command was last tested.
                                          if (!chart)
                                            return;
                                          // Declared before the form, so it is destroyed after it
                                          // and covers the whole time the dialog is open.
                                          const TMapFrozen frozen(*this);
                                          TExportChartForm form(this);
                                          form.Execute(*chart, Preferences());
                                        }),
                              register_("actCopyChart", "Copy Chart", "copy", [this] { actCopyChartExecute(); }),
                              register_("actSaveChart", "Save Chart", "photo", [this] { actSaveChartExecute(); })};
  // Each command is registered once, and the same three actions are placed on both chart tabs.
  // Both tabs must exist by now, because Tab's result is used unchecked.
  for (const char* tab : {"rtSimpleChart", "rtCenterChart"}) {
    TRibbonGroup* group = fRibbon->Tab(QString::fromLatin1(tab))->AddGroup(QStringLiteral("Export"));
    for (QAction* action : actions)
      group->AddSmallButton(action);
  }
}

void TMainForm::actCopyChartExecute()
{
  const TChart* chart = CurrentViewChart();
  if (!chart)
    return;
  TChartCopy copy(*chart, Preferences());
  const int format = ChartFormat(Preferences());
  // PDF puts nothing on the emptied clipboard.
  if (!CopyChartPicture(*copy.fChart, format, copy.fSize, kChartCommandJpegQuality) && format != cpfPDF)
    ShowError(kClipboardLocked);
}

void TMainForm::actSaveChartExecute()
{
  TPreferences& preferences = Preferences();
  // The row number is the chart format number, so the rows must keep the order of the formats. The
  // dialog's type index is one higher: format 2, JPEG, is type 3.
  static const char* const kTypes[kChartPictureFormats][2] = {
      {"Enhanced Metafile (SVG)", "*.svg"}, {"Windows Metafile (SVG)", "*.svg"}, {"JPEG", "*.jpg"},
      {"Bitmap", "*.bmp"},                  {"PNG", "*.png"},                    {"Adobe PDF", "*.pdf"}};
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Save Chart as Image to Disk");
  for (const auto& type : kTypes)
    setup.fTypes.push_back({QString::fromLatin1(type[0]), QString::fromLatin1(type[1])});
  // A stored format outside the range is first turned into PNG, so the dialog opens on a type that
  // exists.
  setup.fTypeIndex = ChartFormat(preferences) + 1;
  setup.fFolder = DialogFolder();
  setup.fOverwritePrompt = true;
  // Choosing a type sets its extension and stores it, also when the dialog
  // is cancelled afterwards.
  setup.fOnTypeChange = [&preferences](TFileDialogSetup& s) {
    // Clamped so that the index fits the table whatever the dialog reports: type 0 would give -1
    // and becomes 0, and type 7 would give 6 and becomes 5.
    const int format = std::clamp(s.fTypeIndex - 1, 0, kChartPictureFormats - 1);
    s.fDefaultExtension = ChartPictureExtension(format);
    preferences.SetExportChartFileFormat(format);
  };
  // Called once by hand because the preselected type needs its extension too; the dialog may close
  // without any change of type. It also stores the format just worked out, replacing a stored
  // number that was out of range.
  setup.fOnTypeChange(setup);
  const QString fileName = ApplyDefaultExtension(Prompts().SaveFile(setup), setup);
  // Looked up only after the dialog has closed, so the chart saved is the one current at that
  // moment.
  const TChart* chart = CurrentViewChart();
  if (fileName.isEmpty() || !chart)
    return;
  // Taken from the setup again rather than from the preferences, so the picture is written in the
  // type the dialog ended on.
  const int format = std::clamp(setup.fTypeIndex - 1, 0, kChartPictureFormats - 1);
  preferences.SetExportChartFileFormat(format);
  TChartCopy copy(*chart, preferences);
  if (!SaveChartPicture(*copy.fChart, format, fileName, copy.fSize, kChartCommandJpegQuality))
    ShowError(QStringLiteral("Error saving file"));
}
