/*
 * Client-side request framing: the constructor fixes the session key (random when none is given)
 * and wraps it once for the server's public key into blob_hex_, and every Frame call embeds that
 * same blob before the RC4-encrypted body.
 */
#include "tests/support/RequestFrame.h"

#include "tests/support/ClientCrypto.h"

namespace qel::test {

RequestFrameBuilder::RequestFrameBuilder(const std::string& public_key_text,
                                         std::vector<std::uint8_t> session_key)
    : session_key_(std::move(session_key)) {
  if (session_key_.empty()) session_key_ = RandomBytes(16);
  // When no random bytes could be drawn, blob_hex_ stays empty and IsReady reports false.
  if (session_key_.empty()) return;
  std::string hex = public_key_text;
  // DC1 (0x11) and DC2 (0x12) are dropped, so key text with or without its delimiters decodes as
  // plain hex.
  std::erase_if(hex, [](char c) { return c == 0x11 || c == 0x12; });
  const PkeyPtr key = PublicKeyFromBlob(FromHex(hex));
  if (key == nullptr) return;
  blob_hex_ = ToHex(WrapSessionKey(key.get(), session_key_));
}

std::string RequestFrameBuilder::EncryptToHex(const std::string& plain) const {
  return ToHex(Rc4(session_key_, ToBytes(plain)));
}

std::string RequestFrameBuilder::DecryptHex(const std::string& hex) const {
  const Bytes plain = Rc4(session_key_, FromHex(hex));
  return std::string(plain.begin(), plain.end());
}

std::string RequestFrameBuilder::Frame(const std::string& body, char mode, const std::string& header) const {
  // For body "A=1": TRACE, FS, '2', "00", STX, DC1, blob hex, DC2, then the RC4 hex of "A=1".
  return header + '\x1C' + mode + "00" + '\x02' + '\x11' + blob_hex_ + '\x12' + EncryptToHex(body);
}

std::string JoinFields(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [key, value] : fields) {
    // FS goes only between fields: {{"a","1"},{"b","2"}} gives a=1 FS b=2, and an empty list an
    // empty body.
    if (!body.empty()) body += '\x1C';
    body += key + '=' + value;
  }
  return body;
}

std::string CreditSaleBody(const std::string& account, const std::string& invoice) {
  return JoinFields({{"TStream", "Transaction"},
                     {"MerchantID", "1"},
                     {"ClientID", "C1"},
                     {"TranType", "Credit"},
                     {"TranCode", "Sale"},
                     {"InvoiceNo", invoice},
                     {"RefNo", "12"},
                     {"Purchase", "10.00"},
                     {"AcctNo", account},
                     {"ExpDate", "1226"}});
}

}  // namespace qel::test
