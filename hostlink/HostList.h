#pragma once

#include <string>

#include "platform/Mutex.h"

namespace qel {

// One processor endpoint: host name and port (decimal digits). A plain value.
class CHostEndpoint {
 public:
  CHostEndpoint() = default;
  CHostEndpoint(std::string host, std::string port) : host_(std::move(host)), port_(std::move(port)) {}
  virtual ~CHostEndpoint() = default;
  CHostEndpoint(const CHostEndpoint&) = default;
  CHostEndpoint& operator=(const CHostEndpoint&) = default;

  std::string GetHost() const { return host_; }
  std::string GetPort() const { return port_; }
  // Same host and port, compared exactly.
  bool operator==(const CHostEndpoint& other) const = default;

 private:
  std::string host_;
  std::string port_;
};

// The two processor endpoints, host A and host B, and which of them is current: TLS
// sessions start with the current one and report a failed endpoint, so later sessions
// start with the endpoint that last worked. Every operation takes the list's lock for
// its whole duration and hands out copies; safe to share between threads.
class CHostList {
 public:
  static constexpr int kDefaultPort = 443;

  // Host A and host B without names (set by SetEndpoints), host A first.
  CHostList();
  virtual ~CHostList() = default;
  CHostList(const CHostList&) = delete;
  CHostList& operator=(const CHostList&) = delete;

  // Takes the processor's two endpoints and makes the first of the order set by the
  // last Reset current again.
  void SetEndpoints(const CHostEndpoint& host_a, const CHostEndpoint& host_b) EXCLUDES(mutex_);
  // Host A primary and host B secondary when primary_first, else the other way round;
  // the primary becomes current.
  void Reset(bool primary_first) EXCLUDES(mutex_);
  CHostEndpoint GetCurrent() const EXCLUDES(mutex_);
  // Switches to the other endpoint when failed is the current one (a report for an
  // endpoint that is no longer current changes nothing); returns the current endpoint.
  CHostEndpoint Failover(const CHostEndpoint& failed) EXCLUDES(mutex_);

 private:
  void ResetLocked(bool primary_first) REQUIRES(mutex_);

  mutable Mutex mutex_;
  CHostEndpoint host_a_ GUARDED_BY(mutex_);
  CHostEndpoint host_b_ GUARDED_BY(mutex_);
  bool primary_first_ GUARDED_BY(mutex_) = true;
  CHostEndpoint primary_ GUARDED_BY(mutex_);
  CHostEndpoint secondary_ GUARDED_BY(mutex_);
  bool using_primary_ GUARDED_BY(mutex_) = true;
  bool using_secondary_ GUARDED_BY(mutex_) = false;
};

extern CHostList g_hostList;

}  // namespace qel
