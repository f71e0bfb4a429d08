// The frame exchange of CDialModemClient with the dial-up host.
#include <string>

#include "foundation/ControlChars.h"
#include "hostlink/DialFrame.h"
#include "hostlink/DialModemClient.h"

namespace qel {
namespace {

constexpr char kStoppedText[] = "Dial Backup Server Shutting Down.";
constexpr char kLostCarrierText[] = "Lost Carrier Waiting for Response.";
constexpr char kBadLrcText[] = "Bad LRC on Response NAK'd.";
constexpr char kNoReplyText[] = "Timed Out Waiting for Response.";
// The pause before a NAK answers a reply that failed its check.
constexpr int kNakPauseMs = 50;

enum class Phase { kWaitingForStx, kInMessage, kExpectingLrc };

}  // namespace

bool CDialModemClient::SendAndReceive(CRequest& request) {
  const std::string frame = BuildDialFrame(request.m_Reply.m_HostRequestText);
  // The frame goes out whether or not the host asked for it.
  (void)WaitForEnq();
  // A frame that did not go out shows as a missing reply.
  (void)serial_port_.Write(frame, CSerialPort::kWriteTimeoutMs);
  const std::int64_t sent_at = clock_.NowMs();
  std::string reply;
  Phase phase = Phase::kWaitingForStx;
  for (;;) {
    // What has arrived is taken even when stopping, so an answer that is here is kept.
    const bool stopping = serial_port_.StopRequested();
    std::string bytes;
    (void)serial_port_.ReadAvailable(bytes);  // the count is bytes.size()
    for (std::size_t index = 0; index < bytes.size(); ++index) {
      const char byte = bytes[index];
      if (phase == Phase::kWaitingForStx) {
        if (byte == ControlChars::kSTX) {
          reply.assign(1, byte);
          phase = Phase::kInMessage;
        } else if (byte == ControlChars::kNAK) {
          // The host refused the frame; it asks again with ENQ, which may have come in
          // the same read.
          serial_port_.Unread(std::string_view(bytes).substr(index + 1));
          bytes.clear();
          if (!stopping && WaitForEnq()) {
            serial_port_.PurgeReceive();
            (void)serial_port_.Write(frame, CSerialPort::kWriteTimeoutMs);  // as the first send
          }
        }
      } else if (phase == Phase::kInMessage) {
        reply += byte;
        if (byte == ControlChars::kETX) phase = Phase::kExpectingLrc;
      } else if (CheckLrc(reply, byte)) {
        // Whether the ACK went out does not change the answer we hold.
        (void)serial_port_.Write(std::string(1, ControlChars::kACK), CSerialPort::kWriteTimeoutMs);
        request.m_Reply.m_HostReplyText = reply.substr(1);
        last_activity_ms_ = clock_.NowMs();
        serial_port_.Unread(std::string_view(bytes).substr(index + 1));  // the next request's
        return true;
      } else {
        reply.clear();
        phase = Phase::kWaitingForStx;
        (void)serial_port_.WaitStop(kNakPauseMs);  // a stop is seen below
        serial_port_.PurgeReceive();
        (void)serial_port_.Write(std::string(1, ControlChars::kNAK),
                                 CSerialPort::kWriteTimeoutMs);  // as the ACK
        SetLastErrorText(kBadLrcText);
      }
    }
    if (stopping) {
      SetLastErrorText(kStoppedText);
      return false;
    }
    if (!serial_port_.IsCarrierOn()) {
      SetLastErrorText(kLostCarrierText);
      return false;
    }
    const std::int64_t left = kReplyMs - (clock_.NowMs() - sent_at);
    if (left <= 0) {
      SetLastErrorText(kNoReplyText);
      return false;
    }
    // Whatever ends the wait, the checks above run again.
    if (bytes.empty()) (void)serial_port_.WaitForInput(left);
  }
}

bool CDialModemClient::WaitForEnq() {
  const std::int64_t start = clock_.NowMs();
  for (;;) {
    if (serial_port_.StopRequested() || !serial_port_.IsCarrierOn()) return false;
    std::string bytes;
    (void)serial_port_.ReadAvailable(bytes);  // the count is bytes.size()
    const std::size_t enq = bytes.find(ControlChars::kENQ);
    if (enq != std::string::npos) {
      // Bytes before the ENQ are dropped; those after it are the next step's.
      serial_port_.Unread(std::string_view(bytes).substr(enq + 1));
      return true;
    }
    const std::int64_t left = kEnqMs - (clock_.NowMs() - start);
    if (left <= 0) return false;
    if (bytes.empty()) (void)serial_port_.WaitForInput(left);
  }
}

}  // namespace qel
