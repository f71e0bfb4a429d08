#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qel::test {

// The login key material a point-of-sale client is provisioned with.
struct PosKeyMaterial {
  std::string text_n;  // 60 printable characters
  std::string text_m;  // 60 printable characters
  std::string mask_l;  // 60 of '0' (keep) / '1' (drop), 32 of them '0'
};

// How a test client shapes its login reply; the defaults make a correct login.
struct LoginReplyOptions {
  std::string mode;                // between FS and RS; "M" selects login key M
  bool omit_fs = false;            // no FS at all
  bool fs_after_rs = false;        // FS placed after the RS instead (empty mode)
  bool use_key_m = false;          // which login key encrypts the answer and the block
  std::string answer_override;     // sent in place of the correct answer when set
  bool send_block = true;
  std::optional<std::string> block_hex;  // the client block; fresh random bytes when not set
  std::string password;            // appended just before the ETX
};

// A point-of-sale client over loopback TCP, written directly on OpenSSL so that it
// shares no code with the server's crypto: greeting parsing, the RC4 login keys
// derived from the key material, the session key wrapped in the key blob layout,
// framed sends and reads. One test thread at a time.
class PosTestClient {
 public:
  explicit PosTestClient(PosKeyMaterial keys);
  ~PosTestClient();
  PosTestClient(const PosTestClient&) = delete;
  PosTestClient& operator=(const PosTestClient&) = delete;

  bool Connect(std::uint16_t port);
  void Close();
  bool SendRaw(const std::string& bytes);
  // The next frame up to and including its ETX; false on time-out or when the server
  // closed before one was complete.
  bool ReadFrame(std::string& frame, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // True when the server closes the connection (after any further bytes) within the time.
  bool WaitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Reads the greeting frame and takes the public key and the challenge from it.
  bool ReadGreeting(std::string& frame);
  const std::vector<std::uint8_t>& Challenge() const { return challenge_; }
  // Answers this challenge instead of one from a greeting.
  void UseChallenge(std::vector<std::uint8_t> challenge) { challenge_ = std::move(challenge); }
  bool HasPublicKey() const { return public_key_ != nullptr; }

  // The login reply to the current challenge, and the client block it carries.
  std::string BuildLoginReply(const LoginReplyOptions& options);
  const std::string& LastBlockHex() const { return block_hex_; }
  // The block encrypted with a login key, as the server must return it.
  std::string ExpectedReplyBlock(const std::string& block_hex, bool use_key_m) const;

  // Greeting, a correct login reply, and a check of "Login Verified." with the
  // correct returned block. False (with the reason in LastError) otherwise.
  bool Login(const std::string& password = "", bool use_key_m = false);
  const std::string& LastError() const { return last_error_; }

  // The session key, wrapped for the server's public key in the key blob layout, as
  // upper-case hex; and RC4 with the session key (a fresh keystream per call).
  std::string SessionKeyBlobHex() const;
  std::string SessionEncryptToHex(const std::string& plain) const;
  std::string SessionDecryptHex(const std::string& hex) const;

  // Hex helpers of the protocol (upper case) and element values of a reply frame.
  static std::string ToHex(const std::vector<std::uint8_t>& bytes);
  static std::vector<std::uint8_t> FromHex(const std::string& hex);
  static std::string ElementValue(const std::string& frame, const std::string& name);

 private:
  std::vector<std::uint8_t> LoginKey(bool use_key_m) const;

  PosKeyMaterial keys_;
  int socket_ = -1;
  std::string received_;  // bytes read but not yet returned as a frame
  std::vector<std::uint8_t> challenge_;
  void* public_key_ = nullptr;  // EVP_PKEY
  std::vector<std::uint8_t> session_key_;
  std::string block_hex_;
  std::string last_error_;
};

// RC4 of data with key, from a fresh keystream.
std::vector<std::uint8_t> Rc4(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& data);

}  // namespace qel::test
