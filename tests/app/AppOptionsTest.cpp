#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppOptions.h"

namespace qel {
namespace {

struct OptionsCase {
  std::vector<const char*> args;
  bool ok;
  std::string work_dir;
  int port;
};

TEST(AppOptionsTest, ParsesWorkDirAndPort) {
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
    std::vector<const char*> argv = {"qel-server"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    AppOptions options;
    std::string error;
    EXPECT_EQ(ParseAppOptions(static_cast<int>(argv.size()), argv.data(), options, error), c.ok)
        << testing::PrintToString(c.args);
    EXPECT_EQ(error.empty(), c.ok);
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
  };
  const Case cases[] = {
      {{}, true, 0, 0, 0},  // the listener's own defaults
      {{"--max-connections", "4", "--max-login-connections", "2", "--max-pending", "20"}, true, 4, 2, 20},
      {{"--max-connections", "32000"}, true, 32000, 0, 0},
      {{"--max-connections", "0"}, false, 0, 0, 0},
      {{"--max-login-connections", "32001"}, false, 0, 0, 0},
      {{"--max-pending", "x"}, false, 0, 0, 0},
      {{"--max-pending"}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"qel-server"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    AppOptions options;
    std::string error;
    EXPECT_EQ(ParseAppOptions(static_cast<int>(argv.size()), argv.data(), options, error), c.ok)
        << testing::PrintToString(c.args);
    if (!c.ok) continue;
    EXPECT_EQ(options.max_connections, c.max_connections);
    EXPECT_EQ(options.max_login_connections, c.max_login_connections);
    EXPECT_EQ(options.max_pending, c.max_pending);
  }
}

}  // namespace
}  // namespace qel
