#pragma once
#include "model/UnitIndex.h"

class TZipcode;

extern template class TUnitIndex<TZipcode>;

// The zip codes of a set by code.
class TZipcodeIndex final : public TUnitIndex<TZipcode> {};
