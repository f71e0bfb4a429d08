/*
 * Table-driven checks of the shared text helpers, each case pairing an input with the output the
 * helper must give. Most tests loop over an array of cases and stream the input into any failure
 * message, so a failing row names itself. Together the cases pin down edge behaviour: empty text,
 * out-of-range positions and counts, stray signs and spaces, and values too large to read.
 */
#include <gtest/gtest.h>

#include "foundation/TextHelpers.h"

namespace qel {
namespace {

// The valid rows show the required shape: a point followed by exactly two digits, with up to six
// characters before it drawn from digits and minus. A minus uses one of those six places, so
// -1234.56 passes but -12345.67 fails, and it may even sit mid-number, as 1-2.00 shows. Commas,
// letters, spaces and the empty text are refused.
TEST(TextHelpersTest, IsValidAmount) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"1.00", true},   {".00", true},  {"123456.78", true},   {"-1234.56", true},   {"1-2.00", true},
      {"100", false},   {"1.0", false}, {"1.000", false},      {"-12345.67", false}, {"1,00", false},
      {"1.0.0", false}, {"", false},    {"1234567.89", false}, {"1a.00", false},     {" 1.00", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidAmount(c.text), c.valid) << c.text;
}

// A row with one point has its fraction padded or cut to two digits, so 12.345 gives 12.34 and is
// not rounded. Digit-only rows are read as cents, so 5 gives 0.05 and 000123 gives 0001.23 with
// its leading zeros kept. A leading C becomes a minus, a plus is dropped and outer spaces are
// trimmed. The empty text gives 0.00, a lone minus gives -0.00, and 1.2.3 gives 0.12.
TEST(TextHelpersTest, NormaliseAmount) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", "0.00"},       {"12.5", "12.50"}, {"12.345", "12.34"}, {"C5.00", "-5.00"},
      {"-5.00", "-5.00"}, {"+1.00", "1.00"}, {" 1.00 ", "1.00"},  {"1.2.3", "0.12"},
      {"-", "-0.00"},     {"5", "0.05"},     {"1234", "12.34"},   {"000123", "0001.23"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormaliseAmount(c.in), c.out) << c.in;
}

// The expected frame is a 0x1C byte, then a three-character field that reads 000 when the flag is
// false and 200 when it is true, then STX, the payload and ETX. An empty payload still gets the
// whole frame.
TEST(TextHelpersTest, WrapClientReplyFramesThePayload) {
  EXPECT_EQ(WrapClientReply("", false), std::string("\x1c"
                                                    "000\x02\x03"));
  EXPECT_EQ(WrapClientReply("<x/>", true), std::string("\x1c"
                                                       "200\x02<x/>\x03"));
}

// Positions are clamped rather than rejected. A length past the end is cut at the end, and a start
// at the end gives empty text. A negative start counts as zero without shortening the length, so
// (-2, 2) still gives ab, and a negative length gives empty text.
TEST(TextHelpersTest, SafeMidNeverLeavesTheText) {
  EXPECT_EQ(SafeMid("abc", 1, 5), "bc");
  EXPECT_EQ(SafeMid("abc", 3, 1), "");
  EXPECT_EQ(SafeMid("abc", 0, 0), "");
  EXPECT_EQ(SafeMid("abc", -2, 2), "ab");
  EXPECT_EQ(SafeMid("abc", 1, -1), "");
  EXPECT_EQ(SafeMidFrom("abc", 1), "bc");
  EXPECT_EQ(SafeMidFrom("abc", 7), "");
}

