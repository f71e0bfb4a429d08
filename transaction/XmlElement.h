#pragma once

#include <string>

// Builders for the XML text of the answer documents. Values that came from outside (client
// fields, host texts) only ever go in through EscapeXmlText or BuildXmlElement, which
// escape '&', '<' and '>' and nothing else (the protocol's control characters stay).
// Text the server itself built as XML goes in through the Raw and Block builders, unchanged.
// Element values read from outside XML come back to plain text through DecodeXmlText.
// Stateless and thread-safe.
namespace qel {

// The text with '&', '<' and '>' written as "&amp;", "&lt;" and "&gt;".
std::string EscapeXmlText(const std::string& text);

// The text with each of the five predefined entities ("&amp;", "&lt;", "&gt;", "&quot;",
// "&apos;") replaced by its character, in one pass: "&amp;lt;" becomes "&lt;". An '&'
// that starts none of them stays as it is.
std::string DecodeXmlText(const std::string& text);

// "<name>" escaped value "</name>", then CR LF when line_end is set; an empty text when
// the value is empty, so the element is left out. No indentation.
std::string BuildXmlElement(const std::string& name, const std::string& value, bool line_end);

// One line of a document: indent and BuildXmlElement with CR LF; empty for an empty value.
std::string BuildXmlLine(const std::string& indent, const std::string& name, const std::string& value);

// "<name>" xml "</name>", then CR LF when line_end is set, even for an empty xml. The xml
// is server-built XML text (nested elements, or a value already escaped), written unchanged.
std::string BuildRawXmlElement(const std::string& name, const std::string& xml, bool line_end);

// A nested block: indent "<name>" CR LF, the server-built inner_xml unchanged, indent
// "</name>" CR LF.
std::string BuildXmlBlock(const std::string& indent, const std::string& name, const std::string& inner_xml);

// An answer document: the XML declaration and the RStream root around the server-built
// body, each line ended by CR LF.
std::string BuildRStreamDocument(const std::string& body);

}  // namespace qel
