/*
 * Exercises the processor settings text and file. ParseProcessorSettings turns NAME=VALUE lines
 * into two host endpoints and an optional CA file path. ReadProcessorSettings does the same from a
 * file on disk. ConfigureHostLink reads that file, checks the CA file and installs the endpoints
 * into the process-wide g_hostList. Every refusal is compared with its exact message, so any
 * change in wording breaks these tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "hostlink/HostList.h"
#include "hostlink/ProcessorSettings.h"
#include "tests/support/TempDirectory.h"

namespace qel {
namespace {

// The text uses CRLF endings and holds a comment line and a blank line, and all three are skipped.
// A host without a port gets 443.
TEST(ProcessorSettingsTest, ReadsEndpointsAndCaFile) {
  Result<ProcessorSettings> parsed = ParseProcessorSettings(
      "# processor\r\nHOST_A=a.example\r\n\r\nHOST_B=b.example:8443\r\nCA_FILE=/etc/ca.pem\r\n");
  ASSERT_TRUE(parsed.IsOk()) << parsed.ErrorText();
  ProcessorSettings settings = parsed.TakeValue();
  EXPECT_EQ(settings.host_a, CHostEndpoint("a.example", "443"));
  EXPECT_EQ(settings.host_b, CHostEndpoint("b.example", "8443"));
  EXPECT_EQ(settings.ca_file, "/etc/ca.pem");
  // Names may come in any order. The port "0443" comes back as "443", and port 1, the low end of
  // the range, is accepted. CA_FILE is optional and stays empty when absent.
  parsed = ParseProcessorSettings("HOST_B=10.1.2.3:0443\nHOST_A=127.0.0.1:1\n");
  ASSERT_TRUE(parsed.IsOk()) << parsed.ErrorText();
  settings = parsed.TakeValue();
  EXPECT_EQ(settings.host_a, CHostEndpoint("127.0.0.1", "1"));
  EXPECT_EQ(settings.host_b, CHostEndpoint("10.1.2.3", "443"));
  EXPECT_EQ(settings.ca_file, "");
}

TEST(ProcessorSettingsTest, RefusesMalformedTextNamingTheFault) {
  const struct {
    const char* text;
    const char* fault;
  } cases[] = {
      {"HOST_A=a\nHOST_B=b\nPORT=1\n", "line 3 is not NAME=VALUE with a known name"},
      {"HOST_A a\n", "line 1 is not NAME=VALUE with a known name"},
      {"HOST_A=a\nHOST_A=b\n", "HOST_A is given more than once"},
      {"HOST_A=a\n", "HOST_B is missing"},
      {"HOST_B=b\n", "HOST_A is missing"},
      {"", "HOST_A is missing"},
      {"HOST_A=a\nHOST_B=b:70000\n", "line 2: HOST_B must be name[:port] with a port from 1 to 65535"},
      {"HOST_A=a:\nHOST_B=b\n", "line 1: HOST_A must be name[:port] with a port from 1 to 65535"},
      {"HOST_A=:443\nHOST_B=b\n", "line 1: HOST_A must be name[:port] with a port from 1 to 65535"},
      {"HOST_A=a b\nHOST_B=b\n", "line 1: HOST_A must be name[:port] with a port from 1 to 65535"},
      {"HOST_A=a:0\nHOST_B=b\n", "line 1: HOST_A must be name[:port] with a port from 1 to 65535"},
      {"HOST_A=a\nHOST_B=b\nCA_FILE=\n", "line 3: CA_FILE is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<ProcessorSettings> parsed = ParseProcessorSettings(c.text);
    EXPECT_FALSE(parsed.IsOk());
    EXPECT_EQ(parsed.ErrorText(), c.fault);
  }
}

TEST(ProcessorSettingsTest, ConfigureSetsTheHostListOrRefusesTheFile) {
  test::TempDirectory folder;
  const std::string path = folder.Path("processor.conf");
  // No file exists yet at this path, so the refusal names both required settings.
  Status configured = ConfigureHostLink(path);
  EXPECT_FALSE(configured.IsOk());
  EXPECT_EQ(configured.ErrorText(),
            "Processor settings file " + path + " is missing: it must name HOST_A and HOST_B");

  // The endpoints are valid, but the CA file does not exist. The refusal wraps the CA file's own
  // read error, which ends in the system's text for the failed open.
  ASSERT_TRUE(test::WriteFileWithMode(
      path, "HOST_A=a.example\nHOST_B=b.example\nCA_FILE=" + folder.Path("none.pem") + "\n", 0644));
  configured = ConfigureHostLink(path);
  EXPECT_FALSE(configured.IsOk());
  EXPECT_EQ(configured.ErrorText(), "Processor settings file " + path + " refused: CA file " +
                                        folder.Path("none.pem") + " could not be read: cannot open " +
                                        folder.Path("none.pem") + ": No such file or directory");

  ASSERT_TRUE(test::WriteFileWithMode(path, "HOST_A=a.example:444\nHOST_B=b.example\n", 0644));
  // ReadProcessorSettings parses the file alone, so the endpoints can be checked before
  // ConfigureHostLink touches the global list.
  const Result<ProcessorSettings> read = ReadProcessorSettings(path);
  ASSERT_TRUE(read.IsOk()) << read.ErrorText();
  EXPECT_EQ(read.Value().host_a, CHostEndpoint("a.example", "444"));
  EXPECT_EQ(read.Value().host_b, CHostEndpoint("b.example", "443"));
  // g_hostList is shared by the whole process. With Reset(false) first, host B is current after
  // configuring, and Reset(true) afterwards makes host A current.
  g_hostList.Reset(false);
  configured = ConfigureHostLink(path);
  ASSERT_TRUE(configured.IsOk()) << configured.ErrorText();
  EXPECT_EQ(g_hostList.GetCurrent(), CHostEndpoint("b.example", "443"));
  g_hostList.Reset(true);
  EXPECT_EQ(g_hostList.GetCurrent(), CHostEndpoint("a.example", "444"));
}

}  // namespace
}  // namespace qel