// The cases show that white space means space, tab, CR and LF, while blanks means spaces only.
// That is why " \t\r\n" and "\tab\r\n" keep their line ends under TrimTrailingBlanks, and "ab \t "
// loses only its final space.
TEST(TextHelpersTest, TrimsWhiteSpaceOrOnlyBlanks) {
  struct Case {
    const char* text;
    const char* both_ends;
    const char* trailing;
    const char* trailing_blanks;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {" \t\r\n", "", "", " \t\r\n"},
      {"   ", "", "", ""},
      {" a b ", "a b", " a b", " a b"},
      {"\tab\r\n", "ab", "\tab", "\tab\r\n"},
      {"ab \t ", "ab", "ab", "ab \t"},
      {"ab", "ab", "ab", "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimWhiteSpace(c.text), c.both_ends) << c.text;
    EXPECT_EQ(TrimTrailingWhiteSpace(c.text), c.trailing) << c.text;
    EXPECT_EQ(TrimTrailingBlanks(c.text), c.trailing_blanks) << c.text;
  }
}

// A count at or past the length returns the whole text, and a count of zero returns empty text.
TEST(TextHelpersTest, FirstAndLastCharsKeepShortTextsWhole) {
  struct Case {
    const char* text;
    std::size_t count;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {"abcdef", 2, "ab", "ef"}, {"abc", 3, "abc", "abc"}, {"ab", 5, "ab", "ab"},
      {"abc", 0, "", ""},        {"", 4, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstChars(c.text, c.count), c.first) << c.text << " " << c.count;
    EXPECT_EQ(LastChars(c.text, c.count), c.last) << c.text << " " << c.count;
  }
}

// Keys start at 1, and an empty field between two delimiters keeps its own key. A single trailing
// delimiter adds no empty token, so "a;;b;" gives three tokens and ";" gives one empty token.
TEST(TextHelpersTest, SplitToMapAndGetToken) {
  TokenMap tokens;
  ASSERT_TRUE(SplitToMap(';', "a;;b;", tokens));
  EXPECT_EQ(tokens, (TokenMap{{1, "a"}, {2, ""}, {3, "b"}}));
  // GetToken returns empty text for a key the map does not hold, below 1 or past the end alike.
  EXPECT_EQ(GetToken(tokens, 0), "");
  EXPECT_EQ(GetToken(tokens, 4), "");

  ASSERT_TRUE(SplitToMap(';', ";", tokens));
  EXPECT_EQ(tokens, (TokenMap{{1, ""}}));
  ASSERT_TRUE(SplitToMap(';', "whole", tokens));
  EXPECT_EQ(tokens, (TokenMap{{1, "whole"}}));
  // The map still holds the previous result here, so the check after the call shows that a failed
  // split on empty text also clears it.
  EXPECT_FALSE(SplitToMap(';', "", tokens));
  EXPECT_TRUE(tokens.empty());
  // SplitToMapAtAny breaks at any one of the listed characters, so both the comma and the
  // semicolon end a field.
  ASSERT_TRUE(SplitToMapAtAny(",;", "a,b;;c,", tokens));
  EXPECT_EQ(tokens, (TokenMap{{1, "a"}, {2, "b"}, {3, ""}, {4, "c"}}));
}

TEST(TextHelpersTest, IntToText) {
  EXPECT_EQ(IntToText(-7), "-7");
  EXPECT_EQ(IntToText(0), "0");
  // 2147483647 is the largest value a 32-bit int can hold.
  EXPECT_EQ(IntToText(2147483647), "2147483647");
}

// Only a run of digits at the very start is read. A sign or a space in front gives 0, and reading
// stops at the first non-digit, so 125.00 gives 125. 999999999999 is the largest row returned as
// it is; 1000000000000 and anything longer give kLeadingNumberCap.
TEST(TextHelpersTest, LeadingNumberReadsOnlyLeadingDigits) {
  struct Case {
    const char* text;
    long long value;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 0},
      {"0", 0},
      {"0042", 42},
      {"125.00", 125},
      {"12a34", 12},
      {"-5", 0},
      {"+5", 0},
      {" 5", 0},
      {"5812", 5812},
      {"999999999999", 999'999'999'999LL},
      {"1000000000000", kLeadingNumberCap},
      {"99999999999999999999999999999999", kLeadingNumberCap},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace qel
