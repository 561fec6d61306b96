// Includes Scale.h, which no other fixture includes.
#include "Scale.h"

int ScaledLong()
{
  return Scale(6L);
}
