#include "foundation/LogMasking.h"

#include <string_view>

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
    std::size_t end = pos;
    while (end < line.size() && IsDigit(line[end])) ++end;
    const std::size_t length = end - pos;
    if (length >= kCardMinDigits && length <= kCardMaxDigits &&
        IsLuhnValid(std::string_view(line).substr(pos, length))) {
      line.replace(pos + kCardKeptHead, length - kCardKeptHead - kCardKeptTail,
                   length - kCardKeptHead - kCardKeptTail, '*');
    }
    pos = end;
  }
}

}  // namespace qel
