/*
 * Checks SystemErrorText: the listed wsa and nte codes give text ending in CRLF, a plain errno
 * value gets system text, and zero or an unknown code gives an empty string.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/PlatformErrors.h"
#include "platform/SystemErrorText.h"

namespace qel {
namespace {

TEST(SystemErrorTextTest, KnownCodesEndWithCrLf) {
  for (std::uint32_t code : {wsa::kConnectionReset, wsa::kTimedOut, nte::kBadKeyset}) {
    const std::string text = SystemErrorText(code);
    ASSERT_GT(text.size(), 2u) << code;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << code;
  }
}

TEST(SystemErrorTextTest, ErrnoValuesUseTheSystemTextAndUnknownCodesGiveNothing) {
  EXPECT_FALSE(SystemErrorText(ENOENT).empty());
  EXPECT_EQ(SystemErrorText(0), "");
  EXPECT_EQ(SystemErrorText(0x12345678), "");
}

}  // namespace
}  // namespace qel
