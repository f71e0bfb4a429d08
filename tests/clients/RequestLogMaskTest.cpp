// The masked copy of a request that goes to the log.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "clients/RequestLogMask.h"
#include "tests/support/RequestFrame.h"

namespace qel {
namespace {

using test::JoinFields;
using Fields = std::vector<std::pair<std::string, std::string>>;

struct MaskCase {
  const char* name;
  Fields request;
  Fields logged;
};

TEST(RequestLogMaskTest, EveryCardFieldIsMaskedWhereverItStands) {
  const std::string track1 = "%B4111111111111111^DOE/JOHN^2612101?";
  const std::string track1_logged = "%B41111" + std::string(7, 'X') + "1111^" + std::string(17, 'X');
  const MaskCase cases[] = {
      {"track2 keeps the last four before '=' and the '='",
       {{"Track2", "4111111111111111=2612"}, {"Purchase", "10.00"}},
       {{"Track2", "XXXXXXXXXXXX1111=XXXX"}, {"Purchase", "10.00"}}},
      {"track2 without '=' keeps its last four",
       {{"Track2", "4111111111111111"}},
       {{"Track2", "XXXXXXXXXXXX1111"}}},
      {"account number followed by FS",
       {{"AcctNo", "4111111111111111"}, {"InvoiceNo", "1"}},
       {{"AcctNo", "XXXXXXXXXXXX1111"}, {"InvoiceNo", "1"}}},
      {"account number at the end", {{"AcctNo", "4111111111111111"}}, {{"AcctNo", "XXXXXXXXXXXX1111"}}},
      {"short values",
       {{"CVVData", "123"}, {"AcctNo", "12"}, {"ExpDate", ""}},
       {{"CVVData", "XXX"}, {"AcctNo", "12"}, {"ExpDate", ""}}},
      {"key serial numbers keep their first six",
       {{"DervdKey", "FFFF9876543210E00001"}, {"EncryptedKey", "FFFF9876543210E00009"}},
       {{"DervdKey", "FFFF98" + std::string(14, 'X')}, {"EncryptedKey", "FFFF98" + std::string(14, 'X')}}},
      {"whole values",
       {{"PINBlock", "0123456789ABCDEF"},
        {"EMVData", "9F2608AB"},
        {"EncryptedBlock", "C0FFEE"},
        {"ExpDate", "1226"}},
       {{"PINBlock", std::string(16, 'X')},
        {"EMVData", "XXXXXXXX"},
        {"EncryptedBlock", "XXXXXX"},
        {"ExpDate", "XXXX"}}},
      {"track2 and account number together",
       {{"Track2", "5454545454545454=2612"}, {"AcctNo", "4111111111111111"}, {"ExpDate", "1226"}},
       {{"Track2", "XXXXXXXXXXXX5454=XXXX"}, {"AcctNo", "XXXXXXXXXXXX1111"}, {"ExpDate", "XXXX"}}},
      {"track1 and account number together",
       {{"Track1", track1}, {"AcctNo", "4111111111111111"}, {"ExpDate", "1226"}},
       {{"Track1", track1_logged}, {"AcctNo", "XXXXXXXXXXXX1111"}, {"ExpDate", "XXXX"}}},
      {"track1 without '^' before an FS keeps its last four",
       {{"Track1", "%B4111111111111111"}, {"Memo", "m"}},
       {{"Track1", "%B41111XXXXXXX1111"}, {"Memo", "m"}}},
      {"track1 without '^' at the end",
       {{"Track1", "%B4111111111111111"}},
       {{"Track1", "%B41111" + std::string(11, 'X')}}},
      {"track1 whose first '^' stands in a later field shows none of its digits",
       {{"Track1", "%B4111111111111111"}, {"Memo", "a^b"}},
       {{"Track1", "%B41111" + std::string(11, 'X')}, {"Memo", "a^b"}}},
      {"a repeated account number, of which the parser takes the last",
       {{"AcctNo", "4111111111111111"}, {"Memo", "x"}, {"AcctNo", "5454545454545454"}},
       {{"AcctNo", "XXXXXXXXXXXX1111"}, {"Memo", "x"}, {"AcctNo", "XXXXXXXXXXXX5454"}}},
      {"nothing else changes",
       {{"TStream", "Transaction"}, {"Purchase", "10.00"}, {"RefNo", "12"}},
       {{"TStream", "Transaction"}, {"Purchase", "10.00"}, {"RefNo", "12"}}},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(MaskRequestForLog(JoinFields(c.request)), JoinFields(c.logged)) << c.name;
  }
}

TEST(RequestLogMaskTest, KeysInsideOtherTextAreMaskedToo) {
  // A client may put a card field anywhere; the log never shows it.
  EXPECT_EQ(MaskRequestForLog("garbage AcctNo=4111111111111111"), "garbage AcctNo=XXXXXXXXXXXX1111");
  EXPECT_EQ(MaskRequestForLog("AcctNo="), "AcctNo=");
  EXPECT_EQ(MaskRequestForLog(""), "");
}

TEST(RequestLogMaskTest, TheTailOfALoginShapedTextIsMasked) {
  struct Case {
    const char* name;
    std::string text;
    std::string logged;
  };
  const Case cases[] = {
      {"block and password",
       "\x1cM\x1e"
       "0A1B\x1f\x11"
       "C2D3\x12secret",
       "\x1cM\x1e"
       "0A1B\x1f\x11"
       "C2D3\x12XXXXXX"},
      {"password without a block",
       "\x1c\x1e"
       "0A\x1fpw",
       "\x1c\x1e"
       "0A\x1fXX"},
      {"block before the answer",
       "\x11"
       "C2\x12\x1e"
       "0A\x1fpw",
       "\x11"
       "C2\x12\x1e"
       "0A\x1fXX"},
      {"no password",
       "\x1c\x1e"
       "0A\x1f\x11"
       "C2\x12",
       "\x1c\x1e"
       "0A\x1f\x11"
       "C2\x12"},
      {"no US after the RS",
       "\x1f\x1e"
       "0Apw",
       "\x1f\x1e"
       "0Apw"},
      {"no RS",
       "Memo=a\x1f"
       "b",
       "Memo=a\x1f"
       "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskRequestForLog(c.text), c.logged) << c.name;
}

TEST(RequestLogMaskTest, AnswersAreMaskedInTheirEchoedTraceAndTheirCardFields) {
  struct Case {
    const char* name;
    std::string frame;
    std::string logged;
  };
  const Case cases[] = {
      {"card fields of an echoed request",
       "<UserTraceData>T\x1c"
       "ExpDate=1230\x1c"
       "CVVData=987</UserTraceData>\r\n<Next>1</Next>",
       "<UserTraceData>T\x1c"
       "ExpDate=XXXX\x1c"
       "CVVData=XXX</UserTraceData>\r\n<Next>1</Next>"},
      {"echoed login reply",
       "<UserTraceData>\x1c\x1e"
       "0A\x1f\x11"
       "C2\x12pw</UserTraceData><Next>1</Next>",
       "<UserTraceData>\x1c\x1e"
       "0A\x1f\x11"
       "C2\x12XX</UserTraceData><Next>1</Next>"},
      {"card field outside the trace ends at the tag", "<A>AcctNo=4111111111111111</A>",
       "<A>AcctNo=XXXXXXXXXXXX1111</A>"},
      {"the server's own RS ... US text stays",
       "<TextResponse>Login Verified.\x1e"
       "AB\x1f</TextResponse>",
       "<TextResponse>Login Verified.\x1e"
       "AB\x1f</TextResponse>"},
      {"empty trace", "<UserTraceData></UserTraceData>", "<UserTraceData></UserTraceData>"},
      {"unclosed trace",
       "<UserTraceData>\x1e"
       "A\x1fpw",
       "<UserTraceData>\x1e"
       "A\x1fXX"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskAnswerForLog(c.frame), c.logged) << c.name;
}

}  // namespace
}  // namespace qel
