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
#include "platform/TlsClientContext.h"

namespace qel {

class CRequest;

// One TLS conversation with the processor host: connects to the current endpoint of
// g_hostList (failing over to the other one once), runs the TLS client handshake,
// checks the host's certificate when VERIFY SSL CERTIFICATE is "Y", sends one request
// in its BinaryMsgReq envelope as one record and reads the reply for up to the reply
// wait. Borrows the provider's credentials and trust anchors (the provider must outlive
// the session). One session per request; it belongs to one thread at a time.
class CHostSslSession : public CSocketClient {
 public:
  static constexpr int kReplyTimeoutMs = 35000;
  static constexpr int kHandshakeReceiveTimeoutMs = 10000;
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
  // The request text BuildEnvelope made (length bytes still "XX").
  const std::string& GetRequestText() const { return request_text_; }
  // The largest message one record carries, once connected (0 before).
  std::uint32_t GetMaximumMessage() const { return sizes_.maximum_message; }

 private:
  [[nodiscard]] bool ConnectAndHandshake(const std::string& host, int port, int timeout_ms);
  [[nodiscard]] bool PerformClientHandshake();
  [[nodiscard]] SecurityStatus ClientHandshakeLoop(std::string& extra_data, bool read_first);
  [[nodiscard]] bool SetContextSizes();
  [[nodiscard]] bool PerformCertVerification();
  [[nodiscard]] bool VerifyServerCertificate();
  [[nodiscard]] bool SendCloseNotify();
  [[nodiscard]] bool EncryptAndSend(const char* bytes, std::size_t length);
  [[nodiscard]] int ReceiveReply(int timeout_ms);
  [[nodiscard]] int ReceiveAndDecrypt(std::size_t& count, int timeout_ms);
  bool IsReplyComplete() const;
  void DeleteContext();

  const CSecurityProvider& provider_;
  std::string server_name_;
  CHostResponseParser reply_;
  std::vector<char> message_buffer_;
  bool channel_up_ = false;
  bool context_valid_ = false;
  std::unique_ptr<TlsClientContext> context_;
  TlsStreamSizes sizes_;
  std::string request_text_;
  std::string reply_text_;
  int reply_timeout_ms_ = kReplyTimeoutMs;
};

}  // namespace qel
