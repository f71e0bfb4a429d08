#include <gtest/gtest.h>

#include "hostlink/ComPortPath.h"
#include "hostlink/ProcessorSettings.h"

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
    std::string device;
    std::string fault;
    EXPECT_TRUE(ComPortDevicePathFromText(settings, c.port, device, fault)) << fault;
    EXPECT_EQ(device, c.device) << c.port;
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
    std::string device;
    std::string fault;
    EXPECT_FALSE(ComPortDevicePathFromText(c.text, 1, device, fault)) << c.text;
    EXPECT_EQ(fault, c.fault);
    EXPECT_EQ(device, "/dev/ttyS0");
  }
  std::string device;
  std::string fault;
  EXPECT_TRUE(ComPortDevicePathFromText("", 4, device, fault));
  EXPECT_EQ(device, "/dev/ttyS3");
}

}  // namespace
}  // namespace qel
