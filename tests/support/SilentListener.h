#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel::test {

// A processor host that never answers, on 127.0.0.1: a TCP listener that never accepts
// and never sends. kHandshakeNeverComes: a connect to it completes in the kernel and the
// client then waits for a handshake that never comes. kSynsDropped: its accept queue
// (backlog 0) is full of connections of its own, so the kernel drops every further SYN
// and a connect to it hangs, as one to a host that drops SYNs; Start checks that a
// connect really hangs on this machine. One thread.
class SilentListener {
 public:
  enum class Mode { kHandshakeNeverComes, kSynsDropped };

  explicit SilentListener(Mode mode) : mode_(mode) {}
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  // Listens on a free port (and fills the queue); false with the reason in LastError.
  [[nodiscard]] bool Start();
  std::uint16_t Port() const { return port_; }
  const std::string& LastError() const { return last_error_; }

  // True while a client's connect to the port is under way or done: kHandshakeNeverComes,
  // a connection waits in the queue; kSynsDropped, a socket of this network namespace
  // (other than the listener's own) is sending its SYN (SYN_SENT in /proc/net/tcp).
  [[nodiscard]] bool ConnectAttempted() const;

 private:
  [[nodiscard]] bool FillQueue();
  [[nodiscard]] bool Fail(const std::string& what);

  const Mode mode_;
  int listen_socket_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> fillers_;  // the listener's own connections in its queue
  std::string last_error_;
};

}  // namespace qel::test
