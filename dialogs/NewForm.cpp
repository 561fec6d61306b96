/*
 * A wizard that asks for a geography and for the words a project uses, then creates a project or
 * renames the current one. Prepare must come first: it stores pointers to the caller's objects,
 * sets the buttons from the preferences and picks the pages for the style. The click handlers keep
 * dependent fields and titles in step with the buttons. Finish only sets a flag and closes;
 * Complete then reads the answers back, loads a geography where one is needed, and stores the
 * defaults and the words once that has worked.
 */
#include "dialogs/NewForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "widgets/WaitCursor.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "support/ProgressWindow.h"
#include "project/Project.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/Strings.h"

// Cuts one final lower case "s": "Clients" gives "Client", while "Staff" stays as it is. The size
// test keeps a lone "s" from becoming empty.
QString AccountSingular(const QString& plural)
{
  if (plural.size() >= 2 && plural.endsWith(QLatin1Char('s')))
    return plural.left(plural.size() - 1);
  return plural;
}

namespace {

// Adds the button at the end of the page's layout, so the order of the calls is the order on
// screen. The page must already have its layout.
QRadioButton* AddChoice(QWidget* page, QButtonGroup* group, const QString& caption)
{
  auto* button = new QRadioButton(caption, page);
  group->addButton(button);
  page->layout()->addWidget(button);
  return button;
}

QLineEdit* AddText(QWidget* page)
{
  auto* edit = new QLineEdit(page);
  page->layout()->addWidget(edit);
  return edit;
}

// Checks a button, or unchecks it although its group is exclusive.
void SetChecked(QRadioButton* button, bool checked)
{
  // An exclusive QButtonGroup does not let its checked button be unchecked, so the rule is lifted
  // for the one call and restored right after. A button outside a group needs no such detour.
  QButtonGroup* group = button->group();
  if (!checked && group)
    group->setExclusive(false);
  button->setChecked(checked);
  if (!checked && group)
    group->setExclusive(true);
}

}  // namespace

