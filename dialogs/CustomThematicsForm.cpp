/*
 * Edits the style of a thematic map in place and draws its categories as one stacked horizontal
 * bar. The main form keeps a copy of the style first, writes each change straight into the live
 * one, and puts the copy back unless the user presses OK. Series 0 of the chart is an invisible
 * offset, so category i is series i + 1. BuildChart recreates the series when the categories
 * change, UpdateBars resizes them, and SelectCategory loads one category into the editors. Two
 * smaller dialogs change the number of buckets or build a new colour ramp, and Save also puts the
 * style into the gallery.
 */
#include "dialogs/CustomThematicsForm.h"

#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/RibbonBar.h"
#include "views/ui/ChartWidget.h"
#include "map/layers/MapLayer.h"
#include "map/layers/ThematicLegend.h"
#include "map/layers/ThematicStyle.h"
#include "map/view/ThematicMapView.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "project/Project.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "views/ViewList.h"

namespace {

constexpr TColor kMagenta = 0xFF00FF;
constexpr int kPictureWidth = 87;
constexpr int kPictureHeight = 45;

// A number editor shown in a number mask ("#,##0"); typing takes digits,
// one decimal point and a sign.
class TMaskSpinBox : public QDoubleSpinBox {
public:
  explicit TMaskSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
  {
    setRange(-1e15, 1e15);
    // valueChanged then comes when an entry is finished and not with every key, so half-typed
    // numbers do not reach the style.
    setKeyboardTracking(false);
  }
  // Writes the current value out again so that the new mask shows at once.
  void SetMask(const QString& mask)
  {
    fMask = mask;
    setValue(value());
    lineEdit()->setText(textFromValue(value()));
  }
  QString textFromValue(double value) const override
  {
    return fMask.isEmpty() ? QDoubleSpinBox::textFromValue(value) : FormatInMask(value, fMask);
  }
  // Reads the text without the mask's separators, so "1,250" gives 1250. Text that is no number
  // leaves the value as it was.
  double valueFromText(const QString& text) const override
  {
    bool ok = false;
    const double v = Plain(text).toDouble(&ok);
    return ok ? v : value();
  }
  // An empty text or a lone minus sign is accepted as the start of an entry. "1.2.3" is refused,
  // while characters that Plain drops do not count.
  QValidator::State validate(QString& text, int&) const override
  {
    const QString plain = Plain(text);
    if (plain.isEmpty() || plain == QLatin1String("-"))
      return QValidator::Intermediate;
    bool ok = false;
    plain.toDouble(&ok);
    return ok ? QValidator::Acceptable : QValidator::Invalid;
  }

private:
  static QString Plain(const QString& text)
  {
    QString plain;
    for (QChar c : text)
      if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-'))
        plain += c;
    return plain;
  }
  QString fMask;
};

QString SwatchStyle(TColor color)
{
  return QStringLiteral("background-color: %1; border: 1px solid gray;").arg(LayerColor(color).name());
}

}  // namespace

// --- bucket count ------------------------------------------------------------

