#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/PlatformErrors.h"

struct ssl_ctx_st;
struct ssl_st;
struct bio_st;

namespace qel {

// Outbound TLS client credentials in place of the original platform's credential
// handle: TLS 1.2 or later, the library's default security level, no client
// certificate, and no certificate check during the handshake (the session checks the
// server's certificate itself afterwards, see TlsCertificateCheck.h). Acquired once and
// then only read: contexts made from it may run on any number of threads at once.
class TlsClientCredentials {
 public:
  TlsClientCredentials() = default;
  TlsClientCredentials(const TlsClientCredentials&) = delete;
  TlsClientCredentials& operator=(const TlsClientCredentials&) = delete;
  ~TlsClientCredentials();

  // Initialises the TLS library once per process; false when it refused.
  [[nodiscard]] static bool LoadLibrary();

  // sec::kOk, or sec::kInternalError when the credentials could not be made.
  [[nodiscard]] SecurityStatus Acquire();
  void Free();
  bool IsValid() const { return context_ != nullptr; }

 private:
  friend class TlsClientContext;
  ssl_ctx_st* context_ = nullptr;
};

// The stream sizes of an established context: a record's header and trailer space
// and the largest message one record carries.
struct TlsStreamSizes {
  std::uint32_t header = 0;
  std::uint32_t trailer = 0;
  std::uint32_t maximum_message = 0;
  std::uint32_t buffers = 4;
  std::uint32_t block_size = 0;
};

// One client-side TLS conversation in the shape of the original platform's security
// context: the caller moves the bytes over its own socket. Initialize is called first
// with no input, then with the bytes received so far, until it answers kOk:
//   kContinueNeeded     send the output token (if any) and call again with more bytes;
//                       `extra` bytes at the end of the input were not used and must
//                       be passed again at the start of the next input,
//   kIncompleteMessage  the input holds no complete record: keep it all, read more,
//   kOk                 the handshake is done; `extra` trailing bytes of the input
//                       already belong to the data stream (Decrypt them),
//   anything else       the handshake failed (the output may hold an alert to send).
// Decrypt takes held bytes and opens the first complete record in them. After
// ApplyShutdownToken the next Initialize yields the close_notify bytes. Owns its TLS
// state; belongs to one thread at a time; must not outlive its credentials' owner.
class TlsClientContext {
 public:
  explicit TlsClientContext(const TlsClientCredentials& credentials);
  TlsClientContext(const TlsClientContext&) = delete;
  TlsClientContext& operator=(const TlsClientContext&) = delete;
  ~TlsClientContext();

  // The first call makes the conversation, with server_name as its SNI (not sent for an
  // IP address literal); later calls ignore server_name. output receives the token to
  // send (replaced, possibly empty).
  [[nodiscard]] SecurityStatus Initialize(std::string_view server_name, std::string_view input,
                                          std::string& output, std::size_t& extra);

  [[nodiscard]] SecurityStatus QueryStreamSizes(TlsStreamSizes& sizes) const;

  // Seals message (at most maximum_message bytes) into one record's bytes (replaced).
  [[nodiscard]] SecurityStatus Encrypt(std::string_view message, std::string& record);

  // Opens the first complete record of input: data gets its plaintext (appended; a
  // record that carries no application data adds nothing) and extra the count of
  // trailing input bytes not yet used. kIncompleteMessage: no complete record yet.
  // kContextExpired: the peer sent close_notify. kRenegotiate: the library has bytes
  // to send for the peer's request for new keys (call Initialize with no input to get
  // them); a new handshake then runs on in the records given to later Decrypt calls,
  // which also open the application data the peer sends before it is done.
  [[nodiscard]] SecurityStatus Decrypt(std::string_view input, std::string& data, std::size_t& extra);

  // Asks for the close_notify alert, handed out by the next Initialize.
  [[nodiscard]] SecurityStatus ApplyShutdownToken();

  // The library's conversation, for the certificate check; nullptr before Initialize.
  ssl_st* Connection() const { return ssl_; }

 private:
  [[nodiscard]] SecurityStatus Start(std::string_view server_name);
  // Writes the complete records at the start of input into the library; returns the
  // count of bytes written (0 when the first record is still incomplete).
  std::size_t FeedCompleteRecords(std::string_view input, bool first_only);
  // The count of fed bytes the library has not read; they are dropped from it, since the
  // caller hands them in again.
  std::size_t TakeUnreadInput();
  void TakeOutput(std::string& output);
  SecurityStatus FailureStatus(int ssl_error) const;

  ssl_ctx_st* const credentials_;
  ssl_st* ssl_ = nullptr;
  bio_st* incoming_ = nullptr;  // owned by ssl_
  bio_st* outgoing_ = nullptr;  // owned by ssl_
  bool shutdown_requested_ = false;
};

}  // namespace qel
