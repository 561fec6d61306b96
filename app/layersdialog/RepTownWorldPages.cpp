// The reps, towns and world pages of the layers dialog, and the two steps
// that act only at "OK": the town label font and the world resolution.
#include <QComboBox>
#include <QRawFont>
#include <algorithm>
#include <cmath>

#include "app/layersdialog/LayerPageControls.h"
#include "app/layersdialog/LayersForm.h"
#include "app/layersdialog/PageBuilding.h"
#include "map/layers/RepLayer.h"
#include "map/layers/TownLayer.h"
#include "map/layers/WorldLayer.h"
#include "map/view/MapView.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "support/ProgressWindow.h"
#include "project/Project.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

namespace {

// The default world, sea and border colours the world swatches offer first.
constexpr TColor kWorldColors[3] = {0x8CB4D2, 0xDDBFA5, 0x465A69};

}  // namespace

// Puts the preferred icons first, then the rest of 0xF100..0xF4F7 in ascending order with no code
// twice, and finally drops the codes the font has no glyph for. An entry's index matters: the icon
// lists show the codes in this order, and the chosen item is looked up by its position.
std::vector<int> RepIconCodes(const QString& iconFont)
{
  std::vector<int> codes = {0xF202, 0xF25D, 0xF448, 0xF144, 0xF1FF, 0xF2A6, 0xF2E9, 0xF2FC, 0xF2A4,
                            0xF36F, 0xF36D, 0xF36A, 0xF47A, 0xF2A2, 0xF2B9, 0xF486, 0xF3F8};
  for (int code = 0xF100; code <= 0xF4F7; ++code)
    if (std::find(codes.begin(), codes.end(), code) == codes.end())
      codes.push_back(code);
  // Qt answers a request for a missing family with a substitute font, so a valid font alone proves
  // nothing and the family name is compared too.
  const QRawFont font = QRawFont::fromFont(QFont(iconFont));
  // Without the font the lookup fails and the list stays whole.
  if (!font.isValid() || font.familyName().compare(iconFont, Qt::CaseInsensitive) != 0)
    return codes;
  // Runs from the end, so that an erase shifts only entries already checked.
  for (int i = int(codes.size()) - 1; i >= 0; --i)
    if (!font.supportsCharacter(uint(codes[std::size_t(i)])))
      codes.erase(codes.begin() + i);
  return codes;
}

// Gives the default colour first and the current one after it only when it differs, so the dialog
// never offers the same colour twice. For which = 0, a current 0x8CB4D2 gives one entry and a
// current 0x0000FF gives two. The index is not checked: it must be 0, 1 or 2.
std::vector<TColor> WorldCustomColors(int which, TColor current)
{
  std::vector<TColor> colors = {kWorldColors[which]};
  if (current != kWorldColors[which])
    colors.push_back(current);
  return colors;
}

// Keeps fIcons in step with the rep layer's icon font. The icon handlers turn an item number into
// a code through this list, so the combo boxes have to be refilled whenever it is reloaded.
void TLayersForm::LoadRepIcons() { fIcons = RepIconCodes(fMapView->RepLayer()->IconFont()); }

