#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostlink/HostList.h"
#include "hostlink/HostResponseParser.h"
#include "hostlink/SecurityProvider.h"
#include "hostlink/SocketClient.h"
#include "platform/Deadline.h"
#include "platform/TlsClientContext.h"

namespace qel {

class CRequest;

// One TLS conversation with the processor host: connects to the current endpoint of
// g_hostList (failing over to the other one once), runs the TLS client handshake,
// checks the host's certificate when VERIFY SSL CERTIFICATE is "Y", sends one request
// in its BinaryMsgReq envelope as one record and reads the reply. Every wait runs against
// an absolute deadline set when its step starts, whatever the host sends meanwhile
// (trickled bytes, key updates, new handshakes): the TCP connect against IP CONNECT
// TIMEOUT, the TLS handshake against kHandshakeTimeoutMs from the end of the connect, the
// reply against the reply wait from the request sent. Bytes the host sends behind its
// last handshake message are the first ones the reply read opens. A host may ask for new
// keys at any time (a TLS 1.2 renegotiation, a TLS 1.3 key update); records that come
// before, during or after the new handshake are read in order. A reply is at most
// kLongestReply bytes (its envelope's 16-bit length): a longer one fails as a reply cut
// short, and memory stays bounded. Borrows the provider's credentials and trust anchors
// (the provider must outlive the session). One session per request; it belongs to one
// thread at a time.
class CHostSslSession : public CSocketClient {
 public:
  static constexpr int kReplyTimeoutMs = 35000;
  // The whole TLS handshake, from the end of the TCP connect to the host's last handshake
  // message.
  static constexpr int kHandshakeTimeoutMs = 20000;
  // The longest reply the envelope's two length bytes can announce.
  static constexpr std::size_t kLongestReply = 65535;
  static constexpr std::size_t kReceiveBufferSize = 65536;

  explicit CHostSslSession(const CSecurityProvider& provider = g_securityProvider);
  ~CHostSslSession() override;

  // Connects and secures a conversation with the current endpoint, failing over once
  // (not while the host link stops: g_hostShutdownEvent ends the connect and the handshake
  // at once). With combined_error_text the last error text names both endpoints' failures.
  [[nodiscard]] bool ConnectToHost(bool combined_error_text);
  // Sets the request text: the envelope around the request's host request text. Always true.
  [[nodiscard]] bool BuildEnvelope(const CRequest& request);
  // Sends the request text and reads and parses the reply; the reply record then holds
  // Payload, StatusCode, StatusMsg and the request-sent flag.
  [[nodiscard]] bool ExchangeWithHost();
  const CHostResponseParser& GetReply() const { return reply_; }
  // Sends the close notification when the channel is up, ends the context, closes the socket.
  void Disconnect();

  // The text for a certificate policy error (0x800B0101 to 0x800B0110), else "CERT_E_UNKNOWN".
  static std::string CertStatusText(std::int32_t status);

  // The reply wait of ExchangeWithHost (kReplyTimeoutMs unless changed, for tests).
  void SetReplyTimeout(int timeout_ms) { reply_timeout_ms_ = timeout_ms; }
  // The handshake bound (kHandshakeTimeoutMs unless changed, for tests).
  void SetHandshakeTimeout(int timeout_ms) { handshake_timeout_ms_ = timeout_ms; }
  // The request text BuildEnvelope made (length bytes still "XX").
  const std::string& GetRequestText() const { return request_text_; }
  // The largest message one record carries, once connected (0 before).
  std::uint32_t GetMaximumMessage() const { return sizes_.maximum_message; }

 private:
  // What ReceiveAndDecrypt reports to ReceiveReply.
  enum class ReceiveOutcome { kRecordDecrypted, kFailed, kNothingArrived, kHostEndedSession };

  [[nodiscard]] bool ConnectAndHandshake(const std::string& host, int port, int timeout_ms);
  [[nodiscard]] bool PerformClientHandshake(const Deadline& deadline);
  [[nodiscard]] SecurityStatus ClientHandshakeLoop(const Deadline& deadline);
  [[nodiscard]] bool SetContextSizes();
  [[nodiscard]] bool PerformCertVerification();
  [[nodiscard]] bool VerifyServerCertificate();
  [[nodiscard]] bool SendCloseNotify();
  [[nodiscard]] bool EncryptAndSend(const char* bytes, std::size_t length);
  [[nodiscard]] int ReceiveReply(const Deadline& deadline);
  [[nodiscard]] ReceiveOutcome ReceiveAndDecrypt(std::size_t& count, const Deadline& deadline);
  // Reads what the host sends next behind the held bytes: the count, 0 at the deadline, on a
  // closed connection or a host-link stop, -1 on error.
  [[nodiscard]] int ReceiveMore(const Deadline& deadline);
  // Keeps the last `unused` held bytes, at the start of the input buffer.
  void KeepUnused(std::size_t unused);
  // Sends what the library answers to the host's request for new keys.
  [[nodiscard]] bool SendHandshakeAnswer();
  bool IsReplyComplete() const;
  void DeleteContext();

  const CSecurityProvider& provider_;
  std::string server_name_;
  CHostResponseParser reply_;
  std::vector<char> message_buffer_;
  // Bytes received from the host and not yet used by the context: the first held_ of them.
  std::vector<char> input_ = std::vector<char>(kReceiveBufferSize);
  std::size_t held_ = 0;
  bool incomplete_logged_ = false;  // for the reply being read
  bool channel_up_ = false;
  bool context_valid_ = false;
  std::unique_ptr<TlsClientContext> context_;
  TlsStreamSizes sizes_;
  std::string request_text_;
  std::string reply_text_;
  int reply_timeout_ms_ = kReplyTimeoutMs;
  int handshake_timeout_ms_ = kHandshakeTimeoutMs;
};

}  // namespace qel
