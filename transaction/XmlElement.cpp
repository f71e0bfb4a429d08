/*
 * Builds XML text and decodes it. Element text is escaped for &, < and >, and elements with empty
 * values are dropped. Blocks and the RStream wrapper end each line with CR LF. DecodeXmlText
 * reverses the five predefined entities.
 */
#include "transaction/XmlElement.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace qel {
namespace {

constexpr char kLineEnd[] = "\r\n";

struct XmlEntity {
  std::string_view name;  // from '&' to ';'
  char character;
};
constexpr XmlEntity kXmlEntities[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
};

}  // namespace

// Quotes and apostrophes pass through unchanged, so the result suits element content, not
// attribute values.
std::string EscapeXmlText(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
        break;
    }
  }
  return escaped;
}

std::string DecodeXmlText(const std::string& text) {
  const std::string_view source(text);
  std::string decoded;
  decoded.reserve(source.size());
  std::size_t at = 0;
  while (at < source.size()) {
    const std::string_view rest = source.substr(at);
    const auto entity =
        std::find_if(std::begin(kXmlEntities), std::end(kXmlEntities),
                     [rest](const XmlEntity& candidate) { return rest.starts_with(candidate.name); });
    // Text that is not one of the five entities is copied one character at a time, so "&x;"
    // survives as is. After a match the scan resumes past the entity, so "&amp;lt;" decodes once
    // to "&lt;".
    if (entity == std::end(kXmlEntities)) {
      decoded += source[at];
      ++at;
    } else {
      decoded += entity->character;
      at += entity->name.size();
    }
  }
  return decoded;
}

std::string BuildXmlElement(const std::string& name, const std::string& value, bool line_end) {
  // An empty value produces no element at all, not "<name></name>".
  if (value.empty()) return {};
  return BuildRawXmlElement(name, EscapeXmlText(value), line_end);
}

std::string BuildXmlLine(const std::string& indent, const std::string& name, const std::string& value) {
  // Checked here too so that an omitted element leaves no stray indent.
  if (value.empty()) return {};
  return indent + BuildXmlElement(name, value, true);
}

// The xml argument is inserted unescaped, so it must already be valid element content.
std::string BuildRawXmlElement(const std::string& name, const std::string& xml, bool line_end) {
  std::string element = "<" + name + ">" + xml + "</" + name + ">";
  if (line_end) element += kLineEnd;
  return element;
}

std::string BuildXmlBlock(const std::string& indent, const std::string& name, const std::string& inner_xml) {
  return indent + "<" + name + ">" + kLineEnd + inner_xml + indent + "</" + name + ">" + kLineEnd;
}

std::string BuildRStreamDocument(const std::string& body) {
  return std::string("<?xml version=\"1.0\"?>") + kLineEnd + "<RStream>" + kLineEnd + body + "</RStream>" +
         kLineEnd;
}

}  // namespace qel
