/*
 * Previews a chart while its titles, look and output size are edited, then copies, saves or prints
 * it as a picture or exports its data. Two charts are kept: the one in the preview widget and
 * fChart, a separate copy used for picture output. Edits go to both, and CreateChart refreshes
 * fChart from the preview before such output, while the data export reads the preview directly.
 * Prepare loads the chart and the stored preferences; later changes to size, bevel, legend, colour
 * and format are stored as they happen, but the titles are not.
 */
#include "export/ui/ExportChartForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

#include "widgets/ColorSelector.h"
#include "views/ui/ChartWidget.h"
#include "export/ChartPicture.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/Chart.h"
#include "views/ChartUtils.h"

namespace {

const QString kChartFormTitle = QStringLiteral("Terivane");

// The save dialog's types by format number.
std::vector<TFileType> PictureTypes()
{
  // The row order is the format number, and the dialog's type index is that number plus one. The
  // first two rows share *.svg, so only the index tells them apart, not the file name.
  return {{QStringLiteral("Enhanced Metafile (SVG)"), QStringLiteral("*.svg")},
          {QStringLiteral("Metafile (SVG)"), QStringLiteral("*.svg")},
          {QStringLiteral("JPEG"), QStringLiteral("*.jpg;*.jpeg")},
          {QStringLiteral("Bitmap"), QStringLiteral("*.bmp")},
          {QStringLiteral("PNG"), QStringLiteral("*.png")},
          {QStringLiteral("PDF"), QStringLiteral("*.pdf")}};
}

}  // namespace