TNewForm::TNewForm(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(QCoreApplication::applicationName());
  SetFinishOnEveryPage(true);
  // Gives each page its vertical box layout, which AddChoice, AddText and the casts to QVBoxLayout
  // below rely on.
  const auto page = [this](const QString& title, const QString& description) {
    TWizardPage* p = AddPage(title, description);
    auto* layout = new QVBoxLayout(p);
    layout->setContentsMargins(24, 16, 24, 16);
    return p;
  };
  // The stretch must be added last: it takes up the spare height below the controls and keeps them
  // together at the top.
  const auto finishPage = [](QWidget* p) { static_cast<QVBoxLayout*>(p->layout())->addStretch(1); };

  fwpWelcome = page(QStringLiteral("Welcome To Terivane"), QStringLiteral("Customize Terivane to your requirements"));
  auto* welcome = new QLabel(QStringLiteral("Please answer a few questions to help us customize Terivane to your "
                                            "exact requirements"),
                             fwpWelcome);
  welcome->setWordWrap(true);
  fwpWelcome->layout()->addWidget(welcome);
  finishPage(fwpWelcome);

  fwpGeography = page(QString(), QString());
  auto* form = new QFormLayout;
  fcbxCountry = new QComboBox(fwpGeography);
  fcbxGeography = new QComboBox(fwpGeography);
  form->addRow(QStringLiteral("Country:"), fcbxCountry);
  form->addRow(QStringLiteral("Geography:"), fcbxGeography);
  static_cast<QVBoxLayout*>(fwpGeography->layout())->addLayout(form);
  fcbDefault = new QCheckBox(QStringLiteral("Set as default geography for future projects"), fwpGeography);
  fwpGeography->layout()->addWidget(fcbDefault);
  finishPage(fwpGeography);

  fwpProjectType = page(QStringLiteral("How Will You Use Terivane?"),
                        QStringLiteral("Select the option which best describes how you will use Terivane"));
  auto* types = new QButtonGroup(this);
  // A doubled ampersand shows as a single one; one alone would mark a keyboard shortcut.
  frbSales = AddChoice(fwpProjectType, types, QStringLiteral("Sales Territory Analysis && Design"));
  frbFranchise = AddChoice(fwpProjectType, types, QStringLiteral("Franchise Territory Design"));
  frbService = AddChoice(fwpProjectType, types, QStringLiteral("Service Territory Analysis && Design"));
  finishPage(fwpProjectType);

  fwpRepNames = page(QStringLiteral("What Do You Call Your Sales Representatives?"),
                     QStringLiteral("What's the best description for what you call your sales representatives?"));
  auto* reps = new QButtonGroup(this);
  frbSalesRep = AddChoice(fwpRepNames, reps, QStringLiteral("Sales Rep"));
  frbSalesExecutive = AddChoice(fwpRepNames, reps, QStringLiteral("Sales Executive"));
  frbTerritoryManager = AddChoice(fwpRepNames, reps, QStringLiteral("Territory Manager"));
  frbOtherRepName = AddChoice(fwpRepNames, reps, QStringLiteral("Other"));
  fteSalesRepName = AddText(fwpRepNames);
  finishPage(fwpRepNames);

  fwpFLM = page(QStringLiteral("First Line of Management"),
                QStringLiteral("What is the name for the First Line of Management?"));
  auto* first = new QButtonGroup(this);
  frbDistricts = AddChoice(fwpFLM, first, QStringLiteral("District"));
  frbRegions = AddChoice(fwpFLM, first, QStringLiteral("Region"));
  frbAreas = AddChoice(fwpFLM, first, QStringLiteral("Area"));
  frbOtherFLM = AddChoice(fwpFLM, first, QStringLiteral("Other"));
  fteTerritoryGroup = AddText(fwpFLM);
  finishPage(fwpFLM);

  fwpRegions = page(QStringLiteral("Second Line of Management"),
                    QStringLiteral("What is the name for the Second Line of Management?"));
  auto* second = new QButtonGroup(this);
  frbDistrict2 = AddChoice(fwpRegions, second, QStringLiteral("District"));
  frbRegion2 = AddChoice(fwpRegions, second, QStringLiteral("Region"));
  frbArea2 = AddChoice(fwpRegions, second, QStringLiteral("Area"));
  frbOtherSLM = AddChoice(fwpRegions, second, QStringLiteral("Other"));
  fteTerritoryGroup2 = AddText(fwpRegions);
  finishPage(fwpRegions);

  fwpAccounts = page(QStringLiteral("Whom Do Reps Visit?"), QStringLiteral("What is the best description for whom reps visit?"));
  auto* accounts = new QButtonGroup(this);
  frbAccounts = AddChoice(fwpAccounts, accounts, QStringLiteral("Accounts"));
  frbCustomers = AddChoice(fwpAccounts, accounts, QStringLiteral("Customers"));
  frbClients = AddChoice(fwpAccounts, accounts, QStringLiteral("Clients"));
  frbOtherAccounts = AddChoice(fwpAccounts, accounts, QStringLiteral("Other"));
  fteOtherAccount = AddText(fwpAccounts);
  finishPage(fwpAccounts);

  fwpDefaults = page(QStringLiteral("Future Defaults"),
                     QStringLiteral("Would you like to make these options the defaults for future Terivane projects?"));
  auto* defaults = new QButtonGroup(this);
  frbYes = AddChoice(fwpDefaults, defaults, QStringLiteral("Yes"));
  frbNo = AddChoice(fwpDefaults, defaults, QStringLiteral("No"));
  finishPage(fwpDefaults);

  // Every radio button of the six groups is watched, so that eventFilter can see a double click on
  // it.
  for (QButtonGroup* group : {types, reps, first, second, accounts, defaults})
    for (QAbstractButton* button : group->buttons())
      button->installEventFilter(this);
  // One choice in an exclusive group toggles two buttons, the new one on and the old one off. Only
  // the one turned on matters for the title.
  connect(reps, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool on) {
    if (on)
      RepNameClick();
  });
  // The text is part of the title of the accounts page, so that title is rebuilt as the user
  // types.
  connect(fteSalesRepName, &QLineEdit::textChanged, this, [this] { RepNameClick(); });
  connect(accounts, &QButtonGroup::buttonToggled, this, [this] { AccountClick(); });
  connect(first, &QButtonGroup::buttonToggled, this, [this] { FirstLineClick(); });
  connect(second, &QButtonGroup::buttonToggled, this, [this] { SecondLineClick(); });
  connect(fcbxCountry, &QComboBox::currentIndexChanged, this, [this] { CountryChanged(); });

  // The flag tells Finish from a cancelled or closed window. Complete does nothing without it.
  fOnFinish = [this] {
    fOK = true;
    accept();
  };
  resize(560, 400);
}

