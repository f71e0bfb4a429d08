/*
 * Checks ParseAppOptions against tables of command lines. Each case puts the program name first,
 * parses into a fresh AppOptions, and compares the fields only when the parse succeeded. One table
 * covers the working folder and port, one covers the client limits and their upper bounds, and one
 * covers how the service and launcher switches are recognised, including that a value such as the
 * lock folder is never read as a switch. Parse also checks that the error text is filled exactly
 * when parsing fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppOptions.h"

namespace qel {
namespace {

// One command line and its expected outcome. work_dir and port are compared only when ok is true,
// so failing rows just repeat the defaults.
struct OptionsCase {
  std::vector<const char*> args;
  bool ok;
  std::string work_dir;
  int port;
};

// ParseAppOptions on "qel-server" followed by args; its result, with a check that an
// error text comes exactly with a failure.
bool Parse(const std::vector<const char*>& args, AppOptions& options) {
  // The program name comes first, as in a real argv, so each case lists only the arguments after
  // it.
  std::vector<const char*> argv = {"qel-server"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string error;
  const bool ok = ParseAppOptions(static_cast<int>(argv.size()), argv.data(), options, error);
  // An empty error must go with success and a non-empty one with failure. A mismatch fails the
  // test, but Parse still returns the parser's own result.
  EXPECT_EQ(error.empty(), ok) << testing::PrintToString(args);
  return ok;
}

TEST(AppOptionsTest, ParsesWorkDirAndPort) {
  // Without options the port is 9000 and the folder is empty. Port 0 is accepted, and a repeated
  // --port keeps the last value. 65536, a negative number, a non-digit tail, a missing value and
  // an unknown switch each fail.
  const OptionsCase cases[] = {
      {{}, true, "", 9000},
      {{"--workdir", "/srv/qel", "--port", "9100"}, true, "/srv/qel", 9100},
      {{"--port", "0"}, true, "", 0},
      {{"--port", "9001", "--port", "9002"}, true, "", 9002},
      {{"--port", "65536"}, false, "", 9000},
      {{"--port", "-1"}, false, "", 9000},
      {{"--port", "90a"}, false, "", 9000},
      {{"--port"}, false, "", 9000},
      {{"--workdir"}, false, "", 9000},
      {{"--verbose"}, false, "", 9000},
  };
  for (const OptionsCase& c : cases) {
    AppOptions options;
    EXPECT_EQ(Parse(c.args, options), c.ok) << testing::PrintToString(c.args);
    if (c.ok) {
      EXPECT_EQ(options.work_dir, c.work_dir);
      EXPECT_EQ(options.port, c.port);
    }
  }
}

TEST(AppOptionsTest, ParsesTheClientLimits) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    int max_connections;
    int max_login_connections;
    int max_pending;
    // These two default to 0, so the shorter rows can leave them out and still expect 0.
    int drain_seconds = 0;
    int max_workers = 0;
  };
  // A 0 means the option was not given. An explicit 0 for --max-connections or --drain-s fails, so
  // values start at 1 and end at each option's upper bound.
  const Case cases[] = {
      {{}, true, 0, 0, 0},  // the listener's own defaults
      {{"--max-connections", "4", "--max-login-connections", "2", "--max-pending", "20"}, true, 4, 2, 20},
      {{"--max-connections", "0"}, false, 0, 0, 0},
      {{"--max-pending", "x"}, false, 0, 0, 0},
      {{"--max-pending"}, false, 0, 0, 0},
      {{"--drain-s", "2", "--max-workers", "3"}, true, 0, 0, 0, 2, 3},
      {{"--drain-s", "0"}, false, 0, 0, 0},
      // Each limit can only be lowered: its default is the highest value taken.
      {{"--max-connections", "200", "--max-login-connections", "200", "--max-pending", "500", "--drain-s", "300",
        "--max-workers", "512"},
       true, 200, 200, 500, 300, 512},
      {{"--max-connections", "201"}, false, 0, 0, 0},
      {{"--max-login-connections", "201"}, false, 0, 0, 0},
      {{"--max-pending", "501"}, false, 0, 0, 0},
      {{"--drain-s", "301"}, false, 0, 0, 0},
      {{"--max-workers", "513"}, false, 0, 0, 0},
      {{"--max-workers", "32000"}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    AppOptions options;
    EXPECT_EQ(Parse(c.args, options), c.ok) << testing::PrintToString(c.args);
    // The field values in failing rows are filler and are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(options.max_connections, c.max_connections);
    EXPECT_EQ(options.max_login_connections, c.max_login_connections);
    EXPECT_EQ(options.max_pending, c.max_pending);
    EXPECT_EQ(options.drain_seconds, c.drain_seconds);
    EXPECT_EQ(options.max_workers, c.max_workers);
  }
}

TEST(AppOptionsTest, ServiceSwitchIsFoundAnywhereLauncherSwitchOnlyAsAWholeArgument) {
  // The service switch counts wherever /started_as_service appears, even inside a path or another
  // option's value. /launcher counts only as a whole argument of its own, never as a value or a
  // path part. Both switches are case-sensitive, and an unmatched form is rejected as unknown.
  const struct {
    std::vector<const char*> args;
    bool ok;
    bool service_mode;
    bool launcher_mode;
    std::string lock_dir;
  } cases[] = {
      {{}, true, false, false, ""},
      {{"/started_as_service"}, true, true, false, ""},
      {{"x/started_as_servicey", "/launcher"}, true, true, true, ""},
      {{"/launcher", "--lock-dir", "/run/qel"}, true, false, true, "/run/qel"},
      {{"--lock-dir", "/srv/started_as_service/qel"}, true, true, false, "/srv/started_as_service/qel"},
      // A path that holds "/launcher" is no switch, nor is an option's value that reads so.
      {{"--lock-dir", "/srv/launcher/qel"}, true, false, false, "/srv/launcher/qel"},
      {{"--lock-dir", "/launcher"}, true, false, false, "/launcher"},
      {{"--workdir", "/opt/launcher", "/started_as_service"}, true, true, false, ""},
      {{"--lock-dir", "/run/qel", "/launcher"}, true, false, true, "/run/qel"},
      {{"x/launchery"}, false, false, false, ""},  // an unknown option
      {{"/launcher/"}, false, false, false, ""},
      {{"/STARTED_AS_SERVICE"}, false, false, false, ""},  // case counts: an unknown option
      {{"/LAUNCHER"}, false, false, false, ""},
      {{"--lock-dir"}, false, false, false, ""},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"qel-server"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    AppOptions options;
    std::string error;
    // This calls the parser directly rather than through Parse, so the error text is not checked
    // in this test.
    EXPECT_EQ(ParseAppOptions(static_cast<int>(argv.size()), argv.data(), options, error), c.ok)
        << testing::PrintToString(c.args);
    if (!c.ok) continue;
    EXPECT_EQ(options.service_mode, c.service_mode) << testing::PrintToString(c.args);
    EXPECT_EQ(options.launcher_mode, c.launcher_mode) << testing::PrintToString(c.args);
    EXPECT_EQ(options.lock_dir, c.lock_dir);
  }
}

}  // namespace
}  // namespace qel
