#pragma once

#include <string>
#include <vector>

#include "platform/Mutex.h"

namespace qel {

// One pair of texts, copied by value into and out of a CKeyValueList.
struct CKeyValue {
  CKeyValue() = default;
  CKeyValue(std::string key, std::string value) : m_Key(std::move(key)), m_Value(std::move(value)) {}

  std::string m_Key;
  std::string m_Value;
};

// A small list of text pairs, in insertion order, that lives from one transaction to the
// next; keys are compared exactly (case included). Safe to share between threads: every
// call holds the list's own lock for its whole length and calls nothing else meanwhile.
// A Get followed by a Set is not atomic as a pair; the last Set wins.
class CKeyValueList {
 public:
  CKeyValueList() = default;
  CKeyValueList(const CKeyValueList&) = delete;
  CKeyValueList& operator=(const CKeyValueList&) = delete;

  // Replaces the key and value of the first entry with the pair's key (true), or appends
  // the pair (false). Callers need not look at the result.
  bool Set(const CKeyValue& pair) EXCLUDES(mutex_);
  // A copy of the first entry with that key; an empty key and value when there is none.
  CKeyValue Get(const std::string& key) const EXCLUDES(mutex_);

 private:
  mutable Mutex mutex_;
  std::vector<CKeyValue> entries_ GUARDED_BY(mutex_);
};

// The process's list: the EMV fallback state per merchant id.
extern CKeyValueList g_keyValueList;

}  // namespace qel