TNewForm::~TNewForm() = default;

// A double click on a choice also moves on: on Yes or No it finishes the wizard, on the other
// buttons it goes to the next page. The event stops here, so the button does not handle it as
// well.
bool TNewForm::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == frbYes || watched == frbNo)
      Finish();
    else
      Next();
    return true;
  }
  return TWizardForm::eventFilter(watched, event);
}

// Keeps pointers to the geography list, the current project, which may be null, and the
// preferences; they must live until Complete is done. Clearing fOK discards the outcome of an
// earlier run.
void TNewForm::Prepare(TBaseGeographyList& baseGeography, TProject* current, TPreferences& preferences,
                       TNewStyle style)
{
  fBaseGeography = &baseGeography;
  fCurrent = current;
  fPreferences = &preferences;
  fFormStyle = style;
  fOK = false;

  {
    // Filling the box would otherwise run CountryChanged for the first item and again for the
    // default one. It is called once by hand after the block instead.
    const QSignalBlocker block(fcbxCountry);
    fcbxCountry->clear();
    for (int i = 0; i < baseGeography.Count(); ++i)
      fcbxCountry->addItem(baseGeography.Item(i)->Name(), QVariant::fromValue(static_cast<void*>(baseGeography.Item(i))));
    // The default country is preselected, or the first one when none matches. An empty list
    // selects nothing, which ChosenCountry reports as null.
    int index = 0;
    for (int i = 0; i < baseGeography.Count(); ++i)
      if (baseGeography.Item(i) == baseGeography.DefaultCountry())
        index = i;
    fcbxCountry->setCurrentIndex(baseGeography.Count() > 0 ? index : -1);
  }
  CountryChanged();

  // The stored name must match a choice exactly, case included. Any other name goes into the text
  // field under Other.
  const QString rep = preferences.RepName();
  if (rep == QLatin1String("Sales Rep"))
    frbSalesRep->setChecked(true);
  else if (rep == QLatin1String("Sales Executive"))
    frbSalesExecutive->setChecked(true);
  else if (rep == QLatin1String("Territory Manager"))
    frbTerritoryManager->setChecked(true);
  else {
    fteSalesRepName->setText(rep);
    frbOtherRepName->setChecked(true);
  }
  const QString territory = preferences.TerritoryName();
  if (territory == QLatin1String("Franchise Territory"))
    frbFranchise->setChecked(true);
  else if (territory == QLatin1String("Service Territory"))
    frbService->setChecked(true);
  else
    frbSales->setChecked(true);
  const QString account = preferences.AccountNamePlural();
  if (account == QLatin1String("Accounts"))
    frbAccounts->setChecked(true);
  else if (account == QLatin1String("Customers"))
    frbCustomers->setChecked(true);
  else if (account == QLatin1String("Clients"))
    frbClients->setChecked(true);
  else {
    fteOtherAccount->setText(account);
    frbOtherAccounts->setChecked(true);
  }
  // The word is put into the text field even when it matches a button, so choosing Other later
  // starts from it and not from an empty or older text.
  const auto level = [](const QString& word, QLineEdit* edit, QRadioButton* district, QRadioButton* region,
                        QRadioButton* area, QRadioButton* other) {
    edit->setText(word);
    if (word == QLatin1String("District"))
      district->setChecked(true);
    else if (word == QLatin1String("Region"))
      region->setChecked(true);
    else if (word == QLatin1String("Area"))
      area->setChecked(true);
    else
      other->setChecked(true);
  };
  level(preferences.DistrictName(), fteTerritoryGroup, frbDistricts, frbRegions, frbAreas, frbOtherFLM);
  level(preferences.RegionName(), fteTerritoryGroup2, frbDistrict2, frbRegion2, frbArea2, frbOtherSLM);
  frbYes->setChecked(true);
  // A button that was already checked sends no toggle signal, so the four handlers are called by
  // hand to bring the titles, text fields and disabled choices up to date.
  RepNameClick();
  AccountClick();
  FirstLineClick();
  SecondLineClick();

  // The welcome run has no Cancel button, no page about future defaults and no box for the default
  // geography, because Complete stores its answers as defaults anyway.
  const bool welcome = style == nsWelcome;
  SetCancelVisible(!welcome);
  fcbDefault->setVisible(!welcome);
  SetPageVisible(fwpWelcome, welcome);
  SetPageVisible(fwpDefaults, !welcome);
  fwpGeography->SetTitle(welcome ? QStringLiteral("Default Geography") : QStringLiteral("Geography"));
  fwpGeography->SetDescription(welcome ? QStringLiteral("Please select your default geography")
                                       : QStringLiteral("Please select the geography for your new Terivane project"));
  SetCurrentPage(welcome ? fwpWelcome : fwpGeography);
}

