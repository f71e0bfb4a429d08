#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Free functions on text shared by every subsystem: amount checks and normal form,
// bounded substrings, token splitting, numbers read from and written as text, and the
// client reply frame.
// Stateless and thread-safe; none of them throws on any input.
namespace qel {

// The printf-formatted text (empty when the format fails). Never pass outside text as
// the format: use "%s".
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Numbered tokens of a split text, numbered from 1.
using TokenMap = std::map<unsigned, std::string>;

// True for 3..9 characters (at most 8 when a '-' is present) of digits, '.' and '-',
// with exactly one '.', standing third from the end.
bool IsValidAmount(const std::string& amount);

// Any amount text as dollars and cents: digits, '.', two decimals, '-' when negative
// ("C" or "-" anywhere). Decimals past two are cut, not rounded; no '.' means cents.
std::string NormaliseAmount(const std::string& amount);

// FS, "2" (encrypted) or "0" (clear), "00", STX, payload, ETX.
std::string WrapClientReply(const std::string& payload, bool encrypted);

// count characters from start (0-based), clipped to the text; empty when start is at or
// past the end or count is not positive. A negative start counts from 0.
std::string SafeMid(const std::string& text, int start, int count);
std::string SafeMidFrom(const std::string& text, int start);

// text without the white space (blank, tab, CR, LF, VT, FF) at both ends, or at its end.
std::string TrimWhiteSpace(const std::string& text);
std::string TrimTrailingWhiteSpace(const std::string& text);
// text without the blanks at its end; other white space stays.
std::string TrimTrailingBlanks(const std::string& text);

// A copy of text with every '_' turned into a blank, or every blank into '_' (the form
// AcqRefData travels in to and from the client).
std::string UnderscoresToBlanks(std::string text);
std::string BlanksToUnderscores(std::string text);

// The first or the last count characters of text (all of it when shorter).
std::string FirstChars(const std::string& text, std::size_t count);
std::string LastChars(const std::string& text, std::size_t count);

// Splits text at every delimiter into tokens numbered from 1; empty tokens between
// delimiters are kept, an empty last token is not. False (empty map) for an empty text.
bool SplitToMap(char delimiter, const std::string& text, TokenMap& tokens);
// The same where each character of delimiters ends a token.
bool SplitToMapAtAny(std::string_view delimiters, const std::string& text, TokenMap& tokens);

// The token with that number, or an empty text.
std::string GetToken(const TokenMap& tokens, unsigned number);

// "%d" of the value.
std::string IntToText(std::int32_t value);

// Largest value LeadingNumber gives: above any amount in cents, count or account number
// a caller reads, and small enough that sums of a few such values cannot overflow.
inline constexpr long long kLeadingNumberCap = 1'000'000'000'000LL;

// The value of the digits '0'-'9' at the start of text, read up to the first other
// character and capped at kLeadingNumberCap; 0 when text does not start with a digit.
// No sign and no blank is read: "-5", "+5" and " 5" all give 0, so the result is never
// negative.
long long LeadingNumber(const std::string& text);

}  // namespace qel
