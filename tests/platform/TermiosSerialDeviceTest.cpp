/*
 * Drives TermiosSerialDevice against a pseudo-terminal. The device opens the slave path while the
 * test writes and reads the master side, acting as the modem. The first test moves raw bytes both
 * ways and reads only after PollDescriptors reports readiness. It then discards queued input and
 * checks that modem-line queries fail at once and that Close clears the descriptor. The second
 * test shows Open refusing a missing path and, with default options, refusing a pseudo-terminal.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <string>

#include "platform/PollableEvent.h"
#include "platform/TermiosSerialDevice.h"
#include "platform/WaitClock.h"

namespace qel {
namespace {

// A pseudo-terminal pair: the test plays the modem on the master side.
class PseudoTerminal {
 public:
  // If posix_openpt, grantpt, unlockpt or ptsname_r fails, the slave path stays empty, and each
  // test checks for that before using it.
  PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      char name[128];
      if (ptsname_r(master_, name, sizeof name) == 0) slave_path_ = name;
    }
  }
  ~PseudoTerminal() {
    if (master_ >= 0) close(master_);
  }
  const std::string& SlavePath() const { return slave_path_; }
  // A short write counts as a failure.
  bool Send(const std::string& bytes) {
    return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  std::string Receive(std::size_t count) {
    std::string bytes;
    // Loops because the master may deliver the bytes over several reads. It stops early after 10 s
    // without data or on a read error and returns what it has, so a shortfall shows up in the
    // caller's comparison.
    while (bytes.size() < count) {
      pollfd entry{master_, POLLIN, 0};
      if (poll(&entry, 1, 10000) != 1) break;
      char buffer[256];
      const ssize_t read_count = read(master_, buffer, sizeof buffer);
      if (read_count <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(read_count));
    }
    return bytes;
  }

 private:
  int master_;
  std::string slave_path_;
};

TEST(TermiosSerialDeviceTest, BytesTravelBothWaysOverAPseudoTerminal) {
  PseudoTerminal terminal;
  ASSERT_FALSE(terminal.SlavePath().empty());
  // With line_settings off, Open succeeds on the pseudo-terminal; the default device in the second
  // test fails there.
  TermiosSerialDevice device({.line_settings = false});
  ASSERT_TRUE(device.Open(terminal.SlavePath(), SerialLineSettings{}));
  ASSERT_TRUE(device.IsOpen());

  // Out: raw, nothing added or translated.
  const std::string frame = std::string(
      "\x02"
      "AB\x03\x00\r\n",
      7);
  // The frame is built with an explicit length of 7 so its embedded NUL is kept. The whole frame
  // must go out in one Write.
  ASSERT_EQ(device.Write(frame.data(), static_cast<int>(frame.size())), static_cast<int>(frame.size()));
  EXPECT_EQ(terminal.Receive(frame.size()), frame);

  // In: the descriptor becomes readable and reads take what came, without waiting.
  char buffer[64];
  EXPECT_EQ(device.Read(buffer, sizeof buffer), 0) << "nothing waiting: a read returns at once";
  ASSERT_TRUE(terminal.Send("\r\nOK\r\n\x05"));
  const std::array<WatchedDescriptor, 1> watched{{{device.Descriptor()}}};
  std::string received;
  // A result of 0 from PollDescriptors is taken as readiness. Reading 4 bytes at a time forces at
  // least two reads for the 7-byte reply.
  while (received.size() < 7 && PollDescriptors(watched, 10000) == 0) {
    EXPECT_GT(device.InputQueued(), 0);
    const int count = device.Read(buffer, 4);
    ASSERT_GT(count, 0);
    received.append(buffer, static_cast<std::size_t>(count));
  }
  EXPECT_EQ(received, "\r\nOK\r\n\x05");
  ASSERT_TRUE(terminal.Send("XYZ"));
  // Waits until XYZ has reached the device, so DiscardInput has queued input to drop and the zero
  // counts that follow mean something.
  ASSERT_EQ(PollDescriptors(watched, 10000), 0);
  EXPECT_TRUE(device.DiscardInput());
  EXPECT_EQ(device.InputQueued(), 0);
  EXPECT_EQ(device.OutputQueued(), 0);

  // A pseudo-terminal has no status lines: the watcher's wait reports that at once.
  ModemLines lines;
  EXPECT_FALSE(device.ReadModemLines(lines));
  PollableEvent stop;
  const std::array<int, 1> stops{stop.Descriptor()};
  // The stop event is never set, so a wait that blocked here would hang the test; -1 is the
  // immediate answer on a line without status signals.
  EXPECT_EQ(device.WaitForLineChange(stops), -1);

  device.Close();
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Descriptor(), -1);
}

TEST(TermiosSerialDeviceTest, OpenFailsForAMissingDeviceAndForModemLinesOnAPseudoTerminal) {
  TermiosSerialDevice device;
  EXPECT_FALSE(device.Open("/nonexistent/ttyS9", SerialLineSettings{}));
  EXPECT_FALSE(device.IsOpen());
  PseudoTerminal terminal;
  ASSERT_FALSE(terminal.SlavePath().empty());
  EXPECT_FALSE(device.Open(terminal.SlavePath(), SerialLineSettings{})) << "DTR and RTS cannot be raised";
  EXPECT_FALSE(device.IsOpen());
}

}  // namespace
}  // namespace qel
