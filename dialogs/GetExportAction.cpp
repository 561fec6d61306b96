/*
 * Edits the colour styles held in the preferences while showing them on a sample table. Prepare
 * fills the controls, and from then on a control's signal writes straight to the preferences or to
 * the selected style. The dialog is also the event handler of its preview grid, which asks it for
 * alignment, colours and borders, so a changed colour shows after a repaint. The flag fFilling
 * separates values set by code from values set by the user. The buttons all end in Finish, which
 * records the answer that Execute returns.
 */
#include "dialogs/GetExportAction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "widgets/ColorSelector.h"
#include "views/ui/StylePreview.h"
#include "views/ui/TableGridWidget.h"
#include "support/ColorStyle.h"
#include "support/Preferences.h"

TGetExportAction::TGetExportAction(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Export Table"));
  auto* column = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  fcbSetStyle = new QComboBox(this);
  fcbSetStyle->setObjectName(QStringLiteral("cbSetStyle"));
  fcbSetPaperSize = new QComboBox(this);
  fcbSetPaperSize->setObjectName(QStringLiteral("cbSetPaperSize"));
  fcbSetPaperSize->addItems({QStringLiteral("A4 - International"), QStringLiteral("Letter - USA 8.5\" x 11\"")});
  fcbxOpen = new QCheckBox(this);
  fcbxOpen->setObjectName(QStringLiteral("cbxOpen"));
  top->addWidget(new QLabel(QStringLiteral("Color Style:"), this));
  top->addWidget(fcbSetStyle, 1);
  top->addWidget(new QLabel(QStringLiteral("Paper Size:"), this));
  top->addWidget(fcbSetPaperSize, 1);
  top->addWidget(new QLabel(QStringLiteral("Open:"), this));
  top->addWidget(fcbxOpen);
  column->addLayout(top);

  fPages = new QTabWidget(this);
  fgrdPreview = new TTableGridWidget(fPages);
  fgrdPreview->setObjectName(QStringLiteral("grdPreview"));
  fPages->addTab(fgrdPreview, QStringLiteral("Preview"));
  auto* options = new QWidget(fPages);
  auto* form = new QFormLayout(options);
  // The index i ties three things together: the TSwatch value, the entry in kStyleSwatches with
  // its label, getter and setter, and the place in fSwatches. All three must keep the same order.
  for (int i = 0; i < swCount; ++i) {
    auto* swatch = new TColorSwatch(options);
    swatch->setObjectName(QStringLiteral("swatch%1").arg(i));
    swatch->setMinimumSize(60, 20);
    fSwatches[std::size_t(i)] = swatch;
    form->addRow(QString::fromLatin1(kStyleSwatches[i].fLabel), swatch);
    // Captures i by value, because the handler runs long after the loop has ended.
    swatch->fOnChange = [this, i](const QColor& color) { SwatchChanged(TSwatch(i), color); };
  }
  fcbFont = new QFontComboBox(options);
  fcbFont->setObjectName(QStringLiteral("cbFont"));
  fseFontSize = new QSpinBox(options);
  fseFontSize->setObjectName(QStringLiteral("seFontSize"));
  fseFontSize->setRange(6, 100);
  form->addRow(QStringLiteral("Font:"), fcbFont);
  form->addRow(QStringLiteral("Font Size:"), fseFontSize);
  fPages->addTab(options, QStringLiteral("Options"));
  column->addWidget(fPages, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  fbtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  fbtnSave = new QPushButton(QStringLiteral("Save"), this);
  fbtnCopy = new QPushButton(QStringLiteral("Copy"), this);
  fbtnCancel->setObjectName(QStringLiteral("btnCancel"));
  fbtnSave->setObjectName(QStringLiteral("btnSave"));
  fbtnCopy->setObjectName(QStringLiteral("btnCopy"));
  for (QPushButton* b : {fbtnCancel, fbtnSave, fbtnCopy})
    buttons->addWidget(b);
  column->addLayout(buttons);
  resize(760, 560);

  connect(fbtnCancel, &QPushButton::clicked, this, [this] { Finish(eatCancel); });
  connect(fbtnSave, &QPushButton::clicked, this, [this] { Finish(eatSave); });
  connect(fbtnCopy, &QPushButton::clicked, this, [this] { Finish(eatCopy); });
  // Filling the box also changes its index, and the guard keeps that from being taken for a choice
  // by the user.
  connect(fcbSetStyle, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!fFilling)
      StyleChosen(index);
  });
  connect(fcbSetPaperSize, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Stores the position in the list as the setting, 0 for A4 and 1 for Letter, so the order of
    // the items must not change.
    if (!fFilling && fPreferences && index >= 0)
      fPreferences->SetExportPaperSize(index);
  });
  connect(fcbxOpen, &QCheckBox::toggled, this, [this](bool on) {
    if (!fFilling && fPreferences)
      fPreferences->SetExportOpenExcel(on);
  });
  connect(fcbFont, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
    if (fFilling)
      return;
    if (TColorStyle* style = SelectedStyle()) {
      // The look is copied, changed and set back, which leaves its other settings as they were.
      TGridLook look = PreviewGrid()->Look();
      look.fFontName = font.family();
      PreviewGrid()->SetLook(look);
      style->SetFontName(font.family());
    }
  });
  connect(fseFontSize, &QSpinBox::valueChanged, this, [this](int size) {
    if (fFilling)
      return;
    if (TColorStyle* style = SelectedStyle())
      style->SetFontSize(size);
  });
}

