#pragma once

#include <span>
#include <string>

namespace qel {

enum class SerialParity { kNone, kEven, kOdd };

// How the line is driven: baud rate, parity, data bits and stop bits.
struct SerialLineSettings {
  int baud = 19200;
  SerialParity parity = SerialParity::kEven;
  int data_bits = 7;
  int stop_bits = 1;
};

// The modem status lines as the device reports them.
struct ModemLines {
  bool dsr = false;
  bool cts = false;
  bool carrier = false;
  bool ring = false;
  bool operator==(const ModemLines&) const = default;
};

// A serial device under a COM port: raw bytes in and out without blocking, the modem
// status lines, DTR, and purging. The termios device is the real one; tests put in a
// scripted modem. One owner thread drives it; only WaitForLineChange may run on another
// thread (the port's watcher) at the same time, and Close only after that thread ended.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Opens the device at path for reading and writing, exclusively, with the settings:
  // binary, CTS output flow control, DTR and RTS raised, reads that return at once.
  // False (and closed) when it cannot be opened or set up.
  [[nodiscard]] virtual bool Open(const std::string& path, const SerialLineSettings& settings) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // For a poll: readable while received bytes wait, writable while the output queue
  // has room. -1 while closed.
  virtual int Descriptor() const = 0;
  // Bytes received and not yet read, bytes written and not yet sent; -1 on error.
  virtual int InputQueued() = 0;
  virtual int OutputQueued() = 0;
  // Reads at most capacity bytes without waiting: the count, 0 when none, -1 on error.
  [[nodiscard]] virtual int Read(char* buffer, int capacity) = 0;
  // Queues bytes for sending without waiting: the count taken (0 when the queue is
  // full), -1 on error.
  [[nodiscard]] virtual int Write(const char* data, int size) = 0;

  [[nodiscard]] virtual bool ReadModemLines(ModemLines& lines) = 0;
  [[nodiscard]] virtual bool SetDtr(bool raised) = 0;
  // Discards what was received and not yet read / written and not yet sent.
  [[nodiscard]] virtual bool DiscardInput() = 0;
  [[nodiscard]] virtual bool DiscardOutput() = 0;

  // Waits until a modem status line changes (1) or one of the stop descriptors becomes
  // readable (0); -1 when the lines cannot be read.
  [[nodiscard]] virtual int WaitForLineChange(std::span<const int> stop_descriptors) = 0;
};

}  // namespace qel
