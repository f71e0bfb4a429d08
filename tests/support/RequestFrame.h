#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qel::test {

// Builds request frames the way a point-of-sale client does, on the client crypto
// (ClientCrypto.h) so that it shares no code with the server: an RC4 session key wrapped
// for the server's public key in the session key blob layout, the body encrypted with
// it as upper-case hex, and the frame around them. Also decrypts the server's answers.
// Immutable after construction; one thread at a time.
class RequestFrameBuilder {
 public:
  // public_key_text: the server's published public key text (DC1, hex key blob, DC2; the
  // delimiters may be left out). session_key: 16 bytes; empty for fresh random bytes.
  explicit RequestFrameBuilder(const std::string& public_key_text,
                               std::vector<std::uint8_t> session_key = {});

  // False when the public key text could not be read or the key could not be wrapped.
  bool IsReady() const { return !blob_hex_.empty(); }
  // The wrapped session key as upper-case hex.
  const std::string& SessionKeyBlobHex() const { return blob_hex_; }

  // RC4 with the session key, from a fresh keystream each call.
  std::string EncryptToHex(const std::string& plain) const;
  std::string DecryptHex(const std::string& hex) const;

  // header, FS, mode, "00", STX, DC1, session key blob hex, DC2, encrypted body hex.
  std::string Frame(const std::string& body, char mode = '2', const std::string& header = "TRACE") const;

 private:
  std::vector<std::uint8_t> session_key_;
  std::string blob_hex_;
};

// key=value fields joined with FS, in the given order.
std::string JoinFields(const std::vector<std::pair<std::string, std::string>>& fields);

// The body of a keyed credit Sale of 10.00 (merchant "1", client "C1", RefNo 12, expiry
// 12/26) with the account number and the invoice number.
std::string CreditSaleBody(const std::string& account = "4111111111111111", const std::string& invoice = "1");

}  // namespace qel::test
