// Leaves one of its two macros defined.
#define FIXTURE_TWICE(x) ((x) * 2)
#define FIXTURE_THRICE(x) ((x) * 3)

int Twice(int x)
{
  return FIXTURE_TWICE(x) + FIXTURE_THRICE(0);
}

#undef FIXTURE_THRICE
