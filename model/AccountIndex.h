#pragma once
#include "model/UnitIndex.h"

class TAccount;

extern template class TUnitIndex<TAccount>;

// The accounts of a set by ID.
class TAccountIndex final : public TUnitIndex<TAccount> {};
