// The mapping trees driven through their drop calls, on a small table.

#include <gtest/gtest.h>

#include "DataLoadFixture.h"
#include "geography/ColumnMapping.h"

namespace {

using TRows = std::vector<std::vector<TCellValue>>;

// Exercises the two mapping trees without a window, by calling the functions that a drop would
// call. The fixture gives each test its own project, an engine on a two-row table and a mapping
// built on that engine. Map and Unmap turn column names into tree nodes and drop them on a type or
// back on the column list; the tests then read node texts and the types stored in the engine's
// elements. The grid geography is made on the first call and shared by the tests.
TGridGeography& Grid()
{
  static TGridGeography grid;
  return grid;
}

// The texts serve as keys: E finds an element by its header, so they have to be unique.
const QStringList kHeaders = {"ID",   "Name", "Street", "Street 2", "City",  "Zip",
                              "Sales", "Calls", "Units", "Rep",      "Title", "Territory"};

class ColumnMapping : public ::testing::Test {
protected:
  void SetUp() override
  {
    fProject = ProjectOn(Grid().fFileName);
    // Row 0 is the header and row 1 a single data row of "x", as these tests look at the mapping
    // and not at values.
    TRows rows(2);
    for (const QString& h : kHeaders) {
      rows[0].push_back(TCellValue(h));
      rows[1].push_back(TCellValue(QStringLiteral("x")));
    }
    fEngine = std::make_unique<TLoadDataEvent>(fProject.get(), nullptr, WriteTable(fDir.filePath("t.xlsx"), rows));
    Make(QString());
  }
  // Can be called again within a test to start over with another shape type; it replaces the
  // mapping and fills both trees.
  void Make(const QString& shapeType)
  {
    fMapping = std::make_unique<TColumnMapping>(*fEngine, TMappingWords{}, shapeType);
    fMapping->BuildTypeTree();
    fMapping->BuildColumnTree();
  }
  // Gives null for a name that is not in the table. The tests use the result directly, so they
  // must pass names from kHeaders.
  TLoadDataElement* E(const QString& name)
  {
    for (const auto& e : fEngine->Elements())
      if (e->Name() == name)
        return e.get();
    return nullptr;
  }
  // The column-tree or type-tree nodes of the named columns.
  std::vector<QStandardItem*> Nodes(const QStringList& names)
  {
    std::vector<QStandardItem*> v;
    for (const QString& n : names) {
      // A mapped column has left the column tree, so its node is then looked up below its type.
      // This lets Map move a column from one type to another as well.
      QStandardItem* node = fMapping->ColumnNode(E(n));
      v.push_back(node ? node : fMapping->MappedNode(E(n)));
    }
    return v;
  }
  // A type that the tree does not offer at the moment has no node, and a drop on null is refused,
  // so the result is then false.
  bool Map(const QStringList& names, TLoadDataElementType type)
  {
    return fMapping->DropOnType(Nodes(names), fMapping->TypeNode(type));
  }
  bool Unmap(const QStringList& names) { return fMapping->DropOnColumns(Nodes(names)); }
  QStringList Categories()
  {
    QStringList c;
    for (int r = 0; r < fMapping->TypeTree().rowCount(); ++r)
      c << fMapping->TypeTree().item(r)->text();
    return c;
  }
  // A category that has been taken out of the tree gives an empty list. The texts include the
  // count of mapped columns, as in "Street (1)".
  QStringList Types(TLoadDataCategory cat)
  {
    QStringList t;
    QStandardItem* node = fMapping->CategoryNode(cat);
    for (int r = 0; node && r < node->rowCount(); ++r)
      t << node->child(r)->text();
    return t;
  }

