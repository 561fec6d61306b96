// Its own file-local helper of the name LocalA.cpp uses: after LocalA.cpp in one unit, the call below would take
// LocalA.cpp's better match and return 300.
static double Scale(double value)
{
  return value;
}

double ScaledB()
{
  return Scale(6);
}
