#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "hostlink/SerialPort.h"
#include "platform/Event.h"
#include "platform/Mutex.h"
#include "platform/PollableEvent.h"
#include "platform/WaitClock.h"
#include "transaction/Request.h"

namespace qel {

// Sends host messages over a dial-up modem. Its dial thread opens the modem's COM port
// (19200 7E1), checks DSR and CTS, and every 50 ms serves each DialPending request of
// g_transactionStore in store order: it brings the line up when needed (init string,
// dial string, CONNECT with carrier), exchanges the host message as one STX/ETX/LRC
// frame under the dial-up host's ENQ/ACK/NAK rules, and writes DialAnswered,
// DialFailed or DialSentNoReply with the reply or the reason back into the store. A
// connected line stays up for further requests until 30000 ms pass without a good
// exchange; a timeout reversal goes out on a fresh call. g_dialLineEvent is set while
// the line is up and in use. Start, Stop and the destructor belong to one owner thread;
// GetLastErrorText may be called from any thread; everything else runs on the dial
// thread, which shares requests with other threads only as copies through the store.
class CDialModemClient {
 public:
  static constexpr int kPassMs = 50;
  static constexpr int kIdleHangUpMs = 30000;
  static constexpr int kInitAnswerMs = 5000;
  static constexpr int kDialAnswerMs = 30000;
  static constexpr int kConnectCarrierMs = 100;
  static constexpr int kReplyMs = 35000;
  static constexpr int kEnqMs = 3000;

  // The termios device of the COM port and the system clock.
  CDialModemClient();
  // Another device and clock (tests).
  CDialModemClient(std::unique_ptr<SerialDevice> device, WaitClock& clock);
  virtual ~CDialModemClient();
  CDialModemClient(const CDialModemClient&) = delete;
  CDialModemClient& operator=(const CDialModemClient&) = delete;

  // Starts the dial thread on COM port `port` and waits until it found the modem
  // ready (true) or gave up (false; GetLastErrorText says why).
  [[nodiscard]] bool Start(int port);
  // Ends the dial thread, within a few milliseconds also in the middle of an
  // exchange, and waits for it. Does nothing when it does not run.
  void Stop();
  std::string GetLastErrorText() const EXCLUDES(error_mutex_);
  // "COM %02d" of the port last started.
  std::string GetComLabel() const { return com_label_; }

 private:
  static constexpr int kDsrSignal = 1;
  static constexpr int kCtsSignal = 2;

  void DialThreadMain();
  void FailStart(const std::string& text);
  void ServeRequest(int store_id, bool& hang_up_tried);
  bool CheckLineSignal(int signal);
  [[nodiscard]] bool InitModem();
  [[nodiscard]] bool Dial();
  [[nodiscard]] bool SendAndReceive(CRequest& request);
  [[nodiscard]] bool WaitForEnq();
  [[nodiscard]] bool HangUp();
  void SetLastErrorText(const std::string& text) EXCLUDES(error_mutex_);

  // Constant after construction.
  WaitClock& clock_;

  // Safe to share; declared before the serial port, which watches stop_.
  Event failed_{Event::ResetMode::kAuto};
  Event started_{Event::ResetMode::kManual};
  PollableEvent stop_;
  mutable Mutex error_mutex_;
  std::string last_error_text_ GUARDED_BY(error_mutex_);

  // The owner's: written by Start and Stop while the dial thread does not run.
  int port_ = 0;
  std::string com_label_;
  std::thread dial_thread_;

  // The dial thread's (its serial port is used by it alone).
  CSerialPort serial_port_;
  std::int64_t last_activity_ms_;
};

}  // namespace qel
