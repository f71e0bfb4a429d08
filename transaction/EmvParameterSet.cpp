/*
 * Resets an AID record by assigning a fresh one, emptying every field.
 */
#include "transaction/EmvParameterSet.h"

namespace qel {

void CEmvAidRecord::Clear() { *this = CEmvAidRecord(); }

}  // namespace qel
