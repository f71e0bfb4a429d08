#include "platform/TlsClientContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <array>
#include <string>

#include "platform/Socket.h"

namespace qel {
namespace {

constexpr std::size_t kRecordHeader = 5;
// The longest record body the protocol allows (plaintext plus the most any cipher adds);
// a header that claims more is handed to the library at once, which refuses it.
constexpr std::size_t kLongestRecordBody = SSL3_RT_MAX_ENCRYPTED_LENGTH;

// The length of the complete record at the start of bytes, or 0 when it is not complete.
std::size_t CompleteRecordLength(std::string_view bytes) {
  if (bytes.size() < kRecordHeader) return 0;
  const std::size_t body = (static_cast<unsigned char>(bytes[3]) << 8) | static_cast<unsigned char>(bytes[4]);
  if (body > kLongestRecordBody) return bytes.size();
  return bytes.size() >= kRecordHeader + body ? kRecordHeader + body : 0;
}

// The original platform's status for what the library refused.
SecurityStatus StatusForLibraryError(unsigned long error) {
  if (ERR_GET_LIB(error) != ERR_LIB_SSL) return sec::kInternalError;
  switch (ERR_GET_REASON(error)) {
    case SSL_R_UNSUPPORTED_PROTOCOL:
    case SSL_R_WRONG_VERSION_NUMBER:
    case SSL_R_NO_SHARED_CIPHER:
    case SSL_R_NO_PROTOCOLS_AVAILABLE:
    case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
    case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
    case SSL_R_NO_CIPHERS_AVAILABLE:
      return sec::kAlgorithmMismatch;
    case SSL_R_DECRYPTION_FAILED_OR_BAD_RECORD_MAC:
    case SSL_R_TLSV1_ALERT_DECRYPT_ERROR:
      return sec::kDecryptFailure;
    case SSL_R_ENCRYPTED_LENGTH_TOO_LONG:
    case SSL_R_PACKET_LENGTH_TOO_LONG:
    case SSL_R_RECORD_LENGTH_MISMATCH:
      return sec::kInvalidToken;
    default:
      return sec::kIllegalMessage;
  }
}

}  // namespace

TlsClientCredentials::~TlsClientCredentials() { Free(); }

bool TlsClientCredentials::LoadLibrary() {
  return OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) == 1;
}

SecurityStatus TlsClientCredentials::Acquire() {
  Free();
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) return sec::kInternalError;
  // The handshake takes any certificate; the session checks it itself once it is done.
  SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1) {
    SSL_CTX_free(context);
    ERR_clear_error();
    return sec::kInternalError;
  }
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  context_ = context;
  return sec::kOk;
}

void TlsClientCredentials::Free() {
  SSL_CTX_free(context_);
  context_ = nullptr;
}

TlsClientContext::TlsClientContext(const TlsClientCredentials& credentials)
    : credentials_(credentials.context_) {}

TlsClientContext::~TlsClientContext() { SSL_free(ssl_); }

SecurityStatus TlsClientContext::Start(std::string_view server_name) {
  if (credentials_ == nullptr) return sec::kNoCredentials;
  ssl_ = SSL_new(credentials_);
  incoming_ = BIO_new(BIO_s_mem());
  outgoing_ = BIO_new(BIO_s_mem());
  if (ssl_ == nullptr || incoming_ == nullptr || outgoing_ == nullptr) {
    BIO_free(incoming_);
    BIO_free(outgoing_);
    SSL_free(ssl_);
    ssl_ = nullptr;
    incoming_ = outgoing_ = nullptr;
    ERR_clear_error();
    return sec::kInsufficientMemory;
  }
  // A memory source that is empty asks for more rather than reporting the end.
  BIO_set_mem_eof_return(incoming_, -1);
  SSL_set_bio(ssl_, incoming_, outgoing_);
  SSL_set_connect_state(ssl_);
  const std::string name(server_name);
  if (!name.empty() && !IsIpAddressLiteral(name) && SSL_set_tlsext_host_name(ssl_, name.c_str()) != 1) {
    ERR_clear_error();
    return sec::kWrongPrincipal;
  }
  return sec::kOk;
}

std::size_t TlsClientContext::FeedCompleteRecords(std::string_view input, bool first_only) {
  std::size_t fed = 0;
  for (;;) {
    const std::size_t length = CompleteRecordLength(input.substr(fed));
    if (length == 0) break;
    fed += length;
    if (first_only) break;
  }
  if (fed > 0) BIO_write(incoming_, input.data(), static_cast<int>(fed));
  return fed;
}

std::size_t TlsClientContext::TakeUnreadInput() {
  const std::size_t unread = BIO_ctrl_pending(incoming_);
  if (unread > 0) (void)BIO_reset(incoming_);  // the caller hands these bytes in again
  return unread;
}

