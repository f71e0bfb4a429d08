#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/PollableEvent.h"

namespace qel {

// Answers one query: reply (capacity bytes, always 4096) starts as empty text and must
// be left holding a NUL-terminated text of at most capacity - 1 characters.
using PipeQueryCallback = void (*)(void* user_data, const char* request, char* reply, std::size_t capacity);

// The decimal digits of number in reverse order, each digit 1..9 as the letter 'A'..'I'
// and 0 as 'J' (5090 gives "JIJE"); the pipe's name is built from the process id so.
std::string EncodeNumberAsLetters(std::uint32_t number);

// The local query server: a message socket (the pipe) at <folder>/<name> that serves up to
// 255 clients at once on one thread of its own. Each request message (up to 4096 bytes,
// read up to its first NUL) is answered by one message: the callback's text and one NUL.
// A longer message, a failed transfer or a client that closes ends that client only. The
// setters, Start, Stop and the destructor belong to the owner's thread; the callback runs
// on the server thread, one request at a time.
class CPipeServerThread {
 public:
  static constexpr std::size_t kMessageSize = 4096;
  static constexpr int kMaxInstances = 255;

  CPipeServerThread() = default;
  CPipeServerThread(const CPipeServerThread&) = delete;
  CPipeServerThread& operator=(const CPipeServerThread&) = delete;
  // Stops the server thread when it still runs.
  ~CPipeServerThread();

  // Secure: only the same user can connect (socket file mode 0600).
  void SetSecure(bool secure) { secure_ = secure; }
  void SetUserData(void* user_data) { user_data_ = user_data; }
  void SetCallback(PipeQueryCallback callback) { callback_ = callback; }
  // The folder the pipe lives in (the runtime folder).
  void SetFolder(const std::string& folder) { folder_ = folder; }

  // Makes the pipe and starts the server thread. False, with the reason in GetLastError
  // (an errno value), when the pipe or the thread cannot be made, or it already runs.
  [[nodiscard]] bool Start(const std::string& name);
  // Ends the server thread and removes the pipe; every client's connection is closed.
  // True when the thread ended cleanly; false when it was not started or its wait failed.
  [[nodiscard]] bool Stop();
  // True from a successful Start until Stop, unless the thread ended by itself.
  bool IsRunning() const;

  int GetLastError() const { return last_error_; }
  // The pipe's path (folder/name) of the last Start.
  const std::string& GetPath() const { return path_; }

 private:
  void ThreadProc(int listener);

  bool secure_ = false;
  void* user_data_ = nullptr;
  PipeQueryCallback callback_ = nullptr;
  std::string folder_;
  std::string path_;
  int last_error_ = 0;

  PollableEvent stop_event_;
  std::thread thread_;
  std::atomic<bool> thread_ended_{true};
  int exit_code_ = 0;  // written by the server thread before it ends, read after the join
};

}  // namespace qel
