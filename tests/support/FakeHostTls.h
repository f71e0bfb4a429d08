#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace qel::test {

// The server end of one TLS connection of a fake processor host, on OpenSSL with memory
// BIOs so that every byte on the socket passes through here: sends never raise SIGPIPE,
// a reply can be cut inside its TLS record or sent a byte at a time, and every wait ends
// at its deadline or as soon as stop_descriptor turns readable. Owns the socket. One thread.
class TlsServerConnection {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  enum class Result { kOk, kClosed, kTimedOut, kStopped, kFailed };

  TlsServerConnection(SSL_CTX* context, int socket, int stop_descriptor);
  ~TlsServerConnection();
  TlsServerConnection(const TlsServerConnection&) = delete;
  TlsServerConnection& operator=(const TlsServerConnection&) = delete;

  // From now on every byte goes out alone (in a TCP segment of its own), gap after the one
  // before; a zero gap sends as usual.
  void SetByteGap(std::chrono::milliseconds gap);

  [[nodiscard]] Result Handshake(Deadline deadline);
  // TLS 1.3 only: sends data as application data in the same write as the host's
  // Finished, before the client's Finished has come, then completes the handshake.
  [[nodiscard]] Result HandshakeSendingEarly(const std::string& data, Deadline deadline);
  // Asks the client for new keys (TLS 1.2: a HelloRequest; TLS 1.3: a key update the
  // client must answer) and sends bytes as application data right behind it, in one write.
  [[nodiscard]] Result AskForNewKeys(const std::string& bytes, Deadline deadline);
  // Reads and drops what the client sends, answering its handshake messages, until the
  // deadline (kTimedOut), the client's close or the stop.
  [[nodiscard]] Result DropUntil(Deadline deadline);
  // Exactly count bytes of application data.
  [[nodiscard]] Result Read(std::size_t count, std::string& bytes, Deadline deadline);
  [[nodiscard]] Result Write(const std::string& bytes, Deadline deadline);
  // Encrypts bytes and sends only the first half of what that makes.
  [[nodiscard]] Result WriteHalf(const std::string& bytes, Deadline deadline);
  [[nodiscard]] Result SendCloseNotify(Deadline deadline);
  // Holds the connection until the peer closes it (kClosed), the deadline or the stop.
  [[nodiscard]] Result WaitForPeerClose(Deadline deadline);

 private:
  template <typename Operation>
  Result Run(Operation operation, Deadline deadline);
  // Waits for the socket (events) or the stop descriptor until the deadline.
  Result Wait(short events, Deadline deadline);
  Result Receive(Deadline deadline);
  Result SendRaw(const std::string& bytes, Deadline deadline);
  // What OpenSSL has written and not yet sent.
  std::string TakeOutput();

  // Runs write (OpenSSL writing into network_out_) and sends all it wrote in one go.
  Result WriteAtOnce(const std::function<bool()>& write, Deadline deadline);

  int socket_;
  const int stop_descriptor_;
  std::chrono::milliseconds byte_gap_{0};
  SSL* ssl_ = nullptr;
  BIO* network_in_ = nullptr;   // owned by ssl_
  BIO* network_out_ = nullptr;  // owned by ssl_
};

}  // namespace qel::test
