#include "tests/support/PosTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace qel::test {
namespace {

constexpr char kFS = 0x1C, kRS = 0x1E, kUS = 0x1F, kDC1 = 0x11, kDC2 = 0x12, kETX = 0x03;

// RC4 lives in the legacy provider; the providers stay loaded for the process.
void LoadProviders() {
  static OSSL_PROVIDER* const default_provider = OSSL_PROVIDER_load(nullptr, "default");
  static OSSL_PROVIDER* const legacy_provider = OSSL_PROVIDER_load(nullptr, "legacy");
  if (default_provider == nullptr || legacy_provider == nullptr) {
    throw std::runtime_error("OpenSSL legacy provider (RC4) not available");
  }
}

std::vector<std::uint8_t> Md5(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr);
  digest.resize(length);
  return digest;
}

std::uint32_t ReadLe32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// An RSA public key from the public key blob: 06 02 00 00, 00 A4 00 00, "RSA1",
// bit length and exponent (LE32), modulus little-endian.
EVP_PKEY* PublicKeyFromBlob(const std::vector<std::uint8_t>& blob) {
  static const std::uint8_t header[] = {0x06, 0x02, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00, 'R', 'S', 'A', '1'};
  if (blob.size() < 20 || !std::equal(std::begin(header), std::end(header), blob.begin())) return nullptr;
  const std::uint32_t bits = ReadLe32(blob, 12);
  const std::uint32_t exponent = ReadLe32(blob, 16);
  if (bits % 8 != 0 || blob.size() < 20 + bits / 8) return nullptr;
  BIGNUM* n = BN_lebin2bn(blob.data() + 20, static_cast<int>(bits / 8), nullptr);
  BIGNUM* e = BN_new();
  BN_set_word(e, exponent);
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n);
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata_init(context) <= 0 ||
      EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params) <= 0) {
    key = nullptr;
  }
  EVP_PKEY_CTX_free(context);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  BN_free(n);
  BN_free(e);
  return key;
}

std::string Between(const std::string& text, char open, char close, std::size_t from = 0) {
  const std::size_t start = text.find(open, from);
  if (start == std::string::npos) return {};
  const std::size_t end = text.find(close, start + 1);
  if (end == std::string::npos) return {};
  return text.substr(start + 1, end - start - 1);
}

std::vector<std::uint8_t> RandomBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  RAND_bytes(bytes.data(), static_cast<int>(count));
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> Rc4(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& data) {
  LoadProviders();
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  std::vector<std::uint8_t> out(data.size() + 16);
  int length = 0, final_length = 0;
  EVP_EncryptInit_ex2(context, cipher, nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(key.size()));
  EVP_EncryptInit_ex2(context, nullptr, key.data(), nullptr, nullptr);
  EVP_EncryptUpdate(context, out.data(), &length, data.data(), static_cast<int>(data.size()));
  EVP_EncryptFinal_ex(context, out.data() + length, &final_length);
  out.resize(static_cast<std::size_t>(length + final_length));
  EVP_CIPHER_CTX_free(context);
  EVP_CIPHER_free(cipher);
  return out;
}

PosTestClient::PosTestClient(PosKeyMaterial keys) : keys_(std::move(keys)), session_key_(RandomBytes(16)) {}

PosTestClient::~PosTestClient() {
  Close();
  EVP_PKEY_free(static_cast<EVP_PKEY*>(public_key_));
}

bool PosTestClient::Connect(std::uint16_t port) {
  Close();
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Close();
    return false;
  }
  return true;
}

void PosTestClient::Close() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  received_.clear();
}

