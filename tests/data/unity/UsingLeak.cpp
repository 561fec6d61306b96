// Leaves a using-directive to whatever follows it.
#include <string>

using namespace std;

string Greeting()
{
  return "hello";
}
