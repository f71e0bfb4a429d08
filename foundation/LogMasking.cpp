#include "foundation/LogMasking.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/CardNumber.h"
#include "foundation/ControlChars.h"

namespace qel {
namespace {

constexpr std::string_view kEncryptedMarker = " Encrypted Msg ] ";
constexpr std::string_view kAdminTranType = "TranType=Administrative";
constexpr std::size_t kCardMinDigits = 13;
constexpr std::size_t kCardMaxDigits = 19;
constexpr std::size_t kCardKeptHead = 6;
constexpr std::size_t kCardKeptTail = 4;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCardSeparator(char c) { return c == ' ' || c == '-' || c == '.'; }

// Masks the digits of one run (digits[i] stands at places[i] in the line) in each of its
// 13- to 19-digit windows that passes the mod-10 check, the window keeping its first 6
// and last 4 digits. A card number with digits attached is still found, and the
// masked digits of a whole run that passes are the same as before: every window lies
// inside it.
void MaskCardDigits(std::string& line, const std::vector<std::size_t>& places, std::string_view digits) {
  const std::size_t count = digits.size();
  const std::size_t longest = std::min(count, kCardMaxDigits);
  for (std::size_t length = kCardMinDigits; length <= longest; ++length) {
    for (std::size_t start = 0; start + length <= count; ++start) {
      if (!IsLuhnValid(digits.substr(start, length))) continue;
      for (std::size_t i = start + kCardKeptHead; i < start + length - kCardKeptTail; ++i) {
        line[places[i]] = '*';
      }
    }
  }
}

bool IsLetterOrDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Removes the first span from open through the first close at or after it.
void EraseFirstSpan(std::string& line, char open, char close) {
  const std::size_t start = line.find(open);
  if (start == std::string::npos) return;
  const std::size_t end = line.find(close, start);
  if (end == std::string::npos) return;
  line.erase(start, end - start + 1);
}

}  // namespace

void MaskSecret(std::string& line, std::string_view secret) {
  if (secret.empty()) return;
  const bool anywhere = secret.size() >= kSecretLengthMaskedInWords;
  const auto apart_at = [&](std::size_t at) {
    const std::size_t after = at + secret.size();
    return (at == 0 || !IsLetterOrDigit(line[at - 1])) &&
           (after == line.size() || !IsLetterOrDigit(line[after]));
  };
  // covered[i]: the character at i belongs to an occurrence; empty while none was found.
  std::vector<bool> covered;
  for (std::size_t at = line.find(secret); at != std::string::npos; at = line.find(secret, at + 1)) {
    if (!anywhere && !apart_at(at)) continue;
    if (covered.empty()) covered.assign(line.size(), false);
    std::fill_n(covered.begin() + static_cast<std::ptrdiff_t>(at), secret.size(), true);
  }
  if (covered.empty()) return;
  std::string masked;
  masked.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!covered[i]) {
      masked += line[i];
    } else if (i == 0 || !covered[i - 1]) {
      masked += kMaskedSecret;
    }
  }
  line = std::move(masked);
}

void MaskLogLine(std::string& line) {
  std::size_t frame = line.find(std::string{ControlChars::kFS, '1'});
  if (frame == std::string::npos) frame = line.find(std::string{ControlChars::kFS, '2'});
  if (frame != std::string::npos) {
    std::size_t tail = line.find("sent to");
    if (tail == std::string::npos) tail = line.find("received from");
    if (tail != std::string::npos) {
      line = line.substr(0, frame).append(kEncryptedMarker).append(line, tail);
    }
    return;
  }
  EraseFirstSpan(line, ControlChars::kDC1, ControlChars::kDC2);
  EraseFirstSpan(line, ControlChars::kRS, ControlChars::kUS);
}

void StripAdminTranType(std::string& line) {
  const std::size_t start = line.find(kAdminTranType);
  if (start != std::string::npos) line.erase(start, kAdminTranType.size() + 1);
}

void MaskCardNumbers(std::string& line) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    if (!IsDigit(line[pos])) {
      ++pos;
      continue;
    }
    // One run: digits, with a single blank, dash or dot between two of them.
    std::vector<std::size_t> places;
    std::string digits;
    std::size_t end = pos;
    for (;;) {
      for (; end < line.size() && IsDigit(line[end]); ++end) {
        places.push_back(end);
        digits += line[end];
      }
      if (end + 1 < line.size() && IsCardSeparator(line[end]) && IsDigit(line[end + 1])) {
        ++end;
        continue;
      }
      break;
    }
    MaskCardDigits(line, places, digits);
    pos = end;
  }
}

}  // namespace qel
