/*
 * Defines the two global stores and the store's operations. Entries live in a list ordered by a
 * per-entry order number, and an id multimap points at list nodes so lookups by id skip a full
 * pass. Each public method takes the mutex, then calls private helpers that expect it held. When
 * ids repeat after the counter wraps, "first" means the entry with the lowest order.
 */
#include "transaction/TransactionStore.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qel {

CTransactionStore g_transactionStore;
CTransactionStore g_reversalStore;

void CTransactionStore::AddTail(CRequest& request) { Add(request, false); }

void CTransactionStore::AddHead(CRequest& request) { Add(request, true); }

void CTransactionStore::Add(CRequest& request, bool at_head) {
  MutexLock lock(mutex_);
  // Pre-increment then wrap: after 999999 the next id is 1, so a long-lived store can hold two
  // entries with one id.
  if (++id_counter_ > kMaxStoreId) id_counter_ = 1;
  request.m_StoreId = static_cast<int>(id_counter_);
  // Head orders count down from -1 and tail orders count up from 1, so list position always
  // matches ascending order. For example, AddTail, AddTail, AddHead give orders 1, 2, -1, stored
  // as -1, 1, 2.
  const std::int64_t order = at_head ? --head_order_ : ++tail_order_;
  const auto entry = records_.insert(at_head ? records_.begin() : records_.end(), Entry{order, request});
  index_.emplace(request.m_StoreId, entry);
  count_.store(static_cast<int>(records_.size()));
}

void CTransactionStore::CopyAll(CRequestList& requests) const {
  MutexLock lock(mutex_);
  requests.clear();
  for (const Entry& entry : records_) requests.push_back(entry.record);
}

int CTransactionStore::Count() const { return count_.load(); }

std::optional<CTransactionStore::Entries::iterator> CTransactionStore::FindEntry(int id) const {
  std::optional<Entries::iterator> first;
  const auto [begin, end] = index_.equal_range(id);
  for (auto it = begin; it != end; ++it) {
    if (!first || it->second->order < (*first)->order) first = it->second;
  }
  return first;
}

void CTransactionStore::Unindex(int id, std::int64_t order) {
  const auto [begin, end] = index_.equal_range(id);
  // Only the index row for this exact entry is removed; other entries sharing the id stay indexed.
  const auto found =
      std::find_if(begin, end, [order](const auto& item) { return item.second->order == order; });
  if (found != end) index_.erase(found);
}

bool CTransactionStore::FindById(int id, CRequest& request) const {
  MutexLock lock(mutex_);
  const auto entry = FindEntry(id);
  if (!entry) return false;
  request = (*entry)->record;
  return true;
}

void CTransactionStore::CopyByIds(std::span<const int> ids, CRequestList& requests) const {
  MutexLock lock(mutex_);
  requests.clear();
  // Each entry whose id the array holds, once per occurrence of the id, in store order;
  // only as many as the array has ids.
  std::vector<int> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::pair<std::int64_t, const CRequest*>> matches;
  // For ids {7, 7, 3}, where id 7 is the entry of order 2 and id 3 is the entry of order 5, the
  // pass adds the order-2 record twice and the order-5 record once. Sorting by order then copies
  // 7, 7, 3.
  for (auto id = sorted.begin(); id != sorted.end();) {
    const auto same_end = std::upper_bound(id, sorted.end(), *id);
    const auto times = static_cast<std::size_t>(same_end - id);
    const auto [begin, end] = index_.equal_range(*id);
    for (auto entry = begin; entry != end; ++entry) {
      matches.insert(matches.end(), times, {entry->second->order, &entry->second->record});
    }
    id = same_end;
  }
  std::stable_sort(matches.begin(), matches.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // If an id has several entries, matches can outnumber ids; the trim keeps those nearest the
  // head.
  if (matches.size() > ids.size()) matches.resize(ids.size());
  for (const auto& match : matches) requests.push_back(*match.second);
}

bool CTransactionStore::RemoveById(int id) {
  MutexLock lock(mutex_);
  return Erase(id).has_value();
}

bool CTransactionStore::TakeById(int id, CRequest& request) {
  MutexLock lock(mutex_);
  std::optional<CRequest> taken = Erase(id);
  if (!taken) return false;
  request = std::move(*taken);
  return true;
}

std::optional<CRequest> CTransactionStore::Erase(int id) {
  const auto entry = FindEntry(id);
  if (!entry) return std::nullopt;
  // The index row is removed before the list node it points to, so no row is left holding an
  // erased iterator.
  Unindex(id, (*entry)->order);
  std::optional<CRequest> record(std::move((*entry)->record));
  records_.erase(*entry);
  count_.store(static_cast<int>(records_.size()));
  return record;
}

bool CTransactionStore::ReplaceById(int id, const CRequest& request) {
  MutexLock lock(mutex_);
  return ReplaceEntry(id, std::nullopt, request);
}

bool CTransactionStore::ReplaceByIdIfState(int id, int expected_state, const CRequest& request) {
  MutexLock lock(mutex_);
  return ReplaceEntry(id, expected_state, request);
}

bool CTransactionStore::ReplaceEntry(int id, std::optional<int> expected_state, const CRequest& request) {
  const auto entry = FindEntry(id);
  if (!entry) return false;
  Entry& replaced = **entry;
  if (expected_state && replaced.record.m_RequestState != *expected_state) return false;
  replaced.record = request;
  // The entry keeps its order and list position; only its index row changes key, so later lookups
  // find it under the new id.
  if (request.m_StoreId != id) {  // the record's own id moves the entry in the index
    Unindex(id, replaced.order);
    index_.emplace(request.m_StoreId, *entry);
  }
  return true;
}

// Order numbers and the id counter are not reset, so orders and ids handed out afterwards continue
// the old sequences.
void CTransactionStore::Clear() {
  MutexLock lock(mutex_);
  records_.clear();
  index_.clear();
  count_.store(0);
}

}  // namespace qel
