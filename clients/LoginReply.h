#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qel {

// The parts of a client's login reply: FS, mode, RS, answer, US, optionally DC1,
// client block, DC2, optionally the password, then ETX. Parsed from the text before
// the ETX. A plain value; the functions are pure.
struct LoginReply {
  bool well_formed = false;  // an RS and a US after it
  bool use_key_m = false;    // the mode between the first FS and the first RS is exactly "M"
  std::string answer;        // between the first RS and the first US after it
  bool has_block = false;    // a DC1 and a DC2 after it
  std::string block;         // between them
};

// The longest login reply (text before the ETX) the server takes.
inline constexpr std::size_t kMaxLoginReplyLength = 32767;

LoginReply ParseLoginReply(const std::string& text_before_etx);

// True when the answer decodes (upper-case hex; other characters count as 0) to
// exactly the expected bytes: false for an odd length or more than 128 decoded bytes.
// The bytes are compared in constant time.
[[nodiscard]] bool CheckChallengeAnswer(const std::string& answer, const std::uint8_t* expected,
                                        std::size_t count);

// True when the password's characters end the text just before the ETX, the text
// holding at least one character more. Constant time in the password's content.
[[nodiscard]] bool PasswordEndsReply(const std::string& text_before_etx, const std::string& password);

}  // namespace qel
