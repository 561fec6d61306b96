// File-scope names only where they are not file-local, local names only in bodies, its macro undefined: it may
// follow any source of a unit.
#include <string>

namespace fixture {

struct TScaler
{
  int Scale(int value) const { return value * 2; }
};

int Scale(const TScaler& s)
{
  using namespace std;
  const string text = "x";
  return s.Scale(static_cast<int>(text.size()));
}

}  // namespace fixture

#define FIXTURE_ONCE 1
int Once()
{
  return FIXTURE_ONCE;
}
#undef FIXTURE_ONCE
