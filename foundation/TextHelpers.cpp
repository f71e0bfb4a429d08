/*
 * Implements the shared text helpers declared in the header. The three trimmers share TrimTrailing
 * and one white-space set. SplitToMap passes its single delimiter to SplitToMapAtAny, and
 * FormatText passes its arguments to FormatTextV. No function keeps state between calls.
 */
#include "foundation/TextHelpers.h"

#include <algorithm>
#include <cstdio>

#include "foundation/ControlChars.h"

namespace qel {
namespace {

constexpr char kWhiteSpace[] = " \t\r\n\v\f";

void RemoveAll(std::string& text, char c) { std::erase(text, c); }

// text up to its last character that is not one of characters; npos + 1 wraps to 0.
std::string TrimTrailing(const std::string& text, const char* characters) {
  return text.substr(0, text.find_last_not_of(characters) + 1);
}

}  // namespace

bool IsValidAmount(const std::string& amount) {
  const std::size_t length = amount.size();
  const bool has_sign = amount.find('-') != std::string::npos;
  // The sign test looks for a '-' anywhere in the text. For example, "-123.45" has length 7 and
  // may be up to 8, while "1234567.89" has length 10 and fails the 9 limit.
  if (length < 3 || length > (has_sign ? 8u : 9u)) return false;
  if (amount[length - 3] != '.') return false;
  const bool only_amount_chars = std::all_of(
      amount.begin(), amount.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; });
  // The count rejects a second point that the position test lets through. For example, "1.2.34"
  // has '.' third from the end but contains two points.
  return only_amount_chars && std::count(amount.begin(), amount.end(), '.') == 1;
}

std::string NormaliseAmount(const std::string& amount) {
  std::string text = amount;
  bool negative = false;
  RemoveAll(text, ' ');
  if (text.find('C') != std::string::npos) {
    RemoveAll(text, 'C');
    negative = true;
  }
  if (text.find('-') != std::string::npos) {
    RemoveAll(text, '-');
    negative = true;
  }
  RemoveAll(text, '+');
  // Pads or cuts to exactly two decimals. "12.5" becomes "12.50", and "1.239" is cut to "1.23"
  // without rounding.
  if (const std::size_t point = text.find('.'); point != std::string::npos) {
    const std::size_t wanted = point + 3;
    if (text.size() < wanted) text.append(wanted - text.size(), '0');
    text.resize(wanted);
  }
  RemoveAll(text, '.');
  // Short texts are padded so at least one digit sits before the point: "5" gives "0.05", and ""
  // gives "0.00".
  if (text.size() < 3) text.insert(0, 3 - text.size(), '0');
  // With the point removed, the last two digits are cents. For example, "C 12.5" ends as "-12.50".
  text.insert(text.size() - 2, 1, '.');
  if (negative) text.insert(0, 1, '-');
  return text;
}

std::string WrapClientReply(const std::string& payload, bool encrypted) {
  std::string frame;
  // The extra 6 is for FS, the flag character, "00", STX and ETX.
  frame.reserve(payload.size() + 6);
  frame += ControlChars::kFS;
  frame += encrypted ? "2" : "0";
  frame += "00";
  frame += ControlChars::kSTX;
  frame += payload;
  frame += ControlChars::kETX;
  return frame;
}

std::string SafeMid(const std::string& text, int start, int count) {
  if (start < 0) start = 0;
  // A start at or past the end returns early because substr would throw there. A count past the
  // end is clipped by substr itself.
  if (count <= 0 || static_cast<std::size_t>(start) >= text.size()) return {};
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count));
}

std::string SafeMidFrom(const std::string& text, int start) {
  if (start < 0) start = 0;
  if (static_cast<std::size_t>(start) >= text.size()) return {};
  return text.substr(static_cast<std::size_t>(start));
}

std::string TrimWhiteSpace(const std::string& text) {
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  // Leading white space is removed first, and an all-white text gives empty. Otherwise the
  // trailing trim cannot remove the first kept character.
  return first == std::string::npos ? std::string() : TrimTrailing(text.substr(first), kWhiteSpace);
}

std::string TrimTrailingWhiteSpace(const std::string& text) { return TrimTrailing(text, kWhiteSpace); }

std::string TrimTrailingBlanks(const std::string& text) { return TrimTrailing(text, " "); }

std::string UnderscoresToBlanks(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

std::string BlanksToUnderscores(std::string text) {
  std::replace(text.begin(), text.end(), ' ', '_');
  return text;
}

std::string FirstChars(const std::string& text, std::size_t count) { return text.substr(0, count); }

std::string LastChars(const std::string& text, std::size_t count) {
  // Returning the whole text when it is no longer than count avoids the unsigned underflow of size
  // - count.
  return text.size() <= count ? text : text.substr(text.size() - count);
}

bool SplitToMap(char delimiter, const std::string& text, TokenMap& tokens) {
  // The view points at the parameter itself, so it is valid only for this call.
  return SplitToMapAtAny(std::string_view(&delimiter, 1), text, tokens);
}

bool SplitToMapAtAny(std::string_view delimiters, const std::string& text, TokenMap& tokens) {
  tokens.clear();
  if (text.empty()) return false;
  unsigned number = 1;
  std::string token;
  for (char c : text) {
    if (delimiters.find(c) != std::string_view::npos) {
      // Every delimiter closes a token, even an empty one, so "a||b" gives 1:"a", 2:"", 3:"b".
      // Clearing after the move puts the moved-from string into a known empty state.
      tokens[number++] = std::move(token);
      token.clear();
    } else {
      token += c;
    }
  }
  // The last token takes the next number without incrementing, so "a|" stores only token 1.
  if (!token.empty()) tokens[number] = std::move(token);
  return true;
}

std::string GetToken(const TokenMap& tokens, unsigned number) {
  const auto it = tokens.find(number);
  return it == tokens.end() ? std::string() : it->second;
}

std::string IntToText(std::int32_t value) { return std::to_string(value); }

long long LeadingNumber(const std::string& text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // value is at most the cap here, so value * 10 + 9 stays far below LLONG_MAX.
    value = std::min(value * 10 + (c - '0'), kLeadingNumberCap);
  }
  return value;
}

std::string FormatTextV(const char* format, va_list args) {
  va_list measure;
  // The copy is used up by the measuring call, which leaves args untouched for the real write.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // A negative length signals a format error. Zero means the text is empty.
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  // size()+1 lets the terminating NUL land on the string's own terminator slot, so the text keeps
  // exactly length characters.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}

}  // namespace qel
