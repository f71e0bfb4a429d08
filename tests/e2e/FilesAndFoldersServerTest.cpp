// The qel-server program in a hostile file system: the log folder under umask 000, a
// symbolic link at the day's log file name, and lock folders that other users can reach.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "platform/FileSystem.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDirectory.h"

namespace qel::test {
namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string ReadFile(const std::string& path) {
  std::string text;
  EXPECT_TRUE(ReadWholeFile(path, text).IsOk()) << path;
  return text;
}

// Today's log file name, "QELmmddyyyy", in the local time the server also uses.
std::string TodaysLogName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[32];
  std::strftime(name, sizeof name, "QEL%m%d%Y", &local);
  return name;
}

TEST(FilesAndFoldersServerTest, TheLogFolderIsClosedToOthersUnderUmask000) {
  ServerProcess server(QEL_SERVER_BINARY);
  server.SetFileCreationMask(0);
  ASSERT_TRUE(server.Start()) << server.Output();
  EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();
  const std::string folder = server.WorkDir() + "/VELMORA_LOGS";
  EXPECT_EQ(ModeOf(folder), 0750u);
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(ModeOf(entry.path().string()), 0640u) << entry.path();
  }
  EXPECT_NE(server.ReadLogs().find("Server Shutdown . . ."), std::string::npos);
}

TEST(FilesAndFoldersServerTest, ALinkAtTheDaysLogFileIsNotFollowedAndTheLinesGoToTheAltFile) {
  ServerProcess server(QEL_SERVER_BINARY);
  const std::string folder = server.WorkDir() + "/VELMORA_LOGS";
  const std::string target = server.WorkDir() + "/elsewhere";
  ASSERT_TRUE(server.WriteFile("elsewhere", "untouched", 0644));
  ASSERT_TRUE(fs::create_directory(folder));
  const std::string day = TodaysLogName();
  fs::create_symlink(target, folder + "/" + day + ".log");
  ASSERT_TRUE(server.Start()) << server.Output();
  EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();
  if (TodaysLogName() != day) GTEST_SKIP() << "the day changed during the run";
  EXPECT_EQ(ReadFile(target), "untouched");
  EXPECT_TRUE(fs::is_symlink(folder + "/" + day + ".log"));
  const std::string alt = ReadFile(folder + "/" + day + "_ALT.log");
  EXPECT_NE(alt.find("Server Startup"), std::string::npos) << alt;
  EXPECT_NE(alt.find("Server Shutdown . . ."), std::string::npos) << alt;
}

TEST(FilesAndFoldersServerTest, ALockFolderOthersCanReachIsRefusedWithItsReason) {
  const struct {
    const char* what;
    bool needs_root;  // only root can give a folder away
    void (*prepare)(const std::string& folder);
    const char* fault;
  } cases[] = {
      {"open to everybody", false, [](const std::string& f) { fs::permissions(f, fs::perms::all); },
       "mode 0777"},
      {"owned by another user", true,
       [](const std::string& f) { EXPECT_EQ(::chown(f.c_str(), 65534, 65534), 0) << f; }, "owner 65534"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && ::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    TempDirectory base("qel-e2e-lock-");
    const std::string folder = base.Path("run");
    ASSERT_TRUE(fs::create_directory(folder));
    c.prepare(folder);
    ServerProcess server(QEL_SERVER_BINARY);
    server.SetLockDir(folder);
    ASSERT_TRUE(server.Launch());
    EXPECT_EQ(server.WaitForExit(), 1);
    const std::string output = server.Output();
    EXPECT_NE(output.find("qel-server: the lock folder " + folder + " is not private to this user"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find(c.fault), std::string::npos) << output;
    EXPECT_TRUE(fs::is_empty(folder)) << "no lock file is made in it";
  }
}

}  // namespace
}  // namespace qel::test