bool PosTestClient::SendRaw(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool PosTestClient::ReadFrame(std::string& frame, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (const std::size_t etx = received_.find(kETX); etx != std::string::npos) {
      frame = received_.substr(0, etx + 1);
      received_.erase(0, etx + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || socket_ < 0) return false;
    pollfd entry{socket_, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(n));
  }
}

bool PosTestClient::WaitForClose(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (socket_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{socket_, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
    received_.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

bool PosTestClient::ReadGreeting(std::string& frame) {
  if (!ReadFrame(frame)) {
    last_error_ = "no greeting";
    return false;
  }
  const std::string key_hex = Between(frame, kDC1, kDC2);
  const std::string challenge_hex = Between(frame, kRS, kUS, frame.find(kDC2));
  EVP_PKEY_free(static_cast<EVP_PKEY*>(public_key_));
  public_key_ = PublicKeyFromBlob(FromHex(key_hex));
  challenge_ = FromHex(challenge_hex);
  if (public_key_ == nullptr || challenge_.size() != 16) {
    last_error_ = "greeting without public key or challenge";
    return false;
  }
  return true;
}

std::vector<std::uint8_t> PosTestClient::LoginKey(bool use_key_m) const {
  const std::string& text = use_key_m ? keys_.text_m : keys_.text_n;
  std::vector<std::uint8_t> prepared;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i < keys_.mask_l.size() && keys_.mask_l[i] == '1') continue;
    const std::size_t position = prepared.size();
    std::uint8_t byte = static_cast<std::uint8_t>(static_cast<unsigned char>(text[i]) + (position % 2 == 0 ? 2 : 1));
    prepared.push_back(byte == 0 ? 1 : byte);
  }
  return Md5(prepared);
}

std::string PosTestClient::ExpectedReplyBlock(const std::string& block_hex, bool use_key_m) const {
  return ToHex(Rc4(LoginKey(use_key_m), FromHex(block_hex)));
}

std::string PosTestClient::BuildLoginReply(const LoginReplyOptions& options) {
  block_hex_ = options.block_hex.value_or(ToHex(RandomBytes(24)));
  const std::string answer = options.answer_override.empty()
                                 ? ToHex(Rc4(LoginKey(options.use_key_m), challenge_))
                                 : options.answer_override;
  std::string reply;
  if (!options.omit_fs && !options.fs_after_rs) reply += kFS + options.mode;
  reply += kRS + answer + kUS;
  if (options.fs_after_rs) reply += kFS + options.mode;
  if (options.send_block) reply += kDC1 + block_hex_ + kDC2;
  reply += options.password;
  reply += kETX;
  return reply;
}

bool PosTestClient::Login(const std::string& password, bool use_key_m) {
  std::string frame;
  if (!ReadGreeting(frame)) return false;
  LoginReplyOptions options;
  options.mode = use_key_m ? "M" : "";
  options.use_key_m = use_key_m;
  options.password = password;
  if (!SendRaw(BuildLoginReply(options)) || !ReadFrame(frame)) {
    last_error_ = "no answer to the login reply";
    return false;
  }
  const std::string expected =
      std::string("Login Verified.") + kRS + ExpectedReplyBlock(block_hex_, use_key_m) + kUS;
  if (ElementValue(frame, "QELXReturnCode") != "002000" || ElementValue(frame, "TextResponse") != expected) {
    last_error_ = "login refused: " + ElementValue(frame, "QELXReturnCode") + " " +
                  ElementValue(frame, "TextResponse");
    return false;
  }
  return true;
}

std::string PosTestClient::SessionKeyBlobHex() const {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(static_cast<EVP_PKEY*>(public_key_), nullptr);
  std::size_t length = 0;
  std::vector<std::uint8_t> wrapped;
  if (context != nullptr && EVP_PKEY_encrypt_init(context) > 0 &&
      EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) > 0 &&
      EVP_PKEY_encrypt(context, nullptr, &length, session_key_.data(), session_key_.size()) > 0) {
    wrapped.resize(length);
    if (EVP_PKEY_encrypt(context, wrapped.data(), &length, session_key_.data(), session_key_.size()) > 0) {
      wrapped.resize(length);
    } else {
      wrapped.clear();
    }
  }
  EVP_PKEY_CTX_free(context);
  if (wrapped.empty()) return {};
  std::reverse(wrapped.begin(), wrapped.end());
  std::vector<std::uint8_t> blob = {0x01, 0x02, 0x00, 0x00, 0x01, 0x68, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00};
  blob.insert(blob.end(), wrapped.begin(), wrapped.end());
  return ToHex(blob);
}

std::string PosTestClient::SessionEncryptToHex(const std::string& plain) const {
  return ToHex(Rc4(session_key_, std::vector<std::uint8_t>(plain.begin(), plain.end())));
}

std::string PosTestClient::SessionDecryptHex(const std::string& hex) const {
  const std::vector<std::uint8_t> plain = Rc4(session_key_, FromHex(hex));
  return std::string(plain.begin(), plain.end());
}

std::string PosTestClient::ToHex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::uint8_t byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 0x0F];
  }
  return hex;
}

std::vector<std::uint8_t> PosTestClient::FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string PosTestClient::ElementValue(const std::string& frame, const std::string& name) {
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  const std::size_t start = frame.find(open);
  if (start == std::string::npos) return {};
  const std::size_t end = frame.find(close, start);
  if (end == std::string::npos) return {};
  return frame.substr(start + open.size(), end - start - open.size());
}

}  // namespace qel::test