// Creates the controls of the three pages and connects them; the Fill methods show the values
// later. Most handlers store a change at once and report it through Edited(). The town font, its
// size and the high resolution box get no handler here, because ApplyTownFont and
// SetWorldResolution read them when they run.
void TLayersForm::BuildRepTownWorldPages()
{
  TPageControls& c = *fControls;
  // Both lambdas look their object up at each call, so the handlers that copy them work on the
  // zoom and rep layer of that moment, not on those present when the page was built.
  const auto zoom = [this]() -> const TMapZoom& { return fProject->MapZoom(); };
  const auto reps = [this] { return fMapView->RepLayer(); };

  // Reps.
  {
    TPageLayout page(fPageWidgets[tsSalesReps]);
    c.fRepRange = page.Row("Appears At:", NewRange("rsSalesReps"));
    c.fMinRepSize = page.Row("Minimum:", NewSpin("seMinRepSize", 8, 144, "pt"));
    c.fMaxRepSize = page.Row("Maximum:", NewSpin("seMaxRepSize", 8, 300, "pt"));
    c.fRepColor = page.Row("Color as Territory:", NewCheck(QString(), "cbRepColor"));
    // The caption is kept as well, because it has to be hidden and shown together with the spin
    // box.
    c.fDarker = page.Row("Darker:", NewSpin("seDarker", 0, 90, "%"), &c.fDarkerCaption);
    c.fDarker->setSingleStep(10);
    c.fShowOutOfTerritory = page.Row("Out of Territory:", NewCheck(QString(), "cbShowOutOfTerritory"));
    c.fIgnoreGender = page.Row("Ignore Gender:", NewCheck(QString(), "cbxIgnoreGender"));
    c.fMaleIcon = page.Row("Male Icon:", Named(new QComboBox, "cbMaleIcon"));
    c.fFemaleIcon = page.Row("Female Icon:", Named(new QComboBox, "cbFemaleIcon"));
    QLabel* iconColorCaption = nullptr;
    c.fDefaultIconColor = page.Row("Color:", Named(new TColorSwatch, "spDefaultIconColor"), &iconColorCaption);
    c.fRepNameVisible = page.Row("Names Visible:", NewCheck(QString(), "cbRepNameVisible"));
    // Emptied here and copied into fRepNameControls below, so that the rows above stay out of the
    // group EnableRepNames switches. The Names Visible box must be one of them, or unticking it
    // would disable the only way back.
    page.fLast.clear();
    c.fShowRepNames = page.Row("Show Names At:", NewTrackBar("tsShowRepNames"));
    auto* ends = new QHBoxLayout;
    c.fNamesZoomedOut = new QLabel("Zoomed Out");
    c.fNamesZoomedIn = new QLabel("Zoomed In");
    ends->addWidget(c.fNamesZoomedOut);
    ends->addStretch(1);
    ends->addWidget(c.fNamesZoomedIn);
    page.AddLayout(ends);
    c.fRepNameFont = page.Row("Font:", NewFontList("fcbRepNameFont"));
    c.fRepLabelColor = page.Row("Color:", Named(new TColorSwatch, "spRepLabelColor"));
    c.fMinRepLabelSize = page.Row("Minimum:", NewSpin("seMinRepLabelSize", 8, 144, "pt"));
    c.fMaxRepLabelSize = page.Row("Maximum:", NewSpin("seMaxRepLabelSize", 8, 144, "pt"));
    c.fRepNameControls = page.fLast;
    // The icon colour and its caption were made before the list was emptied, so they have to be
    // added by hand to follow Names Visible.
    for (QWidget* w : std::initializer_list<QWidget*>{c.fNamesZoomedOut, c.fNamesZoomedIn, c.fShowRepNames,
                                                      c.fMinRepLabelSize, c.fMaxRepLabelSize, c.fRepLabelColor,
                                                      c.fDefaultIconColor, iconColorCaption, c.fRepNameFont})
      c.fRepNameControls.push_back(w);

    // The common path of the rep handlers: change the layer first, then report the edit. The
    // change runs before this returns, which is why the lambdas passed in may capture local values
    // by reference.
    const auto write = [this, reps](auto apply) {
      apply(*reps());
      Edited();
    };
    BindThresholds(
        *c.fRepRange,
        [write, zoom](int level) { write([&](TRepLayer& l) { l.SetShowRepsAt(PositionThreshold(zoom(), level)); }); },
        [write, zoom](int level) { write([&](TRepLayer& l) { l.SetMaxRepsAt(PositionThreshold(zoom(), level)); }); });
    connect(c.fMinRepSize, &QSpinBox::valueChanged, this,
            [write](int v) { write([v](TRepLayer& l) { l.SetMinSizeOfReps(v); }); });
    connect(c.fMaxRepSize, &QSpinBox::valueChanged, this,
            [write](int v) { write([v](TRepLayer& l) { l.SetMaxSizeOfReps(v); }); });
    // The darkening applies to territory colours, so its row is visible only while the box is
    // ticked. FillSalesReps sets the same visibility when the page is filled.
    connect(c.fRepColor, &QCheckBox::toggled, this, [this, write](bool v) {
      write([v](TRepLayer& l) { l.SetTerritoryColor(v); });
      fControls->fDarker->setVisible(v);
      fControls->fDarkerCaption->setVisible(v);
    });
    // The layer holds the share of brightness that remains, not the percentage shown: 30 % darker
    // is stored as 0.7. FillSalesReps does the reverse.
    connect(c.fDarker, &QSpinBox::valueChanged, this,
            [write](int v) { write([v](TRepLayer& l) { l.SetPercentDarker(1.0 - v / 100.0); }); });
    connect(c.fShowOutOfTerritory, &QCheckBox::toggled, this,
            [write](bool v) { write([v](TRepLayer& l) { l.SetShowOutOfTerritory(v); }); });
    // This setting belongs to the project's alignment and not to the rep layer, so it bypasses
    // write and has to call Edited() itself.
    connect(c.fIgnoreGender, &QCheckBox::toggled, this, [this](bool v) {
      fProject->Alignment().Rep().SetIgnoreGender(v);
      Edited();
    });
    for (bool male : {true, false}) {
      QComboBox* list = male ? c.fMaleIcon : c.fFemaleIcon;
      // activated is sent only for a choice by the user, not for setCurrentIndex, so filling the
      // lists never brings up the question below.
      connect(list, &QComboBox::activated, this, [this, male](int item) {
        if (item < 0 || item >= int(fIcons.size()))
          return;
        TRepLayer& layer = *fMapView->RepLayer();
        if (male)
          layer.SetMaleIcon(fIcons[std::size_t(item)]);
        else
          layer.SetFemaleIcon(fIcons[std::size_t(item)]);
        Edited();
        // Asked after the icon is stored: answering no keeps the icon in this project and leaves
        // only the preferences untouched.
        if (!Prompts().YesNo(TPromptKind::pkConfirmation, "Rep Icons",
                             "Would you like to make this the default for future projects?"))
          return;
        if (male)
          fPreferences->SetMaleIcon(layer.MaleIcon());
        else
          fPreferences->SetFemaleIcon(layer.FemaleIcon());
      });
    }
    c.fDefaultIconColor->fOnChange = [write](const QColor& color) {
      write([&color](TRepLayer& l) { l.SetDefaultIconColor(QColorToColor(color)); });
    };
    // Unticking keeps the stored font, sizes and colours; it only disables their controls.
    connect(c.fRepNameVisible, &QCheckBox::toggled, this, [this, write](bool v) {
      write([v](TRepLayer& l) { l.SetNamesVisible(v); });
      EnableRepNames(v);
    });
    connect(c.fShowRepNames, &QSlider::valueChanged, this, [write, zoom](int position) {
      write([&](TRepLayer& l) { l.SetShowNamesAt(PositionThreshold(zoom(), position)); });
    });
    connect(c.fRepNameFont, &QFontComboBox::currentFontChanged, this,
            [write](const QFont& f) { write([&f](TRepLayer& l) { l.SetFontName(f.family()); }); });
    c.fRepLabelColor->fOnChange = [write](const QColor& color) {
      write([&color](TRepLayer& l) { l.SetFontColor(QColorToColor(color)); });
    };
    connect(c.fMinRepLabelSize, &QSpinBox::valueChanged, this,
            [write](int v) { write([v](TRepLayer& l) { l.SetMinFontSize(v); }); });
    connect(c.fMaxRepLabelSize, &QSpinBox::valueChanged, this,
            [write](int v) { write([v](TRepLayer& l) { l.SetMaxFontSize(v); }); });
  }

  // Towns: the density at once, the font at "OK".
  {
    TPageLayout page(fPageWidgets[tsTowns]);
    c.fTownDensity = page.Row("Density:", NewSpin("seTownDensity", 0, 1000, "%"));
    c.fTownFont = page.Row("Font:", NewFontList("fbcCities"));
    c.fTownFontSize = page.Row("Font Size:", NewSpin("seCityFontSize", 6, 200, "pt"));
    c.fTownFontColor = page.Row("Font Color:", Named(new TColorSwatch, "spCityFontColor"));
    c.fTownShowStroke = page.Row("Show Stroke:", NewCheck(QString(), "cbxShowStroke"));
    c.fTownStrokeColor = page.Row("Stroke Color:", Named(new TColorSwatch, "spStrokeColor"));
    // The percentage is stored as a factor, 150 as 1.5. The preference is written and the edit
    // reported even when there is no cities layer to change.
    connect(c.fTownDensity, &QSpinBox::valueChanged, this, [this](int v) {
      if (TCitiesLayer* towns = fMapView->CitiesLayer())
        towns->SetCityDensity(v / 100.0);
      fPreferences->SetCityDensity(v / 100.0);
      Edited();
    });
    // The plain colour dialog: no custom colours.
    c.fTownFontColor->fOnChange = [this](const QColor& color) {
      // The city list and the layer each hold a font colour, and both are set so that they agree.
      // Without a cities layer nothing is stored and no edit is reported.
      if (TCitiesLayer* towns = fMapView->CitiesLayer()) {
        towns->CityList().SetFontColor(QColorToColor(color));
        towns->SetColor(QColorToColor(color));
        Edited();
      }
    };
    connect(c.fTownShowStroke, &QCheckBox::toggled, this, [this](bool v) {
      if (TCitiesLayer* towns = fMapView->CitiesLayer()) {
        towns->SetShowStroke(v);
        Edited();
      }
    });
    c.fTownStrokeColor->fOnChange = [this](const QColor& color) {
      if (TCitiesLayer* towns = fMapView->CitiesLayer()) {
        towns->SetStrokeColor(QColorToColor(color));
        Edited();
      }
    };
  }

  // World.
  {
    TPageLayout page(fPageWidgets[tsWorld]);
    c.fWorldSwatches[0] = page.Row("Earth Color", Named(new TColorSwatch, "shEarthColor"));
    c.fWorldSwatches[1] = page.Row("Sea Color:", Named(new TColorSwatch, "shSeaColor"));
    c.fWorldSwatches[2] = page.Row("Border Color:", Named(new TColorSwatch, "shBorderColor"));
    c.fCountryLabels = page.Row("Country Labels:", NewCheck(QString(), "cbxCountryLabels"));
    c.fHighRes = page.Row("High Resolution:", NewCheck(QString(), "cbxHighRes"));
    // The index order earth, sea, border is shared with kWorldColors and with the array in
    // FillWorld; all three have to change together.
    for (int which = 0; which < 3; ++which)
      c.fWorldSwatches[which]->fOnChange = [this, which](const QColor& color) {
        // Looked up at every change and not captured, because SetWorldResolution replaces the
        // world layer.
        TWorldLayer* world = fProject->World();
        if (!world)
          return;
        const TColor value = QColorToColor(color);
        if (which == 0)
          world->SetWorldColor(value);
        else if (which == 1)
          world->SetSeaColor(value);
        else
          world->SetBoundaryColor(value);
        // Renews the offered colours, so that the next opening of the dialog shows the new colour
        // beside the default instead of the previous one.
        fControls->fWorldSwatches[which]->SetCustomColors(WorldCustomColors(which, value));
        Edited();
      };
    connect(c.fCountryLabels, &QCheckBox::toggled, this, [this](bool v) {
      if (TWorldLayer* world = fProject->World()) {
        world->SetShowLabels(v);
        Edited();
      }
    });
  }
}

