// C++20 lets a dependent type name go without "typename" here; GCC 12 takes
// it, clang 14 refuses it (a source of the fuzz build written so breaks it).
#include <vector>

template <class T>
T::value_type First(const T& c)
{
  return *c.begin();
}

int FirstOfThree() { return First(std::vector<int>{1, 2, 3}); }
