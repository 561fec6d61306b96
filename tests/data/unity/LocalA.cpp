// Defines a file-local helper of a name that LocalB.cpp also uses for its own.
namespace {

int Scale(int value)
{
  return value * 50;
}

}  // namespace

int ScaledA()
{
  return Scale(6);
}
