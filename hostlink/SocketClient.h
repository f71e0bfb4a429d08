#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/Deadline.h"
#include "platform/Socket.h"

namespace qel {

// A TCP client socket to the processor host: name resolution, a connect that gives up
// after its time-out, a receive bounded by a deadline that also ends when the host link stops
// (g_hostShutdownEvent), a send, and a last error code and text that every layer above
// reports (9999: no error yet). A host-link stop ends a connect under way too. Belongs to
// the thread that made it.
class CSocketClient {
 public:
  static constexpr int kNoError = 9999;

  CSocketClient();
  CSocketClient(const CSocketClient&) = delete;
  CSocketClient& operator=(const CSocketClient&) = delete;
  virtual ~CSocketClient();

  [[nodiscard]] bool ConnectToServerByHostName(const std::string& host_name, int port, int timeout_ms);
  // ipv4 in host byte order. Fails as a time-out does (3006) when the host link stops first.
  [[nodiscard]] bool ConnectWithTimeout(std::uint32_t ipv4, int port, int timeout_ms);
  // Bytes received (what is already waiting is taken even once the deadline has passed);
  // 0 at the deadline, on a dead connection or a host-link stop; -1 on error.
  [[nodiscard]] int ReceiveWithTimeout(char* buffer, std::size_t size, const Deadline& deadline);
  // One plain receive.
  [[nodiscard]] int RawReceive(char* buffer, std::size_t size);
  // Bytes sent, -1 on error (3003), 0 when length is 0 (nothing is sent).
  [[nodiscard]] int SendRaw(const char* bytes, std::size_t length);
  bool BytesPending() const;
  bool IsConnectionAlive();
  [[nodiscard]] bool SetBlocking();
  [[nodiscard]] bool SetNonBlocking();
  // Always true.
  bool Close();

  int GetErrorCode() const { return error_code_; }
  std::string GetErrorText() const { return error_text_; }

 protected:
  void SetError(int code, std::string text);
  void SetErrorCode(int code) { error_code_ = code; }
  void SetErrorText(std::string text) { error_text_ = std::move(text); }

 private:
  SocketHandle socket_ = kInvalidSocket;
  SocketAddress peer_;
  int error_code_ = kNoError;
  std::string error_text_;
};

}  // namespace qel
