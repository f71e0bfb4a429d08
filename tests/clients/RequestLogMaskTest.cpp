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

// Both lists are joined by JoinFields into one frame, so one case tests a field's position among
// the others.
struct MaskCase {
  const char* name;
  Fields request;
  Fields logged;
};

// Track2 keeps the last four digits before '=' and the '=' itself. AcctNo keeps its last four, and
// a 2-character value stays as it is. CVVData, ExpDate, PINBlock, EMVData and EncryptedBlock are
// masked whole. DervdKey and EncryptedKey keep their first six. Names match in any case.
TEST(RequestLogMaskTest, EveryCardFieldIsMaskedWhereverItStands) {
  const std::string track1 = "%B4111111111111111^DOE/JOHN^2612101?";
  // The 16 digits are shown as 5 kept, 7 masked and 4 kept before '^'. The 17 characters after the
  // '^' are masked.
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
      {"names in any case",
       {{"acctno", "4111111111111111"},
        {"cvvdata", "987"},
        {"expdate", "1230"},
        {"TRACK2", "5454545454545454=2612"},
        {"PinBlock", "0123"}},
       {{"acctno", "XXXXXXXXXXXX1111"},
        {"cvvdata", "XXX"},
        {"expdate", "XXXX"},
        {"TRACK2", "XXXXXXXXXXXX5454=XXXX"},
        {"PinBlock", "XXXX"}}},
      {"nothing else changes",
       {{"TStream", "Transaction"}, {"Purchase", "10.00"}, {"RefNo", "12"}},
       {{"TStream", "Transaction"}, {"Purchase", "10.00"}, {"RefNo", "12"}}},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(MaskRequestForLog(JoinFields(c.request)), JoinFields(c.logged)) << c.name;
  }
}

// The field name is also found inside free text. A name with no value, and an empty input, come
// back unchanged.
TEST(RequestLogMaskTest, KeysInsideOtherTextAreMaskedToo) {
  // A client may put a card field anywhere; the log never shows it.
  EXPECT_EQ(MaskRequestForLog("garbage AcctNo=4111111111111111"), "garbage AcctNo=XXXXXXXXXXXX1111");
  EXPECT_EQ(MaskRequestForLog("AcctNo="), "AcctNo=");
  EXPECT_EQ(MaskRequestForLog(""), "");
}

// The text with "{FS}", "{RS}", "{US}", "{DC1}" and "{DC2}" replaced by those characters.
std::string WithControls(std::string text) {
  const std::pair<const char*, char> names[] = {
      {"{FS}", '\x1c'}, {"{RS}", '\x1e'}, {"{US}", '\x1f'}, {"{DC1}", '\x11'}, {"{DC2}", '\x12'}};
  for (const auto& [name, control] : names) {
    // The search goes on from at, because the single control character that replaced the name
    // cannot start another name.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      text.replace(at, std::string_view(name).size(), 1, control);
    }
  }
  return text;
}

// A login-shaped text is an RS followed later by a US. What follows its login parts, after the US
// or after a DC1 to DC2 block, is masked letter for letter. Without a US after the RS, or without
// an RS at all, nothing is masked.
TEST(RequestLogMaskTest, PasswordsOfLoginShapedTextsAndEchoedTracesAreMasked) {
  struct Case {
    const char* name;
    // A function pointer lets one table test both MaskRequestForLog and MaskAnswerForLog.
    std::string (*mask)(const std::string&);
    const char* text;
    const char* logged;
  };
  // In answers, card fields and passwords inside UserTraceData are masked, and an unclosed trace
  // is masked to the end. A card field outside the trace is masked only up to the next '<'. The
  // server's own RS to US text stays as it is.
  const Case cases[] = {
      // A login reply handled as a request: what follows its login parts is the password.
      {"block and password", MaskRequestForLog, "{FS}M{RS}0A1B{US}{DC1}C2D3{DC2}secret",
       "{FS}M{RS}0A1B{US}{DC1}C2D3{DC2}XXXXXX"},
      {"password without a block", MaskRequestForLog, "{FS}{RS}0A{US}pw", "{FS}{RS}0A{US}XX"},
      {"block before the answer", MaskRequestForLog, "{DC1}C2{DC2}{RS}0A{US}pw", "{DC1}C2{DC2}{RS}0A{US}XX"},
      {"no password", MaskRequestForLog, "{FS}{RS}0A{US}{DC1}C2{DC2}", "{FS}{RS}0A{US}{DC1}C2{DC2}"},
      {"no US after the RS", MaskRequestForLog, "{US}{RS}0Apw", "{US}{RS}0Apw"},
      {"no RS", MaskRequestForLog, "Memo=a{US}b", "Memo=a{US}b"},
      // Answers echo the client's text as their trace.
      {"card fields of an echoed request", MaskAnswerForLog,
       "<UserTraceData>T{FS}ExpDate=1230{FS}CVVData=987</UserTraceData>\r\n<Next>1</Next>",
       "<UserTraceData>T{FS}ExpDate=XXXX{FS}CVVData=XXX</UserTraceData>\r\n<Next>1</Next>"},
      {"echoed login reply", MaskAnswerForLog,
       "<UserTraceData>{FS}{RS}0A{US}{DC1}C2{DC2}pw</UserTraceData><N>1</N>",
       "<UserTraceData>{FS}{RS}0A{US}{DC1}C2{DC2}XX</UserTraceData><N>1</N>"},
      {"card field outside the trace ends at the tag", MaskAnswerForLog, "<A>AcctNo=4111111111111111</A>",
       "<A>AcctNo=XXXXXXXXXXXX1111</A>"},
      {"lower-case names in an echoed request", MaskAnswerForLog,
       "<UserTraceData>T{FS}expdate=1230{FS}cvvdata=987</UserTraceData>",
       "<UserTraceData>T{FS}expdate=XXXX{FS}cvvdata=XXX</UserTraceData>"},
      {"the server's own RS ... US text stays", MaskAnswerForLog,
       "<TextResponse>Login Verified.{RS}AB{US}</TextResponse>",
       "<TextResponse>Login Verified.{RS}AB{US}</TextResponse>"},
      {"empty trace", MaskAnswerForLog, "<UserTraceData></UserTraceData>", "<UserTraceData></UserTraceData>"},
      {"unclosed trace", MaskAnswerForLog, "<UserTraceData>{RS}A{US}pw", "<UserTraceData>{RS}A{US}XX"},
  };
  // Both the input and the expected text go through WithControls, so the tables can spell the
  // control bytes by name.
  for (const Case& c : cases) EXPECT_EQ(c.mask(WithControls(c.text)), WithControls(c.logged)) << c.name;
}

}  // namespace
}  // namespace qel
