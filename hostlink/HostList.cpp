/*
 * Holds the process-wide host list. Each member locks the mutex, and ResetLocked rebuilds primary
 * and secondary from host A and host B, so that Failover only toggles between them.
 */
#include "hostlink/HostList.h"

namespace qel {

CHostList g_hostList;

CHostList::CHostList() {
  MutexLock lock(mutex_);
  host_a_ = CHostEndpoint("", std::to_string(kDefaultPort));
  host_b_ = CHostEndpoint("", std::to_string(kDefaultPort));
  // Host A becomes the primary and the current endpoint.
  ResetLocked(true);
}

void CHostList::SetEndpoints(const CHostEndpoint& host_a, const CHostEndpoint& host_b) {
  MutexLock lock(mutex_);
  host_a_ = host_a;
  host_b_ = host_b;
  // Keeps the order of the last Reset, so new endpoints do not undo a Reset(false).
  ResetLocked(primary_first_);
}

void CHostList::Reset(bool primary_first) {
  MutexLock lock(mutex_);
  ResetLocked(primary_first);
}

void CHostList::ResetLocked(bool primary_first) {
  primary_first_ = primary_first;
  primary_ = primary_first ? host_a_ : host_b_;
  secondary_ = primary_first ? host_b_ : host_a_;
  using_primary_ = true;
  using_secondary_ = false;
}

CHostEndpoint CHostList::GetCurrent() const {
  MutexLock lock(mutex_);
  return using_primary_ ? primary_ : secondary_;
}

CHostEndpoint CHostList::Failover(const CHostEndpoint& failed) {
  MutexLock lock(mutex_);
  // Example: with A primary and current, Failover(A) makes B current; a second Failover(A) matches
  // neither branch and returns B.
  if (using_primary_ && failed == primary_) {
    using_primary_ = false;
    using_secondary_ = true;
  } else if (!using_primary_ && failed == secondary_) {
    using_primary_ = true;
    using_secondary_ = false;
  }
  return using_primary_ ? primary_ : secondary_;
}

}  // namespace qel
