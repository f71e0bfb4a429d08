/*
 * Checks what the host link writes to the process log: a warning each time it is configured with
 * certificate checks off, and a failure line for each endpoint when a session reaches neither
 * host. The fixture moves the suite into a temporary working directory with a log folder, so the
 * logger writes its daily file there, and goes back to the old directory at the end. Each SetUp
 * clears the shutdown event and logs the test's start line. The support helpers read only what
 * follows that line, polling because the logger writes on its own thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "foundation/Logger.h"
#include "foundation/ParamIndex.h"
#include "foundation/ParamSettings.h"
#include "hostlink/HostEvents.h"
#include "hostlink/HostList.h"
#include "hostlink/HostSslSession.h"
#include "hostlink/ProcessorSettings.h"
#include "tests/hostlink/HostLinkTestSupport.h"
#include "tests/support/ProcessServices.h"
#include "tests/support/TempDirectory.h"

namespace qel {
namespace {

// The host link's log lines, read from the day's log in a working directory of the
// suite's own (the current directory while it runs, so the logger writes there), from
// the test's own start on.
class HostLinkLogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    original_dir_ = std::filesystem::current_path();
    work_dir_.emplace("qel-hostlink-");
    std::filesystem::current_path(work_dir_->Path());
    std::filesystem::create_directory("VELMORA_LOGS");
  }
  static void TearDownTestSuite() {
    std::filesystem::current_path(original_dir_);
    // Leave the directory first, so the TempDirectory's lifetime ends only after the process is no
    // longer inside it.
    work_dir_.reset();
  }
  void SetUp() override {
    g_hostShutdownEvent.Reset();  // a session tries the other host only while the host link runs
    test::MarkLogStart();
  }

  // Loads the defaults with only VERIFY SSL CERTIFICATE changed into the working directory. A
  // failed ASSERT here returns only from this helper, so the calling test goes on.
  static void UseVerify(const char* value) {
    CParamSettings settings;
    (void)settings.SetDefaults();  // always true
    CParamSet params = settings.GetParamSet();
    ASSERT_TRUE(params.SetValue(ParamIndex::kVerifySslCertificate, value));
    (void)settings.SetParamSet(params);  // always true
    ASSERT_TRUE(test::LoadMerchantConfig(work_dir_->Path(), settings.ToCompactString()));
  }

  static inline std::filesystem::path original_dir_;
  static inline std::optional<test::TempDirectory> work_dir_;
};

constexpr char kWarning[] =
    "WARNING: VERIFY SSL CERTIFICATE is N - the processor host's certificate is not checked";

// The logged marker lines matter: the logger writes lines in order, so once a marker shows,
// everything logged before it is on disk. Only then is it safe to search the log for a warning
// that must be absent, or for a second warning.
TEST_F(HostLinkLogTest, EveryStartWithVerifyNLogsAWarning) {
  ASSERT_TRUE(test::WriteFileWithMode("processor.conf", "HOST_A=a.example\nHOST_B=b.example\n", 0644));
  UseVerify("Y");
  Status configured = ConfigureHostLink();
  ASSERT_TRUE(configured.IsOk()) << configured.ErrorText();
  ASSERT_TRUE(Log(GetLogger(), "%s", "configured with Y"));
  ASSERT_TRUE(test::LogShows("configured with Y"));
  EXPECT_EQ(test::ReadLog().find(kWarning), std::string::npos);

  UseVerify("N");
  configured = ConfigureHostLink();
  ASSERT_TRUE(configured.IsOk()) << configured.ErrorText();
  configured = ConfigureHostLink();
  ASSERT_TRUE(configured.IsOk()) << configured.ErrorText();
  ASSERT_TRUE(test::LogShows(kWarning));
  ASSERT_TRUE(Log(GetLogger(), "%s", "configured twice with N"));
  ASSERT_TRUE(test::LogShows("configured twice with N"));
  const std::string text = test::ReadLog();
  // The second search starts one past the first match, so a single warning leaves npos and fails.
  EXPECT_NE(text.find(kWarning, text.find(kWarning) + 1), std::string::npos);
}

TEST_F(HostLinkLogTest, FailedConnectsAreLoggedPerEndpoint) {
  // Both endpoints have an empty host name, so each connect fails at name lookup; Reset(true)
  // makes the first endpoint current.
  g_hostList.SetEndpoints(CHostEndpoint("", "443"), CHostEndpoint("", "443"));
  g_hostList.Reset(true);
  CHostSslSession session;
  // Even with false, the log must show a separate failure line for each endpoint, labelled Primary
  // and Secondary.
  EXPECT_FALSE(session.ConnectToHost(false));
  EXPECT_TRUE(test::LogShows(
      "ConnectToServerByHostName - Failed - [11001]DNS Lookup of '' Failed with Error 11001. "));
  EXPECT_TRUE(test::LogShows("Connect Failed Primary  - DNS Lookup of '' Failed with Error 11001."));
  EXPECT_TRUE(test::LogShows("Connect Failed Secondary - DNS Lookup of '' Failed with Error 11001."));
}

}  // namespace
}  // namespace qel
