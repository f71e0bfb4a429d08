#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Event.h"
#include "platform/PollableEvent.h"
#include "platform/SerialDevice.h"
#include "platform/WaitClock.h"

namespace qel {

// The COM port under the dial-backup client: a serial device opened by COM number (its
// path from ComPortDevicePath) with checked line settings, a comm-event watcher thread
// that turns status-line changes into a wake-up the waits can poll, transmits that give
// up after a time-out, and the Hayes AT-command operations of the dial client. Bytes
// taken from the device stay in the port until a read hands them out, so nothing read
// past an answer line is lost. Every wait also ends, within a few milliseconds, when the
// owner's stop event (handed over before Open) is set; no wait spins. Driven by one
// thread (the dial thread); the watcher thread only waits for line changes.
class CSerialPort {
 public:
  // Results of the transmit and wait operations.
  static constexpr int kDone = 0;
  static constexpr int kCommError = 1;  // the write could not start
  static constexpr int kTimedOut = 5;
  static constexpr int kStopped = 6;               // the owner's stop event is set
  static constexpr int kReceiveBufferSize = 1024;  // one read hands out at most 1023 bytes
  static constexpr int kTransmitBufferSize = 4096;
  static constexpr int kWriteTimeoutMs = 5000;

  explicit CSerialPort(std::unique_ptr<SerialDevice> device, WaitClock& clock = SystemWaitClock());
  virtual ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Port 1..255; baud 300, 1200, 2400, 9600, 19200 or 115200; parity 'E'/'e', 'N'/'n',
  // 'O'/'o'; data bits '7' or '8'; stop bits '1' or '2'. An open port is closed first.
  // True once the device is open and the watcher runs.
  [[nodiscard]] bool Open(int port, int baud, char parity, char data_bits, char stop_bits);
  // Stops the watcher and closes the device; true also when already closed.
  [[nodiscard]] bool Close();
  // The owner's stop event (not owned; it must outlive the port). Call before Open.
  void SetStopEvent(PollableEvent* stop_event) { owner_stop_ = stop_event; }

  // Sends the bytes (more than 4096 are cut to 4095) and waits until they left the
  // output queue: kDone, kCommError, kTimedOut (logged with the queue state) or kStopped.
  [[nodiscard]] int Write(std::string_view bytes, int timeout_ms);
  // The same for the first length bytes already in the transmit buffer.
  [[nodiscard]] int WriteWithTimeout(int length, int timeout_ms);

  // Received bytes waiting (0 on error).
  int BytesQueued();
  // Hands out the bytes waiting (at most maximum, -1 for all, and never more than
  // 1023) into bytes; returns their count, 0 when none.
  [[nodiscard]] int ReadAvailable(std::string& bytes, int maximum = -1);
  // Puts bytes back in front of what is waiting, for the next read.
  void Unread(std::string_view bytes);
  // Discards everything received and not yet handed out.
  void PurgeReceive();

  bool IsOpen() const { return device_->IsOpen(); }
  bool IsDsrOn();
  bool IsCtsOn();
  bool IsCarrierOn();
  int PortNumber() const { return port_number_; }

  // kStopped when the owner's stop event is set within timeout_ms, else kTimedOut.
  [[nodiscard]] int WaitStop(int timeout_ms);
  // True as soon as the carrier is on; false after timeout_ms or on the stop event.
  [[nodiscard]] bool WaitForCarrier(int timeout_ms);
  // What ended a wait for input.
  enum class Wake { kData, kLineChange, kStopped, kTimedOut };
  // Waits up to timeout_ms for received bytes, a status-line change or the stop event
  // (bytes already waiting in the port end it at once).
  Wake WaitForInput(std::int64_t timeout_ms);
  bool StopRequested() const { return owner_stop_ != nullptr && owner_stop_->IsSet(); }
  WaitClock& Clock() { return clock_; }

  // With CR: the text, 40 ms, the echo purged, then a carriage return. Without: the
  // receive queue purged, then the text. The result of the last write (or kStopped).
  [[nodiscard]] int SendCommand(const std::string& text, bool append_cr);
  // One answer line: carriage returns dropped, ended by a line feed once it holds a
  // character. kDone, kTimedOut or kStopped; bytes after the line stay for the next read.
  [[nodiscard]] int ReadLine(int timeout_ms, std::string& line);
  // kDone as soon as what arrives holds "OK" or the numeric answer "0" as a line of its
  // own; kTimedOut or kStopped otherwise.
  [[nodiscard]] int WaitForOk(int timeout_ms);
  // DTR dropped; else "+++" and "ATH0". True when the modem confirmed.
  [[nodiscard]] bool HangUp();
  // Drops DTR, waits up to 300 ms for the carrier to go and then for the modem's OK,
  // and raises DTR again. True when both came.
  [[nodiscard]] bool DropDtrHangUp();

 private:
  enum class Watch { kDataAndLines, kLinesOnly };
  Wake Wait(std::int64_t timeout_ms, Watch watch);
  void CommEventWatcher();
  std::string QueueStateText();

  // Constant after construction.
  const std::unique_ptr<SerialDevice> device_;
  WaitClock& clock_;

  // The dial thread's: set before Open or while the watcher does not run.
  PollableEvent* owner_stop_ = nullptr;
  int port_number_ = 0;
  std::thread watcher_;
  std::string received_;  // taken from the device, not yet handed out
  std::string transmit_;  // the transmit buffer

  // Shared with the watcher thread (each event is safe to share).
  Event watcher_failed_{Event::ResetMode::kAuto};
  Event watcher_started_{Event::ResetMode::kManual};
  PollableEvent watcher_stop_;
  PollableEvent line_change_;  // set by the watcher on a status-line change
};

// "COMSTAT [cbInQue = %d,cbOutQue = %d, ctsHold = %d,DsrHold = %d]".
std::string ComStatText(int in_queue, int out_queue, bool cts_hold, bool dsr_hold);

// Where the answer that WaitForOk waits for ends in text: after "OK", or after a "0"
// that stands alone on its line and is ended by a carriage return; npos when neither.
std::size_t FindOkAnswer(const std::string& text);

}  // namespace qel