TGetExportAction::~TGetExportAction()
{
  // The grid widget is a child and is destroyed only after this class's part of the object is
  // gone. Detaching first keeps the grid from calling back into a half-destroyed dialog.
  if (PreviewGrid())
    PreviewGrid()->SetEvents(nullptr);
}

TTableGrid* TGetExportAction::PreviewGrid() const { return fgrdPreview ? fgrdPreview->Model() : nullptr; }

// Looked up afresh on every call instead of being stored, so edits follow the entry now selected.
// The result can be nullptr, and callers test for it.
TColorStyle* TGetExportAction::SelectedStyle() const { return StyleAt(fPreferences, fcbSetStyle->currentIndex()); }

TExportActionTask TGetExportAction::Execute(TPreferences* xPreferences)
{
  Prepare(xPreferences);
  exec();
  return fTaskToPerform;
}

void TGetExportAction::Prepare(TPreferences* xPreferences)
{
  fPreferences = xPreferences;
  // Set in advance because Escape and the window's close button do not pass through Finish. It
  // also wipes the answer of an earlier run.
  fTaskToPerform = eatCancel;
  fPages->setCurrentIndex(0);
  // Adding the first item to an empty box selects it. Without the flag, a stored style 3 would be
  // replaced by style 0 before it could be restored below.
  fFilling = true;
  fcbSetStyle->clear();
  if (fPreferences) {
    const TColorStyleList& list = fPreferences->ColorStyle();
    for (int i = 0; i < list.Count(); ++i)
      fcbSetStyle->addItem(list.Style(i).Name());
    // A stored index outside the list leaves the box without a selection, and SelectedStyle then
    // has no entry to go by.
    fcbSetStyle->setCurrentIndex(list.CurrentStyle() >= 0 && list.CurrentStyle() < list.Count() ? list.CurrentStyle()
                                                                                                : -1);
    // Any stored value other than 1 is shown as A4.
    fcbSetPaperSize->setCurrentIndex(fPreferences->ExportPaperSize() == 1 ? 1 : 0);
    fcbxOpen->setChecked(fPreferences->ExportOpenExcel());
  }
  // The flag is a plain switch and does not nest: ShowStyle raises and clears it itself, so it
  // must not be called while this filling is still under way.
  fFilling = false;
  // Needs the style box already filled, since the preview takes its font from the selected style.
  BuildPreview();
  ShowStyle();
}

void TGetExportAction::BuildPreview()
{
  TTableGrid& grid = *PreviewGrid();
  // From here on the grid asks this dialog how to draw its cells; the destructor undoes it.
  grid.SetEvents(this);
  TGridLook look = grid.Look();
  look.fFloatingFooter = false;
  if (const TColorStyle* style = SelectedStyle())
    look.fFontName = style->FontName();
  grid.SetLook(look);
  FillStylePreview(grid);
}

void TGetExportAction::StyleChosen(int index)
{
  // The index is -1 when the box loses its selection, and that must not be stored as the current
  // style.
  if (!fPreferences || index < 0 || index >= fPreferences->ColorStyle().Count())
    return;
  fPreferences->ColorStyle().SetCurrentStyle(index);
  ShowStyle();
}

