#include <gtest/gtest.h>

#include "hostlink/ComPortPath.h"

namespace qel {
namespace {

TEST(ComPortPathTest, NamedDeviceOrTheDefaultTty) {
  const std::string settings =
      "# modem\r\nHOST_A=host.example:443\r\nCOM1=/dev/ttyUSB0\r\nCOM12=/dev/serial/by-id/modem\nCOM3=\n";
  struct Case {
    int port;
    const char* path;
  } const cases[] = {
      {1, "/dev/ttyUSB0"},              // CR line end dropped
      {12, "/dev/serial/by-id/modem"},  // COM12 is not COM1
      {2, "/dev/ttyS1"},                // absent
      {3, "/dev/ttyS2"},                // empty value
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComPortDevicePathFromText(settings, c.port), c.path) << c.port;
  }
  EXPECT_EQ(ComPortDevicePathFromText("", 4), "/dev/ttyS3");
  EXPECT_EQ(ComPortDevicePathFromText("#COM1=/dev/x\nCOM10=/dev/y\n", 1), "/dev/ttyS0");
}

}  // namespace
}  // namespace qel
