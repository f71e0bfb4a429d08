/*
 * Simulates a Hayes modem on a serial port for tests, with all state under one mutex. Write feeds
 * each byte to TakeByte, which either collects an AT command line for RunCommand or, while a call
 * is online, watches for "+++" and passes the rest to HostByte. HostByte assembles frames and
 * hands events to the host script. Every answer, echo and host chunk is queued by QueueChunk into
 * input_, one chunk per Read, with input_ready_ readable while input waits. Carrier, DSR and CTS
 * changes bump line_generation_ and set line_changed_ for WaitForLineChange, and Changed wakes
 * WaitFor to check the log again.
 */
#include "tests/support/FakeModem.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "platform/WaitClock.h"

namespace qel::test {
namespace {

// Written out here rather than taken from the server's headers, so that a shared
// mistake cannot hide.
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kEnq = 0x05;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;

std::string NumericCode(const std::string& word) {
  static const std::map<std::string, std::string> kCodes = {{"OK", "0"},
                                                            {"CONNECT", "1"},
                                                            {"RING", "2"},
                                                            {"NO CARRIER", "3"},
                                                            {"ERROR", "4"},
                                                            {"NO DIALTONE", "6"},
                                                            {"BUSY", "7"},
                                                            {"NO ANSWER", "8"},
                                                            {"CONNECT 2400", "10"},
                                                            {"CONNECT 9600", "12"},
                                                            {"CONNECT 19200", "14"}};
  const auto code = kCodes.find(word);
  // A word not in the table gets the same code as ERROR.
  return code != kCodes.end() ? code->second : "4";
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

FakeModemDevice::FakeModemDevice(ModemBehaviour behaviour, HostScript host)
    : behaviour_(std::move(behaviour)), host_(std::move(host)) {}

HostScript FakeModemDevice::AnsweringHost() {
  return [](HostEvent event, const std::string&, int frame_number) -> std::vector<std::string> {
    // ENQ: ready for a frame, when the call comes up and after each reply taken.
    if (event == HostEvent::kConnected || event == HostEvent::kAck) return {std::string(1, kEnq)};
    // frame_number here counts the frame just logged, so the first frame is answered with "REPLY
    // 1".
    if (event == HostEvent::kFrame) return {HostFrame(ReplyText(frame_number))};
    return {};
  };
}

std::string FakeModemDevice::HostFrame(const std::string& text, bool good_lrc) {
  std::string frame(1, kStx);
  frame += text;
  frame += kEtx;
  char lrc = 0;
  // The LRC XORs every byte after STX up to and including ETX: for text "A" it is 0x41 ^ 0x03 =
  // 0x42.
  for (std::size_t index = 1; index < frame.size(); ++index) lrc = static_cast<char>(lrc ^ frame[index]);
  // The wrong LRC always differs from the good one: for text "A" it is 0x42 ^ 0x55 = 0x17.
  if (!good_lrc) lrc = static_cast<char>(lrc ^ 0x55);
  frame += lrc;
  return frame;
}

std::string FakeModemDevice::ReplyText(int frame_number) { return "REPLY " + std::to_string(frame_number); }

void FakeModemDevice::SetBehaviour(const ModemBehaviour& behaviour) {
  std::lock_guard lock(mutex_);
  // Only a DSR or CTS change counts as a line change; the other settings act on the next byte
  // written.
  const bool lines_changed = behaviour.dsr != behaviour_.dsr || behaviour.cts != behaviour_.cts;
  behaviour_ = behaviour;
  if (lines_changed) {
    ++line_generation_;
    line_changed_.Set();
  }
  Changed();
}

void FakeModemDevice::SetHost(HostScript host) {
  std::lock_guard lock(mutex_);
  host_ = std::move(host);
}

void FakeModemDevice::DropCarrier() {
  std::lock_guard lock(mutex_);
  if (!carrier_) return;
  EndCall();
  // The answer comes in the current mode, words or numbers.
  Answer("NO CARRIER");
  Changed();
}

void FakeModemDevice::Deliver(const std::string& chunk) {
  std::lock_guard lock(mutex_);
  QueueChunk(chunk);
}

ModemLog FakeModemDevice::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

bool FakeModemDevice::WaitFor(const std::function<bool(const ModemLog&)>& predicate,
                              std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate runs with the mutex held, once at the start and after each Changed notification,
  // so it must not call the device.
  return changed_.wait_for(lock, timeout, [&] { return predicate(log_); });
}

bool FakeModemDevice::Open(const std::string& path, const SerialLineSettings&) {
  std::lock_guard lock(mutex_);
  // The path is logged even when the open is made to fail.
  log_.opened_paths.push_back(path);
  Changed();
  if (behaviour_.open_fails) return false;
  // Each open starts in command mode with echo on and word answers, dropping any call state and
  // input from before; the log is kept across opens.
  open_ = true;
  carrier_ = false;
  online_ = false;
  echo_ = true;
  numeric_ = false;
  command_.clear();
  plus_run_.clear();
  host_frame_.clear();
  expecting_lrc_ = false;
  input_.clear();
  input_ready_.Reset();
  held_output_.clear();
  return true;
}

void FakeModemDevice::Close() {
  std::lock_guard lock(mutex_);
  // A call still up when the port closes counts as a hang-up.
  if (carrier_) EndCall();
  open_ = false;
  input_.clear();
  input_ready_.Reset();
  Changed();
}

bool FakeModemDevice::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

int FakeModemDevice::Descriptor() const {
  std::lock_guard lock(mutex_);
  return open_ ? input_ready_.Descriptor() : -1;
}

int FakeModemDevice::InputQueued() {
  std::lock_guard lock(mutex_);
  if (!open_) return -1;
  std::size_t total = 0;
  for (const std::string& chunk : input_) total += chunk.size();
  return static_cast<int>(total);
}

int FakeModemDevice::OutputQueued() {
  std::lock_guard lock(mutex_);
  return open_ ? static_cast<int>(held_output_.size()) : -1;
}

int FakeModemDevice::Read(char* buffer, int capacity) {
  std::lock_guard lock(mutex_);
  if (!open_) return -1;
  if (input_.empty() || capacity <= 0) return 0;
  std::string& front = input_.front();
  // A read never spans two chunks: with "\r\nOK\r\n" at the front and capacity 4, it returns
  // "\r\nOK" and leaves "\r\n" for the next read.
  const std::size_t count = std::min(front.size(), static_cast<std::size_t>(capacity));
  std::copy_n(front.begin(), count, buffer);
  front.erase(0, count);
  if (front.empty()) input_.pop_front();
  if (input_.empty()) input_ready_.Reset();
  return static_cast<int>(count);
}

int FakeModemDevice::Write(const char* data, int size) {
  std::lock_guard lock(mutex_);
  // A failed write is neither logged nor interpreted.
  if (!open_ || behaviour_.fail_writes) return -1;
  log_.written.append(data, static_cast<std::size_t>(size));
  // Held bytes are logged but never interpreted; OutputQueued reports them until DiscardOutput
  // clears them.
  if (behaviour_.hold_output) {
    held_output_.append(data, static_cast<std::size_t>(size));
  } else {
    for (int index = 0; index < size; ++index) TakeByte(data[index]);
  }
  Changed();
  return size;
}

bool FakeModemDevice::ReadModemLines(ModemLines& lines) {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  // DSR and CTS come from the behaviour, carrier from the call state; the last field is always
  // false.
  lines = ModemLines{behaviour_.dsr, behaviour_.cts, carrier_, false};
  return true;
}

bool FakeModemDevice::SetDtr(bool raised) {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  // Raising DTR changes nothing; each drop is counted whether or not a call is up.
  if (!raised) {
    ++log_.dtr_drops;
    if (carrier_ && behaviour_.dtr_drop_hangs_up) {
      EndCall();
      Answer("OK");
    }
  }
  Changed();
  return true;
}

bool FakeModemDevice::DiscardInput() {
  std::lock_guard lock(mutex_);
  input_.clear();
  input_ready_.Reset();
  return open_;
}

bool FakeModemDevice::DiscardOutput() {
  std::lock_guard lock(mutex_);
  held_output_.clear();
  return open_;
}

// Returns 1 when a line changed since the last call that returned 1, 0 when a stop descriptor woke
// the poll and -1 when polling fails. Several changes between calls are reported once.
int FakeModemDevice::WaitForLineChange(std::span<const int> stop_descriptors) {
  std::vector<WatchedDescriptor> watched;
  for (const int descriptor : stop_descriptors) watched.push_back({descriptor});
  watched.push_back({line_changed_.Descriptor()});
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      // The generation is checked under the lock before every poll, so a change made before the
      // reset is not lost.
      if (line_generation_ != watcher_seen_generation_) {
        watcher_seen_generation_ = line_generation_;
        return 1;
      }
      // A change after this reset sets the event again, so the poll below sees it.
      line_changed_.Reset();
    }
    const int woken = PollDescriptors(watched, -1);
    if (woken < 0) return -1;
    // Stop descriptors come first in watched, so a lower index means a stop; waking on the line
    // event goes back to the generation check.
    if (woken < static_cast<int>(stop_descriptors.size())) return 0;
  }
}

void FakeModemDevice::TakeByte(char byte) {
  if (online_) {
    // Inside a frame a '+' is frame data, so only pluses between frames count toward an escape.
    if (byte == '+' && host_frame_.empty()) {
      plus_run_ += byte;
      if (plus_run_.size() == 3) {
        log_.escapes += plus_run_;
        plus_run_.clear();
        // When the escape is set to fail, the call stays online and the three pluses never reach
        // the host.
        if (behaviour_.escape_works) {
          online_ = false;
          Answer("OK");
        }
      }
      return;
    }
    // One or two pluses followed by another byte are dropped; only that byte goes on to the host.
    plus_run_.clear();
    HostByte(byte);
    return;
  }
  // Echo happens before the command runs, so "ATE0\r" is still echoed in full. Echoed bytes join
  // the last queued chunk, so echo and a pending answer can arrive in one read.
  if (echo_) {
    if (input_.empty()) {
      QueueChunk(std::string(1, byte));
    } else {
      input_.back() += byte;
    }
  }
  if (byte == '\r') {
    const std::string command = command_;
    command_.clear();
    RunCommand(command);
  } else if (byte != '\n') {
    command_ += byte;
  }
}

void FakeModemDevice::RunCommand(const std::string& line) {
  log_.commands.push_back(line);
  const std::string upper = Upper(line);
  // Matching ignores case and anything before the first AT: "xxat&f" runs as AT&F, while a line
  // with no AT is logged and gets no answer.
  const std::size_t at = upper.find("AT");
  if (at == std::string::npos) return;
  const std::string command = upper.substr(at);
  if (command.rfind("ATD", 0) == 0) {
    const std::string& answer = behaviour_.dial_answer;
    if (answer.empty()) return;
    // A dial answer without CONNECT, or with carrier_on_connect off, is only answered and no call
    // comes up.
    if (answer.find("CONNECT") == std::string::npos || !behaviour_.carrier_on_connect) return Answer(answer);
    SetCarrier(true);
    online_ = true;
    ++log_.calls;
    std::string connect_line = numeric_ ? NumericCode(answer) + "\r" : "\r\n" + answer + "\r\n";
    // The log keeps frames across calls, so frame_number counts every frame received before this
    // call.
    std::vector<std::string> chunks = host_(HostEvent::kConnected, "", static_cast<int>(log_.frames.size()));
    // With merging on, the host's first chunk (ENQ for AnsweringHost) arrives in the same read as
    // the CONNECT line.
    if (behaviour_.merge_connect_with_host && !chunks.empty()) {
      connect_line += chunks.front();
      chunks.erase(chunks.begin());
    }
    QueueChunk(connect_line);
    for (const std::string& chunk : chunks) QueueChunk(chunk);
    return;
  }
  if (command.rfind("ATH", 0) == 0) {
    if (!behaviour_.ath_works) return;
    if (carrier_) EndCall();
    return Answer("OK");
  }
  // Every E or V followed by 0 or 1 anywhere in the command takes effect: "ATE0V0" turns echo off
  // and switches to numbers, so its own answer already comes as "0\r".
  for (std::size_t index = 0; index + 1 < command.size(); ++index) {
    const char next = command[index + 1];
    if (next != '0' && next != '1') continue;
    if (command[index] == 'E') echo_ = next == '1';
    if (command[index] == 'V') numeric_ = next == '0';
  }
  // AT&F answers init_answer instead of OK, after any E or V settings on the same line.
  if (command.rfind("AT&F", 0) == 0) {
    if (!behaviour_.init_answer.empty()) Answer(behaviour_.init_answer);
    return;
  }
  Answer("OK");
}

void FakeModemDevice::HostByte(char byte) {
  // The byte after ETX is taken as the LRC without checking it; the whole frame is logged before
  // the script runs, so frame_number counts it.
  if (expecting_lrc_) {
    host_frame_ += byte;
    expecting_lrc_ = false;
    const std::string frame = std::move(host_frame_);
    host_frame_.clear();
    log_.frames.push_back(frame);
    return QueueHostChunks(HostEvent::kFrame, frame);
  }
  if (!host_frame_.empty()) {
    host_frame_ += byte;
    if (byte == kEtx) expecting_lrc_ = true;
    return;
  }
  // Between frames only STX, ACK and NAK mean anything; any other byte is dropped.
  if (byte == kStx) {
    host_frame_.assign(1, byte);
  } else if (byte == kAck || byte == kNak) {
    log_.controls.push_back(byte);
    QueueHostChunks(byte == kAck ? HostEvent::kAck : HostEvent::kNak, "");
  }
}

void FakeModemDevice::QueueHostChunks(HostEvent event, const std::string& frame) {
  for (const std::string& chunk : host_(event, frame, static_cast<int>(log_.frames.size())))
    QueueChunk(chunk);
}

void FakeModemDevice::Answer(const std::string& word) {
  QueueChunk(numeric_ ? NumericCode(word) + "\r" : "\r\n" + word + "\r\n");
}

void FakeModemDevice::QueueChunk(const std::string& chunk) {
  // Empty chunks are skipped, so no Read ever gets an empty chunk.
  if (chunk.empty()) return;
  input_.push_back(chunk);
  input_ready_.Set();
  Changed();
}

void FakeModemDevice::SetCarrier(bool on) {
  // Only a real change counts, so a repeated hang-up reports no extra line change.
  if (carrier_ == on) return;
  carrier_ = on;
  ++line_generation_;
  line_changed_.Set();
}

// Only resets the call state and counts the hang-up; each caller queues its own answer.
void FakeModemDevice::EndCall() {
  SetCarrier(false);
  online_ = false;
  ++log_.hang_ups;
  host_frame_.clear();
  expecting_lrc_ = false;
  plus_run_.clear();
}

void FakeModemDevice::Changed() { changed_.notify_all(); }

}  // namespace qel::test