void TlsClientContext::TakeOutput(std::string& output) {
  output.clear();
  const std::size_t pending = BIO_ctrl_pending(outgoing_);
  if (pending == 0) return;
  output.resize(pending);
  const int read = BIO_read(outgoing_, output.data(), static_cast<int>(pending));
  output.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
}

SecurityStatus TlsClientContext::FailureStatus(int ssl_error) const {
  if (ssl_error == SSL_ERROR_SYSCALL || ssl_error == SSL_ERROR_ZERO_RETURN) return sec::kIllegalMessage;
  const SecurityStatus status = StatusForLibraryError(ERR_peek_error());
  ERR_clear_error();
  return status;
}

SecurityStatus TlsClientContext::Initialize(std::string_view server_name, std::string_view input,
                                            std::string& output, std::size_t& extra) {
  output.clear();
  extra = 0;
  if (ssl_ == nullptr) {
    const SecurityStatus started = Start(server_name);
    if (started != sec::kOk) return started;
  }
  if (shutdown_requested_) {
    shutdown_requested_ = false;
    (void)SSL_shutdown(ssl_);  // 0: our close_notify is written; the peer's is not awaited
    ERR_clear_error();
    TakeOutput(output);
    return sec::kOk;
  }
  const std::size_t fed = FeedCompleteRecords(input, false);
  if (fed == 0 && !input.empty()) return sec::kIncompleteMessage;
  const int result = SSL_do_handshake(ssl_);
  TakeOutput(output);
  if (result == 1) {
    extra = TakeUnreadInput() + (input.size() - fed);
    return sec::kOk;
  }
  const int error = SSL_get_error(ssl_, result);
  if (error == SSL_ERROR_WANT_READ) {
    extra = TakeUnreadInput() + (input.size() - fed);
    return sec::kContinueNeeded;
  }
  return FailureStatus(error);
}

SecurityStatus TlsClientContext::QueryStreamSizes(TlsStreamSizes& sizes) const {
  if (ssl_ == nullptr || SSL_is_init_finished(ssl_) != 1) return sec::kInvalidHandle;
  sizes = TlsStreamSizes{};
  sizes.header = kRecordHeader;
  // The most any cipher adds to a record (explicit nonce, padding, MAC or tag): the
  // message buffer made from these sizes holds any sealed record.
  sizes.trailer = SSL3_RT_MAX_ENCRYPTED_OVERHEAD;
  sizes.maximum_message = SSL3_RT_MAX_PLAIN_LENGTH;
  if (const SSL_SESSION* session = SSL_get_session(ssl_); session != nullptr) {
    const unsigned negotiated = SSL_SESSION_get_max_fragment_length(session);
    if (negotiated != TLSEXT_max_fragment_length_DISABLED) sizes.maximum_message = 256u << negotiated;
  }
  sizes.buffers = 4;
  sizes.block_size = 16;
  return sec::kOk;
}

SecurityStatus TlsClientContext::Encrypt(std::string_view message, std::string& record) {
  record.clear();
  if (ssl_ == nullptr || SSL_is_init_finished(ssl_) != 1) return sec::kInvalidHandle;
  if (message.empty()) return sec::kOk;
  const int written = SSL_write(ssl_, message.data(), static_cast<int>(message.size()));
  if (written != static_cast<int>(message.size())) {
    const SecurityStatus status = FailureStatus(SSL_get_error(ssl_, written));
    (void)BIO_reset(outgoing_);  // nothing of a refused write goes out
    return status;
  }
  TakeOutput(record);
  return sec::kOk;
}

SecurityStatus TlsClientContext::Decrypt(std::string_view input, std::string& data, std::size_t& extra) {
  extra = 0;
  if (ssl_ == nullptr) return sec::kInvalidHandle;
  const std::size_t fed = FeedCompleteRecords(input, true);
  if (fed == 0) return sec::kIncompleteMessage;
  std::array<char, SSL3_RT_MAX_PLAIN_LENGTH> plain;
  int result = 0;
  while ((result = SSL_read(ssl_, plain.data(), static_cast<int>(plain.size()))) > 0) {
    data.append(plain.data(), static_cast<std::size_t>(result));
  }
  const int error = SSL_get_error(ssl_, result);
  extra = TakeUnreadInput() + (input.size() - fed);
  if (error == SSL_ERROR_ZERO_RETURN) return sec::kContextExpired;
  if (error != SSL_ERROR_WANT_READ) return FailureStatus(error);
  // The peer's record made the library answer (a new handshake, a key update): the
  // caller collects the answer through Initialize.
  if (BIO_ctrl_pending(outgoing_) > 0) return sec::kRenegotiate;
  return sec::kOk;
}

SecurityStatus TlsClientContext::ApplyShutdownToken() {
  if (ssl_ == nullptr) return sec::kInvalidHandle;
  shutdown_requested_ = true;
  return sec::kOk;
}

}  // namespace qel