// Called by the Names Visible handler and by FillSalesReps. The end texts get explicit colours
// because a style sheet colour takes precedence over the palette's grey for disabled labels.
void TLayersForm::EnableRepNames(bool enabled)
{
  SetEnabled(fControls->fRepNameControls, enabled);
  // The track bar's end texts: black, or grey while disabled.
  for (QLabel* end : {fControls->fNamesZoomedOut, fControls->fNamesZoomedIn})
    end->setStyleSheet(enabled ? "color: #000000" : "color: #808080");
}

// Copies the rep layer's state into the controls. The pages must have been built and the rep layer
// must exist, as neither is checked.
void TLayersForm::FillSalesReps()
{
  TPageControls& c = *fControls;
  TRepLayer& layer = *fMapView->RepLayer();
  ShowThresholds(*c.fRepRange, fProject->MapZoom(), layer.ShowRepsAt(), layer.MaxRepsAt());
  ShowValue(*c.fMinRepSize, layer.MinSizeOfReps());
  ShowValue(*c.fMaxRepSize, layer.MaxSizeOfReps());
  ShowChecked(*c.fRepColor, layer.TerritoryColor());
  // Set directly, since toggled is sent only when a box changes and so can't be relied on to bring
  // the row into line.
  c.fDarker->setVisible(layer.TerritoryColor());
  c.fDarkerCaption->setVisible(layer.TerritoryColor());
  // Rounded, not truncated: a stored 0.9 can come out just under 10 after the subtraction and
  // would otherwise show as 9.
  ShowValue(*c.fDarker, int(std::lrint((1.0 - layer.PercentDarker()) * 100.0)));
  ShowChecked(*c.fShowOutOfTerritory, layer.ShowOutOfTerritory());
  ShowChecked(*c.fIgnoreGender, fProject->Alignment().Rep().IgnoreGender());
  // Has to come before the lists are filled, so that item n of both lists is fIcons[n].
  LoadRepIcons();
  const QFont iconFont(layer.IconFont());
  for (bool male : {true, false}) {
    QComboBox* list = male ? c.fMaleIcon : c.fFemaleIcon;
    const QSignalBlocker blocker(list);
    list->clear();
    list->setFont(iconFont);
    // All codes lie below 0x10000, so each fits into a single QChar.
    for (int code : fIcons)
      list->addItem(QString(QChar(char16_t(code))));
    const int code = male ? layer.MaleIcon() : layer.FemaleIcon();
    const auto at = std::find(fIcons.begin(), fIcons.end(), code);
    // A stored icon that the font lacks shows as no selection; the layer keeps its code until the
    // user picks another.
    list->setCurrentIndex(at == fIcons.end() ? -1 : int(at - fIcons.begin()));
  }
  c.fDefaultIconColor->SetColor(ColorToQColor(layer.DefaultIconColor()));
  c.fDefaultIconColor->SetCustomColors(PaletteColors());
  ShowChecked(*c.fRepNameVisible, layer.NamesVisible());
  ShowThreshold(*c.fShowRepNames, fProject->MapZoom(), layer.ShowNamesAt());
  ShowFont(*c.fRepNameFont, layer.FontName());
  c.fRepLabelColor->SetColor(ColorToQColor(layer.FontColor()));
  c.fRepLabelColor->SetCustomColors(PaletteColors());
  ShowValue(*c.fMinRepLabelSize, layer.MinFontSize());
  ShowValue(*c.fMaxRepLabelSize, layer.MaxFontSize());
  EnableRepNames(layer.NamesVisible());
}

