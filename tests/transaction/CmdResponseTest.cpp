/*
 * Checks CCmdResponse, which holds the fields of a command response and renders them as XML.
 * BuildElement takes a numeric return code, a one-letter status, the text, the user trace data and
 * extra lines. It stores the derived values in the public members and returns the CmdResponse
 * element. BuildDocument wraps that element in an XML declaration and an RStream root, with CRLF
 * line ends and tab indentation. The tests check both the returned text and the members after each
 * call.
 */
#include <gtest/gtest.h>

#include "transaction/CmdResponse.h"

namespace qel {
namespace {

TEST(CmdResponseTest, FreshObjectHoldsTheDefaults) {
  const CCmdResponse response;
  EXPECT_EQ(response.m_ResponseOrigin, "Server");
  EXPECT_EQ(response.m_ReturnCode, "999999");
  EXPECT_EQ(response.m_CmdStatus, "Error");
  EXPECT_EQ(response.m_TextResponse, "Unknown Error");
  EXPECT_EQ(response.m_UserTraceData, "");
}

TEST(CmdResponseTest, DocumentWithEmptyTexts) {
  CCmdResponse response;
  // Code 0 with letter "A" writes "000000" and "Approved" into the members as well as into the
  // text; the origin is no argument and stays the default Server.
  EXPECT_EQ(response.BuildDocument(0, "A", "", "", ""),
            "<?xml version=\"1.0\"?>\r\n"
            "<RStream>\r\n"
            "\t<CmdResponse>\r\n"
            "\t\t<ResponseOrigin>Server</ResponseOrigin>\r\n"
            "\t\t<QELXReturnCode>000000</QELXReturnCode>\r\n"
            "\t\t<CmdStatus>Approved</CmdStatus>\r\n"
            "\t\t<TextResponse></TextResponse>\r\n"
            "\t\t<UserTraceData></UserTraceData>\r\n"
            "\t</CmdResponse>\r\n"
            "</RStream>\r\n");
  EXPECT_EQ(response.m_ReturnCode, "000000");
  EXPECT_EQ(response.m_CmdStatus, "Approved");
  EXPECT_EQ(response.m_TextResponse, "");
}

TEST(CmdResponseTest, ProcessorElementWithExtraLineAndUnescapedText) {
  CCmdResponse response;
  // The origin is read from the member, so setting it before the call changes the ResponseOrigin
  // line.
  response.m_ResponseOrigin = "Processor";
  // The text goes into the element as given, with no escaping of <, > or &, and the last argument
  // is appended verbatim after UserTraceData, before the closing tag.
  EXPECT_EQ(response.BuildElement(4017, "D", "a<b & c>", "lane 7", "\t\t<Extra>1</Extra>\r\n"),
            "\t<CmdResponse>\r\n"
            "\t\t<ResponseOrigin>Processor</ResponseOrigin>\r\n"
            "\t\t<QELXReturnCode>004017</QELXReturnCode>\r\n"
            "\t\t<CmdStatus>Declined</CmdStatus>\r\n"
            "\t\t<TextResponse>a<b & c></TextResponse>\r\n"
            "\t\t<UserTraceData>lane 7</UserTraceData>\r\n"
            "\t\t<Extra>1</Extra>\r\n"
            "\t</CmdResponse>\r\n");
  EXPECT_EQ(response.m_UserTraceData, "lane 7");
}

TEST(CmdResponseTest, StatusWordOfTheLetter) {
  struct Case {
    const char* letter;
    const char* word;
  };
  // Only the four upper-case letters A, D, S and E map to their words; lower case, unknown
  // letters, the empty string and two letters all fall back to Error.
  const Case cases[] = {
      {"A", "Approved"}, {"D", "Declined"}, {"S", "Success"}, {"E", "Error"},
      {"a", "Error"},    {"X", "Error"},    {"", "Error"},    {"AA", "Error"},
  };
  for (const auto& c : cases) {
    CCmdResponse response;
    const std::string element = response.BuildElement(1, c.letter, "t", "u", "");
    EXPECT_EQ(response.m_CmdStatus, c.word) << c.letter;
    EXPECT_NE(element.find(std::string("<CmdStatus>") + c.word + "</CmdStatus>"), std::string::npos)
        << c.letter;
  }
}

TEST(CmdResponseTest, ReturnCodeIsAtLeastSixDigits) {
  struct Case {
    int code;
    const char* text;
  };
  // Codes are zero-padded to six characters, so 1007 gives "001007" while 1000000 keeps its seven
  // digits; for -5 the sign comes first and counts in the width, giving "-00005".
  const Case cases[] = {
      {0, "000000"},        {1007, "001007"},           {100201, "100201"},
      {1000000, "1000000"}, {2147483647, "2147483647"}, {-5, "-00005"},
  };
  for (const auto& c : cases) {
    CCmdResponse response;
    response.BuildElement(c.code, "E", "", "", "");
    EXPECT_EQ(response.m_ReturnCode, c.text) << c.code;
  }
}

}  // namespace
}  // namespace qel
