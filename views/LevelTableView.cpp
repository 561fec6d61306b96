/*
 * Sorts column roles into groups; roles not listed fall under cgNone.
 */
#include "views/LevelTableView.h"

TColumnGroup LevelColumnGroup(TLevelColumnRole role)
{
  switch (role) {
  case lrSegment:
  case lrTotalAccounts:
  case lrTotalVisible: return cgAccounts;
  case lrData: return cgData;
  default: return cgNone;
  }
}
