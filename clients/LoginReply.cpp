/*
 * Splits a login reply into its parts by locating control-character markers. It checks a
 * hex-encoded challenge answer against the expected bytes, and checks that a password ends the
 * reply; both comparisons take constant time.
 */
#include "clients/LoginReply.h"

#include <array>

#include "clients/ConstantTime.h"
#include "crypto/CryptoService.h"
#include "foundation/ControlChars.h"
#include "foundation/TextHelpers.h"

namespace qel {
namespace {

constexpr std::size_t kMaxAnswerBytes = 128;

}  // namespace

LoginReply ParseLoginReply(const std::string& text) {
  LoginReply reply;
  const std::size_t rs = text.find(ControlChars::kRS);
  if (rs == std::string::npos) return reply;
  // The US is searched for only from the RS onward, so a US before the RS does not count.
  const std::size_t us = text.find(ControlChars::kUS, rs);
  if (us == std::string::npos) return reply;
  reply.well_formed = true;
  reply.answer = text.substr(rs + 1, us - rs - 1);
  if (const std::size_t fs = text.find(ControlChars::kFS); fs != std::string::npos) {
    // When FS comes before RS, count is the length between them. Example: FS at 0 and RS at 2 give
    // count 1, the single character at 1.
    const int count = static_cast<int>(rs) - static_cast<int>(fs) - 1;  // negative: FS after RS
    reply.use_key_m = SafeMid(text, static_cast<int>(fs) + 1, count) == "M";
  }
  const std::size_t dc1 = text.find(ControlChars::kDC1);
  if (dc1 != std::string::npos) {
    if (const std::size_t dc2 = text.find(ControlChars::kDC2, dc1); dc2 != std::string::npos) {
      reply.has_block = true;
      reply.block = text.substr(dc1 + 1, dc2 - dc1 - 1);
    }
  }
  return reply;
}

bool CheckChallengeAnswer(const std::string& answer, const std::uint8_t* expected, std::size_t count) {
  // The length checks come before decoding so the fixed 128-byte buffer is never overrun. Example:
  // a 258-character answer, 129 bytes, is refused.
  if (answer.size() % 2 != 0 || answer.size() / 2 > kMaxAnswerBytes) return false;
  const std::size_t decoded_count = answer.size() / 2;
  if (decoded_count != count) return false;
  std::array<std::uint8_t, kMaxAnswerBytes> decoded{};
  const CHexConverter hex;
  for (std::size_t i = 0; i < decoded_count; ++i) {
    decoded[i] = hex.HexPairToByte(answer[2 * i], answer[2 * i + 1]);
  }
  return ConstantTimeEquals(decoded.data(), expected, count);
}

bool PasswordEndsReply(const std::string& text, const std::string& password) {
  const std::size_t n = password.size();
  if (text.size() < n + 1) return false;
  return ConstantTimeEquals(text.data() + (text.size() - n), password.data(), n);
}

}  // namespace qel