  QTemporaryDir fDir;
  // The engine uses the project and the mapping uses the engine. This order of declaration
  // destroys them the other way round, users first.
  std::unique_ptr<TProject> fProject;
  std::unique_ptr<TLoadDataEvent> fEngine;
  std::unique_ptr<TColumnMapping> fMapping;
};

TEST_F(ColumnMapping, FreshTreeOffersEveryCategoryInOrder)
{
  EXPECT_EQ(Categories(), QStringList({"Accounts", "Zip Codes", "Sales Reps and Managers", "Territory", "District",
                                       "Region"}));
  EXPECT_EQ(Types(dcAccount), QStringList({"Unique ID", "Name", "Street", "City", "State", "Zip Code", "Latitude",
                                           "Longitude", "Segment", "Account Text Data", "Account Numeric Data"}));
  EXPECT_EQ(Types(dcSalesReps).size(), 13);
  EXPECT_EQ(fMapping->ColumnTree().rowCount(), kHeaders.size());
  // This type has no node in the fresh tree, so no column can be dropped on it there.
  EXPECT_EQ(fMapping->TypeNode(dtRepFulltime), nullptr);
}

TEST_F(ColumnMapping, NoStateForTheOneGeography)
{
  // Replaces the mapping made in SetUp with one for a shape type whose tree leaves the State type
  // out.
  Make("AE00094C4FE2BCA3DD");
  EXPECT_FALSE(Types(dcAccount).contains("State"));
  EXPECT_EQ(fMapping->TypeNode(dtAccountState), nullptr);
}

TEST_F(ColumnMapping, ZipColumnRemovesAccountsAndBringsThemBack)
{
  ASSERT_TRUE(Map({"Zip"}, dtZipcodeID));
  // With a zip code ID the table describes zip codes, so the account category leaves the tree
  // until the column is taken back.
  EXPECT_EQ(fMapping->CategoryNode(dcAccount), nullptr);
  EXPECT_EQ(E("Zip")->DataType(), dtZipcodeID);
  // The number of mapped columns stands in parentheses and disappears at zero.
  EXPECT_EQ(fMapping->TypeNode(dtZipcodeID)->text(), "Zip Code ID (1)");
  ASSERT_TRUE(Unmap({"Zip"}));
  EXPECT_EQ(E("Zip")->DataType(), dtNone);
  // The category returns to its old place at the front. The column does not: Zip was sixth of
  // twelve and is now last.
  EXPECT_EQ(Categories().first(), "Accounts");
  EXPECT_EQ(fMapping->TypeNode(dtZipcodeID)->text(), "Zip Code ID");
  EXPECT_EQ(fMapping->ColumnTree().item(fMapping->ColumnTree().rowCount() - 1)->text(), "Zip");
}

TEST_F(ColumnMapping, PersonDataRemovesLevelsAndAccountReducesPeople)
{
  ASSERT_TRUE(Map({"City"}, dtRepCity));
  // A person's city is data about people, so the territory, district and region categories go as
  // well as accounts and zip codes.
  EXPECT_EQ(Categories(), QStringList({"Sales Reps and Managers"}));
  ASSERT_TRUE(Unmap({"City"}));
  ASSERT_TRUE(Map({"Name"}, dtAccountName));
  // In an account table a person is known by ID and name alone; the other eleven types come back
  // when the account column is unmapped.
  EXPECT_EQ(Types(dcSalesReps), QStringList({"Sales Rep ID", "Name"}));
  ASSERT_TRUE(Unmap({"Name"}));
  EXPECT_EQ(Types(dcSalesReps).size(), 13);
}

// Drops that the capacity or the target forbids, as a table.
TEST_F(ColumnMapping, RefusedDrops)
{
  // Fills the one-column type first, so that the first and third cases below meet a type that is
  // already taken.
  ASSERT_TRUE(Map({"Name"}, dtAccountName));
  struct {
    QStringList columns;
    TLoadDataElementType target;
  } refused[] = {
      {{"City"}, dtAccountName},                   // full one-column type
      {{"ID", "City", "Zip"}, dtAccountID},        // three onto one, as a whole
      {{"Name"}, dtAccountName},                   // onto its own one-column type
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(Map(r.columns, r.target)) << r.columns.join(',').toStdString();
    // A refused drop must leave no trace: Name keeps its type and the others stay unmapped, even
    // ID, which would have fitted by itself.
    for (const QString& c : r.columns)
      EXPECT_EQ(E(c)->DataType(), c == "Name" ? dtAccountName : dtNone) << c.toStdString();
  }
  // A category is a heading, not a target for columns.
  EXPECT_FALSE(fMapping->DropOnType(Nodes({"City"}), fMapping->CategoryNode(dcAccount)));
  EXPECT_FALSE(fMapping->DropOnType(Nodes({"City"}), nullptr));
  EXPECT_FALSE(fMapping->DropOnColumns(Nodes({"City"})));  // from the column tree itself
}

TEST_F(ColumnMapping, DataSeriesTakeAnyNumberAndMoveToTheEnd)
{
  ASSERT_TRUE(Map({"Sales", "Calls", "Units"}, dtAccountData));
  QStandardItem* node = fMapping->TypeNode(dtAccountData);
  EXPECT_EQ(node->text(), "Account Numeric Data (3)");
  EXPECT_EQ(fEngine->NumericDataElements().size(), 3u);
  // Onto a sibling column: refused; onto the type node: to the end.
  EXPECT_FALSE(fMapping->DropOnType(Nodes({"Sales"}), fMapping->MappedNode(E("Calls"))));
  // The order was Sales, Calls, Units and becomes Calls, Units, Sales, so Sales is now child 2.
  // The count stays at 3 because the column did not leave the type.
  ASSERT_TRUE(Map({"Sales"}, dtAccountData));
  EXPECT_EQ(node->child(2)->text(), "Sales");
  EXPECT_EQ(node->text(), "Account Numeric Data (3)");
  // Moving from one type node to another recounts both.
  ASSERT_TRUE(Map({"Units"}, dtAccountTextData));
  EXPECT_EQ(node->text(), "Account Numeric Data (2)");
  EXPECT_EQ(fMapping->TypeNode(dtAccountTextData)->text(), "Account Text Data (1)");
  EXPECT_EQ(E("Units")->DataType(), dtAccountTextData);
}

TEST_F(ColumnMapping, StreetTwoFollowsStreet)
{
  ASSERT_TRUE(Map({"Street"}, dtAccountStreet));
  // Skips Unique ID and Name. Street 2 is offered once Street has a column, and stands right after
  // it.
  EXPECT_EQ(Types(dcAccount).mid(2, 3), QStringList({"Street (1)", "Street 2", "City"}));
  ASSERT_TRUE(Map({"Street 2"}, dtAccountStreet2));
  // The second street line cannot stand alone, so its column moves up to Street and the Street 2
  // node is left empty.
  ASSERT_TRUE(Unmap({"Street"}));
  EXPECT_EQ(E("Street 2")->DataType(), dtAccountStreet);
  EXPECT_EQ(fMapping->TypeNode(dtAccountStreet)->text(), "Street (1)");
  EXPECT_EQ(fMapping->TypeNode(dtAccountStreet2)->text(), "Street 2");
  // With Street empty again, the Street 2 type is withdrawn from the tree.
  ASSERT_TRUE(Unmap({"Street 2"}));
  EXPECT_EQ(fMapping->TypeNode(dtAccountStreet2), nullptr);
  EXPECT_EQ(E("Street 2")->DataType(), dtNone);
}

TEST_F(ColumnMapping, RebuildDropsTheMapping)
{
  ASSERT_TRUE(Map({"Zip"}, dtZipcodeID));
  // Loading the table again comes first, and Rebuild then brings both trees in line with the
  // engine, with all columns unmapped.
  fEngine->LoadData();
  fMapping->Rebuild();
  EXPECT_EQ(fMapping->ColumnTree().rowCount(), kHeaders.size());
  EXPECT_EQ(Categories().size(), 6);
  EXPECT_EQ(fMapping->TypeNode(dtZipcodeID)->text(), "Zip Code ID");
}

}  // namespace
