/*
 * Plays a POS client over loopback TCP. The greeting gives the server's public key and a 16-byte
 * challenge, and the login reply answers that challenge RC4-encrypted under a key made from the
 * key material. Requests then go out through a RequestFrameBuilder holding a random 16-byte
 * session key. Every read collects bytes in received_ and hands out one ETX-terminated frame at a
 * time; bytes past that frame wait for the next read, and Close discards them. Connect, then Login
 * (or ReadGreeting and BuildLoginReply by hand), must come before SendRequest and ReadAnswer.
 */
#include "tests/support/PosTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/ClientCrypto.h"

namespace qel::test {
namespace {

constexpr char kFS = 0x1C, kRS = 0x1E, kUS = 0x1F, kDC1 = 0x11, kDC2 = 0x12, kETX = 0x03;

// Returns the text between the first open at or after from and the next close. Missing markers and
// empty content both give an empty string; for example, <DC1>AB<DC2> gives "AB".
std::string Between(const std::string& text, char open, char close, std::size_t from = 0) {
  const std::size_t start = text.find(open, from);
  if (start == std::string::npos) return {};
  const std::size_t end = text.find(close, start + 1);
  if (end == std::string::npos) return {};
  return text.substr(start + 1, end - start - 1);
}

}  // namespace

PosTestClient::PosTestClient(PosKeyMaterial keys) : keys_(std::move(keys)), session_key_(RandomBytes(16)) {}

PosTestClient::~PosTestClient() { Close(); }

bool PosTestClient::Connect(std::uint16_t port, int receive_buffer) {
  Close();
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (receive_buffer > 0) setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    last_error_ = std::string("connect failed: ") + std::strerror(errno);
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

void PosTestClient::CloseWithReset() {
  if (socket_ >= 0) {
    // Linger on with zero time makes close send a reset instead of a normal close, dropping any
    // unsent data.
    const linger abort_on_close{1, 0};
    setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
  }
  Close();
}

bool PosTestClient::SendRaw(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take fewer bytes than asked, hence the loop. MSG_NOSIGNAL turns writing to a closed
    // peer into an error instead of a SIGPIPE that ends the process.
    const ssize_t n = send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool PosTestClient::ReadFrame(std::string& frame, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // A frame already buffered by an earlier read comes out before any poll, and the frame keeps
    // its ETX.
    if (const std::size_t etx = received_.find(kETX); etx != std::string::npos) {
      frame = received_.substr(0, etx + 1);
      received_.erase(0, etx + 1);
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{socket_, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
    // End of stream or an error counts as the close; bytes that came before it stay in received_
    // for ReadFrame.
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
  public_key_hex_ = Between(frame, kDC1, kDC2);
  // The challenge is searched for only after DC2. Without DC2 the search starts at npos and finds
  // nothing, so the check below fails.
  const std::string challenge_hex = Between(frame, kRS, kUS, frame.find(kDC2));
  requests_ = std::make_unique<RequestFrameBuilder>(public_key_hex_, session_key_);
  challenge_ = FromHex(challenge_hex);
  // The builder has already been replaced before this check; 16 bytes means 32 hex digits of
  // challenge.
  if (!HasPublicKey() || challenge_.size() != 16) {
    last_error_ = "greeting without public key or challenge";
    return false;
  }
  return true;
}

std::vector<std::uint8_t> PosTestClient::LoginKey(bool use_key_m) const {
  return test::LoginKey(use_key_m ? keys_.text_m : keys_.text_n, keys_.mask_l);
}

std::string PosTestClient::ExpectedReplyBlock(const std::string& block_hex, bool use_key_m) const {
  return ToHex(Rc4(LoginKey(use_key_m), FromHex(block_hex)));
}

std::string PosTestClient::BuildLoginReply(const LoginReplyOptions& options) {
  // block_hex_ is kept so Login can compute the TextResponse it expects; by default it is 24
  // random bytes, 48 hex digits.
  block_hex_ = options.block_hex.value_or(ToHex(RandomBytes(24)));
  const std::string answer = options.answer_override.empty()
                                 ? ToHex(Rc4(LoginKey(options.use_key_m), challenge_))
                                 : options.answer_override;
  std::string reply;
  // Default layout: FS and mode, RS answer US, DC1 block DC2, password, ETX. fs_after_rs moves FS
  // and mode behind the US and overrides omit_fs.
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
  // The server must send the client's block encrypted with the same login key, between RS and US,
  // after "Login Verified.".
  const std::string expected =
      std::string("Login Verified.") + kRS + ExpectedReplyBlock(block_hex_, use_key_m) + kUS;
  if (ElementValue(frame, "QELXReturnCode") != "002000" || ElementValue(frame, "TextResponse") != expected) {
    last_error_ =
        "login refused: " + ElementValue(frame, "QELXReturnCode") + " " + ElementValue(frame, "TextResponse");
    return false;
  }
  return true;
}

std::string PosTestClient::SessionKeyBlobHex() const {
  return requests_ == nullptr ? std::string() : requests_->SessionKeyBlobHex();
}

bool PosTestClient::RenewSessionKey() {
  if (requests_ == nullptr) return false;
  session_key_ = RandomBytes(16);
  requests_ = std::make_unique<RequestFrameBuilder>(public_key_hex_, session_key_);
  return requests_->IsReady();
}

bool PosTestClient::SendRequest(const std::string& body, char mode, const std::string& header) {
  return requests_ != nullptr && SendRaw(requests_->Frame(body, mode, header) + kETX);
}

bool PosTestClient::ReadAnswer(ClientAnswer& answer, std::chrono::milliseconds timeout) {
  std::string frame;
  if (!ReadFrame(frame, timeout)) return false;
  // FS, '0' or '2', "00", STX, payload, ETX.
  if (frame.size() < 6 || frame[0] != kFS || frame.compare(2, 3, "00\x02") != 0) return false;
  answer.encrypted = frame[1] == '2';
  answer.payload = frame.substr(5, frame.size() - 6);
  answer.document =
      answer.encrypted && requests_ != nullptr ? requests_->DecryptHex(answer.payload) : answer.payload;
  return true;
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