// Without a cities layer the page keeps whatever it shows.
void TLayersForm::FillTowns()
{
  TCitiesLayer* towns = fMapView->CitiesLayer();
  if (!towns)
    return;
  TPageControls& c = *fControls;
  // Rounding matters here too: 0.29 * 100.0 is slightly less than 29 in floating point.
  ShowValue(*c.fTownDensity, int(std::lrint(towns->CityDensity() * 100.0)));
  ShowFont(*c.fTownFont, towns->CityList().FontName());
  ShowValue(*c.fTownFontSize, towns->CityList().FontSize());
  c.fTownFontColor->SetColor(ColorToQColor(towns->CityList().FontColor()));
  ShowChecked(*c.fTownShowStroke, towns->ShowStroke());
  c.fTownStrokeColor->SetColor(ColorToQColor(towns->StrokeColor()));
}

// The colours and labels come from the project's world layer and are left alone without one. The
// resolution is a preference, so it is shown in either case.
void TLayersForm::FillWorld()
{
  TPageControls& c = *fControls;
  if (TWorldLayer* world = fProject->World()) {
    const TColor colors[3] = {world->WorldColor(), world->SeaColor(), world->BoundaryColor()};
    for (int which = 0; which < 3; ++which) {
      c.fWorldSwatches[which]->SetColor(ColorToQColor(colors[which]));
      c.fWorldSwatches[which]->SetCustomColors(WorldCustomColors(which, colors[which]));
    }
    ShowChecked(*c.fCountryLabels, world->ShowLabels());
  }
  ShowChecked(*c.fHighRes, fPreferences->HighResWorld());
}