TExportChartForm::TExportChartForm(QWidget* parent) : QDialog(parent), fChart(std::make_unique<TChart>())
{
  setWindowTitle(QStringLiteral("Export Chart"));
  auto* root = new QVBoxLayout(this);
  auto* header = new QLabel(QStringLiteral("Export Chart"), this);
  QFont headerFont = header->font();
  headerFont.setPointSize(headerFont.pointSize() + 4);
  headerFont.setBold(true);
  header->setFont(headerFont);
  root->addWidget(header);

  auto* middle = new QHBoxLayout;
  auto* buttons = new QVBoxLayout;
  fbtnCopy = new QPushButton(QStringLiteral("Copy"), this);
  fbtnSave = new QPushButton(QStringLiteral("Save"), this);
  fbtnSaveData = new QPushButton(QStringLiteral("Save Data"), this);
  fbtnPrint = new QPushButton(QStringLiteral("Print"), this);
  for (QPushButton* b : {fbtnCopy, fbtnSave, fbtnSaveData, fbtnPrint}) {
    // Push buttons in a QDialog are auto-default, so Enter would press the focused one; turning
    // that off leaves Enter to the OK button.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch();
  middle->addLayout(buttons);

  fPageControl = new QTabWidget(this);
  fPreview = new TChartWidget(fPageControl);
  fPageControl->addTab(fPreview, QStringLiteral("Preview"));
  auto* options = new QWidget(fPageControl);
  auto* form = new QFormLayout(options);
  fedTitle = new QLineEdit(options);
  fedXAxisTitle = new QLineEdit(options);
  fedYAxisTitle = new QLineEdit(options);
  form->addRow(QStringLiteral("Chart Title:"), fedTitle);
  form->addRow(QStringLiteral("X-Axis Title:"), fedXAxisTitle);
  form->addRow(QStringLiteral("Y-Axis Title:"), fedYAxisTitle);
  // Clamping the two extremes yields the limits of ClampChartPictureSize itself, so the spin boxes
  // offer the same range that ChartSize enforces.
  const QSize minimum = ClampChartPictureSize(0, 0);
  const QSize maximum = ClampChartPictureSize(INT_MAX, INT_MAX);
  fedWidth = new QSpinBox(options);
  fedWidth->setRange(minimum.width(), maximum.width());
  fedHeight = new QSpinBox(options);
  fedHeight->setRange(minimum.height(), maximum.height());
  for (QSpinBox* edit : {fedWidth, fedHeight})
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
  form->addRow(QStringLiteral("Width"), fedWidth);
  form->addRow(QStringLiteral("Height"), fedHeight);
  fcbBevel = new QCheckBox(QStringLiteral("Bevel"), options);
  fcbLegend = new QCheckBox(QStringLiteral("Show Legend"), options);
  form->addRow(fcbBevel);
  form->addRow(fcbLegend);
  fcsBackColor = new TColorSelector(options);
  form->addRow(QStringLiteral("Back Color:"), fcsBackColor);
  fcbFormat = new QComboBox(options);
  for (int format = 0; format < kChartPictureFormats; ++format)
    fcbFormat->addItem(ChartPictureCaption(format));
  form->addRow(QStringLiteral("File Format:"), fcbFormat);
  fPageControl->addTab(options, QStringLiteral("Options"));
  middle->addWidget(fPageControl, 1);
  root->addLayout(middle, 1);

  auto* bottom = new QHBoxLayout;
  auto* help = new QPushButton(QStringLiteral("Help"), this);
  help->setAutoDefault(false);
  // F1 and the help button are bound to an action that does nothing.
  auto* helpAction = new QAction(this);
  helpAction->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(helpAction);
  connect(help, &QPushButton::clicked, helpAction, &QAction::trigger);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  bottom->addWidget(help);
  bottom->addStretch();
  bottom->addWidget(ok);
  root->addLayout(bottom);
  resize(760, 480);

  connect(fedTitle, &QLineEdit::textChanged, this,
          [this](const QString& text) { ForBoth([&](TChart& c) { c.fTitle = text; }); });
  connect(fedXAxisTitle, &QLineEdit::textChanged, this,
          [this](const QString& text) { ForBoth([&](TChart& c) { c.fBottomAxis.fTitle = text; }); });
  connect(fedYAxisTitle, &QLineEdit::textChanged, this,
          [this](const QString& text) { ForBoth([&](TChart& c) { c.fLeftAxis.fTitle = text; }); });
  // The size goes to the preferences alone. Neither chart is touched, as ChartSize reads the spin
  // boxes at the moment of output.
  connect(fedWidth, &QSpinBox::valueChanged, this, [this](int value) {
    if (fPreferences && !fLoading)
      fPreferences->SetExportChartWidth(value);
  });
  connect(fedHeight, &QSpinBox::valueChanged, this, [this](int value) {
    if (fPreferences && !fLoading)
      fPreferences->SetExportChartHeight(value);
  });
  // fLoading stops a value just read from the preferences from being stored again; the charts are
  // updated even while loading.
  connect(fcbBevel, &QCheckBox::toggled, this, [this](bool on) {
    if (fPreferences && !fLoading)
      fPreferences->SetExportChartBevel(on);
    ForBoth([&](TChart& c) { c.fBevel = on; });
  });
  connect(fcbLegend, &QCheckBox::toggled, this, [this](bool on) {
    if (fPreferences && !fLoading)
      fPreferences->SetExportChartLegend(on);
    ForBoth([&](TChart& c) { c.fLegendVisible = on; });
  });
  fcsBackColor->fOnChange = [this](const QColor& color) {
    const TColor stored = QColorToColor(color);
    if (fPreferences && !fLoading)
      fPreferences->SetExportChartBackColor(stored);
    ForBoth([&](TChart& c) { c.fBackColor = stored; });
  };
  // An index of -1 means no selection and is not stored.
  connect(fcbFormat, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (fPreferences && !fLoading && index >= 0)
      fPreferences->SetExportChartFileFormat(index);
  });
  connect(fbtnCopy, &QPushButton::clicked, this, [this] { Copy(); });
  connect(fbtnSave, &QPushButton::clicked, this, [this] { Save(); });
  connect(fbtnSaveData, &QPushButton::clicked, this, [this] { SaveData(); });
  connect(fbtnPrint, &QPushButton::clicked, this, [this] { Print(); });
}

