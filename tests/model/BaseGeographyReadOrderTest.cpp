// A damaged base geography names the fault a read in file order meets
// first, however many faults it holds.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "model/BaseGeographyFile.h"

namespace {

// Units with the given codes; links[i] lists the positions unit i links to
// (a position may repeat or lie outside the units).
QByteArray Image(const std::vector<const char*>& codes, const std::vector<std::vector<int>>& links = {})
{
  std::vector<std::unique_ptr<TZipcode>> units;
  for (const char* code : codes) {
    units.push_back(std::make_unique<TZipcode>(QString::fromLatin1(code), 0, 0));
    units.back()->SetIndex(int(units.size()) - 1);
  }
  // Each link goes to a stand-in unit whose index is the position written.
  std::vector<std::unique_ptr<TZipcode>> targets;
  for (std::size_t i = 0; i < links.size(); ++i)
    for (int position : links[i]) {
      targets.push_back(std::make_unique<TZipcode>(QStringLiteral("T%1").arg(targets.size()), 0, 0));
      targets.back()->SetIndex(position);
      units[i]->Neighbors().Add(targets.back().get(), 1);
    }
  TBaseGeography header;
  header.SetCountry("US");
  header.SetShapeTypeID("ORDER");
  return WriteBaseGeography(header, units);
}

std::string ReadError(const QByteArray& image)
{
  TBaseGeography header;
  try {
    ReadBaseGeography(image, header, true, 0, 0);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "read without error";
}

}  // namespace

TEST(BaseGeographyReadOrder, FirstFaultInFileOrderIsNamed)
{
  struct TCase {
    const char* fName;
    QByteArray fImage;
    const char* fMessage;
  };
  const std::vector<TCase> cases = {
      {"codes repeated twice", Image({"A", "B", "C", "B", "A"}),
       "Duplicate zip code \"B\" (units 2 and 4) in the base geography"},
      {"a code thrice", Image({"C", "A", "B", "A", "A", "B"}),
       "Duplicate zip code \"A\" (units 2 and 4) in the base geography"},
      {"crossed repeats", Image({"X", "Y", "X", "Y"}), "Duplicate zip code \"X\" (units 1 and 3) in the base geography"},
      {"a repeated link before a link outside", Image({"A", "B", "C", "D"}, {{}, {0, 2, 0}, {}, {9}}),
       "Duplicate neighbour link to"},
      {"a link outside before a repeated link", Image({"A", "B", "C", "D"}, {{}, {7}, {}, {1, 1}}),
       "Zip code \"B\" links to unit 7, outside the 4 units of the base geography"},
  };
  for (const TCase& c : cases) {
    const std::string error = ReadError(c.fImage);
    EXPECT_EQ(error.substr(0, std::string(c.fMessage).size()), c.fMessage) << c.fName << ": " << error;
  }
  // The same links without the faults are read in their order.
  TBaseGeography header;
  const TBaseGeographyUnits read = ReadBaseGeography(Image({"A", "B", "C"}, {{2, 1}, {0}, {}}), header, true, 0, 0);
  ASSERT_EQ(read.fUnits.size(), 3u);
  ASSERT_EQ(read.fUnits[0]->Neighbors().Count(), 2);
  EXPECT_EQ(read.fUnits[0]->Neighbors()[0]->Zipcode(), read.fUnits[2].get());
  EXPECT_EQ(read.fUnits[0]->Neighbors()[1]->Zipcode(), read.fUnits[1].get());
  EXPECT_EQ(read.fUnits[1]->Neighbors()[0]->Zipcode(), read.fUnits[0].get());
}
