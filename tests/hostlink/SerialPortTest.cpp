/*
 * Tests the serial port driver against a fake modem device and a test clock. SetWarp on the clock
 * lets timeouts pass without real waiting. PortOnFakeModem hands the device to the port, keeps a
 * raw pointer for reading the fake's log, and wires in a stop event that the port's waits watch.
 * Open comes before any read, write, command or hang-up. Results are checked through CSerialPort's
 * result codes and the fake's record of opened paths, written bytes, commands, DTR drops and
 * escapes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "hostlink/SerialPort.h"
#include "tests/support/FakeModem.h"
#include "tests/support/TestWaitClock.h"

namespace qel {
namespace {

using test::FakeModemDevice;
using test::ModemBehaviour;
using test::ModemLog;
using test::TestWaitClock;

// A port on a fake modem, with a stop event and a test clock.
struct PortOnFakeModem {
  explicit PortOnFakeModem(ModemBehaviour behaviour = {}) {
    // The pointer is taken before the move, since after it only the port holds the device. It
    // stays valid while the port lives.
    auto device = std::make_unique<FakeModemDevice>(behaviour);
    modem = device.get();
    port = std::make_unique<CSerialPort>(std::move(device), clock);
    port->SetStopEvent(&stop);
  }
  // The usual line settings: port 1, 19200 baud, even parity, 7 data bits, 1 stop bit.
  bool Open() { return port->Open(1, 19200, 'E', '7', '1'); }

  TestWaitClock clock;
  PollableEvent stop;
  FakeModemDevice* modem = nullptr;  // owned by the port
  std::unique_ptr<CSerialPort> port;
};

// Ports 1 and 255 open, while 0 and 256 do not. Of the rates tried, 300, 9600, 19200 and 115200
// open, while 4800 and 38400 do not. Parity E/N/O is accepted in either case, along with 7 or 8
// data bits and 1 or 2 stop bits. Refused settings never reach the device, so no path is opened.
TEST(SerialPortTest, OpenChecksPortNumberAndLineSettings) {
  struct Case {
    int port;
    int baud;
    char parity;
    char data_bits;
    char stop_bits;
    bool opens;
    bool reaches_device;
  } const cases[] = {
      {1, 19200, 'E', '7', '1', true, true},     {255, 115200, 'e', '8', '2', true, true},
      {2, 300, 'n', '8', '1', true, true},       {3, 9600, 'O', '7', '1', true, true},
      {1, 4800, 'E', '7', '1', false, false},    {1, 38400, 'E', '7', '1', false, false},
      {1, 19200, 'X', '7', '1', false, false},   {1, 19200, 'E', '6', '1', false, false},
      {1, 19200, 'E', '7', '3', false, false},   {0, 19200, 'E', '7', '1', false, false},
      {256, 19200, 'E', '7', '1', false, false},
  };
  for (const Case& c : cases) {
    PortOnFakeModem fixture;
    const bool opened = fixture.port->Open(c.port, c.baud, c.parity, c.data_bits, c.stop_bits);
    EXPECT_EQ(opened, c.opens) << c.port << " " << c.baud << c.parity << c.data_bits << c.stop_bits;
    EXPECT_EQ(fixture.port->IsOpen(), c.opens);
    EXPECT_EQ(fixture.modem->Log().opened_paths.size(), c.reaches_device ? 1u : 0u)
        << c.port << " " << c.baud;
    if (opened) {
      // Port n opens /dev/ttyS(n-1): port 1 opens ttyS0, and port 255 opens ttyS254.
      EXPECT_EQ(fixture.modem->Log().opened_paths[0], "/dev/ttyS" + std::to_string(c.port - 1));
      EXPECT_EQ(fixture.port->PortNumber(), c.port);
    }
    EXPECT_TRUE(fixture.port->Close());
    EXPECT_FALSE(fixture.port->IsOpen());
    EXPECT_FALSE(fixture.port->IsCarrierOn()) << "a closed port reports no lines";
  }
  // Valid settings still fail when the device itself refuses to open.
  PortOnFakeModem refused({.open_fails = true});
  EXPECT_FALSE(refused.Open());
}

TEST(SerialPortTest, WriteCutsATextAbove4096BytesTo4095) {
  PortOnFakeModem fixture;
  ASSERT_TRUE(fixture.Open());
  // 5000 bytes are cut to 4095, while exactly 4096 bytes go out whole, making 8191 in total.
  EXPECT_EQ(fixture.port->Write(std::string(5000, 'A'), 5000), CSerialPort::kDone);
  EXPECT_EQ(fixture.modem->Log().written.size(), 4095u);
  EXPECT_EQ(fixture.port->Write(std::string(4096, 'B'), 5000), CSerialPort::kDone);
  EXPECT_EQ(fixture.modem->Log().written.size(), 4095u + 4096u);
}

TEST(SerialPortTest, WriteReportsAFailedAndAStuckTransmit) {
  PortOnFakeModem failing({.fail_writes = true});
  ASSERT_TRUE(failing.Open());
  EXPECT_EQ(failing.port->Write("AT\r", 5000), CSerialPort::kCommError);

  PortOnFakeModem held({.hold_output = true});
  ASSERT_TRUE(held.Open());
  held.clock.SetWarp(true);
  const std::int64_t start = held.clock.NowMs();
  EXPECT_EQ(held.port->Write("AT\r", 5000), CSerialPort::kTimedOut);
  // With the clock warped, the stuck write returns only after its 5000 ms have passed on the test
  // clock.
  EXPECT_GE(held.clock.NowMs() - start, 5000);
  EXPECT_EQ(held.port->Write("AT\r", 5000), CSerialPort::kTimedOut) << "the held bytes were cancelled";
}

TEST(SerialPortTest, ReadLineReturnsOneLineAndKeepsWhatFollows) {
  PortOnFakeModem fixture;
  ASSERT_TRUE(fixture.Open());
  std::string line;
  // The leading CRLF is skipped, and the returned line has no line ending.
  fixture.modem->Deliver("\r\nOK\r\n");
  EXPECT_EQ(fixture.port->ReadLine(5000, line), CSerialPort::kDone);
  EXPECT_EQ(line, "OK");

  fixture.modem->Deliver("\r\nCON");
  // A line split across two deliveries is joined. The 5 bytes after it (1 + 4) stay queued, and
  // ReadAvailable's second argument caps how many are taken.
  fixture.modem->Deliver(
      "NECT 19200\r\n\x05"
      "more");
  EXPECT_EQ(fixture.port->ReadLine(5000, line), CSerialPort::kDone);
  EXPECT_EQ(line, "CONNECT 19200");
  std::string rest;
  EXPECT_EQ(fixture.port->BytesQueued(), 5);
  EXPECT_EQ(fixture.port->ReadAvailable(rest, 1), 1);
  EXPECT_EQ(rest, "\x05") << "the byte after the answer line is kept for the next read";
  EXPECT_EQ(fixture.port->ReadAvailable(rest), 4);
  EXPECT_EQ(rest, "more");

  // Only empty lines arrive, so ReadLine times out and leaves line empty.
  fixture.modem->Deliver("\r\n\r\n");
  fixture.clock.SetWarp(true);
  EXPECT_EQ(fixture.port->ReadLine(5000, line), CSerialPort::kTimedOut) << "empty lines end nothing";
  EXPECT_EQ(line, "");
}

// "OK" counts anywhere. "0" counts only as a line of its own ended by CR, even after another
// answer such as "3\r". It does not count in "10\r", "ATH0\r" or a bare "0".
TEST(SerialPortTest, OkAnswerIsTheWordOrAZeroLineOfItsOwn) {
  struct Case {
    const char* text;
    bool found;
  } const cases[] = {
      {"\r\nOK\r\n", true},
      {"OK", true},
      {"0\r", true},
      {"\r\n0\r", true},
      {"3\r0\r", true},
      {"CONNECT 19200\r", false},
      {"10\r", false},
      {"ATH0\r", false},
      {"CONNECT 19200\r\n", false},
      {"0", false},
      {"\r\nNO CARRIER\r\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindOkAnswer(c.text) != std::string::npos, c.found)
        << testing::PrintToString(std::string(c.text));
  }

  PortOnFakeModem fixture;
  ASSERT_TRUE(fixture.Open());
  // WaitForOk consumes through the answer and leaves the single byte after it queued.
  fixture.modem->Deliver("0\r\x05");
  EXPECT_EQ(fixture.port->WaitForOk(2000), CSerialPort::kDone);
  std::string rest;
  EXPECT_EQ(fixture.port->ReadAvailable(rest), 1);
  fixture.modem->Deliver("\r\nCONNECT 19200\r");
  fixture.clock.SetWarp(true);
  // A CONNECT line is no OK, so the wait runs out on the warped clock.
  EXPECT_EQ(fixture.port->WaitForOk(2000), CSerialPort::kTimedOut);
}

TEST(SerialPortTest, NumericModeModemAnswersAreRecognised) {
  PortOnFakeModem fixture;
  ASSERT_TRUE(fixture.Open());
  // After ATV0 the fake answers with numeric codes, and its "0\r" passes as OK.
  ASSERT_EQ(fixture.port->SendCommand("ATV0", true), CSerialPort::kDone);
  EXPECT_EQ(fixture.port->WaitForOk(2000), CSerialPort::kDone);
  ASSERT_EQ(fixture.port->SendCommand("ATDT5551234", true), CSerialPort::kDone);
  fixture.clock.SetWarp(true);
  EXPECT_EQ(fixture.port->WaitForOk(2000), CSerialPort::kTimedOut) << "\"14\\r\" (CONNECT 19200) is no OK";
}

TEST(SerialPortTest, SendCommandDropsTheEcho) {
  PortOnFakeModem fixture;
  ASSERT_TRUE(fixture.Open());
  // With true, SendCommand consumes the echoed command, and the fake logs the command without its
  // line ending.
  ASSERT_EQ(fixture.port->SendCommand("ATZ", true), CSerialPort::kDone);
  std::string line;
  ASSERT_EQ(fixture.port->ReadLine(5000, line), CSerialPort::kDone);
  EXPECT_EQ(line, "OK") << "not the echoed ATZ";
  EXPECT_EQ(fixture.modem->Log().commands.back(), "ATZ");
}

TEST(SerialPortTest, HangUpByDtrThenByEscapeAndAth) {
  struct Case {
    const char* name;
    ModemBehaviour behaviour;
    bool hung_up;
    bool escaped;
  } const cases[] = {
      {"dtr", {}, true, false},
      {"escape", {.dtr_drop_hangs_up = false}, true, true},
      {"nothing", {.dtr_drop_hangs_up = false, .escape_works = false, .ath_works = false}, false, true},
  };
  // HangUp always drops DTR once first. Only when the carrier stays does it send "+++" and then
  // ATH. It returns false when neither ends the call.
  for (const Case& c : cases) {
    PortOnFakeModem fixture(c.behaviour);
    ASSERT_TRUE(fixture.Open());
    ASSERT_EQ(fixture.port->SendCommand("ATDT5551234", true), CSerialPort::kDone);
    ASSERT_TRUE(fixture.port->WaitForCarrier(1000));
    std::string line;
    // Takes the line the modem answered the dial with, so it cannot be mistaken for an answer
    // during the hang-up.
    ASSERT_EQ(fixture.port->ReadLine(1000, line), CSerialPort::kDone);
    fixture.clock.SetWarp(true);  // the escape's guard times
    EXPECT_EQ(fixture.port->HangUp(), c.hung_up) << c.name;
    EXPECT_EQ(fixture.port->IsCarrierOn(), !c.hung_up) << c.name;
    const ModemLog log = fixture.modem->Log();
    EXPECT_EQ(log.dtr_drops, 1) << c.name;
    EXPECT_EQ(log.escapes, c.escaped ? "+++" : "") << c.name;
  }
}

// The stop event is set once and never reset, so each call below finds it set and returns stopped
// without waiting.
TEST(SerialPortTest, TheStopEventEndsEveryWaitAtOnce) {
  PortOnFakeModem fixture;
  ASSERT_TRUE(fixture.Open());
  const auto start = std::chrono::steady_clock::now();
  // Set from another thread, while (or before) a long read waits.
  std::thread stopper([&] { fixture.stop.Set(); });
  std::string line;
  EXPECT_EQ(fixture.port->ReadLine(60000, line), CSerialPort::kStopped);
  stopper.join();
  EXPECT_EQ(fixture.port->WaitForOk(60000), CSerialPort::kStopped);
  EXPECT_EQ(fixture.port->WaitStop(60000), CSerialPort::kStopped);
  EXPECT_FALSE(fixture.port->WaitForCarrier(60000));
  EXPECT_EQ(fixture.port->WaitForInput(60000), CSerialPort::Wake::kStopped);
  EXPECT_EQ(fixture.port->SendCommand("ATZ", true), CSerialPort::kStopped);
  // HangUp also gives up at once and reports false.
  EXPECT_FALSE(fixture.port->HangUp());
  // Generous: each of these would wait a minute without the stop.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace qel
