#pragma once

#include <cstdint>
#include <map>
#include <string>

// Free functions on text shared by every subsystem: amount checks and normal form,
// bounded substrings, token splitting, integer text and the client reply frame.
// Stateless and thread-safe; none of them throws on any input.
namespace qel {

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

// Splits text at every delimiter into tokens numbered from 1; empty tokens between
// delimiters are kept, an empty last token is not. False (empty map) for an empty text.
bool SplitToMap(char delimiter, const std::string& text, TokenMap& tokens);

// The token with that number, or an empty text.
std::string GetToken(const TokenMap& tokens, unsigned number);

// "%d" of the value.
std::string IntToText(std::int32_t value);

}  // namespace qel
