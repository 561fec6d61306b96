/*
 * Drives the geography creation wizard page by page and checks which pages each output shows, when
 * the buttons are enabled, which defaults appear and what gets written. Each test runs on a
 * temporary data root with scripted prompts: files queued beforehand answer the file dialogs, and
 * a dialog with nothing queued counts as cancelled. A test therefore queues a file before the
 * Next() that asks for it. Some tests walk the pages with Next(), others jump straight to a page
 * with SetCurrentPage() and fill in by hand what the skipped pages would have supplied.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "TestSupport.h"
#include "widgets/ColorSelector.h"
#include "geography/GeographyBuild.h"
#include "geography/ui/CreateGeographyForm.h"
#include "geometry/Shapefile.h"
#include "model/AlignmentZipcodes.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "support/Workbook.h"
#include "map/layers/StaticLayer.h"

namespace {

using F = TCreateGeographyForm;

// A data root with one installed geography of the nc counties: version 3 with
// the delimiter '#'.
class CreateGeographyFormTest : public ::testing::Test {
protected:
  // The old root is saved before it is replaced, because the data root is shared by the whole test
  // process and TearDown() has to put it back.
  void SetUp() override
  {
    fBefore = DataRoot();
    SetDataRoot(fRoot.path());
    fScope = std::make_unique<TPromptsScope>(&fPrompts);
  }
  void TearDown() override
  {
    // Members are destroyed only after TearDown() returns, so the scope is released by hand to end
    // the scripted prompts before the old root comes back.
    fScope.reset();
    SetDataRoot(fBefore);
  }
  // Builds a real base file from the nc counties and saves it below the temporary data root, in a
  // folder per country and geography. It needs the root set by SetUp() and the shared shapefile,
  // so callers skip first when that data is absent. A failed ASSERT in here leaves only this
  // helper, not the calling test.
  void InstallTemplate()
  {
    TBaseGeographySettings s;
    s.fPolygonFile = SharedDataPath(QStringLiteral("nc-counties/nc.shp"));
    // Field numbers count from 0; field 5 is the one the form later lists as "FIPS".
    s.fPolygonID = 5;
    s.fPolygonName = 4;
    s.fCountry = QStringLiteral("US");
    s.fDescription = QStringLiteral("NC Counties");
    s.fCopyright = QStringLiteral("Census");
    // The version comes back twice in the tests: as "3" in the template tree and, raised by one,
    // as 4 in the properties page.
    s.fVersion = 3;
    s.fShapeName = QStringLiteral("County");
    s.fShapeNamePlural = QStringLiteral("Counties");
    s.fShapeTypeID = QStringLiteral("NCCOUNTIES");
    s.fDataType = stDelimiter;
    // dcOther goes together with the free text below; the form has to turn the pair back into the
    // choice "Other" and the text "#".
    s.fDelimiter = dcOther;
    s.fDelimiterText = QStringLiteral("#");
    TBuildReport report;
    auto shp = LoadBuildSource(s, {});
    auto set = CreateBaseGeography(*shp, s, report);
    const QString folder = GetDataFolder(QStringLiteral("Terivane")) + QStringLiteral("US/NC Counties/");
    QDir().mkpath(folder);
    ASSERT_TRUE(set->SaveBaseFile(folder + QStringLiteral("NC Counties.gbf")));
  }
  // The visible pages in order.
  static std::vector<int> Shown(const F& form)
  {
    // Walks the page ids from 0 upwards and maps each id to its page and then to its index to ask
    // for visibility. The result is in id order, so expected lists must be written in that order
    // too.
    std::vector<int> out;
    for (int i = 0; i < F::kPageCount; ++i)
      if (form.PageVisible(form.IndexOf(form.WizardPage(F::TPageId(i)))))
        out.push_back(i);
    return out;
  }

  QTemporaryDir fRoot;
  QString fBefore;
  // Declared before fScope, which holds a pointer to it, so that the prompts are destroyed after
  // the scope.
  TScriptedPrompts fPrompts;
  std::unique_ptr<TPromptsScope> fScope;
};

}  // namespace

TEST_F(CreateGeographyFormTest, PageListsPerOutput)
{
  F form;
  form.Prepare(nullptr, nullptr);
  const struct {
    QRadioButton* fButton;
    std::vector<int> fPages;
  } cases[] = {
      {form.rbBoundaries, {F::wpType, F::wpTypeOfShapefile, F::wpSHPFields, F::wpShapeTemplate, F::wpFileProperties,
                           F::wpGeoFormat, F::wpGeoCurrency, F::wpExtension, F::wpProcessShapefile}},
      {form.rbTowns, {F::wpType, F::wpTownType, F::wpExcelTownName, F::wpTownSettings, F::wpTownProgress}},
      {form.rbRoads, {F::wpType, F::wpRoadFields, F::wpRoadProgress}},
      {form.rbWorld, {F::wpType, F::wpCountryName, F::wpWorldProgress}},
      {form.rbMergeToStatic, {F::wpType, F::wpMergeStatic, F::wpMergeStaticProgress}},
      {form.rbGeographyPack, {F::wpType, F::wpGeographySelection, F::wpGeographyDescription}},
      {form.rbConurbationFile, {F::wpType}},
  };
  // The order of the cases matters at the end: the last one leaves rbConurbationFile checked, and
  // the button checks after the loops rely on that.
  for (const auto& c : cases) {
    // setChecked() works on a disabled button as well, which is how the unavailable conurbation
    // output can still be selected here.
    c.fButton->setChecked(true);
    EXPECT_EQ(Shown(form), c.fPages) << c.fButton->text().toStdString();
  }
  // Every output but the conurbation file, which needs an alignment with
  // every zip code assigned, is available.
  for (QRadioButton* b : {form.rbBoundaries, form.rbTowns, form.rbRoads, form.rbWorld, form.rbMergeToStatic,
                          form.rbGeographyPack})
    EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
  EXPECT_FALSE(form.rbConurbationFile->isEnabled());
  // The conurbation output shows Finish on the first page.
  form.UpdateButtons();
  EXPECT_TRUE(form.btnFinish()->isEnabled());
  EXPECT_FALSE(form.btnNext()->isEnabled());
}

TEST_F(CreateGeographyFormTest, BaseGeographyPagesAndTheirButtons)
{
  // Both skips come before InstallTemplate(), which already reads the county shapefile.
  SKIP_WITHOUT_SHARED_DATA("nc-counties");
  SKIP_WITHOUT_SHARED_DATA("roads-mesa-az-streets");
  // Installed before the form exists, so the template is on disk whenever the form looks for it.
  InstallTemplate();
  F form;
  form.Prepare(nullptr, nullptr);
  form.show();
  // A line file offered as polygons: the box, and the wizard stays.
  fPrompts.QueueFile(SharedDataPath(QStringLiteral("roads-mesa-az-streets/streets_wgs84.shp")));
  // No output was picked, so this also shows that a fresh form starts with the boundaries output,
  // whose first step is to ask for a shapefile.
  form.Next();
  EXPECT_TRUE(form.IsPageId(F::wpType));
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText,
            QStringLiteral("This file is the wrong type of ShapeFile to be used for this purpose"));
  // A cancelled dialog stays too.
  form.Next();
  EXPECT_TRUE(form.IsPageId(F::wpType));

  fPrompts.QueueFile(SharedDataPath(QStringLiteral("nc-counties/nc.shp")));
  form.Next();
  ASSERT_TRUE(form.IsPageId(F::wpTypeOfShapefile));
  EXPECT_FALSE(form.btnNext()->isEnabled());
  form.rbPolygon->click();
  EXPECT_TRUE(form.btnNext()->isEnabled());
  form.Next();
  ASSERT_TRUE(form.IsPageId(F::wpSHPFields));
  EXPECT_EQ(form.cbbPolygonID->itemText(5), QStringLiteral("FIPS"));
  // No field is preselected; -1 keeps Next disabled until the user has chosen both the ID and the
  // name field.
  EXPECT_EQ(form.cbbPolygonID->currentIndex(), -1);
  // isVisible() is false for every child of a hidden window, so this check says something only
  // because the form was shown above.
  EXPECT_FALSE(form.cbbPointShapeID->isVisible());
  EXPECT_FALSE(form.btnNext()->isEnabled());
  form.cbbPolygonID->setCurrentIndex(5);
  form.cbbPolygonName->setCurrentIndex(5);  // the same field is allowed without points
  EXPECT_TRUE(form.btnNext()->isEnabled());
  form.Next();
  ASSERT_TRUE(form.IsPageId(F::wpShapeTemplate));
  // The tree has a node per country with its geographies below it; column 0 holds the name and
  // column 2 the version.
  ASSERT_EQ(form.tvTemplate->topLevelItemCount(), 1);
  QTreeWidgetItem* country = form.tvTemplate->topLevelItem(0);
  EXPECT_EQ(country->text(0), QStringLiteral("US"));
  ASSERT_EQ(country->childCount(), 1);
  EXPECT_EQ(country->child(0)->text(2), QStringLiteral("3"));

  // A country row is no template: the defaults.
  form.tvTemplate->setCurrentItem(country);
  form.Next();
  ASSERT_TRUE(form.IsPageId(F::wpFileProperties));
  EXPECT_EQ(form.cseVersion->value(), 1);
  EXPECT_EQ(form.cxtName->text(), QStringLiteral("Zip Code"));
  EXPECT_EQ(form.cxtShapeExample->text(), QStringLiteral("32779"));
  // Only the length of the default ID is pinned, not its text.
  EXPECT_EQ(form.cxtShapeID->text().size(), 18);
  // The single installed country plus "Other": index 0 is US and index 1 opens the free text
  // field, which is what fCountry in the table below refers to.
  EXPECT_EQ(form.cbCountry->count(), 2);
  EXPECT_EQ(form.cbCountry->itemText(1), QStringLiteral("Other"));
  EXPECT_FALSE(form.btnNext()->isEnabled());  // no description or copyright yet

  // Each text needs at least two characters after trimming: "NC" passes, "N" fails, and " C "
  // fails because only one character is left. The typed country counts only with "Other" selected,
  // so the first row is valid with it empty, "X" is too short and " Xy " passes as "Xy".
  const struct {
    const char* fDescription;
    const char* fCopyright;
    const char* fTyped;
    int fCountry;
    bool fValid;
  } rules[] = {{"NC", "Census", "", 0, true},   {"N", "Census", "", 0, false},  {"NC", " C ", "", 0, false},
               {"NC", "Census", "X", 1, false}, {"NC", "Census", " Xy ", 1, true}};
  for (const auto& r : rules) {
    form.cxtDescription->setText(QLatin1String(r.fDescription));
    form.cxtCopyright->setText(QLatin1String(r.fCopyright));
    form.cxtCountry->setText(QLatin1String(r.fTyped));
    form.cbCountry->setCurrentIndex(r.fCountry);
    EXPECT_EQ(form.IsFilePropertiesValid(), r.fValid) << r.fDescription << "|" << r.fCopyright << "|" << r.fTyped;
    EXPECT_EQ(form.btnNext()->isEnabled(), r.fValid);
    // isVisibleTo() asks about the field's own state relative to the form: the free text shows
    // only while "Other" is selected.
    EXPECT_EQ(form.cxtCountry->isVisibleTo(&form), r.fCountry == 1);
  }

  // The geography row as template: its header, version + 1, "#" as "Other".
  form.Back();
  // Going forward again from a geography row refills the page, so the values left by the last
  // rule, "NC" and "Other", have to give way to the template's header.
  form.tvTemplate->setCurrentItem(country->child(0));
  form.Next();
  EXPECT_EQ(form.cseVersion->value(), 4);
  EXPECT_EQ(form.cxtDescription->text(), QStringLiteral("NC Counties"));
  EXPECT_EQ(form.cxtShapeID->text(), QStringLiteral("NCCOUNTIES"));
  EXPECT_EQ(form.cbCountry->currentText(), QStringLiteral("US"));
  // The index is compared with the enum value, so the entries of cbFormat must stay in the order
  // of the data type enum.
  EXPECT_EQ(form.cbFormat->currentIndex(), int(stDelimiter));
  EXPECT_EQ(form.cbDelimiter->currentText(), QStringLiteral("Other"));
  EXPECT_EQ(form.cxtDelimiter->text(), QStringLiteral("#"));
  form.Next();
  ASSERT_TRUE(form.IsPageId(F::wpGeoFormat));
  form.cbFormat->setCurrentIndex(0);
  form.cxseCharacterCount->setValue(3);
  // The sample number follows the character count: 3 gives three zeros.
  EXPECT_EQ(form.cxtNumberFormat1->text(), QStringLiteral("000"));
  // Settings() collects the choices from several pages: the polygon field from the fields page and
  // the raised version from the properties page.
  const TBaseGeographySettings s = form.Settings();
  EXPECT_EQ(s.fPolygonID, 5);
  EXPECT_EQ(s.fVersion, 4);
  EXPECT_TRUE(s.fNewExtension);
  EXPECT_EQ(s.fFilter, nullptr);
}

// Runs the processing page on a line file to make the reader fail in the middle of the wizard.
// Next() would refuse such a file on the first page, so the test sets the path and the fields
// itself and jumps to the page.
TEST_F(CreateGeographyFormTest, ReaderErrorShowsAndLeavesTheWizardClosable)
{
  SKIP_WITHOUT_SHARED_DATA("storms-polylinez");
  F form;
  form.Prepare(nullptr, nullptr);
  form.show();
  form.SHPPolygon = SharedDataPath(QStringLiteral("storms-polylinez/storms_xyz.shp"));
  form.rbPolygon->setChecked(true);
  // One dummy entry gives each combo box a valid index; without a field chosen the processing page
  // would be entered in a state the wizard itself does not allow.
  form.cbbPolygonID->addItem(QStringLiteral("a"));
  form.cbbPolygonID->setCurrentIndex(0);
  form.cbbPolygonName->addItem(QStringLiteral("a"));
  form.cbbPolygonName->setCurrentIndex(0);
  // Entering the page starts the pass, and it has ended when the call returns, so the prompts can
  // be checked at once.
  form.SetCurrentPage(form.WizardPage(F::wpProcessShapefile));
  ASSERT_FALSE(fPrompts.fRecords.empty());
  EXPECT_TRUE(fPrompts.fRecords.back().fText.startsWith(QStringLiteral("Invalid Shape Type ")))
      << fPrompts.fRecords.back().fText.toStdString();
  EXPECT_TRUE(fPrompts.fRecords.back().fText.contains(QStringLiteral("storms_xyz")));
  // A failed pass must reset the busy state, otherwise the user could neither cancel nor close the
  // window.
  EXPECT_FALSE(form.Busy());
  EXPECT_TRUE(form.CanClose());
  EXPECT_TRUE(form.btnCancel()->isEnabled());
  EXPECT_FALSE(form.btnNext()->isEnabled());
  form.Cancel();
  EXPECT_FALSE(form.isVisible());
}

TEST_F(CreateGeographyFormTest, StaticLayerAndRoadStandards)
{
  F form;
  form.Prepare(nullptr, nullptr);
  form.SetCurrentPage(form.WizardPage(F::wpMergeStatic));
  form.PrepareMergeStaticPage();
  EXPECT_EQ(form.ebUniqueID->text().size(), 24);
  EXPECT_EQ(form.csMergeStaticColor->Color(), QColor(128, 128, 128));
  // Choices 1 and 2 load a complete preset. Choice 0 changes nothing, so the last row repeats the
  // values of the row before it and depends on running after it.
  const struct {
    int fChoice;
    const char* fDescription;
    QColor fColor;
    int fWidth, fFullWidthAt, fAppearsAt;
    bool fAutoLoad;
    const char* fID;
  } statics[] = {{1, "US States", QColor(128, 128, 128), 3, 350, 10, true, "20AC490FFF07109DD3DDEC48"},
                 {2, "US Counties", QColor(0, 0, 255), 2, 500, 150, false, "B01E7831CCDABD7CEAC7CBB2"},
                 {0, "US Counties", QColor(0, 0, 255), 2, 500, 150, false, "B01E7831CCDABD7CEAC7CBB2"}};
  for (const auto& c : statics) {
    // Set back before every choice, so that the hole option shows whether the choice touched it:
    // the two presets switch to removing holes, choice 0 leaves this setting alone.
    form.rbKeepHoles->setChecked(true);
    form.cbStandard->setCurrentIndex(c.fChoice);
    EXPECT_EQ(form.teDescription->text(), QLatin1String(c.fDescription));
    EXPECT_EQ(form.csMergeStaticColor->Color(), c.fColor);
    EXPECT_EQ(form.seWidth->value(), c.fWidth);
    EXPECT_EQ(form.seFullWidthAt->value(), c.fFullWidthAt);
    EXPECT_EQ(form.seAppearsAt->value(), c.fAppearsAt);
    EXPECT_EQ(form.cbAutoLoad->isChecked(), c.fAutoLoad);
    EXPECT_EQ(form.ebUniqueID->text(), QLatin1String(c.fID));
    EXPECT_EQ(form.rbRemoveHoles->isChecked(), c.fChoice != 0);
  }
  // Same scheme as above: choices 1 to 4 are presets, and the closing 0 must keep what choice 4
  // set.
  const struct {
    int fChoice;
    QColor fColor;
    int fMaxWidth, fAppearsAt, fMaxWidthAt, fSpeed;
  } roads[] = {{1, QColor(255, 153, 61), 5, 90, 805, 75},    {2, QColor(255, 235, 175), 3, 186, 1672, 55},
               {3, QColor(255, 255, 255), 3, 1160, 1672, 45}, {4, QColor(255, 255, 255), 1, 1160, 1160, 30},
               {0, QColor(255, 255, 255), 1, 1160, 1160, 30}};
  // A road type typed by the user has to survive every preset.
  form.teRoadType->setText(QStringLiteral("Lanes"));
  for (const auto& c : roads) {
    form.cbxStandardRoads->setCurrentIndex(c.fChoice);
    EXPECT_EQ(form.spRoadColor->Color(), c.fColor) << c.fChoice;
    EXPECT_EQ(form.seRoadMaxWidth->value(), c.fMaxWidth);
    EXPECT_EQ(form.seRoadAppearsAt->value(), c.fAppearsAt);
    EXPECT_EQ(form.seRoadMaxWidthAt->value(), c.fMaxWidthAt);
    EXPECT_EQ(form.seRoadSpeed->value(), c.fSpeed);
    EXPECT_EQ(form.teRoadType->text(), QStringLiteral("Lanes"));
  }
}

TEST_F(CreateGeographyFormTest, OtherPageRules)
{
  F form;
  form.Prepare(nullptr, nullptr);
  form.rbTowns->setChecked(true);
  form.SetCurrentPage(form.WizardPage(F::wpTownType));
  EXPECT_FALSE(form.btnNext()->isEnabled());
  // This choice alone is not enough to go on, while the spreadsheet choice below enables Next at
  // once.
  form.rbGfKShapeFile->setChecked(true);
  EXPECT_FALSE(form.btnNext()->isEnabled());
  form.rbTownSpreadsheet->setChecked(true);
  EXPECT_TRUE(form.btnNext()->isEnabled());
  // The page is entered without a workbook, so the column lists are filled by hand.
  form.SetCurrentPage(form.WizardPage(F::wpExcelTownName));
  for (QComboBox* c : {form.cbTownName, form.cbTownLatitude, form.cbTownLongitude, form.cbTownPopulation})
    c->addItems({"A", "B", "C", "D"});
  const int distinct[] = {0, 1, 2, 3};
  int k = 0;
  for (QComboBox* c : {form.cbTownName, form.cbTownLatitude, form.cbTownLongitude, form.cbTownPopulation})
    c->setCurrentIndex(distinct[k++]);
  EXPECT_TRUE(form.btnNext()->isEnabled());
  // Name and population now both point at column 0. The four columns must differ, unlike the
  // polygon ID and name fields, which may share one.
  form.cbTownPopulation->setCurrentIndex(0);
  EXPECT_FALSE(form.btnNext()->isEnabled());

  form.rbGeographyPack->setChecked(true);
  form.SetCurrentPage(form.WizardPage(F::wpGeographyDescription));
  EXPECT_TRUE(form.btnBack()->isEnabled() && form.btnNext()->isEnabled() && form.btnFinish()->isEnabled());

  form.rbBoundaries->setChecked(true);
  form.SetCurrentPage(form.WizardPage(F::wpTypeOfShapefile));
  form.rbPolygonPoint->setChecked(true);
  EXPECT_FALSE(form.btnNext()->isEnabled());  // no point file yet
}

TEST_F(CreateGeographyFormTest, StaticLayerOutputBuildsAndCloses)
{
  SKIP_WITHOUT_SHARED_DATA("nc-counties");
  F form;
  form.Prepare(nullptr, nullptr);
  form.show();
  form.rbMergeToStatic->setChecked(true);
  // Answers the first dialog, which asks for the source shapefile; the second queued file further
  // down answers the one for the target.
  fPrompts.QueueFile(SharedDataPath(QStringLiteral("nc-counties/nc.shp")));
  form.Next();
  ASSERT_TRUE(form.IsPageId(F::wpMergeStatic));
  // Next waits for both a merge field and a description.
  EXPECT_FALSE(form.btnNext()->isEnabled());
  form.cbMergeField->setCurrentIndex(form.cbMergeField->findText(QStringLiteral("FIPS")));
  form.teDescription->setText(QStringLiteral("NC Counties"));
  ASSERT_TRUE(form.btnNext()->isEnabled());
  const QString target = fRoot.filePath(QStringLiteral("nc.sbf"));
  fPrompts.QueueFile(target);
  // This single step asks for the target, builds the layer and accepts the dialog, so the result
  // can be read right after it.
  form.Next();
  EXPECT_EQ(form.result(), int(QDialog::Accepted));
  // The file is loaded back rather than only checked for existence: North Carolina has 100
  // counties, one shape each.
  TStaticLayer layer(nullptr);
  layer.LoadFromFile(target);
  EXPECT_EQ(layer.Count(), 100);
  EXPECT_EQ(layer.Name(), QStringLiteral("NC Counties"));
  EXPECT_TRUE(QFileInfo::exists(fRoot.filePath(QStringLiteral("nc.ini"))));
}

TEST_F(CreateGeographyFormTest, TownWorkbookColumnsComeFromItsFirstRow)
{
  const QString xlsx = fRoot.filePath(QStringLiteral("towns.xlsx"));
  TkvXLSFile book(true);
  book.NewFile(1);
  // Rows and columns of the workbook count from 1, whereas the combo box entries checked at the
  // end count from 0, so "People" is column 4 there and item 3 here.
  int col = 1;
  for (const char* title : {"Town", "Lat", "Lon", "People"})
    book.SetCellValue(1, col++, TCellValue(QString::fromLatin1(title)));
  book.Save(xlsx);
  F form;
  form.Prepare(nullptr, nullptr);
  form.show();
  form.rbTowns->setChecked(true);
  form.Next();
  ASSERT_TRUE(form.IsPageId(F::wpTownType));
  form.rbTownSpreadsheet->setChecked(true);
  form.Next();  // the workbook dialog is cancelled: the wizard stays
  EXPECT_TRUE(form.IsPageId(F::wpTownType));
  fPrompts.QueueFile(xlsx);
  form.Next();
  ASSERT_TRUE(form.IsPageId(F::wpExcelTownName));
  EXPECT_EQ(form.ExcelFile, xlsx);
  ASSERT_EQ(form.cbTownName->count(), 4);
  EXPECT_EQ(form.cbTownPopulation->itemText(3), QStringLiteral("People"));
  EXPECT_EQ(form.cbTownFont->currentText(), QStringLiteral("Oswald"));
}
