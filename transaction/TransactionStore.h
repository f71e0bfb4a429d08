#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <optional>
#include <span>
#include <unordered_map>

#include "platform/Mutex.h"
#include "transaction/Request.h"

namespace qel {

// A caller-owned list of request copies.
using CRequestList = std::list<CRequest>;

// A locked, ordered list of whole CRequest copies, each tagged with a store id; the only
// way a request travels between threads. Callers put copies in, take copies out and write
// updates back by id; nobody holds a pointer into the store. Safe to share between threads:
// every operation but Count holds the store's lock for its whole duration (copies
// included) and takes no other lock meanwhile. Lookups by id go through an index, so
// they cost no pass over the whole store. Nothing is persisted.
class CTransactionStore {
 public:
  CTransactionStore() = default;
  CTransactionStore(const CTransactionStore&) = delete;
  CTransactionStore& operator=(const CTransactionStore&) = delete;

  // Give the record the next store id (1..999999, then 1 again), then append (insert) a copy.
  void AddTail(CRequest& request) EXCLUDES(mutex_);
  void AddHead(CRequest& request) EXCLUDES(mutex_);

  // Empties the caller's list, then appends a copy of every entry, head to tail.
  void CopyAll(CRequestList& requests) const EXCLUDES(mutex_);

  // The number of entries, without the lock: for display and the acknowledgement text.
  int Count() const;

  // The first entry with that id, copied into the record; false (record untouched) if none.
  [[nodiscard]] bool FindById(int id, CRequest& request) const EXCLUDES(mutex_);

  // Empties the caller's list, then appends copies of the entries whose ids the array
  // holds, in the store's order (once per matching array element), stopping as soon as
  // the list holds as many records as the array has ids.
  void CopyByIds(std::span<const int> ids, CRequestList& requests) const EXCLUDES(mutex_);

  // Removes the first entry with that id; false if none.
  [[nodiscard]] bool RemoveById(int id) EXCLUDES(mutex_);
  // Removes the first entry with that id and moves it into the record, in one step: no
  // other thread writes to it between the look and the removal. False (record untouched)
  // if none.
  [[nodiscard]] bool TakeById(int id, CRequest& request) EXCLUDES(mutex_);

  // Overwrites the first entry with that id by a copy of the record, its store id
  // included; false (store untouched) if none.
  [[nodiscard]] bool ReplaceById(int id, const CRequest& request) EXCLUDES(mutex_);
  // The same, only while that entry's RequestState is still expected_state: a writer that
  // last saw that state never overwrites a newer one another thread wrote meanwhile.
  // False (store untouched) when there is no such entry or its state has changed.
  [[nodiscard]] bool ReplaceByIdIfState(int id, int expected_state, const CRequest& request) EXCLUDES(mutex_);

  // Destroys every entry; the id counter carries on.
  void Clear() EXCLUDES(mutex_);

 private:
  static constexpr std::uint32_t kMaxStoreId = 999999;

  // One entry: its place in the store's order (lower is nearer the head; never changes
  // while the entry lives) and the record.
  struct Entry {
    std::int64_t order;
    CRequest record;
  };
  using Entries = std::list<Entry>;
  // Store id -> the entries carrying it (almost always one).
  using IdIndex = std::unordered_multimap<int, Entries::iterator>;

  void Add(CRequest& request, bool at_head) EXCLUDES(mutex_);
  // The entry with that id nearest the head, or none.
  std::optional<Entries::iterator> FindEntry(int id) const REQUIRES(mutex_);
  void Unindex(int id, std::int64_t order) REQUIRES(mutex_);
  // Removes the first entry with that id, handing its record to the caller; none if none.
  std::optional<CRequest> Erase(int id) REQUIRES(mutex_);
  // Overwrites the first entry with that id, when it is in expected_state (if given).
  [[nodiscard]] bool ReplaceEntry(int id, std::optional<int> expected_state, const CRequest& request)
      REQUIRES(mutex_);

  mutable Mutex mutex_;
  Entries records_ GUARDED_BY(mutex_);
  IdIndex index_ GUARDED_BY(mutex_);
  std::int64_t head_order_ GUARDED_BY(mutex_) = 0;   // the order of the next AddHead + 1
  std::int64_t tail_order_ GUARDED_BY(mutex_) = 0;   // the order of the next AddTail - 1
  std::uint32_t id_counter_ GUARDED_BY(mutex_) = 0;  // the last id handed out
  std::atomic<int> count_{0};                        // written under mutex_ beside records_, read by Count
};

// The main store: accepted requests, their progress and their results.
extern CTransactionStore g_transactionStore;
// Timeout reversals waiting for the reversal worker.
extern CTransactionStore g_reversalStore;

}  // namespace qel