// Returns false when the user cancelled or no geography could be loaded. True with created empty
// means that the current project was kept and only got new words.
bool TNewForm::Execute(TBaseGeographyList& baseGeography, TProject* current, std::unique_ptr<TProject>& created,
                       TPreferences& preferences, TNewStyle style)
{
  Prepare(baseGeography, current, preferences, style);
  exec();
  return Complete(created);
}

// The items hold their objects as void pointers, so the cast must name the same type that Prepare
// put in. Without a current item the data is an invalid variant and the result is null.
TCountryBaseGeography* TNewForm::ChosenCountry() const
{
  return static_cast<TCountryBaseGeography*>(fcbxCountry->currentData().value<void*>());
}

// Same scheme as ChosenCountry, with the items that CountryChanged adds; null when the country
// offers none.
TBaseGeographyType* TNewForm::ChosenGeography() const
{
  return static_cast<TBaseGeographyType*>(fcbxGeography->currentData().value<void*>());
}

// Fills the second box with the geographies of the chosen country. The old entries go first, so
// without a country the box stays empty and ChosenGeography returns null.
void TNewForm::CountryChanged()
{
  fcbxGeography->clear();
  TCountryBaseGeography* country = ChosenCountry();
  if (!country)
    return;
  // The first item added becomes current by itself, so the first geography stays selected when the
  // country's default is not among the items.
  TBaseGeographyType* chosen = country->DefaultGeography();
  for (int i = 0; i < country->Count(); ++i) {
    TBaseGeographyType* type = country->Item(i);
    const TBaseGeography* newest = type->Current();
    // A description that names its date already gets it once.
    fcbxGeography->addItem(JoinWords(type->Description(), newest ? newest->DateAsText() : QString()),
                           QVariant::fromValue(static_cast<void*>(type)));
    if (type == chosen)
      fcbxGeography->setCurrentIndex(i);
  }
}

// Shows the text field only under Other and puts the chosen word into the heading of the accounts
// page. These plurals serve the heading alone: it says "Sales Execs", while Words returns "Sales
// Executives".
void TNewForm::RepNameClick()
{
  fteSalesRepName->setVisible(frbOtherRepName->isChecked());
  QString plural;
  if (frbSalesRep->isChecked())
    plural = QStringLiteral("Sales Reps");
  else if (frbSalesExecutive->isChecked())
    plural = QStringLiteral("Sales Execs");
  else if (frbTerritoryManager->isChecked())
    plural = QStringLiteral("Territory Managers");
  else if (frbOtherRepName->isChecked())
    plural = fteSalesRepName->text();
  else
    return;
  fwpAccounts->SetTitle(QStringLiteral("Whom Do ") + plural + QStringLiteral(" Visit?"));
  fwpAccounts->SetDescription(QStringLiteral("What is the best description for whom ") + plural +
                              QStringLiteral(" visit?"));
}

void TNewForm::AccountClick() { fteOtherAccount->setVisible(frbOtherAccounts->isChecked()); }

// Keeps the two management levels from using the same ready-made word. With Region on the first
// line, Region on the second is unchecked and disabled, while District and Area are enabled again;
// with Other on the first line all three are free.
void TNewForm::FirstLineClick()
{
  fteTerritoryGroup->setVisible(frbOtherFLM->isChecked());
  const std::pair<QRadioButton*, QRadioButton*> pairs[] = {
      {frbDistricts, frbDistrict2}, {frbRegions, frbRegion2}, {frbAreas, frbArea2}};
  for (const auto& [line1, line2] : pairs) {
    const bool taken = line1->isChecked();
    // A disabled button would keep its check mark, so the check is taken away first, through
    // SetChecked because the group is exclusive.
    if (taken && line2->isChecked())
      SetChecked(line2, false);
    line2->setEnabled(!taken);
  }
  // Unchecking a second line choice can affect its text field, so that handler runs last.
  SecondLineClick();
}

