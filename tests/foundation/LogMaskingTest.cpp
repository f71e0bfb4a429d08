/*
 * Runs table-driven cases against four functions that rewrite a log line in place: MaskLogLine
 * hides encrypted frames and control-character spans, MaskSecret replaces a given secret,
 * StripAdminTranType drops an administrative marker, and MaskCardNumbers hides the middle digits
 * of card numbers. Each case pairs an input with the exact expected line and carries a name that
 * is printed when it fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/LogMasking.h"

namespace qel {
namespace {

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

// Each input is copied first, since every mask edits the string it is given.
void ExpectEach(void (*mask)(std::string&), const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string line = c.in;
    mask(line);
    EXPECT_EQ(line, c.out) << c.name;
  }
}

// From the cases: a \x1c followed by 1 or 2 starts a frame, and when "sent to" or "received from"
// comes after it, everything from the \x1c up to that text becomes " Encrypted Msg ] "; a frame
// after \x1c 1 is taken over one after \x1c 2, and "sent to" over "received from" even when it
// comes later. Elsewhere the first DC1..DC2 span and an RS..US span are removed, but a \x1c 2 line
// with neither text stays whole, and unpaired or reversed markers stay.
TEST(LogMaskingTest, MaskLogLine) {
  ExpectEach(MaskLogLine, {
                              {"reply frame sent",
                               "[\x1c"
                               "200\x02secret\x03] sent to 10.0.0.5:0132",
                               "[ Encrypted Msg ] sent to 10.0.0.5:0132"},
                              {"request frame received",
                               "Request \x1c"
                               "1xx\x03 received from 10.0.0.5:0132",
                               "Request  Encrypted Msg ] received from 10.0.0.5:0132"},
                              {"frame at the start",
                               "\x1c"
                               "2abc sent to peer",
                               " Encrypted Msg ] sent to peer"},
                              {"FS 1 wins over an earlier FS 2",
                               "a\x1c"
                               "2b\x1c"
                               "1c sent to x",
                               "a\x1c"
                               "2b Encrypted Msg ] sent to x"},
                              {"sent to before received from",
                               "\x1c"
                               "1 received from a sent to b",
                               " Encrypted Msg ] sent to b"},
                              {"FS 2 without either text",
                               "Reply \x1c"
                               "2abc\x03 done",
                               "Reply \x1c"
                               "2abc\x03 done"},
                              {"FS 2 keeps its DC1..DC2 span",
                               "\x1c"
                               "2\x11k\x12",
                               "\x1c"
                               "2\x11k\x12"},
                              {"FS followed by other text",
                               "a\x1c"
                               "0b\x11k\x12",
                               "a\x1c"
                               "0b"},
                              {"both spans go",
                               "a\x11key\x12"
                               "b\x1es\x1f"
                               "c",
                               "abc"},
                              {"only the first DC1 span",
                               "\x11x\x12"
                               "a\x11y\x12",
                               "a\x11y\x12"},
                              {"DC1 without DC2 stays",
                               "a\x11"
                               "b",
                               "a\x11"
                               "b"},
                              {"DC2 before DC1 stays",
                               "\x12"
                               "a\x11"
                               "b",
                               "\x12"
                               "a\x11"
                               "b"},
                              {"RS without US stays",
                               "a\x1e"
                               "b",
                               "a\x1e"
                               "b"},
                              {"plain line", "Server Startup 1.0", "Server Startup 1.0"},
                          });
}

// From the cases: every occurrence becomes exactly eight asterisks whatever the secret's length,
// so "Pw7secret" and "pw" both leave "********", and overlapping matches, "abab" twice in
// "ababab", merge into one mask. A four-character secret is masked inside words; a two-character
// one only where no letter or digit touches it, so "12" goes in "Amount=12.00" but stays in
// "pwd12" and "12a". An empty secret changes nothing.
TEST(LogMaskingTest, MaskSecret) {
  struct SecretCase {
    const char* name;
    const char* secret;
    std::string in;
    std::string out;
  };
  const SecretCase cases[] = {
      {"a frame of the password alone", "Pw7secret", "[Pw7secret] from 127.0.0.1:0001",
       "[********] from 127.0.0.1:0001"},
      {"every occurrence, inside words too", "Pw7secret", "Memo=xPw7secretx;Pw7secret",
       "Memo=x********x;********"},
      {"overlapping occurrences become one mask", "abab", "[ababab]", "[********]"},
      {"four characters are masked inside words", "0417", "Amount=104175", "Amount=1********5"},
      {"a short one standing apart", "pw", "[pw] from x", "[********] from x"},
      {"a short one at both ends of the line", "12", "12 and 12", "******** and ********"},
      {"a short one inside words and numbers stays", "12", "Amount=112 pwd12 12a", "Amount=112 pwd12 12a"},
      {"a short one between punctuation", "12", "Amount=12.00", "Amount=********.00"},
      {"no secret", "", "[pw] from x", "[pw] from x"},
      {"not found", "Pw7secret", "Pw7secre", "Pw7secre"},
  };
  for (const SecretCase& c : cases) {
    std::string line = c.in;
    MaskSecret(line, c.secret);
    EXPECT_EQ(line, c.out) << c.name;
  }
}

// Only the first "TranType=Administrative" goes, with a \x1c right after it; a later occurrence
// stays, and at the end of the line the marker alone is removed.
TEST(LogMaskingTest, StripAdminTranType) {
  ExpectEach(
      StripAdminTranType,
      {
          {"marker and FS go", "A=1\x1cTranType=Administrative\x1cTranCode=X\x1cTranType=Administrative\x1c",
           "A=1\x1cTranCode=X\x1cTranType=Administrative\x1c"},
          {"marker at the very end", "A=1;TranType=Administrative", "A=1;"},
          {"absent", "TranType=Credit;", "TranType=Credit;"},
      });
}

// From the cases: a digit window of 13 to 19 digits that passes the mod 10 check keeps its first
// six and last four digits and has the rest replaced by '*', so 16 digits show six asterisks and
// 13 show three, while 12 digits stay as they are.
TEST(LogMaskingTest, MaskCardNumbersInTheLinesTheSystemWrites) {
  // Worked example "4111111111111112": the whole run fails, but its last 13 digits pass, so that
  // window keeps its digits 1 to 6 and 10 to 13, leaving three asterisks after "411111111". Single
  // blanks, dashes or dots between digits join a run and stay in place while digits are masked;
  // two separators in a row, '/' or '_' end it, and times, amounts and addresses have too few
  // digits to match.
  ExpectEach(
      MaskCardNumbers,
      {
          {"key=value request", "Merchant=1;AcctNo=4111111111111111;Amount=1.00",
           "Merchant=1;AcctNo=411111******1111;Amount=1.00"},
          {"track 2", "Track2=4111111111111111=2512101123400001", "Track2=411111******1111=2512101*****0001"},
          {"host message fields",
           "D1C003000\x1c"
           "5500000000000004\x1c"
           "000000001000\x1c",
           "D1C003000\x1c"
           "550000******0004\x1c"
           "000000001000\x1c"},
          {"XML element", "<AcctNo>378282246310005</AcctNo>", "<AcctNo>378282*****0005</AcctNo>"},
          {"next to letters", "acct6011111111111117x", "acct601111******1117x"},
          {"13 digits", "4222222222222", "422222***2222"},
          {"19 digits", "6011000000000000001", "601100*********0001"},
          {"two cards", "4111111111111111, 5500000000000004", "411111******1111, 550000******0004"},
          {"16 digits with no window passing mod 10", "4111111111111113", "4111111111111113"},
          // A run that fails as a whole still holds a card number when a window passes.
          {"16 digits failing mod 10 with a 13-digit card inside", "4111111111111112", "411111111***1112"},
          {"12 digits", "411111111111", "411111111111"},
          // Every window that passes the check is masked, so a longer run loses more.
          {"card inside a longer run", "Memo=0041111111111111111000", "Memo=004111************1000"},
          {"card at the end of a longer run", "RefNo=123455000000000000004", "RefNo=123455***********0004"},
          {"card with digits after it", "Memo=4111111111111111737", "Memo=411111*********1737"},
          {"card with a digit before it", "RefNo=14111111111111111", "RefNo=1411111******1111"},
          {"card with digits on both sides", "Memo=94111111111111111373", "Memo=9411111*******111373"},
          {"blanks", "Memo=4111 1111 1111 1111 thanks", "Memo=4111 11** **** 1111 thanks"},
          {"dashes", "InvoiceNo=4111-1111-1111-1111", "InvoiceNo=4111-11**-****-1111"},
          {"blanks in a 15-digit number", "3782 822463 10005", "3782 82**** *0005"},
          {"two separators in a row end the run", "4111  1111 1111 1111", "4111  1111 1111 1111"},
          {"dots", "Memo=4111.1111.1111.1111;", "Memo=4111.11**.****.1111;"},
          {"mixed separators", "5500 0000-0000.0004", "5500 00**-****.0004"},
          {"other separators", "4111/1111/1111/1111 4111_1111_1111_1111",
           "4111/1111/1111/1111 4111_1111_1111_1111"},
          {"spaced digits with no window passing mod 10", "4111 1111 1111 1113", "4111 1111 1111 1113"},
          {"spaced time and amount", "[12:00:01] 1 - 2 Amount=10.00", "[12:00:01] 1 - 2 Amount=10.00"},
          {"time stamp and amounts", "[23:59:59]Amount=12.34", "[23:59:59]Amount=12.34"},
          {"address and amount", "sent to 10.0.0.5:0132 Amount=1.00", "sent to 10.0.0.5:0132 Amount=1.00"},
      });
}

}  // namespace
}  // namespace qel
