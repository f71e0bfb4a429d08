#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/RequestFrame.h"

namespace qel::test {

// The login key material a point-of-sale client is provisioned with.
struct PosKeyMaterial {
  std::string text_n;  // 60 printable characters
  std::string text_m;  // 60 printable characters
  std::string mask_l;  // 60 of '0' (keep) / '1' (drop), 32 of them '0'
};

// How a test client shapes its login reply; the defaults make a correct login.
struct LoginReplyOptions {
  std::string mode;             // between FS and RS; "M" selects login key M
  bool omit_fs = false;         // no FS at all
  bool fs_after_rs = false;     // FS placed after the RS instead (empty mode)
  bool use_key_m = false;       // which login key encrypts the answer and the block
  std::string answer_override;  // sent in place of the correct answer when set
  bool send_block = true;
  std::optional<std::string> block_hex;  // the client block; fresh random bytes when not set
  std::string password;                  // appended just before the ETX
};

// One frame from the server: its document, decrypted when the frame was encrypted.
struct ClientAnswer {
  bool encrypted = false;
  std::string document;
  std::string payload;  // as received: the hex of an encrypted frame, for another session key
};

// A point-of-sale client over loopback TCP, on the client crypto (ClientCrypto.h) so
// that it shares no code with the server's crypto: greeting parsing, the RC4 login keys
// derived from the key material, requests framed and encrypted with its session key
// (RequestFrameBuilder), framed sends and reads, answers decrypted. One test thread
// at a time.
class PosTestClient {
 public:
  explicit PosTestClient(PosKeyMaterial keys);
  ~PosTestClient();
  PosTestClient(const PosTestClient&) = delete;
  PosTestClient& operator=(const PosTestClient&) = delete;

  // receive_buffer above 0: the socket's receive buffer in bytes (a small one makes a
  // client that does not read hold up the server's sends soon).
  [[nodiscard]] bool Connect(std::uint16_t port, int receive_buffer = 0);
  void Close();
  // Closes with SO_LINGER 0: the server's next send to this client fails at once.
  void CloseWithReset();
  [[nodiscard]] bool SendRaw(const std::string& bytes);
  // The next frame up to and including its ETX; false on time-out or when the server
  // closed before one was complete.
  [[nodiscard]] bool ReadFrame(std::string& frame,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // True when the server closes the connection (after any further bytes) within the time.
  [[nodiscard]] bool WaitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Reads the greeting frame and takes the public key and the challenge from it.
  [[nodiscard]] bool ReadGreeting(std::string& frame);
  const std::vector<std::uint8_t>& Challenge() const { return challenge_; }
  // Answers this challenge instead of one from a greeting.
  void UseChallenge(std::vector<std::uint8_t> challenge) { challenge_ = std::move(challenge); }
  bool HasPublicKey() const { return requests_ != nullptr && requests_->IsReady(); }

  // The login reply to the current challenge, and the client block it carries.
  std::string BuildLoginReply(const LoginReplyOptions& options);
  const std::string& LastBlockHex() const { return block_hex_; }
  // The block encrypted with a login key, as the server must return it.
  std::string ExpectedReplyBlock(const std::string& block_hex, bool use_key_m) const;

  // Greeting, a correct login reply, and a check of "Login Verified." with the
  // correct returned block. False (with the reason in LastError) otherwise.
  [[nodiscard]] bool Login(const std::string& password = "", bool use_key_m = false);
  const std::string& LastError() const { return last_error_; }

  // The session key, wrapped for the server's public key in the key blob layout, as
  // upper-case hex; empty before a greeting was read.
  std::string SessionKeyBlobHex() const;
  // Draws a new session key and wraps it for the greeting's public key: the requests
  // sent from now on carry a fresh blob, and answers are decrypted with the new key.
  // False before a greeting was read.
  [[nodiscard]] bool RenewSessionKey();
  // The request frames of this session (after a greeting): framing, RC4 with the
  // session key.
  const RequestFrameBuilder& Requests() const { return *requests_; }
  // Sends the key=value body as an encrypted request frame with its ETX.
  [[nodiscard]] bool SendRequest(const std::string& body, char mode = '2',
                                 const std::string& header = "TRACE");
  // Reads the next frame: an encrypted one (FS, "2") is decrypted, a clear one given
  // as its document. False as ReadFrame, or when the frame is no client reply frame.
  [[nodiscard]] bool ReadAnswer(ClientAnswer& answer,
                                std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // The value of an element of a reply frame.
  static std::string ElementValue(const std::string& frame, const std::string& name);

 private:
  std::vector<std::uint8_t> LoginKey(bool use_key_m) const;

  PosKeyMaterial keys_;
  int socket_ = -1;
  std::string received_;  // bytes read but not yet returned as a frame
  std::vector<std::uint8_t> challenge_;
  std::string public_key_hex_;  // from the last greeting
  std::vector<std::uint8_t> session_key_;
  std::unique_ptr<RequestFrameBuilder> requests_;  // from the last greeting
  std::string block_hex_;
  std::string last_error_;
};

}  // namespace qel::test
