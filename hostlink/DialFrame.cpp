#include "hostlink/DialFrame.h"

#include "foundation/ControlChars.h"

namespace qel {
namespace {

constexpr char kProcessingCodeMark[] = "D1C";
// From the "D" of "D1C" to the last digit of the six-character processing code.
constexpr std::size_t kLastCodeDigitOffset = 8;

}  // namespace

std::string ApplyDialProcessingCode(std::string message) {
  const std::size_t first_fs = message.find(ControlChars::kFS);
  if (first_fs == std::string::npos) return message;
  const std::size_t second_fs = message.find(ControlChars::kFS, first_fs + 1);
  if (second_fs == std::string::npos) return message;
  const std::size_t mark = second_fs + 1;
  if (message.compare(mark, 3, kProcessingCodeMark) != 0) return message;
  const std::size_t last_digit = mark + kLastCodeDigitOffset;
  if (last_digit >= message.size()) return message;
  // A processing code shorter than six characters (a reversal built from incomplete
  // reference data) ends before that position: the character there belongs to a later
  // field and stays as it is.
  if (message.find(ControlChars::kFS, mark) <= last_digit) return message;
  message[last_digit] = '1';
  return message;
}

char LongitudinalCheck(const std::string& text) {
  char check = 0;
  for (const char byte : text) check = static_cast<char>(check ^ byte);
  return check;
}

std::string BuildDialFrame(const std::string& host_request_text) {
  std::string frame(1, ControlChars::kSTX);
  frame += ApplyDialProcessingCode(host_request_text);
  frame += ControlChars::kETX;
  frame += LongitudinalCheck(frame.substr(1));
  return frame;
}

bool CheckLrc(const std::string& reply, char lrc) {
  return !reply.empty() && LongitudinalCheck(reply.substr(1)) == lrc;
}

}  // namespace qel