void TNewForm::SecondLineClick() { fteTerritoryGroup2->setVisible(frbOtherSLM->isChecked()); }

// Turns the checked buttons into singular and plural pairs without changing the form. Within each
// pair the part left of the comma is assigned first, which matters where the right one is derived
// from it: "Agent" under Other gives "Agents".
TNewProjectWords TNewForm::Words() const
{
  TNewProjectWords w;
  if (frbSalesRep->isChecked())
    w.fRep = QStringLiteral("Sales Rep"), w.fRepPlural = QStringLiteral("Sales Reps");
  else if (frbSalesExecutive->isChecked())
    w.fRep = QStringLiteral("Sales Executive"), w.fRepPlural = QStringLiteral("Sales Executives");
  else if (frbTerritoryManager->isChecked())
    w.fRep = QStringLiteral("Territory Manager"), w.fRepPlural = QStringLiteral("Territory Managers");
  else
    w.fRep = fteSalesRepName->text().trimmed(), w.fRepPlural = w.fRep + QLatin1Char('s');

  if (frbFranchise->isChecked())
    w.fTerritory = QStringLiteral("Franchise Territory"), w.fTerritoryPlural = QStringLiteral("Franchise Territories");
  else if (frbService->isChecked())
    w.fTerritory = QStringLiteral("Service Territory"), w.fTerritoryPlural = QStringLiteral("Service Territories");
  else
    w.fTerritory = QStringLiteral("Territory"), w.fTerritoryPlural = QStringLiteral("Territories");

  // For accounts the user types the plural, so here the singular is the derived one: "Doctors"
  // gives "Doctor" through AccountSingular.
  if (frbAccounts->isChecked())
    w.fAccount = QStringLiteral("Account"), w.fAccountPlural = QStringLiteral("Accounts");
  else if (frbCustomers->isChecked())
    w.fAccount = QStringLiteral("Customer"), w.fAccountPlural = QStringLiteral("Customers");
  else if (frbClients->isChecked())
    w.fAccount = QStringLiteral("Client"), w.fAccountPlural = QStringLiteral("Clients");
  else
    w.fAccountPlural = fteOtherAccount->text().trimmed(), w.fAccount = AccountSingular(w.fAccountPlural);

  // Both management levels share this rule: the checked ready-made word or else the trimmed text,
  // with an "s" added for the plural, so "Area" gives "Areas".
  const auto level = [](QRadioButton* district, QRadioButton* region, QRadioButton* area, QLineEdit* edit,
                        QString& singular, QString& plural) {
    if (district->isChecked())
      singular = QStringLiteral("District");
    else if (region->isChecked())
      singular = QStringLiteral("Region");
    else if (area->isChecked())
      singular = QStringLiteral("Area");
    else
      singular = edit->text().trimmed();
    plural = singular + QLatin1Char('s');
  };
  level(frbDistricts, frbRegions, frbAreas, fteTerritoryGroup, w.fDistrict, w.fDistrictPlural);
  level(frbDistrict2, frbRegion2, frbArea2, fteTerritoryGroup2, w.fRegion, w.fRegionPlural);
  return w;
}

// Writes the words to the preferences for later projects, where Prepare reads them back to
// preselect the buttons. The chosen geography goes along with them.
void TNewForm::StoreDefaults(const TNewProjectWords& w)
{
  TPreferences& p = *fPreferences;
  // All ten word setters stand between the two SetUpdating calls; a setter for a further word
  // belongs there too.
  p.SetUpdating(true);
  p.SetRepName(w.fRep);
  p.SetRepNamePlural(w.fRepPlural);
  p.SetTerritoryName(w.fTerritory);
  p.SetTerritoryNamePlural(w.fTerritoryPlural);
  p.SetDistrictName(w.fDistrict);
  p.SetDistrictNamePlural(w.fDistrictPlural);
  p.SetRegionName(w.fRegion);
  p.SetRegionNamePlural(w.fRegionPlural);
  p.SetAccountName(w.fAccount);
  p.SetAccountNamePlural(w.fAccountPlural);
  p.SetUpdating(false);
  StoreDefaultGeography();
}

