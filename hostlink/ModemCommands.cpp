// The Hayes AT-command operations of CSerialPort.
#include <string>

#include "hostlink/SerialPort.h"

namespace qel {
namespace {

constexpr int kEchoSettleMs = 40;
constexpr int kCarrierDropMs = 300;
constexpr int kHangUpOkMs = 2000;
constexpr int kEscapeGuardMs = 1500;

}  // namespace

std::size_t FindOkAnswer(const std::string& text) {
  const std::size_t word = text.find("OK");
  if (word != std::string::npos) return word + 2;
  for (std::size_t zero = text.find("0\r"); zero != std::string::npos; zero = text.find("0\r", zero + 1)) {
    if (zero == 0 || text[zero - 1] == '\r' || text[zero - 1] == '\n') return zero + 2;
  }
  return std::string::npos;
}

int CSerialPort::SendCommand(const std::string& text, bool append_cr) {
  if (!append_cr) {
    PurgeReceive();
    return Write(text, kWriteTimeoutMs);
  }
  const int written = Write(text, kWriteTimeoutMs);
  if (written != kDone) return written;
  if (WaitStop(kEchoSettleMs) == kStopped) return kStopped;
  PurgeReceive();  // the command's echo
  return Write("\r", kWriteTimeoutMs);
}

int CSerialPort::ReadLine(int timeout_ms, std::string& line) {
  line.clear();
  const std::int64_t start = clock_.NowMs();
  for (;;) {
    if (StopRequested()) return kStopped;
    std::string bytes;
    (void)ReadAvailable(bytes);  // the count is bytes.size()
    for (std::size_t index = 0; index < bytes.size(); ++index) {
      const char byte = bytes[index];
      if (byte == '\r') continue;
      if (byte != '\n') {
        line += byte;
      } else if (!line.empty()) {
        Unread(std::string_view(bytes).substr(index + 1));
        return kDone;
      }
    }
    const std::int64_t left = timeout_ms - (clock_.NowMs() - start);
    if (left <= 0) return kTimedOut;
    if (bytes.empty() && WaitForInput(left) == Wake::kStopped) return kStopped;
  }
}

int CSerialPort::WaitForOk(int timeout_ms) {
  std::string gathered;
  const std::int64_t start = clock_.NowMs();
  for (;;) {
    if (StopRequested()) return kStopped;
    std::string bytes;
    (void)ReadAvailable(bytes);  // the count is bytes.size()
    if (!bytes.empty()) {
      const std::size_t old_size = gathered.size();
      gathered += bytes;
      const std::size_t end = FindOkAnswer(gathered);
      if (end != std::string::npos) {
        // What came after the answer is the next step's.
        if (end > old_size) Unread(std::string_view(bytes).substr(end - old_size));
        return kDone;
      }
    }
    const std::int64_t left = timeout_ms - (clock_.NowMs() - start);
    if (left <= 0) return kTimedOut;
    if (bytes.empty() && WaitForInput(left) == Wake::kStopped) return kStopped;
  }
}

bool CSerialPort::DropDtrHangUp() {
  // A failed DTR change shows as a carrier that stays on.
  (void)device_->SetDtr(false);
  bool result = false;
  const std::int64_t start = clock_.NowMs();
  for (;;) {
    if (!IsCarrierOn()) {
      result = WaitForOk(kHangUpOkMs) == kDone;
      break;
    }
    const std::int64_t left = kCarrierDropMs - (clock_.NowMs() - start);
    if (left <= 0 || Wait(left, Watch::kLinesOnly) == Wake::kStopped) break;
  }
  (void)device_->SetDtr(true);  // the next call needs it; a failure shows at the next dial
  return result;
}

bool CSerialPort::HangUp() {
  if (DropDtrHangUp()) return true;
  if (WaitStop(kEscapeGuardMs) == kStopped) return false;
  // The escape's own answer is purged by the next command.
  (void)SendCommand("+++", false);
  if (WaitStop(kEscapeGuardMs) == kStopped) return false;
  // Whether the command went out shows in the answer.
  (void)SendCommand("ATH0", true);
  return WaitForOk(kHangUpOkMs) == kDone;
}

}  // namespace qel
