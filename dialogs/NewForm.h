#pragma once
#include <QString>
#include <memory>

#include "widgets/WizardForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class TBaseGeographyList;
class TBaseGeographyType;
class TCountryBaseGeography;
class TPreferences;
class TProject;

enum TNewStyle : int { nsNewProject, nsWelcome };

// The level words a finished wizard gives the project.
struct TNewProjectWords {
  QString fRep, fRepPlural;
  QString fAccount, fAccountPlural;
  QString fTerritory, fTerritoryPlural;
  QString fDistrict, fDistrictPlural;
  QString fRegion, fRegionPlural;
  bool operator==(const TNewProjectWords&) const = default;
};

// The singular of an account word typed as a plural: without its last
// character when it has two or more and ends in a lower-case "s".
QString AccountSingular(const QString& plural);

// The wizard that starts a project on a country and geography with the words
// of its levels, or (first run) stores the answers as the defaults.
class TNewForm : public TWizardForm {
  Q_OBJECT

public:
  explicit TNewForm(QWidget* parent = nullptr);
  ~TNewForm() override;

  // Fills and arranges the pages for the style without showing the window.
  // current is the open project (nullptr: none).
  void Prepare(TBaseGeographyList& baseGeography, TProject* current, TPreferences& preferences, TNewStyle style);
  // Prepare, the window modally, then Complete.
  bool Execute(TBaseGeographyList& baseGeography, TProject* current, std::unique_ptr<TProject>& created,
               TPreferences& preferences, TNewStyle style);
  // After a finished run: builds and loads a new project when the style or a
  // changed geography asks for one and hands it over in created (the open
  // project stays untouched until the caller replaces it), else gives the
  // open project the words. Only then are the defaults stored. A geography
  // that fails to load is reported with its file and the reason, and the
  // answer is false with nothing changed. False too when not finished.
  bool Complete(std::unique_ptr<TProject>& created);

  bool OK() const { return fOK; }
  TNewStyle FormStyle() const { return fFormStyle; }
  // The words the pages give now.
  TNewProjectWords Words() const;
  TBaseGeographyType* ChosenGeography() const;
  TCountryBaseGeography* ChosenCountry() const;

  TWizardPage* wpWelcome() const { return fwpWelcome; }
  TWizardPage* wpGeography() const { return fwpGeography; }
  TWizardPage* wpProjectType() const { return fwpProjectType; }
  TWizardPage* wpRepNames() const { return fwpRepNames; }
  TWizardPage* wpAccounts() const { return fwpAccounts; }
  TWizardPage* wpFLM() const { return fwpFLM; }
  TWizardPage* wpRegions() const { return fwpRegions; }
  TWizardPage* wpDefaults() const { return fwpDefaults; }

  QComboBox* cbxCountry() const { return fcbxCountry; }
  QComboBox* cbxGeography() const { return fcbxGeography; }
  QCheckBox* cbDefault() const { return fcbDefault; }
  QRadioButton* rbSalesTerritoryDesign() const { return frbSales; }
  QRadioButton* rbFranchiseTerritoryDesign() const { return frbFranchise; }
  QRadioButton* rbServiceTerritories() const { return frbService; }
  QRadioButton* rbSalesRep() const { return frbSalesRep; }
  QRadioButton* rbSalesExecutive() const { return frbSalesExecutive; }
  QRadioButton* rbTerritoryManager() const { return frbTerritoryManager; }
  QRadioButton* rbOtherRepName() const { return frbOtherRepName; }
  QLineEdit* teSalesRepName() const { return fteSalesRepName; }
  QRadioButton* rbAccounts() const { return frbAccounts; }
  QRadioButton* rbCustomers() const { return frbCustomers; }
  QRadioButton* rbClients() const { return frbClients; }
  QRadioButton* rbOtherAccounts() const { return frbOtherAccounts; }
  QLineEdit* teOtherAccount() const { return fteOtherAccount; }
  QRadioButton* rbDistricts() const { return frbDistricts; }
  QRadioButton* rbRegions() const { return frbRegions; }
  QRadioButton* rbAreas() const { return frbAreas; }
  QRadioButton* rbOtherFLM() const { return frbOtherFLM; }
  QLineEdit* teTerritoryGroup() const { return fteTerritoryGroup; }
  QRadioButton* rbDistrict2() const { return frbDistrict2; }
  QRadioButton* rbRegion2() const { return frbRegion2; }
  QRadioButton* rbArea2() const { return frbArea2; }
  QRadioButton* rbOtherSLM() const { return frbOtherSLM; }
  QLineEdit* teTerritoryGroup2() const { return fteTerritoryGroup2; }
  QRadioButton* rbYes() const { return frbYes; }
  QRadioButton* rbNo() const { return frbNo; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CountryChanged();
  void RepNameClick();
  void AccountClick();
  void FirstLineClick();
  void SecondLineClick();
  void StoreDefaults(const TNewProjectWords& words);
  void StoreDefaultGeography();
  static void GiveWords(TProject& project, const TNewProjectWords& words);

  TBaseGeographyList* fBaseGeography = nullptr;
  TPreferences* fPreferences = nullptr;
  TProject* fCurrent = nullptr;
  TNewStyle fFormStyle = nsNewProject;
  bool fOK = false;

  TWizardPage* fwpWelcome;
  TWizardPage* fwpGeography;
  TWizardPage* fwpProjectType;
  TWizardPage* fwpRepNames;
  TWizardPage* fwpFLM;
  TWizardPage* fwpRegions;
  TWizardPage* fwpAccounts;
  TWizardPage* fwpDefaults;
  QComboBox* fcbxCountry;
  QComboBox* fcbxGeography;
  QCheckBox* fcbDefault;
  QRadioButton *frbSales, *frbFranchise, *frbService;
  QRadioButton *frbSalesRep, *frbSalesExecutive, *frbTerritoryManager, *frbOtherRepName;
  QLineEdit* fteSalesRepName;
  QRadioButton *frbAccounts, *frbCustomers, *frbClients, *frbOtherAccounts;
  QLineEdit* fteOtherAccount;
  QRadioButton *frbDistricts, *frbRegions, *frbAreas, *frbOtherFLM;
  QLineEdit* fteTerritoryGroup;
  QRadioButton *frbDistrict2, *frbRegion2, *frbArea2, *frbOtherSLM;
  QLineEdit* fteTerritoryGroup2;
  QRadioButton *frbYes, *frbNo;
};