// Applies the font name and size together, and only if one of them differs, because a new font
// means recalculating the towns' visibility under a progress window and rewriting the city file.
void TLayersForm::ApplyTownFont()
{
  TCitiesLayer* towns = fMapView ? fMapView->CitiesLayer() : nullptr;
  if (!towns)
    return;
  TCityList& list = towns->CityList();
  // The typed name: a stored font that is not installed stays as it is.
  const QString name = fControls->fTownFont->currentText();
  const int size = fControls->fTownFontSize->value();
  if (name == list.FontName() && size == list.FontSize())
    return;
  {
    std::unique_ptr<IProgressWindow> window = CreateProgressWindow();
    window->Execute();
    window->ProgressUpdate(nullptr, "Calculating Visibility", 0);
    list.SetOnCityProgress(window->Callback());
    // Takes the window's callback off the list again, even if SetFont throws. It is declared after
    // the window and therefore destroyed before it, so the list never holds a callback to a window
    // that is gone.
    struct TDetach {
      TCityList& fList;
      ~TDetach() { fList.SetOnCityProgress({}); }
    } detach{list};
    list.SetFont(name, size);
  }
  // Towns without a file keep the new font in memory only.
  if (towns->FileName().isEmpty())
    return;
  // A failed save is only a warning: the new font is already in effect and stays so.
  try {
    list.SaveToFile(towns->FileName());
  } catch (const std::exception& e) {
    Prompts().Message(TPromptKind::pkWarning, "Cities",
                      "The city label settings could not be saved to\r\n" + towns->FileName() + "\r\n\r\n" +
                          QString::fromUtf8(e.what()));
  }
}

// Compares the box with the stored preference and does nothing when they agree. If the user
// declines, both the preference and the loaded world stay as they were.
void TLayersForm::SetWorldResolution()
{
  if (!fProject)
    return;
  const bool high = fControls->fHighRes->isChecked();
  if (high == fPreferences->HighResWorld())
    return;
  const QString question = high ? "Would you like to change to a high resolution image for other country boundaries?"
                                : "Would you like to change to a low resolution image for other country boundaries?";
  if (!Prompts().YesNo(TPromptKind::pkConfirmation, "World", question))
    return;
  // Stored before the load, so the preference already has the new value while the world is being
  // loaded.
  fPreferences->SetHighResWorld(high);
  std::unique_ptr<IProgressWindow> window = CreateProgressWindow();
  window->Execute();
  window->ProgressUpdate(nullptr, "Initializing", 0);
  // Frees the world layer the tree's node stands for: the last step.
  fProject->LoadWorld(high, window->Callback());
  fChanged = true;
}
