/*
 * Runs one TLS client conversation over the socket client: ConnectToHost tries the current
 * endpoint and then one failover, and each attempt goes TCP connect, handshake, stream sizes and
 * optional certificate check in that order. BuildEnvelope must run before ExchangeWithHost, which
 * encrypts that text as one record and gathers decrypted records until the two leading length
 * bytes are matched. The handshake, the reply read and renegotiation all share input_ and held_:
 * undecrypted bytes are kept at the buffer start by KeepUnused and read on by the next step, so
 * bytes left after the handshake open the reply read. Disconnect sends the close notification only
 * once the channel is marked up.
 */
#include "hostlink/HostSslSession.h"

#include <cstring>

#include "foundation/ConfigStore.h"
#include "foundation/Logger.h"
#include "foundation/ParamIndex.h"
#include "foundation/TextHelpers.h"
#include "hostlink/HostEvents.h"
#include "platform/Socket.h"
#include "platform/TlsCertificateCheck.h"
#include "processor/HostText.h"
#include "transaction/Request.h"
#include "transaction/SaleNames.h"
#include "transaction/XmlElement.h"

namespace qel {
namespace {

// Codes for failures this session detects itself; socket failures while reading during the
// handshake and certificate policy errors carry the library or socket code instead.
constexpr int kSendToHostFailed = 3003;
constexpr int kReadFromHostFailed = 3007;
constexpr int kNoReplyFromHost = 3010;
constexpr int kEncryptFailed = 3012;
constexpr int kInitializeFailed = 3102;
constexpr int kHandshakeSendFailed = 3103;
constexpr int kStreamSizesFailed = 3104;
constexpr int kShutdownTokenRefused = 3106;
constexpr int kMessageTooLarge = 3107;
constexpr int kCertificateCheckFailed = 3124;

// Called right after the failed send or receive, so the number it reports belongs to that call.
int SocketError() { return static_cast<int>(LastSocketError()); }

}  // namespace

CHostSslSession::CHostSslSession(const CSecurityProvider& provider) : provider_(provider) {}

// Disconnect runs first because the close notification needs the context that DeleteContext then
// drops.
CHostSslSession::~CHostSslSession() {
  Disconnect();
  message_buffer_.clear();
  DeleteContext();
}

bool CHostSslSession::ConnectToHost(bool combined_error_text) {
  const CParamSet params = g_configStore.GetParamSettings().GetParamSet();
  // The parameter is in seconds: a value of 15 gives 15000 ms, used for each connect attempt,
  // primary and secondary alike.
  const int timeout_ms = static_cast<int>(ParamNumber(params, ParamIndex::kIpConnectTimeout) * 1000);

  const CHostEndpoint first = g_hostList.GetCurrent();
  if (ConnectAndHandshake(first.GetHost(), LeadingInt32(first.GetPort()), timeout_ms)) return true;
  const std::string first_error = GetErrorText();
  Log(GetLogger(), "%s", ("Connect Failed Primary  - " + first_error).c_str());  // best effort
  // A host link that stops tries no other host: its connect or handshake would end at once.
  if (g_hostShutdownEvent.IsSet()) return false;

  // Failover is given the endpoint that failed and returns the one to try next.
  const CHostEndpoint second = g_hostList.Failover(first);
  if (ConnectAndHandshake(second.GetHost(), LeadingInt32(second.GetPort()), timeout_ms)) return true;
  const std::string second_error = GetErrorText();
  Log(GetLogger(), "%s", ("Connect Failed Secondary - " + second_error).c_str());  // best effort
  // Without combined_error_text the error text left behind is the secondary's alone.
  if (combined_error_text) SetErrorText("Primary  - " + first_error + "\r\nSecondary - " + second_error);
  (void)g_hostList.Failover(second);  // the list points at the first endpoint again
  return false;
}

bool CHostSslSession::ConnectAndHandshake(const std::string& host, int port, int timeout_ms) {
  if (!ConnectToServerByHostName(host, port, timeout_ms)) {
    Log(GetLogger(), "ConnectToServerByHostName - Failed - [%d]%s ", GetErrorCode(), GetErrorText().c_str());
    return false;
  }
  // Set before the handshake: the first Initialize names this host as the target, and
  // VerifyServerCertificate checks the certificate against it.
  server_name_ = host;
  // The handshake bound starts here, after the TCP connect, so a slow connect does not shorten it.
  if (!PerformClientHandshake(Deadline::In(handshake_timeout_ms_))) {
    // No close notification here: channel_up_ is still false, so Disconnect only deletes the
    // context and closes the socket.
    Disconnect();
    Log(GetLogger(), "PerformClientHandshake - Faied - [%d]%s ", GetErrorCode(), GetErrorText().c_str());
    return false;
  }
  if (!SetContextSizes()) {
    (void)SendCloseNotify();  // the session is given up either way
    Disconnect();
    Log(GetLogger(), "SetContextSizes - Faied - [%d]%s ", GetErrorCode(), GetErrorText().c_str());
    return false;
  }
  // From here Disconnect itself sends the close notification.
  channel_up_ = true;
  if (!PerformCertVerification()) {
    (void)SendCloseNotify();  // the session is given up either way
    Disconnect();
    Log(GetLogger(), "PerformCertVerification - Faied - [%d]%s ", GetErrorCode(), GetErrorText().c_str());
    return false;
  }
  return true;
}

// Drops any earlier context and held bytes, so a new handshake never reads records of an old one;
// the first Initialize must ask to continue, and its token is the first message sent.
bool CHostSslSession::PerformClientHandshake(const Deadline& deadline) {
  DeleteContext();
  held_ = 0;
  context_ = std::make_unique<TlsClientContext>(provider_.GetCredentials());
  std::string token;
  std::size_t extra = 0;
  const SecurityStatus status = context_->Initialize(server_name_, {}, token, extra);
  if (status != sec::kContinueNeeded) {
    SetError(kInitializeFailed, FormatText("InitializeSecurityContext Failed (A) - Status = %d", status));
    context_.reset();
    return false;
  }
  if (!token.empty()) {
    const int sent = SendRaw(token.data(), token.size());
    if (sent == -1 || sent == 0) {
      SetError(kHandshakeSendFailed, FormatText("Socket Error %d sending to server (A)", SocketError()));
      context_.reset();
      return false;
    }
  }
  // Marks the context as one Disconnect must delete.
  context_valid_ = true;
  return ClientHandshakeLoop(deadline) == sec::kOk;
}

// Reads only when nothing is held or the library wants more of a message; otherwise it feeds held
// bytes again. For example, when two handshake messages arrive in one read, the first Initialize
// uses one, extra names the rest, KeepUnused moves them to the front, and the next round feeds
// them without reading.
SecurityStatus CHostSslSession::ClientHandshakeLoop(const Deadline& deadline) {
  bool read = true;
  SecurityStatus status = sec::kContinueNeeded;
  while (status == sec::kContinueNeeded || status == sec::kIncompleteMessage ||
         status == sec::kIncompleteCredentials) {
    if (held_ == 0 || status == sec::kIncompleteMessage) {
      if (read) {
        const int received = ReceiveMore(deadline);
        if (received == -1) {
          const int error = SocketError();
          SetError(error, FormatText("Socket Error %d receiving from server", error));
          return sec::kInternalError;
        }
        if (received == 0) {
          SetError(kHandshakeSendFailed, "Server disconnected unexpectedly.");
          return sec::kInternalError;
        }
      } else {
        read = true;
      }
    }
    std::string token;
    std::size_t extra = 0;
    // The server name goes only into the first Initialize; later calls pass just the held bytes.
    status = context_->Initialize({}, std::string_view(input_.data(), held_), token, extra);
    if (!token.empty()) {
      const int sent = SendRaw(token.data(), token.size());
      if (sent == -1 || sent == 0) {
        SetError(kHandshakeSendFailed, FormatText("Socket Error %d sending to Server(B)", SocketError()));
        return sec::kInternalError;
      }
    }
    // The held bytes stay where they are and the next round appends more behind them.
    if (status == sec::kIncompleteMessage) continue;
    if (status != sec::kOk && status != sec::kContinueNeeded && status != sec::kIncompleteCredentials) {
      SetError(kInitializeFailed, FormatText("InitializeSecurityContext Failed(B) - Status = %d", status));
      return status;
    }
    // With kOk the bytes left already belong to the data stream: the reply read opens them.
    KeepUnused(extra);
    if (status == sec::kIncompleteCredentials) {
      // No client certificate is offered: go on without reading.
      status = sec::kContinueNeeded;
      read = false;
    }
  }
  return status;
}

// Appends into the free space behind the held bytes: with 100 held and 400 received, held_ becomes
// 500.
int CHostSslSession::ReceiveMore(const Deadline& deadline) {
  const int received = ReceiveWithTimeout(input_.data() + held_, input_.size() - held_, deadline);
  if (received > 0) held_ += static_cast<std::size_t>(received);
  return received;
}

// The unused bytes are the tail of the held ones, and memmove is used because source and target
// may overlap. With held_ 500 and unused 120, bytes 380 to 499 move to 0 to 119 and held_ becomes
// 120; unused 0 just empties the buffer.
void CHostSslSession::KeepUnused(std::size_t unused) {
  if (unused > 0) std::memmove(input_.data(), input_.data() + held_ - unused, unused);
  held_ = unused;
}

bool CHostSslSession::SetContextSizes() {
  TlsStreamSizes sizes;
  const SecurityStatus status = context_->QueryStreamSizes(sizes);
  if (status != sec::kOk) {
    SetError(kStreamSizesFailed,
             FormatText("QueryContextAttributes return Error - %d(SetContextSizes)", status));
    return false;
  }
  sizes_ = sizes;
  // Room for one whole record: with header 5, maximum 16384 and trailer 36 the buffer holds 16425
  // bytes. EncryptAndSend relies on this size being 0 before a connect.
  message_buffer_.assign(std::size_t{sizes.header} + sizes.maximum_message + sizes.trailer, '\0');
  return true;
}

bool CHostSslSession::PerformCertVerification() {
  const CParamSet params = g_configStore.GetParamSettings().GetParamSet();
  // With the parameter off, any certificate the handshake accepted is kept without this check.
  if (!ParamIsYes(params, ParamIndex::kVerifySslCertificate)) return true;
  // A certificate that fails the standard check is refused, whatever names it carries.
  return VerifyServerCertificate();
}

// An empty server name is refused before any chain is built; each failing step of the check gets
// its own message, and only a policy error sets the library's status as the error code.
bool CHostSslSession::VerifyServerCertificate() {
  if (server_name_.empty()) {
    SetError(kCertificateCheckFailed,
             "VerifyServerCertificate Failed (A) - The target principal name is incorrect.");
    return false;
  }
  const Result<std::shared_ptr<const TlsTrustStore>> trust = provider_.GetTrustAnchors();
  if (!trust.IsOk()) {
    SetError(kCertificateCheckFailed,
             FormatText("CertGetCertificateChain Failed (D) Errod %d", sec::kNoCredentials) + " " +
                 trust.ErrorText());
    return false;
  }
  const CertCheckResult result = CheckServerCertificate(*context_, *trust.Value(), server_name_);
  switch (result.step) {
    case CertCheckStep::kPassed:
      return true;
    case CertCheckStep::kNoCertificate:
      SetError(kCertificateCheckFailed,
               FormatText("VerifyServerCertificate Failed (C) - Status = %d", result.status));
      return false;
    case CertCheckStep::kChainFailed:
      SetError(kCertificateCheckFailed,
               FormatText("CertGetCertificateChain Failed (D) Errod %d", result.status));
      return false;
    case CertCheckStep::kPolicyFailed:
      SetError(kCertificateCheckFailed,
               FormatText("VerifyCertificateChain Failed (E) - Status = %d", result.status));
      return false;
    case CertCheckStep::kPolicyError:
      SetError(result.status,
               FormatText("VerifyCertificateChain Failed (F) - Error = %d more: ", result.status) +
                   CertStatusText(result.status));
      return false;
  }
  // A step value outside the listed ones is refused.
  return false;
}

std::string CHostSslSession::CertStatusText(std::int32_t status) {
  // The status is compared by its bit pattern, so a negative 32-bit status still matches these
  // unsigned constants.
  switch (static_cast<std::uint32_t>(status)) {
    case 0x800B0101:
      return "SSL Certificate is Expired.";
    case 0x800B0102:
      return "CERT_E_VALIDITYPERIODNESTING";
    case 0x800B0103:
      return "CERT_E_ROLE";
    case 0x800B0104:
      return "CERT_E_PATHLENCONST";
    case 0x800B0105:
      return "CERT_E_CRITICAL";
    case 0x800B0106:
      return "CERT_E_PURPOSE";
    case 0x800B0107:
      return "CERT_E_ISSUERCHAINING";
    case 0x800B0108:
      return "CERT_E_MALFORMED";
    case 0x800B0109:
      return "SSL Certificate - Untrusted Root";
    case 0x800B010A:
      return "CERT_E_CHAINING";
    case 0x800B010B:
      return "TRUST_E_FAIL";
    case 0x800B010C:
      return "SSL Certificate Has Been Revoked.";
    case 0x800B010D:
      return "CERT_E_UNTRUSTEDTESTROOT";
    case 0x800B010E:
      return "CERT_E_REVOCATION_FAILURE";
    case 0x800B010F:
      return "SSL Certificate Common Name Does Not Match.";
    case 0x800B0110:
      return "CERT_E_WRONG_USAGE";
    default:
      return "CERT_E_UNKNOWN";
  }
}

// Applying the shutdown token makes the next Initialize, given no input, produce the closing
// message; a failed send here sets no error code.
bool CHostSslSession::SendCloseNotify() {
  if (context_ == nullptr) return false;
  if (context_->ApplyShutdownToken() != sec::kOk) {
    SetErrorCode(kShutdownTokenRefused);
    return false;
  }
  std::string token;
  std::size_t extra = 0;
  if (context_->Initialize({}, {}, token, extra) != sec::kOk) {
    SetErrorCode(kInitializeFailed);
    return false;
  }
  if (!token.empty()) {
    const int sent = SendRaw(token.data(), token.size());
    if (sent == -1 || sent == 0) return false;
  }
  return true;
}

void CHostSslSession::DeleteContext() {
  context_.reset();
  context_valid_ = false;
}

void CHostSslSession::Disconnect() {
  // The close notification goes out before the context is deleted, as it is produced by that
  // context.
  if (channel_up_) (void)SendCloseNotify();  // best effort: the socket closes right after
  channel_up_ = false;
  if (context_valid_) DeleteContext();
  (void)Close();  // always true
}

bool CHostSslSession::BuildEnvelope(const CRequest& request) {
  const std::string store_id = ClientRefNumberText(request.m_StoreId);
  // "XX" holds the place of the two length bytes, which EncryptAndSend overwrites; the payload is
  // escaped so its text cannot close the envelope's elements.
  request_text_ =
      "XX<BinaryMsgReq>\r\n<Version>1.0</Version>\r\n<MsgSet>TEXT-EAST</MsgSet>\r\n"
      "<ProcessMode>PRODUCTION</ProcessMode>\r\n<ClientRefNumber>" +
      store_id + "</ClientRefNumber>\r\n<Payload>" + EscapeXmlText(request.m_Reply.m_HostRequestText) +
      "</Payload></BinaryMsgReq>\r\n";
  return true;
}

bool CHostSslSession::EncryptAndSend(const char* bytes, std::size_t length) {
  // One request goes out as exactly one record, so anything over the record limit is refused
  // rather than split.
  if (length > sizes_.maximum_message) {
    SetError(kMessageTooLarge, "Message too large to Send!.");
    return false;
  }
  if (context_ == nullptr || message_buffer_.size() < sizes_.header + length) {
    SetError(kEncryptFailed,
             FormatText("Error 0x%x Encrypting Message.", static_cast<unsigned>(sec::kInvalidHandle)));
    return false;
  }
  char* data = message_buffer_.data() + sizes_.header;
  std::memcpy(data, bytes, length);
  // The length goes in big-endian over the "XX": a 300-byte text gets bytes 0x01 and 0x2C. A text
  // shorter than two bytes is sent as it is.
  if (length >= 2) {
    data[0] = static_cast<char>((length >> 8) & 0xFF);
    data[1] = static_cast<char>(length & 0xFF);
  }
  std::string record;
  const SecurityStatus status = context_->Encrypt(std::string_view(data, length), record);
  if (status != sec::kOk) {
    SetError(kEncryptFailed, FormatText("Error 0x%x Encrypting Message.", static_cast<unsigned>(status)));
    return false;
  }
  const int sent = SendRaw(record.data(), record.size());
  if (sent == -1 || sent == 0) {
    SetError(kSendToHostFailed, FormatText("Socket Error %d sending to Host", SocketError()));
    return false;
  }
  return true;
}

// The request-sent flag stays true after a send whose reply fails or does not parse, and is
// cleared only for a reply Parse accepts.
bool CHostSslSession::ExchangeWithHost() {
  reply_.Reset();
  reply_.SetRequestSent(false);
  if (!EncryptAndSend(request_text_.data(), request_text_.size())) return false;
  reply_.SetRequestSent(true);
  const int received = ReceiveReply(Deadline::In(reply_timeout_ms_));
  if (received <= 0) return false;
  if (reply_.Parse(reply_text_.data(), reply_text_.size())) {
    reply_.SetRequestSent(false);
    return true;
  }
  // For example StatusCode 12 with StatusMsg "BAD" gives the text "GA:12-BAD".
  SetErrorText("GA:" + std::to_string(reply_.GetStatusCode()) + "-" + reply_.GetStatusMsg());
  return false;
}

// Returns the reply's size when complete, 0 when nothing more came in time, and -1 on a read or
// decryption error; the size and deadline checks run after every record, so a host that keeps
// sending cannot hold this loop.
int CHostSslSession::ReceiveReply(const Deadline& deadline) {
  reply_text_.clear();
  incomplete_logged_ = false;
  for (;;) {
    std::size_t count = 0;
    switch (ReceiveAndDecrypt(count, deadline)) {
      case ReceiveOutcome::kRecordDecrypted:
        if (IsReplyComplete()) return static_cast<int>(reply_text_.size());
        if (reply_text_.size() > kLongestReply) {
          // No envelope is this long: the reply is broken, and nothing more of it is read.
          SetError(kReadFromHostFailed, "Host unexpectedly disconnected.(ReceiveAndDecrypt)");
          return -1;
        }
        if (deadline.Passed()) {
          // A host that keeps sending records without finishing its reply gets no more time.
          SetError(kNoReplyFromHost, "Timeout Waiting for Verifiable Packet from Host (ReceiveAndDecrypt)");
          return 0;
        }
        break;
      case ReceiveOutcome::kNothingArrived:
        return 0;
      case ReceiveOutcome::kHostEndedSession:
        // Only data from this last call counts: when the host ends the session in a call that
        // decrypted nothing, 0 is returned even if earlier records added text.
        return count > 0 ? static_cast<int>(reply_text_.size()) : 0;
      case ReceiveOutcome::kFailed:
        return -1;
    }
  }
}

// The two leading bytes give the whole length, themselves included: 0x01 0x2C announces 300,
// complete when exactly 300 bytes are gathered; a text longer than announced never matches.
bool CHostSslSession::IsReplyComplete() const {
  if (reply_text_.size() <= 1) return false;
  const std::size_t announced =
      256u * static_cast<unsigned char>(reply_text_[0]) + static_cast<unsigned char>(reply_text_[1]);
  return reply_text_.size() == announced;
}

CHostSslSession::ReceiveOutcome CHostSslSession::ReceiveAndDecrypt(std::size_t& count,
                                                                   const Deadline& deadline) {
  // Decrypts held records one after another in a single call, returning after a record once
  // nothing is held, the size limit is passed or the deadline is reached.
  count = 0;
  for (;;) {
    std::string data;
    std::size_t extra = 0;
    const SecurityStatus status =
        held_ == 0 ? sec::kIncompleteMessage
                   : context_->Decrypt(std::string_view(input_.data(), held_), data, extra);
    if (status == sec::kIncompleteMessage) {
      if (held_ > 0 && !incomplete_logged_) {
        incomplete_logged_ = true;
        Log(GetLogger(), "Got incomplete message going to read some more.... \n");  // best effort
      }
      const int received = ReceiveMore(deadline);
      if (received == -1) {
        SetError(kReadFromHostFailed, FormatText("Socket Error %d reading data from Host", SocketError()));
        return ReceiveOutcome::kFailed;
      }
      // With part of a record held, time left and no host-link stop, an empty read means the host
      // dropped the connection mid-record; otherwise it counts as a timeout.
      if (received == 0 && held_ > 0 && !deadline.Passed() && !g_hostShutdownEvent.IsSet()) {
        SetError(kReadFromHostFailed, "Host unexpectedly disconnected.(ReceiveAndDecrypt)");
        return ReceiveOutcome::kFailed;
      }
      if (received == 0) {
        SetError(kNoReplyFromHost, "Timeout Waiting for Verifiable Packet from Host (ReceiveAndDecrypt)");
        return ReceiveOutcome::kNothingArrived;
      }
      continue;
    }
    if (status == sec::kContextExpired) {
      SetErrorText("Host Signaled End of Session. (ReceiveAndDecrypt)");
      return ReceiveOutcome::kHostEndedSession;
    }
    // A renegotiation status still carries decrypted data, which is kept like any other record's.
    if (status != sec::kOk && status != sec::kRenegotiate) {
      SetErrorText(FormatText("Error 0x%x returned by DecryptMessage.", static_cast<unsigned>(status)));
      return ReceiveOutcome::kFailed;
    }
    reply_text_ += data;
    count += data.size();
    KeepUnused(extra);
    // The host asked for new keys: the library's answer goes out, and the new handshake
    // runs on in the records that follow, with the reply wherever it comes among them.
    if (status == sec::kRenegotiate && !SendHandshakeAnswer()) {
      SetErrorText("Error occured during Renegotiate attempt requested by Host.");
      return ReceiveOutcome::kFailed;
    }
    if (held_ == 0 || reply_text_.size() > kLongestReply || deadline.Passed()) {
      return ReceiveOutcome::kRecordDecrypted;
    }
  }
}

// Initialize gets no new input here; an empty token means the library has nothing to send yet, and
// the new handshake's messages are fed in later through Decrypt.
bool CHostSslSession::SendHandshakeAnswer() {
  std::string token;
  std::size_t extra = 0;
  const SecurityStatus status = context_->Initialize({}, {}, token, extra);
  if (status != sec::kOk && status != sec::kContinueNeeded) return false;
  if (token.empty()) return true;
  const int sent = SendRaw(token.data(), token.size());
  return sent != -1 && sent != 0;
}

}  // namespace qel