// The default is kept at two levels: the country in the geography list and the geography in its
// country. Without a country nothing changes, and without a geography only the country is stored.
void TNewForm::StoreDefaultGeography()
{
  TCountryBaseGeography* country = ChosenCountry();
  if (!country)
    return;
  fBaseGeography->SetDefaultCountry(country);
  if (TBaseGeographyType* type = ChosenGeography())
    country->SetDefaultGeography(type);
}

// Sets the words on the project's own alignment, not on the preferences, so they apply to this
// project alone.
void TNewForm::GiveWords(TProject& project, const TNewProjectWords& w)
{
  TSalesForceAlignment& a = project.Alignment();
  a.Territory().SetTerritoryName(w.fTerritory);
  a.Territory().SetTerritoryNamePlural(w.fTerritoryPlural);
  a.Rep().SetRepsCalled(w.fRep);
  a.Rep().SetRepsCalledPlural(w.fRepPlural);
  a.District().SetDistrictName(w.fDistrict);
  a.District().SetDistrictNamePlural(w.fDistrictPlural);
  a.Region().SetRegionName(w.fRegion);
  a.Region().SetRegionNamePlural(w.fRegionPlural);
  a.Account().SetAccountName(w.fAccount);
  a.Account().SetAccountPlural(w.fAccountPlural);
}

// Carries out the answers after the window has closed. The order matters: a failure returns before
// the defaults are stored or words given, so it changes neither the preferences nor the current
// project.
bool TNewForm::Complete(std::unique_ptr<TProject>& created)
{
  created.reset();
  if (!fOK)
    return false;
  hide();
  TWaitCursor wait;
  const TNewProjectWords words = Words();
  TBaseGeographyType* type = ChosenGeography();
  // A new project is loaded when the style asks for one, when there is no current project, or when
  // the chosen geography differs from the current one. The null tests come first, because the last
  // comparison uses both pointers; with no geography chosen, build leads to the message below.
  const bool build = fFormStyle == nsNewProject || !fCurrent || !type ||
                     type->UniqueID() != fCurrent->Alignment().Zipcode().ShapeTypeID();
  if (build) {
    TBaseGeography* base = type ? type->Current() : nullptr;
    if (!base) {
      Prompts().Message(TPromptKind::pkError, QCoreApplication::applicationName(),
                        QStringLiteral("No geography is installed for the chosen country."));
      // Clears the flag as well as the result, so another Complete without a new Finish does
      // nothing.
      return fOK = false;
    }
    // The new project is made and loaded aside; the open one stays as it is
    // until the caller replaces it, so a failed load loses nothing.
    auto project = std::make_unique<TProject>(fPreferences);
    try {
      // The window belongs to the try block, so an exception destroys it before the message in the
      // handler appears.
      std::unique_ptr<IProgressWindow> window = CreateProgressWindow();
      window->Execute();
      window->ProgressUpdate(this, QStringLiteral("Configuring Memory"), 0);
      project->LoadBaseGeography(*base, window->Callback());
    } catch (const std::exception& e) {
      Prompts().Message(TPromptKind::pkError, QCoreApplication::applicationName(),
                        QStringLiteral("Cannot load the geography ") + base->FileName() + QStringLiteral(":\n") +
                            QString::fromUtf8(e.what()));
      return fOK = false;
    }
    // Ownership passes to the caller only after the load succeeded. On an exception the
    // half-loaded project is deleted on return and created stays empty.
    created = std::move(project);
  }
  // The welcome run counts as a yes, since its page with that question is hidden.
  if (fFormStyle == nsWelcome || frbYes->isChecked())
    StoreDefaults(words);
  // Without a new project the words go to the current one. It cannot be null here, because a
  // missing current project forces build.
  GiveWords(created ? *created : *fCurrent, words);
  // This covers a No to the words with the geography box ticked: only the geography becomes a
  // default then. After a Yes it was stored already, and storing the same choice again changes
  // nothing.
  if (fFormStyle == nsNewProject && fcbDefault->isChecked())
    StoreDefaultGeography();
  return fOK;
}