TExportChartForm::~TExportChartForm() = default;

TChart& TExportChartForm::PreviewChart() const { return fPreview->Chart(); }

void TExportChartForm::Execute(const TChart& chart, TPreferences& preferences)
{
  Prepare(chart, preferences);
  exec();
}

void TExportChartForm::Prepare(const TChart& chart, TPreferences& preferences)
{
  fPreferences = &preferences;
  fPageControl->setCurrentIndex(0);
  CopyChart(chart, *fChart);
  CopyChart(chart, PreviewChart());
  // Only the preview gets the chart preferences here; fChart picks them up when CreateChart copies
  // the preview over it.
  preferences.SetChartPreferences(PreviewChart());
  fLoading = true;
  fedTitle->setText(fChart->fTitle);
  fedXAxisTitle->setText(fChart->fBottomAxis.fTitle);
  fedYAxisTitle->setText(fChart->fLeftAxis.fTitle);
  fLoading = false;
  // Has to follow the two copies, which would otherwise overwrite the bevel, legend and back
  // colour set here.
  ApplyPreferences();
}

void TExportChartForm::ApplyPreferences()
{
  fLoading = true;
  const int format = fPreferences->ExportChartFileFormat();
  // A stored number outside the known formats falls back to PNG.
  fcbFormat->setCurrentIndex(format >= 0 && format < kChartPictureFormats ? format : cpfPNG);
  fedWidth->setValue(fPreferences->ExportChartWidth());
  fedHeight->setValue(fPreferences->ExportChartHeight());
  fcbBevel->setChecked(fPreferences->ExportChartBevel());
  fcbLegend->setChecked(fPreferences->ExportChartLegend());
  // toggled fires only when a box changes state. If the box is already clear and the preference is
  // off, but the new chart came with a bevel, no signal arrives and the bevel would stay. The
  // values are therefore applied to both charts directly.
  const bool bevel = fcbBevel->isChecked(), legend = fcbLegend->isChecked();
  ForBoth([&](TChart& c) {
    c.fBevel = bevel;
    c.fLegendVisible = legend;
  });
  fcsBackColor->SetColor(ColorToQColor(fPreferences->ExportChartBackColor()));
  const TColor back = fPreferences->ExportChartBackColor();
  ForBoth([&](TChart& c) { c.fBackColor = back; });
  // Until this is cleared, changes made by the user would not reach the preferences.
  fLoading = false;
}

// Makes the same edit on both charts to keep them in step; only the preview is invalidated, being
// the one on screen.
void TExportChartForm::ForBoth(const std::function<void(TChart&)>& edit)
{
  edit(*fChart);
  edit(PreviewChart());
  PreviewChart().Invalidate();
}

QSize TExportChartForm::ChartSize() const { return ClampChartPictureSize(fedWidth->value(), fedHeight->value()); }

// Brings over whatever was set on the preview alone, such as the chart preferences from Prepare,
// so that the output matches what is shown.
void TExportChartForm::CreateChart() { CopyChart(PreviewChart(), *fChart); }

void TExportChartForm::SaveError(const QString& fileName)
{
  Prompts().Message(TPromptKind::pkError, kChartFormTitle, QStringLiteral("Error saving ") + fileName);
}

void TExportChartForm::Copy()
{
  CreateChart();
  CopyChartPicture(*fChart, fcbFormat->currentIndex(), ChartSize());
  Prompts().Beep();
}

