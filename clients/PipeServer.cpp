/*
 * Serves local query clients from one thread. Each pass waits on the stop descriptor, the listener
 * and every client socket together, answers the ready clients through the callback, closes those
 * that failed, then accepts new ones. A ready stop descriptor ends the loop before anything else
 * is served.
 */
#include "clients/PipeServer.h"

#include <cerrno>
#include <cstring>

#include "platform/DescriptorWait.h"
#include "platform/MessageSocket.h"

namespace qel {
namespace {

constexpr int kAcceptPauseMs = 1000;

}  // namespace

CPipeServer::CPipeServer(int stop_descriptor, int listener, void* user_data, PipeQueryCallback callback)
    : stop_descriptor_(stop_descriptor), listener_(listener), user_data_(user_data), callback_(callback) {}

CPipeServer::~CPipeServer() {
  for (const auto& instance : instances_) CloseMessageSocket(instance->socket);
  CloseMessageSocket(listener_);
}

int CPipeServer::Run() {
  std::vector<DescriptorWatch> watches;
  for (;;) {
    const bool accepting = !accept_paused_ && instances_.size() < CPipeServerThread::kMaxInstances;
    // Index 0 is the stop descriptor, 1 the listener (or -1 while not accepting), and client i
    // sits at index i + 2, which the serving loop relies on.
    watches.assign({DescriptorWatch{stop_descriptor_}, DescriptorWatch{accepting ? listener_ : -1}});
    for (const auto& instance : instances_) watches.push_back(DescriptorWatch{instance->socket});
    // While paused, a one-second time-out lets the loop watch the listener again. Otherwise the
    // wait blocks until a descriptor is ready.
    const int ready = WaitForReady(watches, accept_paused_ ? kAcceptPauseMs : -1);
    if (ready < 0) return 0;
    if (watches[0].ready) return 1;
    if (ready == 0) {
      accept_paused_ = false;
      continue;
    }
    // Back to front, so closing an instance leaves the indexes still to visit in place.
    for (std::size_t i = instances_.size(); i-- > 0;) {
      if (watches[i + 2].ready && !ServeRequest(*instances_[i])) ClosePipeInstance(i);
    }
    if (watches[1].ready) AcceptClients();
  }
}

void CPipeServer::AcceptClients() {
  while (instances_.size() < CPipeServerThread::kMaxInstances) {
    const int socket = AcceptMessageClient(listener_);
    if (socket < 0) {
      const int error = LastMessageSocketError();
      // An aborted connection is skipped and the next accept is tried. EAGAIN or EWOULDBLOCK means
      // no client is waiting.
      if (error == ECONNABORTED) continue;
      if (error != EAGAIN && error != EWOULDBLOCK) accept_paused_ = true;
      return;
    }
    auto instance = std::make_unique<CPipeInstance>();
    instance->socket = socket;
    instances_.push_back(std::move(instance));
  }
}

bool CPipeServer::ServeRequest(CPipeInstance& instance) {
  bool truncated = false;
  const long received =
      ReceiveMessage(instance.socket, instance.request.data(), CPipeServerThread::kMessageSize, truncated);
  if (received < 0 && (LastMessageSocketError() == EAGAIN || LastMessageSocketError() == EWOULDBLOCK)) {
    return true;  // woken without a message
  }
  if (received <= 0 || truncated) return false;
  // The request buffer holds one byte more than a message, so a full-size message still gets its
  // NUL.
  instance.request[static_cast<std::size_t>(received)] = '\0';  // the request ends at its first NUL
  instance.reply[0] = '\0';
  if (callback_ != nullptr)
    callback_(user_data_, instance.request.data(), instance.reply.data(), instance.reply.size());
  instance.reply.back() = '\0';  // a callback that overran its text still sends a terminated one
  // The length counts the NUL, so the client receives a terminated text, and an empty answer is
  // one byte.
  const std::size_t length = std::strlen(instance.reply.data()) + 1;
  return SendMessageNow(instance.socket, instance.reply.data(), length);
}

void CPipeServer::ClosePipeInstance(std::size_t index) {
  CloseMessageSocket(instances_[index]->socket);
  instances_.erase(instances_.begin() + static_cast<std::ptrdiff_t>(index));
  accept_paused_ = false;  // a place is free again
}

}  // namespace qel
