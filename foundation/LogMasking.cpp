#include "foundation/LogMasking.h"

#include <algorithm>
#include <string_view>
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
bool IsCardSeparator(char c) { return c == ' ' || c == '-'; }

// Masks the digits of one run (digits[i] stands at places[i] in the line): a run of 13
// to 19 digits as a whole, a longer one in each of its 13- to 19-digit windows, every
// one that passes the mod-10 check keeping its first 6 and last 4 digits.
void MaskCardDigits(std::string& line, const std::vector<std::size_t>& places, std::string_view digits) {
  const std::size_t count = digits.size();
  if (count < kCardMinDigits) return;
  const std::size_t shortest = count <= kCardMaxDigits ? count : kCardMinDigits;
  const std::size_t longest = std::min(count, kCardMaxDigits);
  for (std::size_t length = shortest; length <= longest; ++length) {
    for (std::size_t start = 0; start + length <= count; ++start) {
      if (!IsLuhnValid(digits.substr(start, length))) continue;
      for (std::size_t i = start + kCardKeptHead; i < start + length - kCardKeptTail; ++i) {
        line[places[i]] = '*';
      }
    }
  }
}

// Removes the first span from open through the first close at or after it.
void EraseFirstSpan(std::string& line, char open, char close) {
  const std::size_t start = line.find(open);
  if (start == std::string::npos) return;
  const std::size_t end = line.find(close, start);
  if (end == std::string::npos) return;
  line.erase(start, end - start + 1);
}

}  // namespace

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
    // One run: digits, with single blanks or dashes between two of them.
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