TBucketCountForm::TBucketCountForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Thematic Buckets"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  fseBucketCount = new QSpinBox(this);
  // The spin box enforces this range, so a style with a count outside it is shown with the nearest
  // limit.
  fseBucketCount->setRange(2, 100);
  fseBucketCount->setGroupSeparatorShown(true);
  form->addRow(QStringLiteral("Thematic Bucket Count:"), fseBucketCount);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // The style is changed before the dialog closes, so Execute returns with the work done.
  connect(ok, &QPushButton::clicked, this, [this] {
    Confirm();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// True after OK. Cancel leaves the style untouched, as only Confirm writes to it.
bool TBucketCountForm::Execute(TThematicStyle& style)
{
  Prepare(style);
  return exec() == QDialog::Accepted;
}

// Keeps a pointer to the style, which must stay alive until Confirm.
void TBucketCountForm::Prepare(TThematicStyle& style)
{
  fStyle = &style;
  fseBucketCount->setValue(style.Count());
  fseBucketCount->setFocus();
}

void TBucketCountForm::Confirm() { fStyle->SetCount(fseBucketCount->value()); }

// --- create style ------------------------------------------------------------

TCreateThematicForm::TCreateThematicForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Create Style"));
  auto* layout = new QVBoxLayout(this);
  auto* kinds = new QGroupBox(QStringLiteral("Thematic Categories"), this);
  auto* kindsLayout = new QVBoxLayout(kinds);
  const char* const captions[3] = {"One Color", "Two Colors", "Three Colors"};
  for (int i = 0; i < 3; ++i) {
    fColorChoices[std::size_t(i)] = new QRadioButton(QString::fromLatin1(captions[i]), kinds);
    kindsLayout->addWidget(fColorChoices[std::size_t(i)]);
    connect(fColorChoices[std::size_t(i)], &QRadioButton::toggled, this, [this] { UpdateControls(); });
  }
  layout->addWidget(kinds);
  auto* form = new QFormLayout;
  fseCategories = new QSpinBox(this);
  // Confirm takes the count from here, so it asks Ramp for at least two colours.
  fseCategories->setRange(2, 30);
  form->addRow(QStringLiteral("Categories"), fseCategories);
  fteName = new QLineEdit(this);
  form->addRow(QStringLiteral("Name"), fteName);
  auto* swatches = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    auto* swatch = new QPushButton(this);
    swatch->setFixedSize(40, 22);
    fSwatches[std::size_t(i)] = swatch;
    swatches->addWidget(swatch);
    connect(swatch, &QPushButton::clicked, this, [this, i] { ChooseSwatchColor(i); });
  }
  swatches->addStretch();
  form->addRow(QStringLiteral("Colors"), swatches);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  fbtnOK = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  fbtnOK->setDefault(true);
  buttons->addWidget(fbtnOK);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(fteName, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
  connect(fbtnOK, &QPushButton::clicked, this, [this] {
    // A name of nothing but blanks counts as empty. UpdateControls disables the button by the same
    // rule.
    if (fteName->text().trimmed().isEmpty())
      return;
    Confirm();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TCreateThematicForm::Execute(TThematicStyle& style)
{
  Prepare(style);
  return exec() == QDialog::Accepted;
}

// Resets the dialog to one colour, 20 categories and an empty name, which leaves OK disabled until
// a name is typed. The style itself is not read or changed yet.
void TCreateThematicForm::Prepare(TThematicStyle& style)
{
  fStyle = &style;
  fteName->clear();
  fColorChoices[0]->setChecked(true);
  for (int i = 0; i < 3; ++i)
    SetSwatchColor(i, kMagenta);
  fseCategories->setValue(20);
  UpdateControls();
}

// Falls back to one colour when no button is checked.
int TCreateThematicForm::ColorCount() const
{
  for (int i = 0; i < 3; ++i)
    if (fColorChoices[std::size_t(i)]->isChecked())
      return i + 1;
  return 1;
}

// Out of range counts are brought to the nearest choice: 0 becomes one colour, 5 becomes three.
void TCreateThematicForm::SetColorCount(int count) { fColorChoices[std::size_t(std::clamp(count, 1, 3) - 1)]->setChecked(true); }

void TCreateThematicForm::SetSwatchColor(int index, TColor color)
{
  fColors[std::size_t(index)] = color;
  fSwatches[std::size_t(index)]->setStyleSheet(SwatchStyle(color));
}

void TCreateThematicForm::ChooseSwatchColor(int index)
{
  TColorRequest request;
  request.fTitle = QStringLiteral("Color");
  request.fColor = fColors[std::size_t(index)];
  // No colour comes back when the user cancels, and the swatch then keeps its own.
  if (const std::optional<TColor> color = Prompts().ChooseColor(request))
    SetSwatchColor(index, *color);
}

// Hidden swatches keep their colours, and Ramp ignores those beyond the chosen number.
void TCreateThematicForm::UpdateControls()
{
  const int colors = ColorCount();
  fSwatches[1]->setVisible(colors >= 2);
  fSwatches[2]->setVisible(colors == 3);
  fbtnOK->setEnabled(!fteName->text().trimmed().isEmpty());
}

// Spreads n colours evenly: from white to c1, from c1 to c2, or from c1 by way of c2 to c3. For
// three colours and n = 5, m is 2, so the fractions are 0, 0.5 and 1 towards c2, then 0.5 and 1
// towards c3. With n = 4, m is 1.5 and they are 0, 0.67, then 0.33 and 1, so the middle colour
// itself is not hit. Zero or fewer gives an empty ramp.
std::vector<TColor> TCreateThematicForm::Ramp(int colors, TColor c1, TColor c2, TColor c3, int n)
{
  std::vector<TColor> ramp;
  ramp.reserve(std::size_t(std::max(n, 0)));
  // Keeps the division valid for a single colour, which gets the fraction 0.
  const double last = std::max(1, n - 1);
  const double m = (n - 1) / 2.0;
  for (int i = 0; i < n; ++i) {
    if (colors <= 1)
      ramp.push_back(BlendColors(clWhite, c1, i / last));
    else if (colors == 2)
      ramp.push_back(BlendColors(c1, c2, i / last));
    else if (i <= (n - 1) / 2)
      ramp.push_back(BlendColors(c1, c2, m > 0 ? i / m : 0));
    else
      ramp.push_back(BlendColors(c2, c3, (i - m) / (n - 1 - m)));
  }
  return ramp;
}

// Replaces the style's elements with the ramp. The new elements are given nothing but a colour
// here. The distribution is read before Clear and set again once they are in place, so the style
// keeps the one it had.
void TCreateThematicForm::Confirm()
{
  TThematicStyle& style = *fStyle;
  const TThematicDistribution distribution = style.Distribution();
  style.SetReversed(false);
  style.Clear();
  for (TColor color : Ramp(ColorCount(), fColors[0], fColors[1], fColors[2], fseCategories->value())) {
    auto element = std::make_unique<TThematicStyleElement>();
    element->SetColor(color);
    style.Add(std::move(element));
  }
  style.SetDistribution(distribution);
  style.SetName(fteName->text().trimmed());
}

// --- customize thematic categories -------------------------------------------

TCustomThematicsForm::TCustomThematicsForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Customize Thematic Categories"));
  resize(760, 520);
  auto* layout = new QVBoxLayout(this);
  fChart = new TChartWidget(this);
  fChart->setMinimumSize(320, 220);
  layout->addWidget(fChart, 1);
  TChart& chart = fChart->Chart();
  // The offset bar is the first series.
  chart.fOnClickSeries = [this](TChart&, int series, int) { SelectCategory(series - 1); };
  // Selecting comes first because ChooseCategoryColor works on the selected category.
  chart.fOnDblClickSeries = [this](TChart&, int series, int) {
    SelectCategory(series - 1);
    ChooseCategoryColor();
  };

  auto* panel = new QHBoxLayout;
  const auto label = [this, panel](const char* text) { panel->addWidget(new QLabel(QString::fromLatin1(text), this)); };
  label("Bucket:");
  fsePoint = new QSpinBox(this);
  panel->addWidget(fsePoint);
  label("Maximum:");
  // Both value editors must be mask spin boxes, since BuildChart and SelectCategory cast them to
  // that type without a check.
  fseMaximum = new TMaskSpinBox(this);
  panel->addWidget(fseMaximum);
  label("Minimum:");
  fseMinimum = new TMaskSpinBox(this);
  panel->addWidget(fseMinimum);
  label("Color:");
  fspColor = new QPushButton(this);
  fspColor->setFixedSize(40, 22);
  panel->addWidget(fspColor);
  fbtnBuckets = new QPushButton(QStringLiteral("Buckets"), this);
  panel->addWidget(fbtnBuckets);
  flbMaxLegendCount = new QLabel(QStringLiteral("Maximum Buckets in Legend:"), this);
  panel->addWidget(flbMaxLegendCount);
  fseMaxLegendCount = new QSpinBox(this);
  fseMaxLegendCount->setRange(2, 100);
  panel->addWidget(fseMaxLegendCount);
  panel->addStretch();
  layout->addLayout(panel);

  auto* buttons = new QHBoxLayout;
  fbtnNew = new QPushButton(QStringLiteral("New"), this);
  fbtnSave = new QPushButton(QStringLiteral("Save"), this);
  fbtnOK = new QPushButton(QStringLiteral("OK"), this);
  fbtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(fbtnNew);
  buttons->addWidget(fbtnSave);
  buttons->addStretch();
  buttons->addWidget(fbtnOK);
  buttons->addWidget(fbtnCancel);
  layout->addLayout(buttons);

  // Buckets are numbered from 1 for the user and from 0 in the style.
  connect(fsePoint, &QSpinBox::valueChanged, this, [this](int v) { SelectCategory(v - 1); });
  connect(fseMaximum, &QDoubleSpinBox::valueChanged, this, [this](double v) { SetMaximumValue(v); });
  connect(fseMinimum, &QDoubleSpinBox::valueChanged, this, [this](double v) { SetMinimumValue(v); });
  connect(fspColor, &QPushButton::clicked, this, [this] { ChooseCategoryColor(); });
  // The limit belongs to the view's legend and not to the style, so it is passed straight on.
  // There is no view before Prepare, and a view may have no legend.
  connect(fseMaxLegendCount, &QSpinBox::valueChanged, this, [this](int v) {
    if (fView && fView->ThematicLegend())
      fView->ThematicLegend()->SetMaximumLines(v);
  });
  connect(fbtnBuckets, &QPushButton::clicked, this, [this] { EditBucketCount(); });
  connect(fbtnNew, &QPushButton::clicked, this, [this] { NewStyle(); });
  connect(fbtnSave, &QPushButton::clicked, this, [this] { Save(); });
  // The edits are already in the style, so OK has nothing left to apply.
  connect(fbtnOK, &QPushButton::clicked, this, [this] { accept(); });
  connect(fbtnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

TCustomThematicsForm::~TCustomThematicsForm() = default;

TChart& TCustomThematicsForm::Chart() const { return fChart->Chart(); }

// Runs the dialog on a form of its own. On return the view's style holds the edits or, after
// anything but OK, its former state.
void TCustomThematicsForm::Execute(TProject& project, TThematicMapView& view, TRibbonGallery* gallery, QWidget* parent)
{
  TCustomThematicsForm form(parent);
  form.Prepare(project, view, gallery);
  form.exec();
}

// Connects the form to the view's live style. Project, view and gallery are borrowed and must
// outlive the dialog, and the gallery may be null. BuildChart comes last because it reads the
// style and the alignment set here.
void TCustomThematicsForm::Prepare(TProject& project, TThematicMapView& view, TRibbonGallery* gallery)
{
  fbtnNew->show();
  fbtnSave->show();
  fProject = &project;
  fAlignment = &project.Alignment();
  fView = &view;
  fStyle = view.Style();
  fGallery = gallery;
  // No category is selected yet, so SelectCategory has no earlier bar to restore.
  fClickIndex = -1;
  // The style as it is now, verbatim, for Cancel.
  fCurrentStyle = std::make_unique<TThematicStyle>(fAlignment);
  fCurrentStyle->Restore(*fStyle);
  if (view.ThematicLegend()) {
    // The editor limits its value to 2 to 100. Blocking its signal keeps a limited value from
    // being written back to the legend.
    const QSignalBlocker block(fseMaxLegendCount);
    fseMaxLegendCount->setValue(view.ThematicLegend()->MaximumLines());
  }
  BuildChart();
}

// Counts are whole numbers, which decides the decimals, the masks and the shortest bar.
bool TCustomThematicsForm::IsCount() const { return fStyle->DataType() == zdtSegmentCount; }

// For counts a category is at least 1 long, so one that starts and ends at 5 still gets a visible
// bar: max(5, 6) - 5 = 1. For data the length is the plain difference, so 2.5 to 4 gives 1.5.
double TCustomThematicsForm::BarLength(const TThematicStyle& style, int index)
{
  const TThematicStyleElement& e = style.GetElement(index);
  if (style.DataType() == zdtSegmentCount)
    return std::max(e.EndValue(), e.StartValue() + 1) - e.StartValue();
  return e.EndValue() - e.StartValue();
}

// Rebuilds the chart from the style: title, axes, offset bar and one bar per category. It must run
// whenever the number of categories changes, as UpdateBars creates no series.
void TCustomThematicsForm::BuildChart()
{
  const bool count = IsCount();
  for (QDoubleSpinBox* editor : {fseMaximum, fseMinimum}) {
    // Changing the decimals can round the editor's value, and unblocked that would be stored in
    // the style as an edit.
    const QSignalBlocker block(editor);
    editor->setDecimals(count ? 0 : 3);
    static_cast<TMaskSpinBox*>(editor)->SetMask(count ? QStringLiteral("#,##0") : QString());
  }
  TChart& chart = Chart();
  const TDataDefinition& data = fAlignment->DataDefinition();
  const TSegmentList& segments = fAlignment->Account().Segment();
  const QString accounts = fAlignment->Account().AccountPlural();
  const int index = fStyle->DataIndex();
  if (fStyle->DataType() == zdtData)
    chart.fTitle = index >= 0 && index < data.NumericCount() ? data.GetData(index)->Name() : QString();
  else if (index == 0)
    chart.fTitle = QStringLiteral("Unassigned ") + accounts;
  else if (index > 0 && index < segments.Count())
    chart.fTitle = QStringLiteral("Number of ") + segments.GetSegment(index)->Name();
  else
    chart.fTitle = QStringLiteral("Total ") + accounts;
  chart.fLegendVisible = false;
  chart.fSeries.clear();
  // The bars lie at height 0 of a hidden axis from -1 to 1, which centres them.
  chart.fLeftAxis.fVisible = false;
  chart.fLeftAxis.SetAutomatic(false);
  chart.fLeftAxis.fMinimum = -1;
  chart.fLeftAxis.fMaximum = 1;

  // Pushes the first category to the style's minimum. With a minimum of 100 and lengths of 50 and
  // 30, the bars cover 100 to 150 and 150 to 180.
  TChartSeries& bias = chart.AddSeries(TChartSeriesKind::HorizBar);
  bias.fStacked = true;
  bias.fTransparent = true;
  bias.fClickable = false;
  bias.Add(fStyle->Minimum(), 0);
  for (int i = 0; i < fStyle->Count(); ++i) {
    const TColor color = fStyle->GetElement(i).Color();
    TChartSeries& bar = chart.AddSeries(TChartSeriesKind::HorizBar);
    bar.fStacked = true;
    bar.fColor = color;
    bar.fOutlineColor = DarkenColor(color, 0.5);
    bar.fOutlineWidth = 2;
    bar.Add(BarLength(*fStyle, i), 0);
  }
  UpdateBars();
  SelectCategory(0);
}

// Sets the bar lengths again and fits the axis to their sum. A bar begins where the one before it
// ends and not at its own start value, so changing one category shifts all those after it.
void TCustomThematicsForm::UpdateBars()
{
  TChart& chart = Chart();
  double end = fStyle->Minimum();
  // The second test stops at the chart's last series in case the style has more categories than
  // the chart was built for.
  for (int i = 0; i < fStyle->Count() && i + 1 < chart.SeriesCount(); ++i) {
    const double length = BarLength(*fStyle, i);
    chart.Series(i + 1).fPoints[0].fX = length;
    end += length;
  }
  chart.fBottomAxis.SetAutomatic(false);
  chart.fBottomAxis.fMinimum = fStyle->Minimum();
  chart.fBottomAxis.fMaximum = end;
  chart.fBottomAxis.fLabelFormat = IsCount() ? QStringLiteral("#,##0") : QStringLiteral("#,##0.##");
  chart.Invalidate();
}

void TCustomThematicsForm::ShowSwatch(TColor color) { fspColor->setStyleSheet(SwatchStyle(color)); }

// Makes a category the current one: moves the dashed outline to its bar and loads its values into
// the editors. An index outside the chart or the style is ignored and the selection stays.
void TCustomThematicsForm::SelectCategory(int index)
{
  TChart& chart = Chart();
  if (index < 0 || index >= chart.SeriesCount() - 1 || index >= fStyle->Count())
    return;
  // After a rebuild with fewer categories the old index may have no bar any more. If it has one,
  // its outline is worked out from the present fill, so a newly chosen colour is taken into
  // account.
  if (fClickIndex >= 0 && fClickIndex + 1 < chart.SeriesCount()) {
    TChartSeries& previous = chart.Series(fClickIndex + 1);
    previous.fOutlineColor = DarkenColor(previous.fColor, 0.5);
    previous.fOutlineStyle = TChartPenStyle::Solid;
    previous.fOutlineWidth = 2;
  }
  fClickIndex = index;
  TChartSeries& selected = chart.Series(index + 1);
  selected.fOutlineColor = clBlack;
  selected.fOutlineStyle = TChartPenStyle::Dash;
  selected.fOutlineWidth = 2;

  const TThematicStyleElement& e = fStyle->GetElement(index);
  // Without the blockers, filling the editors would run their handlers and write the shown values,
  // rounded to the editor's decimals, back into the style.
  const QSignalBlocker b1(fsePoint), b2(fseMaximum), b3(fseMinimum);
  // The range is set before the value, which would otherwise be cut to the old range.
  fsePoint->setRange(1, fStyle->Count());
  fsePoint->setValue(index + 1);
  ShowSwatch(e.Color());
  QString mask = QStringLiteral("#,##0");
  if (!IsCount()) {
    const TDataDefinition& data = fAlignment->DataDefinition();
    const int column = fStyle->DataIndex();
    // The column picks a mask to suit the width of the category. The general mask stands in when
    // the column is out of range.
    mask = column >= 0 && column < data.NumericCount() ? data.GetData(column)->RangeMask(e.EndValue() - e.StartValue())
                                                       : QStringLiteral("#,##0.##");
  }
  for (QDoubleSpinBox* editor : {fseMaximum, fseMinimum})
    static_cast<TMaskSpinBox*>(editor)->SetMask(mask);
  fseMaximum->setValue(e.EndValue());
  fseMinimum->setValue(e.StartValue());
  fseMaximum->setEnabled(true);
  // The first category starts at the data minimum.
  fseMinimum->setEnabled(index > 0);
  chart.Invalidate();
}

// Stores the end typed for the selected category. With a data maximum of 500, typing 450 for the
// last category gives 500, while 600 is kept. Other categories take the value as typed.
void TCustomThematicsForm::SetMaximumValue(double value)
{
  if (fClickIndex < 0)
    return;
  TThematicStyleElement& e = fStyle->GetElement(fClickIndex);
  if (fClickIndex == fStyle->Count() - 1) {
    // The last category reaches at least the data maximum.
    const double end = std::max(value, fStyle->Maximum());
    e.SetEndValue(end);
    // The corrected value is shown without starting this handler again.
    const QSignalBlocker block(fseMaximum);
    fseMaximum->setValue(end);
  } else {
    e.SetEndValue(value);
  }
  UpdateBars();
}

void TCustomThematicsForm::SetMinimumValue(double value)
{
  // Also turns away category 0, whose start is fixed.
  if (fClickIndex <= 0)
    return;
  fStyle->GetElement(fClickIndex).SetStartValue(value);
  UpdateBars();
}

// Changes the colour in the style, the swatch and the bar. The bar keeps its black outline until
// another category is selected, when SelectCategory derives one from the new colour.
void TCustomThematicsForm::ChooseCategoryColor()
{
  if (fClickIndex < 0)
    return;
  TThematicStyleElement& e = fStyle->GetElement(fClickIndex);
  TColorRequest request;
  request.fTitle = QStringLiteral("Color");
  request.fColor = e.Color();
  const std::optional<TColor> color = Prompts().ChooseColor(request);
  if (!color)
    return;
  e.SetColor(*color);
  ShowSwatch(*color);
  TChartSeries& bar = Chart().Series(fClickIndex + 1);
  bar.fColor = *color;
  Chart().Invalidate();
}

// The small dialog has already changed the style when it returns true, so the bars are built anew
// to match.
void TCustomThematicsForm::EditBucketCount()
{
  TBucketCountForm form(this);
  if (!form.Execute(*fStyle))
    return;
  BuildChart();
  if (TThematicLegend* legend = fView->ThematicLegend()) {
    // The legend limit matters only when it cuts something off: with a limit of 10 its editor
    // shows for 20 buckets and is hidden for 8.
    const bool shown = legend->MaximumLines() < fStyle->Count();
    flbMaxLegendCount->setVisible(shown);
    fseMaxLegendCount->setVisible(shown);
    const QSignalBlocker block(fseMaxLegendCount);
    fseMaxLegendCount->setValue(legend->MaximumLines());
  }
}

// The new ramp goes into the same style object, so Cancel in this dialog still brings back the old
// one.
void TCustomThematicsForm::NewStyle()
{
  TCreateThematicForm form(this);
  if (form.Execute(*fStyle))
    BuildChart();
}

// Writes the style to a file the user picks. The gallery is updated only after a successful save.
void TCustomThematicsForm::Save()
{
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Save Terivane Thematic Style File");
  setup.fFolder = GetDataFolder(QStringLiteral("Common"));
  setup.fDefaultExtension = QStringLiteral(".tsf");
  setup.fTypes = {{QStringLiteral("Terivane Thematic Style File"), QStringLiteral("*.tsf")}};
  setup.fTypeIndex = 1;
  setup.fOverwritePrompt = false;
  const QString fileName = Prompts().SaveFile(setup);
  if (fileName.isEmpty())
    return;
  // The file's name becomes the category, so "Blue.v2.tsf" gives "Blue.v2". It is set before
  // saving so that the style already has it when written, and UpdateGallery uses it as the group.
  fStyle->SetCategory(QFileInfo(fileName).completeBaseName());
  if (!fStyle->SaveToFile(fileName)) {
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"),
                      QStringLiteral("The thematic style could not be saved to \"") + fileName + QStringLiteral("\"."));
    return;
  }
  UpdateGallery();
}

// Draws the categories as equal upright stripes. Whole pixels are used and the rest is split
// between the sides: 20 categories give stripes of 87 / 20 = 4 pixels, and the 7 left over start
// the first one at 3. A style without categories gives a white picture.
QImage TCustomThematicsForm::GalleryPicture(const TThematicStyle& style)
{
  QImage picture(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  picture.fill(Qt::white);
  const int n = style.Count();
  if (n == 0)
    return picture;
  QPainter painter(&picture);
  const int width = kPictureWidth / n;
  const int left = (kPictureWidth % n) / 2;
  for (int i = 0; i < n; ++i)
    painter.fillRect(QRect(left + i * width, 0, width, kPictureHeight), LayerColor(style.GetElement(i).Color()));
  return picture;
}

// Adds the style to the gallery or refreshes the item of the same name in its category, then
// selects it. Without a gallery it does nothing.
void TCustomThematicsForm::UpdateGallery()
{
  if (!fGallery)
    return;
  // The click handler is taken off while items change, so selecting one here does not act like a
  // click by the user. It must be put back at the end, so an early return in between would leave
  // the gallery dead.
  const std::function<void(int)> onItemClick = std::move(fGallery->fOnItemClick);
  fGallery->fOnItemClick = nullptr;
  int group = fGallery->FindGroup(fStyle->Category());
  if (group < 0)
    group = fGallery->AddGroup(fStyle->Category());
  const QPixmap picture = QPixmap::fromImage(GalleryPicture(*fStyle));
  int position = fGallery->FindItem(group, fStyle->Name());
  TViewList& views = fProject->ViewList();
  if (position < 0) {
    // The gallery gets a style object of its own, so later edits in this dialog do not reach it.
    // Its tag is the link from the item to the project's list of styles.
    auto copy = std::make_unique<TThematicStyle>();
    copy->Restore(*fStyle);
    const int tag = views.AddThematicStyle(std::move(copy));
    fGallery->AddItem(group, fStyle->Name(), picture, tag);
    position = fGallery->ItemCount(group) - 1;
  } else {
    fGallery->SetItemGlyph(group, position, picture);
    // The item's style takes the colours it now shows.
    const int tag = fGallery->ItemTag(group, position);
    // The tag is checked because it is used directly as an index into the styles.
    if (tag >= 0 && tag < int(views.ThematicStyle().size()))
      views.ThematicStyle()[std::size_t(tag)]->Restore(*fStyle);
  }
  fGallery->SelectItem(group, position);
  fGallery->fOnItemClick = onItemClick;
}

void TCustomThematicsForm::reject()
{
  // Cancel and every other way out but OK give the style back as it was.
  if (fStyle && fCurrentStyle)
    fStyle->Restore(*fCurrentStyle);
  QDialog::reject();
}
