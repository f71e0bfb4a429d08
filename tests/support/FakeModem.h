#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PollableEvent.h"
#include "platform/SerialDevice.h"

namespace qel::test {

// What the dial-up host behind the fake modem is told.
enum class HostEvent {
  kConnected,  // the call came up (CONNECT with carrier)
  kFrame,      // a whole STX..ETX+LRC frame arrived (its bytes are passed along)
  kAck,
  kNak,
};

// The host's script: the chunks it sends back for an event. Each chunk reaches the port
// as one read of its own (a chunk may hold several messages, as a merged read). frame
// is the frame for kFrame (empty otherwise); frame_number counts the frames received
// so far, this one included. Called on the thread that writes to the device, with the
// device's lock held: it must not call the device.
using HostScript =
    std::function<std::vector<std::string>(HostEvent event, const std::string& frame, int frame_number)>;

// How the fake modem behaves. Answers are given as words; in numeric mode (after ATV0)
// the modem sends their numbers instead.
struct ModemBehaviour {
  bool open_fails = false;
  bool dsr = true;
  bool cts = true;
  std::string init_answer = "OK";             // to AT&F...; empty: no answer
  std::string dial_answer = "CONNECT 19200";  // to ATDT...; empty: no answer
  bool carrier_on_connect = true;             // a CONNECT answer brings the carrier up
  bool dtr_drop_hangs_up = true;              // &D2: DTR dropped ends the call, then OK
  bool escape_works = true;                   // "+++" online returns to command mode with OK
  bool ath_works = true;                      // ATH ends the call with OK
  bool merge_connect_with_host = false;       // the host's first chunk comes in the CONNECT line's read
  bool fail_writes = false;                   // every write reports an error
  bool hold_output = false;                   // written bytes stay in the output queue
};

// Everything the fake saw, for the test to check.
struct ModemLog {
  std::string written;                // every byte written to the device
  std::vector<std::string> commands;  // AT command lines, without the CR
  std::vector<std::string> frames;    // frames that reached the host
  std::vector<char> controls;         // ACK and NAK bytes that reached the host, in order
  std::string escapes;                // "+++" sequences seen online
  int dtr_drops = 0;
  int hang_ups = 0;  // calls that ended (DTR, ATH, carrier loss)
  int calls = 0;     // calls that came up
  std::vector<std::string> opened_paths;
};

// A serial device with a scripted Hayes modem and dial-up host behind it, in place of a
// real COM port for tests: AT commands are answered as they complete (echo while E1,
// words or numbers after V1/V0), ATDT brings a call up with or without carrier, DTR
// dropped or ATH ends it, and while a call is up the bytes go to the host script.
// Input is delivered chunk by chunk, one chunk per read, so tests choose how the host's
// bytes are split over reads. Thread-safe; the test thread changes the behaviour, drops
// the carrier and waits for the log while the dial thread drives the device.
class FakeModemDevice final : public SerialDevice {
 public:
  explicit FakeModemDevice(ModemBehaviour behaviour = {}, HostScript host = AnsweringHost());
  ~FakeModemDevice() override = default;

  // A host that sends ENQ when the call comes up and after each ACK, and answers each
  // frame with a good reply frame holding ReplyText of the frame number.
  static HostScript AnsweringHost();
  // STX + text + ETX + LRC (or a wrong LRC).
  static std::string HostFrame(const std::string& text, bool good_lrc = true);
  // The text of the reply AnsweringHost sends to frame n.
  static std::string ReplyText(int frame_number);

  void SetBehaviour(const ModemBehaviour& behaviour);
  void SetHost(HostScript host);
  // The call drops as a line would: carrier off, "NO CARRIER".
  void DropCarrier();
  // Bytes arriving from the modem as one read.
  void Deliver(const std::string& chunk);

  ModemLog Log() const;
  // Waits until the log satisfies the predicate; false after the timeout.
  [[nodiscard]] bool WaitFor(const std::function<bool(const ModemLog&)>& predicate,
                             std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

  // SerialDevice.
  [[nodiscard]] bool Open(const std::string& path, const SerialLineSettings& settings) override;
  void Close() override;
  bool IsOpen() const override;
  int Descriptor() const override;
  int InputQueued() override;
  int OutputQueued() override;
  [[nodiscard]] int Read(char* buffer, int capacity) override;
  [[nodiscard]] int Write(const char* data, int size) override;
  [[nodiscard]] bool ReadModemLines(ModemLines& lines) override;
  [[nodiscard]] bool SetDtr(bool raised) override;
  [[nodiscard]] bool DiscardInput() override;
  [[nodiscard]] bool DiscardOutput() override;
  [[nodiscard]] int WaitForLineChange(std::span<const int> stop_descriptors) override;

 private:
  // All under mutex_.
  void TakeByte(char byte);
  void RunCommand(const std::string& command);
  void HostByte(char byte);
  void Answer(const std::string& word);
  void QueueChunk(const std::string& chunk);
  void QueueHostChunks(HostEvent event, const std::string& frame);
  void SetCarrier(bool on);
  void EndCall();
  void Changed();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  ModemBehaviour behaviour_;
  HostScript host_;
  ModemLog log_;
  bool open_ = false;
  bool carrier_ = false;
  bool online_ = false;
  bool echo_ = true;
  bool numeric_ = false;
  std::string command_;     // command characters so far
  std::string plus_run_;    // '+' characters in a row while online
  std::string host_frame_;  // frame bytes so far ("" outside a frame)
  bool expecting_lrc_ = false;
  std::deque<std::string> input_;
  std::string held_output_;
  std::uint64_t line_generation_ = 0;
  std::uint64_t watcher_seen_generation_ = 0;
  std::string pending_connect_chunk_;  // the CONNECT line waiting for the host's first chunk

  PollableEvent input_ready_;  // set while input_ is not empty
  PollableEvent line_changed_;
};

}  // namespace qel::test
