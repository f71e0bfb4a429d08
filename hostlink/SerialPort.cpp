/*
 * Drives a serial device for a modem. Open checks the line settings, opens the device and starts a
 * watcher thread that sets line_change_ when the modem status lines change; Close stops and joins
 * that thread. Reads pass through received_, which ReadAvailable fills from the device and Unread
 * pushes bytes back into, so a caller can return bytes past what it consumed. Writes copy into
 * transmit_, then wait for room and for the output queue to drain. Each descriptor wait has the
 * owner's stop descriptor at index 0, so a result of 0 means stopped.
 */
#include "hostlink/SerialPort.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "foundation/Logger.h"
#include "hostlink/ComPortPath.h"
#include "platform/ThreadStart.h"

namespace qel {
namespace {

// How often a transmit looks whether its bytes left the output queue.
constexpr int kDrainCheckMs = 5;
// How long the watcher rests when the status lines cannot be read.
constexpr int kLineErrorRestMs = 50;

[[nodiscard]] bool LineSettingsFrom(int baud, char parity, char data_bits, char stop_bits,
                                    SerialLineSettings& settings) {
  // Any baud rate outside this list is refused before the device is touched.
  constexpr std::array kBauds{300, 1200, 2400, 9600, 19200, 115200};
  if (std::find(kBauds.begin(), kBauds.end(), baud) == kBauds.end()) return false;
  settings.baud = baud;
  switch (parity) {
    case 'E':
    case 'e':
      settings.parity = SerialParity::kEven;
      break;
    case 'N':
    case 'n':
      settings.parity = SerialParity::kNone;
      break;
    case 'O':
    case 'o':
      settings.parity = SerialParity::kOdd;
      break;
    default:
      return false;
  }
  if (data_bits != '7' && data_bits != '8') return false;
  // The digit character is converted to its number, so '8' - '0' gives 8.
  settings.data_bits = data_bits - '0';
  if (stop_bits != '1' && stop_bits != '2') return false;
  settings.stop_bits = stop_bits - '0';
  return true;
}

}  // namespace

std::string ComStatText(int in_queue, int out_queue, bool cts_hold, bool dsr_hold) {
  char text[128];
  std::snprintf(text, sizeof text, "COMSTAT [cbInQue = %d,cbOutQue = %d, ctsHold = %d,DsrHold = %d]",
                in_queue, out_queue, cts_hold ? 1 : 0, dsr_hold ? 1 : 0);
  return text;
}

CSerialPort::CSerialPort(std::unique_ptr<SerialDevice> device, WaitClock& clock)
    : device_(std::move(device)), clock_(clock) {}

CSerialPort::~CSerialPort() { (void)Close(); /* nothing more to do when it fails */ }

bool CSerialPort::Open(int port, int baud, char parity, char data_bits, char stop_bits) {
  // Reopening closes the port first, and fails if that close fails.
  if (IsOpen() && !Close()) return false;
  // The events are reset before the watcher starts, so a flag left over from a previous open
  // cannot satisfy the wait below.
  watcher_failed_.Reset();
  watcher_started_.Reset();
  watcher_stop_.Reset();
  line_change_.Reset();
  if (port < 1 || port > 255) return false;
  SerialLineSettings settings;
  if (!LineSettingsFrom(baud, parity, data_bits, stop_bits, settings)) return false;
  if (!device_->Open(ComPortDevicePath(port), settings)) return false;
  // The buffers are cleared so no bytes from a previous session reach this one.
  received_.clear();
  transmit_.clear();
  if (!StartThread(watcher_, [this] { CommEventWatcher(); })) {
    device_->Close();
    return false;
  }
  // The port is opened on the dial thread, which has no window messages to pump.
  std::array<Event*, 2> events{&watcher_failed_, &watcher_started_};
  // WaitAny returns the index of the set event: 0 means the watcher failed, 1 means it started.
  if (Event::WaitAny(events) != 1) {
    (void)Close();  // the port is not usable either way
    return false;
  }
  // port_number_ changes only once the port is open and watched.
  port_number_ = port;
  return true;
}

bool CSerialPort::Close() {
  // The watcher is joined even when the device is already closed, so Open can always start a new
  // one.
  if (watcher_.joinable()) {
    watcher_stop_.Set();
    watcher_.join();
  }
  watcher_started_.Reset();
  if (!IsOpen()) return true;
  device_->Close();
  received_.clear();
  return true;
}

void CSerialPort::CommEventWatcher() {
  ModemLines lines;
  // The lines are read once before reporting started. A failure sets watcher_failed_ and ends the
  // thread, and Open sees that.
  if (!device_->ReadModemLines(lines)) {
    watcher_failed_.Set();
    return;
  }
  watcher_started_.Set();
  const int owner_stop = owner_stop_ != nullptr ? owner_stop_->Descriptor() : -1;
  const std::array stops{owner_stop, watcher_stop_.Descriptor()};
  for (;;) {
    const int result = device_->WaitForLineChange(stops);
    // A result of 0 ends the watcher. Any other result, errors included, sets line_change_ first,
    // so a Wait in progress wakes and re-reads the lines.
    if (result == 0) return;
    line_change_.Set();
    if (result < 0) {
      // The lines cannot be read (a device gone away): the waiters look for themselves,
      // and the watcher tries again a little later.
      const std::array<WatchedDescriptor, 2> watched{{{stops[0]}, {stops[1]}}};
      // A result of 0 or more means a stop descriptor fired during the rest. A timeout lets the
      // loop try the lines again.
      if (clock_.WaitForDescriptors(watched, kLineErrorRestMs) >= 0) return;
    }
  }
}

int CSerialPort::Write(std::string_view bytes, int timeout_ms) {
  std::size_t length = bytes.size();
  if (length > static_cast<std::size_t>(kTransmitBufferSize)) length = kTransmitBufferSize - 1;
  transmit_.assign(bytes.substr(0, length));
  return WriteWithTimeout(static_cast<int>(length), timeout_ms);
}

int CSerialPort::WriteWithTimeout(int length, int timeout_ms) {
  if (length <= 0) return kDone;
  if (!IsOpen()) return kCommError;
  // Clamped to what transmit_ holds, so the loop never reads past it.
  length = std::min(length, static_cast<int>(transmit_.size()));
  const std::int64_t start = clock_.NowMs();
  const int owner_stop = owner_stop_ != nullptr ? owner_stop_->Descriptor() : -1;
  int sent = 0;
  bool stopped = false;
  bool timed_out = false;
  while (sent < length) {
    const int taken = device_->Write(transmit_.data() + sent, length - sent);
    // A failed device write returns at once, without discarding any output.
    if (taken < 0) return kCommError;
    sent += taken;
    if (sent == length) break;
    // The output queue is full: wait for room.
    const std::int64_t left = timeout_ms - (clock_.NowMs() - start);
    const std::array<WatchedDescriptor, 2> watched{{{owner_stop}, {device_->Descriptor(), true}}};
    // When no time is left, the write counts as timed out without waiting. A wake on the device
    // descriptor (index 1) loops back to write the rest.
    const int woken = left > 0 ? clock_.WaitForDescriptors(watched, left) : kPollTimedOut;
    if (woken == 0) stopped = true;
    if (woken == kPollTimedOut) timed_out = true;
    if (stopped || timed_out) break;
  }
  // Wait until the bytes left the output queue (the modem may hold them back with CTS).
  while (!stopped && !timed_out && device_->OutputQueued() > 0) {
    if (WaitStop(kDrainCheckMs) == kStopped) stopped = true;
    if (clock_.NowMs() - start > timeout_ms) timed_out = true;
  }
  if (!stopped && !timed_out) return kDone;
  // The queue state is taken before the discard, so the log shows what was held back.
  const std::string queue_state = QueueStateText();
  (void)device_->DiscardOutput();  // cancels the transmit; the result says why
  if (stopped) return kStopped;
  Log(GetLogger(), "TIMED OUT! on TRANSMIT!! [%s]\n", queue_state.c_str());
  return kTimedOut;
}

std::string CSerialPort::QueueStateText() {
  ModemLines lines;
  const bool cts_hold = device_->ReadModemLines(lines) && !lines.cts;
  // Pending input is the device's queue plus the bytes held in received_; a negative device count
  // is taken as 0.
  const int in_queue = std::max(device_->InputQueued(), 0) + static_cast<int>(received_.size());
  return ComStatText(in_queue, std::max(device_->OutputQueued(), 0), cts_hold, false);
}

int CSerialPort::BytesQueued() {
  if (!IsOpen()) return 0;
  const int queued = device_->InputQueued();
  return std::max(queued, 0) + static_cast<int>(received_.size());
}

int CSerialPort::ReadAvailable(std::string& bytes, int maximum) {
  bytes.clear();
  // At most kReceiveBufferSize - 1 bytes are returned. A negative maximum means no further limit,
  // and a maximum of 0 returns nothing.
  int count = kReceiveBufferSize - 1;
  if (maximum >= 0) count = std::min(count, maximum);
  if (count == 0 || !IsOpen()) return 0;
  // The device is read only when received_ is empty, so bytes pushed back by Unread are returned
  // first.
  if (received_.empty()) {
    char buffer[kReceiveBufferSize];
    const int read = device_->Read(buffer, count);
    if (read <= 0) return 0;
    received_.assign(buffer, static_cast<std::size_t>(read));
  }
  // For example, with 10 bytes in received_ and a maximum of 4, four are returned and six remain
  // for the next call.
  const std::size_t taken = std::min(received_.size(), static_cast<std::size_t>(count));
  bytes = received_.substr(0, taken);
  received_.erase(0, taken);
  return static_cast<int>(taken);
}

// The bytes are inserted at the front, ahead of anything still buffered, so they are read again in
// their original order.
void CSerialPort::Unread(std::string_view bytes) { received_.insert(0, bytes); }

void CSerialPort::PurgeReceive() {
  received_.clear();
  if (IsOpen()) (void)device_->DiscardInput();  // best effort, as a purge is
}

bool CSerialPort::IsDsrOn() {
  ModemLines lines;
  return IsOpen() && device_->ReadModemLines(lines) && lines.dsr;
}

bool CSerialPort::IsCtsOn() {
  ModemLines lines;
  return IsOpen() && device_->ReadModemLines(lines) && lines.cts;
}

bool CSerialPort::IsCarrierOn() {
  ModemLines lines;
  return IsOpen() && device_->ReadModemLines(lines) && lines.carrier;
}

CSerialPort::Wake CSerialPort::Wait(std::int64_t timeout_ms, Watch watch) {
  // Buffered bytes count as data at once, since the device descriptor would not report them.
  if (watch == Watch::kDataAndLines && !received_.empty()) return Wake::kData;
  const int owner_stop = owner_stop_ != nullptr ? owner_stop_->Descriptor() : -1;
  // kLinesOnly leaves the device out (-1), so only a stop, a line change or the timeout ends the
  // wait.
  const int data = watch == Watch::kDataAndLines && IsOpen() ? device_->Descriptor() : -1;
  const std::array<WatchedDescriptor, 3> watched{{{owner_stop}, {line_change_.Descriptor()}, {data}}};
  switch (clock_.WaitForDescriptors(watched, std::max<std::int64_t>(timeout_ms, 0))) {
    case 0:
      return Wake::kStopped;
    case 1:
      // Reset here, so the next Wait waits for a new change.
      line_change_.Reset();
      return Wake::kLineChange;
    case 2:
      return Wake::kData;
    default:
      return Wake::kTimedOut;
  }
}

CSerialPort::Wake CSerialPort::WaitForInput(std::int64_t timeout_ms) {
  return Wait(timeout_ms, Watch::kDataAndLines);
}

int CSerialPort::WaitStop(int timeout_ms) {
  const std::array<WatchedDescriptor, 1> watched{{{owner_stop_ != nullptr ? owner_stop_->Descriptor() : -1}}};
  // Any result other than the stop, including a device error, reports kTimedOut.
  return clock_.WaitForDescriptors(watched, timeout_ms) == 0 ? kStopped : kTimedOut;
}

bool CSerialPort::WaitForCarrier(int timeout_ms) {
  const std::int64_t start = clock_.NowMs();
  for (;;) {
    if (IsCarrierOn()) return true;
    const std::int64_t left = timeout_ms - (clock_.NowMs() - start);
    // Each line change re-reads the carrier, and the time left is worked out again from the start.
    if (left <= 0 || Wait(left, Watch::kLinesOnly) == Wake::kStopped) return false;
  }
}

}  // namespace qel
