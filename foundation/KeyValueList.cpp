/*
 * Keeps the pairs in a vector searched linearly under the lock. Set overwrites the first match or
 * appends, and Get returns a copy, so callers never touch the shared entries.
 */
#include "foundation/KeyValueList.h"

#include <algorithm>

namespace qel {

CKeyValueList g_keyValueList;

bool CKeyValueList::Set(const CKeyValue& pair) {
  MutexLock lock(mutex_);
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&pair](const CKeyValue& entry) { return entry.m_Key == pair.m_Key; });
  if (it == entries_.end()) {
    entries_.push_back(pair);
    return false;
  }
  *it = pair;
  return true;
}

CKeyValue CKeyValueList::Get(const std::string& key) const {
  MutexLock lock(mutex_);
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&key](const CKeyValue& entry) { return entry.m_Key == key; });
  return it == entries_.end() ? CKeyValue() : *it;
}

}  // namespace qel
