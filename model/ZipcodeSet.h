#pragma once
#include "support/IdentitySet.h"

class TZipcode;

// A set of zip codes (the map selection, a territory's units) that keeps the
// order in which units joined, so that walks over it give the same result on
// every run. Owns nothing.
class TZipcodeSet : public TIdentitySet<TZipcode> {
public:
  // A unit already in the set raises std::invalid_argument.
  void Add(TZipcode* zip);
};
