#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "clients/PipeServerThread.h"

namespace qel {

// The loop of the query server thread: waits for the stop event, new clients and client
// requests in one wait, accepts clients while fewer than 255 are connected, and answers
// each request through the callback. Lives on the server thread for the thread's whole
// life and owns the listening socket and every client connection; not shared.
class CPipeServer {
 public:
  CPipeServer(int stop_descriptor, int listener, void* user_data, PipeQueryCallback callback);
  CPipeServer(const CPipeServer&) = delete;
  CPipeServer& operator=(const CPipeServer&) = delete;
  // Closes every client connection and the listening socket.
  ~CPipeServer();

  // 1 when the stop event ended the loop; 0 when the wait itself failed.
  [[nodiscard]] int Run();

 private:
  // One connected client with its request and reply buffers.
  struct CPipeInstance {
    int socket = -1;
    std::array<char, CPipeServerThread::kMessageSize + 1> request{};
    std::array<char, CPipeServerThread::kMessageSize> reply{};
  };

  void AcceptClients();
  // Reads and answers one request; false when the client's connection is to be closed.
  [[nodiscard]] bool ServeRequest(CPipeInstance& instance);
  void ClosePipeInstance(std::size_t index);

  const int stop_descriptor_;
  const int listener_;
  void* const user_data_;
  const PipeQueryCallback callback_;
  std::vector<std::unique_ptr<CPipeInstance>> instances_;
  // Set when accepting failed for want of resources: the listener is not watched again
  // until a client leaves or a pause has passed, so a waiting client cannot make it spin.
  bool accept_paused_ = false;
};

}  // namespace qel
