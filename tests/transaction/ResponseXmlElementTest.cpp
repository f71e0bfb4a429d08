/*
 * Checks the XML helpers that responses are assembled from. BuildXmlElement, BuildXmlLine,
 * BuildRawXmlElement and BuildXmlBlock differ in escaping, indentation, trailing CRLF and how they
 * treat empty values. EscapeXmlText and DecodeXmlText are checked to undo each other.
 */
#include <gtest/gtest.h>

#include "transaction/XmlElement.h"

namespace qel {
namespace {

// An empty value gives no element at all, even when a line end is requested. Only &, < and > are
// escaped, so quotes and control bytes pass through unchanged, and an existing "&amp;" is escaped
// again.
TEST(ResponseXmlElementTest, ElementEscapesOutsideTextAndDropsEmptyValues) {
  struct Case {
    const char* value;
    bool line_end;
    const char* element;
  };
  const Case cases[] = {
      {"123", false, "<Memo>123</Memo>"},
      {"123", true, "<Memo>123</Memo>\r\n"},
      {"", true, ""},
      {"</Memo><CmdStatus>Approved", false, "<Memo>&lt;/Memo&gt;&lt;CmdStatus&gt;Approved</Memo>"},
      {"A&B &amp;", false, "<Memo>A&amp;B &amp;amp;</Memo>"},
      {"'\"quotes\"'", false, "<Memo>'\"quotes\"'</Memo>"},
      {"\x1E"
       "a\x1F"
       "b\x11"
       "c\x12",
       false,
       "<Memo>\x1E"
       "a\x1F"
       "b\x11"
       "c\x12</Memo>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildXmlElement("Memo", c.value, c.line_end), c.element) << c.value;
  }
}

// Decoding replaces only the five predefined entities, matched case-sensitively and in a single
// pass, so "&amp;amp;" becomes "&amp;". Numeric and other named entities, a lone "&" and an
// unterminated "&amp" are all kept as they are.
TEST(ResponseXmlElementTest, DecodeTakesThePredefinedEntitiesOnce) {
  struct Case {
    const char* text;
    const char* decoded;
  };
  const Case cases[] = {
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"A &amp; B", "A & B"},
      {"&amp;amp;", "&amp;"},
      {"&amp;lt;b&amp;gt;", "&lt;b&gt;"},
      {"A & B", "A & B"},
      {"&", "&"},
      {"&amp", "&amp"},
      {"&AMP;", "&AMP;"},
      {"&#38;&nbsp;", "&#38;&nbsp;"},
      {"&&lt;", "&<"},
      {"no entities \x1C", "no entities \x1C"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeXmlText(c.text), c.decoded) << c.text;
  }
  const std::string outside = "</Memo> & \"A&amp;B\"";
  EXPECT_EQ(DecodeXmlText(EscapeXmlText(outside)), outside);
}

// BuildXmlLine adds the indent and CRLF and drops empty values. BuildRawXmlElement does not escape
// and keeps empty values. BuildXmlBlock writes its open and close lines even around empty content.
TEST(ResponseXmlElementTest, LinesRawElementsAndBlocks) {
  EXPECT_EQ(BuildXmlLine("\t\t", "RefNo", "7<"), "\t\t<RefNo>7&lt;</RefNo>\r\n");
  EXPECT_EQ(BuildXmlLine("\t\t", "RefNo", ""), "");
  EXPECT_EQ(BuildRawXmlElement("SequenceNo", "", true), "<SequenceNo></SequenceNo>\r\n");
  EXPECT_EQ(BuildRawXmlElement("A", "<B>1</B>", false), "<A><B>1</B></A>");
  EXPECT_EQ(BuildXmlBlock("\t\t", "Amount", ""), "\t\t<Amount>\r\n\t\t</Amount>\r\n");
  EXPECT_EQ(BuildXmlBlock("\t", "X", "\t\t<Y>1</Y>\r\n"), "\t<X>\r\n\t\t<Y>1</Y>\r\n\t</X>\r\n");
  EXPECT_EQ(BuildRStreamDocument(""), "<?xml version=\"1.0\"?>\r\n<RStream>\r\n</RStream>\r\n");
}

}  // namespace
}  // namespace qel
