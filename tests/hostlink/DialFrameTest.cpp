/*
 * Checks how a host message is prepared for the dial link. ApplyDialProcessingCode sets the last
 * digit of a full D1C processing code to 1, but only when that code is in the third field,
 * counting fields by FS bytes. BuildDialFrame applies that change, wraps the message in STX and
 * ETX, and appends an LRC. CheckLrc verifies a reply's LRC, which excludes the STX but includes
 * the ETX.
 */
#include <gtest/gtest.h>

#include <string>

#include "hostlink/DialFrame.h"

namespace qel {
namespace {

const std::string kFs(1, '\x1C');

struct ProcessingCodeCase {
  const char* name;
  std::string message;
  std::string sent;
};

class DialProcessingCodeTest : public testing::TestWithParam<ProcessingCodeCase> {};

TEST_P(DialProcessingCodeTest, LastCodeDigitBecomesOneOnlyInTheThirdField) {
  EXPECT_EQ(ApplyDialProcessingCode(GetParam().message), GetParam().sent);
}

// Two fields, each ended by FS, so whatever follows kHeader is the third field.
const std::string kHeader = "*02000042000042" + kFs + "0000004455667788" + kFs;

// Each case's name member becomes the test name. In DebitReversalWithZeros only the ninth
// character of the code changes, and the zeros after it stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Messages, DialProcessingCodeTest,
    testing::Values(ProcessingCodeCase{"Sale", kHeader + "D1C003000" + kFs + "212100002000" + kFs,
                                       kHeader + "D1C003001" + kFs + "212100002000" + kFs},
                    ProcessingCodeCase{"DebitReversalWithZeros", kHeader + "D1C0020301000000000000" + kFs,
                                       kHeader + "D1C0020311000000000000" + kFs},
                    ProcessingCodeCase{"CodeAtTheEnd", kHeader + "D1C003000", kHeader + "D1C003001"},
                    ProcessingCodeCase{"NoD1C", kHeader + "X1C003000" + kFs, kHeader + "X1C003000" + kFs},
                    ProcessingCodeCase{"D1CInTheSecondField", "*02" + kFs + "D1C003000" + kFs + "A" + kFs,
                                       "*02" + kFs + "D1C003000" + kFs + "A" + kFs},
                    ProcessingCodeCase{"OneFieldOnly", "D1C003000", "D1C003000"},
                    ProcessingCodeCase{"EndsBeforeTheLastDigit", kHeader + "D1C00300", kHeader + "D1C00300"},
                    // A reversal built from incomplete reference data has a shorter code: the
                    // character 8 places on belongs to the next field and must not change.
                    ProcessingCodeCase{"ShortCodeLeavesTheNextFieldAlone",
                                       kHeader + "D1C30" + kFs + "ABCDEF" + kFs,
                                       kHeader + "D1C30" + kFs + "ABCDEF" + kFs}),
    [](const testing::TestParamInfo<ProcessingCodeCase>& info) { return std::string(info.param.name); });

TEST(DialFrameTest, FrameIsStxMessageEtxAndLrcOverEverythingAfterStx) {
  // 'A' ^ 'B' is 0x41 ^ 0x42 = 0x03, and XOR with ETX (0x03) gives 0x00. The zero LRC byte is
  // appended separately because a NUL inside a literal would end the C string.
  EXPECT_EQ(BuildDialFrame("AB"), std::string("\x02"
                                              "AB\x03",
                                              4) +
                                      std::string(1, '\0'));
  const std::string frame = BuildDialFrame(kHeader + "D1C003000" + kFs);
  ASSERT_EQ(frame.front(), '\x02');
  // The frame's middle carries the message after the code change, not the message as it was passed
  // in.
  EXPECT_EQ(frame.substr(1, frame.size() - 3), kHeader + "D1C003001" + kFs);
  EXPECT_EQ(frame[frame.size() - 2], '\x03');
  char lrc = 0;
  // The loop starts after the STX and stops after the ETX at size-2, leaving out the LRC byte
  // itself.
  for (std::size_t index = 1; index + 1 < frame.size(); ++index) lrc = static_cast<char>(lrc ^ frame[index]);
  EXPECT_EQ(frame.back(), lrc) << "the LRC covers the changed code";
}

TEST(DialFrameTest, CheckLrcSkipsTheStxAndCoversTheEtx) {
  const std::string reply = std::string(
      "\x02"
      "OK\x03");
  const char good = static_cast<char>('O' ^ 'K' ^ 0x03);
  EXPECT_TRUE(CheckLrc(reply, good));
  EXPECT_FALSE(CheckLrc(reply, static_cast<char>(good ^ 0x01)));
  // This value leaves out the ETX, so a reply check that skipped the ETX would wrongly accept it.
  EXPECT_FALSE(CheckLrc(reply, static_cast<char>('O' ^ 'K')));
  // Empty text has no STX to skip and is refused even with LRC 0.
  EXPECT_FALSE(CheckLrc("", 0));
}

}  // namespace
}  // namespace qel
