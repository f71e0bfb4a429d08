#include "transaction/TransactionStore.h"

#include <algorithm>

namespace qel {
namespace {

// The first entry with that store id, searched from the head.
template <typename Records>
auto FindEntry(Records& records, int id) {
  return std::find_if(records.begin(), records.end(),
                      [id](const CRequest& entry) { return entry.m_StoreId == id; });
}

}  // namespace

CTransactionStore g_transactionStore;
CTransactionStore g_reversalStore;

void CTransactionStore::AddTail(CRequest& request) { Add(request, false); }

void CTransactionStore::AddHead(CRequest& request) { Add(request, true); }

void CTransactionStore::Add(CRequest& request, bool at_head) {
  MutexLock lock(mutex_);
  if (++id_counter_ > kMaxStoreId) id_counter_ = 1;
  request.m_StoreId = static_cast<int>(id_counter_);
  records_.insert(at_head ? records_.begin() : records_.end(), request);
  count_.store(static_cast<int>(records_.size()));
}

void CTransactionStore::CopyAll(CRequestList& requests) const {
  MutexLock lock(mutex_);
  requests.clear();
  requests.insert(requests.end(), records_.begin(), records_.end());
}

int CTransactionStore::Count() const { return count_.load(); }

bool CTransactionStore::FindById(int id, CRequest& request) const {
  MutexLock lock(mutex_);
  const auto entry = FindEntry(records_, id);
  if (entry == records_.end()) return false;
  request = *entry;
  return true;
}

void CTransactionStore::CopyByIds(std::span<const int> ids, CRequestList& requests) const {
  MutexLock lock(mutex_);
  requests.clear();
  for (const CRequest& entry : records_) {
    for (const int id : ids) {
      if (entry.m_StoreId != id) continue;
      requests.push_back(entry);
      if (requests.size() == ids.size()) return;
    }
  }
}

bool CTransactionStore::RemoveById(int id) {
  MutexLock lock(mutex_);
  const auto entry = FindEntry(records_, id);
  if (entry == records_.end()) return false;
  records_.erase(entry);
  count_.store(static_cast<int>(records_.size()));
  return true;
}

bool CTransactionStore::ReplaceById(int id, const CRequest& request) {
  MutexLock lock(mutex_);
  const auto entry = FindEntry(records_, id);
  if (entry == records_.end()) return false;
  *entry = request;
  return true;
}

bool CTransactionStore::ReplaceByIdIfState(int id, int expected_state, const CRequest& request) {
  MutexLock lock(mutex_);
  const auto entry = FindEntry(records_, id);
  if (entry == records_.end() || entry->m_RequestState != expected_state) return false;
  *entry = request;
  return true;
}

void CTransactionStore::Clear() {
  MutexLock lock(mutex_);
  records_.clear();
  count_.store(0);
}

}  // namespace qel
