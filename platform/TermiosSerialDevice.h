#pragma once

#include <memory>

#include "platform/SerialDevice.h"

namespace qel {

struct TermiosOptions {
  // Off: only raw mode is set, and baud rate, parity, data and stop bits, flow control
  // and the DTR and RTS lines are left alone (for a pseudo-terminal, which has none).
  bool line_settings = true;
};

// A serial device on a Linux tty through termios: non-blocking descriptor, exclusive
// use (TIOCEXCL), CLOCAL so a carrier loss never hangs the descriptor up (the carrier is
// read with TIOCMGET), HUPCL so closing drops DTR. The status lines have no descriptor
// to poll, so WaitForLineChange reads them every kLineCheckMs while it watches the stop
// descriptors. Thread rules: those of SerialDevice.
class TermiosSerialDevice final : public SerialDevice {
 public:
  static constexpr int kLineCheckMs = 5;

  explicit TermiosSerialDevice(TermiosOptions options = {});
  ~TermiosSerialDevice() override;
  TermiosSerialDevice(const TermiosSerialDevice&) = delete;
  TermiosSerialDevice& operator=(const TermiosSerialDevice&) = delete;

  [[nodiscard]] bool Open(const std::string& path, const SerialLineSettings& settings) override;
  void Close() override;
  bool IsOpen() const override { return descriptor_ >= 0; }
  int Descriptor() const override { return descriptor_; }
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
  [[nodiscard]] bool ApplySettings(const SerialLineSettings& settings);

  const TermiosOptions options_;
  int descriptor_ = -1;
  // The lines last reported: set by Open, then read and written by WaitForLineChange only.
  ModemLines seen_lines_;
};

// The device a COM port uses in the running server.
std::unique_ptr<SerialDevice> MakeTermiosSerialDevice();

}  // namespace qel
