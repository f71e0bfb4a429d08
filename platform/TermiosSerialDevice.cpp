/*
 * Runs a Linux tty as a SerialDevice. Open takes the device exclusively and puts it in raw,
 * non-blocking mode. Unless the options turn line settings off, it also sets speed, framing and
 * hardware flow control and raises DTR and RTS. Read and Write return at once with what the driver
 * holds or accepts, retrying only interrupted calls. Open records the status lines in seen_lines_;
 * WaitForLineChange compares later readings against that record and updates it each time it
 * reports a change.
 */
#include "platform/TermiosSerialDevice.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/WaitClock.h"

namespace qel {
namespace {

// Only these six rates are accepted; any other makes ApplySettings, and so Open, fail.
[[nodiscard]] bool BaudConstant(int baud, speed_t& speed) {
  switch (baud) {
    case 300:
      speed = B300;
      return true;
    case 1200:
      speed = B1200;
      return true;
    case 2400:
      speed = B2400;
      return true;
    case 9600:
      speed = B9600;
      return true;
    case 19200:
      speed = B19200;
      return true;
    case 115200:
      speed = B115200;
      return true;
    default:
      return false;
  }
}

[[nodiscard]] bool ReadLines(int descriptor, ModemLines& lines) {
  int bits = 0;
  if (ioctl(descriptor, TIOCMGET, &bits) != 0) return false;
  lines.dsr = (bits & TIOCM_DSR) != 0;
  lines.cts = (bits & TIOCM_CTS) != 0;
  lines.carrier = (bits & TIOCM_CAR) != 0;
  lines.ring = (bits & TIOCM_RNG) != 0;
  return true;
}

}  // namespace

TermiosSerialDevice::TermiosSerialDevice(TermiosOptions options) : options_(options) {}

TermiosSerialDevice::~TermiosSerialDevice() { Close(); }

bool TermiosSerialDevice::Open(const std::string& path, const SerialLineSettings& settings) {
  Close();
  // O_NONBLOCK lets open return without waiting for the carrier and keeps reads and writes from
  // blocking. O_NOCTTY keeps the tty from becoming the process's controlling terminal.
  descriptor_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor_ < 0) return false;
  // TIOCEXCL makes other opens of the device fail while this descriptor is open. On any failure,
  // Close resets descriptor_ so that IsOpen reports false.
  if (ioctl(descriptor_, TIOCEXCL) != 0 || !ApplySettings(settings)) {
    Close();
    return false;
  }
  // Whatever the device held before this open is not ours.
  (void)tcflush(descriptor_, TCIOFLUSH);  // best effort: a failure leaves old bytes only
  // Changes are reported against the lines as they were at the open (a device without
  // status lines reports none).
  seen_lines_ = ModemLines{};
  (void)ReadLines(descriptor_, seen_lines_);
  return true;
}

bool TermiosSerialDevice::ApplySettings(const SerialLineSettings& settings) {
  termios attributes{};
  if (tcgetattr(descriptor_, &attributes) != 0) return false;
  cfmakeraw(&attributes);
  // VMIN and VTIME at 0 make read return at once with whatever bytes are queued, possibly none.
  attributes.c_cc[VMIN] = 0;
  attributes.c_cc[VTIME] = 0;
  // Software flow control and parity checking and stripping are turned off so every byte passes
  // through unchanged.
  attributes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
  if (options_.line_settings) {
    speed_t speed = B0;
    // An unsupported rate fails before tcsetattr, leaving the device's attributes as they were.
    if (!BaudConstant(settings.baud, speed)) return false;
    if (cfsetispeed(&attributes, speed) != 0 || cfsetospeed(&attributes, speed) != 0) return false;
    attributes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    // Any data_bits other than 7 means 8, and any stop_bits other than 2 means one stop bit.
    attributes.c_cflag |= settings.data_bits == 7 ? CS7 : CS8;
    if (settings.parity != SerialParity::kNone) attributes.c_cflag |= PARENB;
    if (settings.parity == SerialParity::kOdd) attributes.c_cflag |= PARODD;
    if (settings.stop_bits == 2) attributes.c_cflag |= CSTOPB;
    attributes.c_cflag |= CRTSCTS | CLOCAL | CREAD | HUPCL;
  }
  if (tcsetattr(descriptor_, TCSANOW, &attributes) != 0) return false;
  if (!options_.line_settings) return true;
  const int raise = TIOCM_DTR | TIOCM_RTS;
  // DTR and RTS are raised only after the attributes have been applied.
  return ioctl(descriptor_, TIOCMBIS, &raise) == 0;
}

void TermiosSerialDevice::Close() {
  if (descriptor_ < 0) return;
  close(descriptor_);
  descriptor_ = -1;
}

int TermiosSerialDevice::InputQueued() {
  int count = 0;
  return ioctl(descriptor_, FIONREAD, &count) == 0 ? count : -1;
}

int TermiosSerialDevice::OutputQueued() {
  int count = 0;
  return ioctl(descriptor_, TIOCOUTQ, &count) == 0 ? count : -1;
}

int TermiosSerialDevice::Read(char* buffer, int capacity) {
  for (;;) {
    const ssize_t count = read(descriptor_, buffer, static_cast<std::size_t>(capacity));
    if (count >= 0) return static_cast<int>(count);
    if (errno == EINTR) continue;
    // EAGAIN means nothing is queued and reads as 0, so 0 covers both an empty queue and a
    // zero-byte read.
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

int TermiosSerialDevice::Write(const char* data, int size) {
  for (;;) {
    const ssize_t count = write(descriptor_, data, static_cast<std::size_t>(size));
    if (count >= 0) return static_cast<int>(count);
    if (errno == EINTR) continue;
    // A full output queue gives 0 bytes written rather than an error.
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

bool TermiosSerialDevice::ReadModemLines(ModemLines& lines) { return ReadLines(descriptor_, lines); }

bool TermiosSerialDevice::SetDtr(bool raised) {
  const int dtr = TIOCM_DTR;
  return ioctl(descriptor_, raised ? TIOCMBIS : TIOCMBIC, &dtr) == 0;
}

bool TermiosSerialDevice::DiscardInput() { return tcflush(descriptor_, TCIFLUSH) == 0; }

bool TermiosSerialDevice::DiscardOutput() { return tcflush(descriptor_, TCOFLUSH) == 0; }

int TermiosSerialDevice::WaitForLineChange(std::span<const int> stop_descriptors) {
  std::vector<WatchedDescriptor> stops;
  for (const int descriptor : stop_descriptors) stops.push_back({descriptor, false});
  for (;;) {
    ModemLines now;
    // The lines are read before any wait, so a change since the last call is reported at once.
    if (!ReadLines(descriptor_, now)) return -1;
    if (now != seen_lines_) {
      seen_lines_ = now;
      return 1;
    }
    const int woken = PollDescriptors(stops, kLineCheckMs);
    // A non-negative result means a stop descriptor became readable. Any negative result other
    // than kPollFailed loops back to read the lines again.
    if (woken >= 0) return 0;
    if (woken == kPollFailed) return -1;
  }
}

std::unique_ptr<SerialDevice> MakeTermiosSerialDevice() { return std::make_unique<TermiosSerialDevice>(); }

}  // namespace qel
