#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "hostlink/ComPortPath.h"
#include "hostlink/ProcessorSettings.h"
#include "tests/support/TempDirectory.h"

namespace qel {
namespace {

TEST(ComPortPathTest, NamedDeviceOrTheDefaultTty) {
  const std::string settings =
      "# processor and modem\r\nHOST_A=a.example\r\nHOST_B=b.example\r\nCOM1=/dev/ttyUSB0\r\n"
      "COM12=/dev/serial/by-id/modem\n";
  struct Case {
    int port;
    const char* device;
  } const cases[] = {
      {1, "/dev/ttyUSB0"},              // CR line end dropped
      {12, "/dev/serial/by-id/modem"},  // COM12 is not COM1
      {2, "/dev/ttyS1"},                // not named
      {255, "/dev/ttyS254"},
  };
  for (const Case& c : cases) {
    const Result<std::string> device = ComPortDevicePathFromText(settings, c.port);
    ASSERT_TRUE(device.IsOk()) << device.ErrorText();
    EXPECT_EQ(device.Value(), c.device) << c.port;
  }
  // The host link reads the same file with the COM names in it.
  const Result<ProcessorSettings> parsed = ParseProcessorSettings(settings);
  EXPECT_TRUE(parsed.IsOk()) << parsed.ErrorText();
  const Result<ProcessorSettings> refused = ParseProcessorSettings(settings + "COM3=\n");
  EXPECT_FALSE(refused.IsOk());
  EXPECT_EQ(refused.ErrorText(), "line 6: COM3 is empty");
}

TEST(ComPortPathTest, UnreadableSettingsGiveTheDefaultAndSaySo) {
  struct Case {
    const char* text;
    const char* fault;
  } const cases[] = {
      {"COM1=/dev/ttyUSB0\nCOM1=/dev/ttyUSB1\n", "COM1 is given more than once"},
      {"COM256=/dev/ttyUSB0\n", "line 1 is not NAME=VALUE with a known name"},
      {"#COM1=/dev/x\nCOM1 /dev/y\n", "line 2 is not NAME=VALUE with a known name"},
  };
  for (const Case& c : cases) {
    const Result<std::string> device = ComPortDevicePathFromText(c.text, 1);
    ASSERT_FALSE(device.IsOk()) << c.text;
    EXPECT_EQ(device.ErrorText(), c.fault);
  }
  const Result<std::string> device = ComPortDevicePathFromText("", 4);
  ASSERT_TRUE(device.IsOk()) << device.ErrorText();
  EXPECT_EQ(device.Value(), "/dev/ttyS3");

  // The port itself: processor.conf in the working directory, the default when it is not
  // processor settings.
  struct WorkingDirectory {
    test::TempDirectory folder{"qel-comport-"};
    std::filesystem::path original = std::filesystem::current_path();
    WorkingDirectory() { std::filesystem::current_path(folder.Path()); }
    ~WorkingDirectory() { std::filesystem::current_path(original); }
  } const work_dir;
  ASSERT_TRUE(test::WriteFileWithMode("processor.conf", "COM1=/dev/ttyUSB0\n", 0644));
  EXPECT_EQ(ComPortDevicePath(1), "/dev/ttyUSB0");
  ASSERT_TRUE(test::WriteFileWithMode("processor.conf", "COM1=/dev/ttyUSB0\nCOM1=/dev/ttyUSB1\n", 0644));
  EXPECT_EQ(ComPortDevicePath(1), "/dev/ttyS0");
  // A FIFO is refused at once, never waited on for a writer.
  std::filesystem::remove("processor.conf");
  ASSERT_EQ(::mkfifo("processor.conf", 0600), 0);
  EXPECT_EQ(ComPortDevicePath(1), "/dev/ttyS0");
}

}  // namespace
}  // namespace qel
