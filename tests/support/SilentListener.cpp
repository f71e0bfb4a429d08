#include "tests/support/SilentListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qel::test {
namespace {

// Fillers tried before the listener gives up on dropping SYNs.
constexpr int kMostFillers = 8;
// How long a filler's connect may take before it counts as hanging: loopback answers a SYN
// at once, so a connect still under way by then had its SYN dropped.
constexpr int kConnectAnsweredMs = 500;
// The state column of /proc/net/tcp for a socket that sent its SYN and waits for the answer.
constexpr char kSynSent[] = "02";

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

}  // namespace

SilentListener::~SilentListener() {
  for (const int filler : fillers_) close(filler);
  if (listen_socket_ >= 0) close(listen_socket_);
}

bool SilentListener::Start() {
  listen_socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  const int backlog = mode_ == Mode::kSynsDropped ? 0 : SOMAXCONN;
  if (listen_socket_ < 0 ||
      bind(listen_socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_socket_, backlog) != 0 ||
      getsockname(listen_socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return Fail("listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  return mode_ == Mode::kHandshakeNeverComes || FillQueue();
}

bool SilentListener::FillQueue() {
  const sockaddr_in address = Loopback(port_);
  for (int i = 0; i < kMostFillers; ++i) {
    const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (filler < 0) return Fail("socket");
    if (connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
      close(filler);
      return Fail("connect to 127.0.0.1:" + std::to_string(port_));
    }
    pollfd entry{filler, POLLOUT, 0};
    const int ready = poll(&entry, 1, kConnectAnsweredMs);
    if (ready == 0) {
      // The queue is full: this SYN was dropped. The probe goes, so that ConnectAttempted
      // sees only the client's connects.
      close(filler);
      return true;
    }
    fillers_.push_back(filler);
    int pending = 0;
    socklen_t length = sizeof pending;
    if (ready < 0 || getsockopt(filler, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0) {
      return Fail("filling the queue of 127.0.0.1:" + std::to_string(port_));
    }
  }
  last_error_ = "this system answers every connect to a full queue: no SYN is dropped";
  return false;
}

bool SilentListener::ConnectAttempted() const {
  if (mode_ == Mode::kHandshakeNeverComes) {
    pollfd entry{listen_socket_, POLLIN, 0};
    return poll(&entry, 1, 0) > 0;
  }
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  char remote_port[8];
  std::snprintf(remote_port, sizeof remote_port, ":%04X", static_cast<unsigned>(port_));
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (remote.ends_with(remote_port) && state == kSynSent) return true;
  }
  return false;
}

bool SilentListener::Fail(const std::string& what) {
  last_error_ = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace qel::test