void TGetExportAction::ShowStyle()
{
  const TColorStyle* style = SelectedStyle();
  if (style) {
    // Setting the font and size controls emits their change signals, which would otherwise write
    // the shown values back into the style.
    fFilling = true;
    fcbFont->setCurrentFont(QFont(style->FontName()));
    // The box limits the value to 6 to 100. A style with size 4 shows 6 but keeps its 4, because
    // the flag blocks the write.
    fseFontSize->setValue(style->FontSize());
    for (int i = 0; i < swCount; ++i)
      fSwatches[std::size_t(i)]->SetColor(ColorToQColor((style->*kStyleSwatches[i].fGet)()));
    TGridLook look = PreviewGrid()->Look();
    look.fFontName = style->FontName();
    PreviewGrid()->SetLook(look);
    fFilling = false;
  }
  // Outside the condition, so the preview is redrawn even when no style is selected.
  PreviewGrid()->Repaint();
}

void TGetExportAction::SwatchChanged(TSwatch which, const QColor& color)
{
  TColorStyle* style = SelectedStyle();
  if (!style) {
    // Without a style the swatch changes nothing.
    fSwatches[std::size_t(which)]->SetColor(Qt::white);
    return;
  }
  (style->*kStyleSwatches[which].fSet)(QColorToColor(color));
  // The cells take their colours from the style each time they are drawn, so a repaint is enough
  // and the grid needs no refilling.
  PreviewGrid()->Repaint();
}

void TGetExportAction::Finish(TExportActionTask task)
{
  // Must be set before accept, which ends exec and lets Execute read it. Cancel also goes through
  // accept, so the dialog's result code does not tell the answers apart; the task does.
  fTaskToPerform = task;
  accept();
}

Qt::Alignment TGetExportAction::GetAlignment(int aCol, int aRow) { return StylePreviewAlignment(aCol, aRow); }

void TGetExportAction::GetCellColor(int aCol, int aRow, TGridCellLook& look)
{
  // Without a style the look passed in stays unchanged.
  if (const TColorStyle* style = SelectedStyle())
    StylePreviewLook(*style, aCol, aRow, look);
}

void TGetExportAction::CustomCellDraw(int aCol, int aRow, QPainter& painter, const QRect& rect)
{
  const TColorStyle* style = SelectedStyle();
  if (!style)
    return;
  const QColor line = ColorToQColor(style->TableLineColor());
  // The outer edge is judged from the preview size, 25, so the last column and the last row are
  // both 24.
  const int last = kPreviewSize - 1;
  const QPen solid(line, 2, Qt::SolidLine, Qt::FlatCap);
  const QPen dotted(line, 1, Qt::DotLine, Qt::FlatCap);
  const auto top = [&](const QPen& pen) {
    painter.setPen(pen);
    painter.drawLine(rect.topLeft(), rect.topRight());
  };
  const auto bottom = [&](const QPen& pen) {
    painter.setPen(pen);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
  };
  const auto left = [&](const QPen& pen) {
    painter.setPen(pen);
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
  };
  const auto right = [&](const QPen& pen) {
    painter.setPen(pen);
    painter.drawLine(rect.topRight(), rect.bottomRight());
  };
  // Keeps the pen changes below from leaking into whatever the grid paints next.
  painter.save();
  // The header row gets solid lines above and below, and its last cell also one on the right to
  // close the frame.
  if (aRow == 0) {
    top(solid);
    bottom(solid);
    if (aCol == last)
      right(solid);
  }
  // The first column draws only the left frame, plus the bottom at its last row; cells 1 to 23
  // rows down get no line between them.
  if (aCol == 0) {
    left(solid);
    if (aRow == last)
      bottom(solid);
  }
  // Body cells draw just their bottom and right sides, so neighbours do not draw a shared line
  // twice. Column 3, row 5 gets two dotted lines, column 24, row 5 a dotted bottom and a solid
  // right, and column 24, row 24 two solid ones.
  if (aRow >= 1 && aCol >= 1) {
    bottom(aRow == last ? solid : dotted);
    right(aCol == last ? solid : dotted);
  }
  painter.restore();
}