void TExportChartForm::Save()
{
  // With nothing selected the index is -1, which becomes format 0.
  const int format = std::max(0, fcbFormat->currentIndex());
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Save Chart");
  setup.fTypes = PictureTypes();
  // Formats count from 0 and dialog types from 1, so format 2, JPEG, preselects type 3. The
  // type-change handler below subtracts the 1 again.
  setup.fTypeIndex = format + 1;
  setup.fDefaultExtension = ChartPictureExtension(format);
  setup.fFileName = MakeValidFileName(fedTitle->text()) + ChartPictureExtension(format);
  setup.fOverwritePrompt = true;
  setup.fOnTypeChange = [](TFileDialogSetup& s) { s.fDefaultExtension = ChartPictureExtension(s.fTypeIndex - 1); };
  const QString fileName = Prompts().SaveFile(setup);
  if (fileName.isEmpty())
    return;
  CreateChart();
  // The type is read back because the user may have picked another in the dialog than the combo
  // box shows; the combo box and the stored preference keep their value. The clamp turns a type of
  // 0 into format 0 instead of -1.
  const int chosen = std::clamp(setup.fTypeIndex - 1, 0, kChartPictureFormats - 1);
  const bool opens = chosen == cpfPNG || chosen == cpfPDF;
  // The other formats wait for a file in use to be closed; skipping closes
  // the dialog without writing.
  if (!opens && !EnsureFileClosed(fileName)) {
    accept();
    return;
  }
  // On failure the dialog stays open, so the user can try another name or format.
  if (!SaveChartPicture(*fChart, chosen, fileName, ChartSize())) {
    SaveError(fileName);
    return;
  }
  if (opens)
    ShellOpen(fileName);
  accept();
}

// Reads the preview chart, so no CreateChart is needed, and unlike Save it leaves the dialog open
// after success.
void TExportChartForm::SaveData()
{
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Save to Excel File");
  setup.fTypes = {{QStringLiteral("Excel 2007-2010 Format (*.xlsx)"), QStringLiteral("*.xlsx")}};
  setup.fTypeIndex = 1;
  setup.fDefaultExtension = QStringLiteral(".xlsx");
  setup.fOverwritePrompt = true;
  const QString fileName = Prompts().SaveFile(setup);
  if (fileName.isEmpty())
    return;
  try {
    // A failed export arrives as an exception whose text is shown; the return then keeps ShellOpen
    // from running on a file that was not fully written.
    SaveChartDataToExcel(PreviewChart(), fileName);
  } catch (const std::exception& e) {
    Prompts().Message(TPromptKind::pkError, kChartFormTitle, QString::fromUtf8(e.what()));
    return;
  }
  ShellOpen(fileName);
}

// Fits the chart into the printer's viewport, centred and with its proportions kept. It draws
// fChart, so CreateChart must have run first, as Print sees to.
void TExportChartForm::PrintChart(QPrinter& printer)
{
  QPainter painter;
  // When the printer cannot be painted on, begin returns false and nothing is drawn.
  if (!painter.begin(&printer))
    return;
  const QSize size = ChartSize();
  const QRect area = painter.viewport();
  // The smaller ratio is taken so that both sides fit: an 800 by 400 chart on a 1600 by 1200
  // viewport gives min(2, 3) = 2.
  const double scale = std::min(double(area.width()) / size.width(), double(area.height()) / size.height());
  // Half the leftover space goes on each side. In that example the chart covers 1600 by 800, so it
  // moves down by 200 and not sideways. The translation comes before the scaling, or these offsets
  // would be multiplied by the scale as well.
  painter.translate(area.left() + (area.width() - size.width() * scale) / 2,
                    area.top() + (area.height() - size.height() * scale) / 2);
  painter.scale(scale, scale);
  fChart->Draw(painter, QRect(QPoint(0, 0), size));
  painter.end();
}

void TExportChartForm::Print()
{
  // Copied once up front; the preview dialog may ask for painting several times, for instance
  // after a change of page layout, and each request draws the same fChart.
  CreateChart();
  QPrintPreviewDialog preview(this);
  preview.setWindowTitle(QStringLiteral("Chart Preview"));
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { PrintChart(*printer); });
  // Blocks until the preview is closed, which is why the dialog can live on the stack.
  preview.exec();
}
