/*
 * Turns a refusal by TryAdd into an exception that names the duplicate code.
 */
#include "model/ZipcodeSet.h"

#include <stdexcept>
#include <string>

#include "model/Zipcode.h"

void TZipcodeSet::Add(TZipcode* zip)
{
  if (!TryAdd(zip))
    throw std::invalid_argument("Duplicate zip code \"" + zip->ID().toStdString() + "\" in the set");
}
