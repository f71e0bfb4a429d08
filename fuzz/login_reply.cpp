// Feeds arbitrary text to the login reply parser and checks: the parts it finds lie
// inside the text, and the challenge and password checks take any answer and text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "clients/LoginReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const qel::LoginReply reply = qel::ParseLoginReply(text);
  if (reply.answer.size() > size || reply.block.size() > size) std::abort();
  if (!reply.well_formed && (!reply.answer.empty() || reply.use_key_m)) std::abort();
  const std::uint8_t expected[16] = {};
  // Only that any answer and text are taken without a fault matters here, not the verdicts.
  (void)qel::CheckChallengeAnswer(reply.answer, expected, sizeof expected);
  (void)qel::PasswordEndsReply(text, reply.block);
  return 0;
}
