// Single-instance locks on files of a lock folder, the lock folder itself, and the
// local message sockets the query server is built on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/InstanceLock.h"
#include "platform/MessageSocket.h"
#include "platform/RuntimeFolder.h"
#include "tests/support/TempDirectory.h"

namespace qel {
namespace {

using Outcome = InstanceLock::Outcome;

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(InstanceLockTest, OneHolderAtATimeAndReleasedOnRelease) {
  test::TempDirectory folder("qel-lock-");
  InstanceLock first;
  InstanceLock second;
  ASSERT_EQ(first.Acquire(folder.Path(), "Razoza\\QelVureroDorarurevTCPIP"), Outcome::kLocked);
  EXPECT_EQ(second.Acquire(folder.Path(), "Razoza\\QelVureroDorarurevTCPIP"), Outcome::kHeldElsewhere);
  EXPECT_FALSE(second.IsHeld());
  EXPECT_EQ(second.Acquire(folder.Path(), "Razoza\\QelVureroDorarurevTCPIP_SERVICE"), Outcome::kLocked)
      << "another name is another lock";
  second.Release();
  first.Release();
  EXPECT_EQ(second.Acquire(folder.Path(), "Razoza\\QelVureroDorarurevTCPIP"), Outcome::kLocked);
  const std::string file = folder.Path("Razoza_QelVureroDorarurevTCPIP.lock");
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(InstanceLock::FileNameFor("Razoza\\QelVureroDorarurevTCPIP_SERVICE"),
            "Razoza_QelVureroDorarurevTCPIP_SERVICE.lock");
}

TEST(InstanceLockTest, AFileThatCannotBeLockedIsAFailureNotAnotherHolder) {
  test::TempDirectory folder("qel-lock-");
  const std::string name = "Razoza\\Q";
  const std::string file = folder.Path(InstanceLock::FileNameFor(name));
  struct Case {
    const char* what;
    std::string folder;
    void (*prepare)(const std::string& file, const std::string& folder);
  };
  const Case cases[] = {
      {"a directory in its place", folder.Path(),
       [](const std::string& f, const std::string&) { std::filesystem::create_directory(f); }},
      {"a symbolic link in its place", folder.Path(),
       [](const std::string& f, const std::string& d) {
         std::filesystem::remove_all(f);
         std::filesystem::create_symlink(d + "/elsewhere", f);
       }},
      {"no such folder", folder.Path("missing"), [](const std::string&, const std::string&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare(file, folder.Path());
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(c.folder, name), Outcome::kFailed);
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_NE(lock.LastErrorText().find(InstanceLock::FileNameFor(name)), std::string::npos)
        << lock.LastErrorText();
  }
  EXPECT_FALSE(std::filesystem::exists(folder.Path("elsewhere"))) << "a link is never followed";
}

TEST(RuntimeFolderTest, NamedFolderIsMadePrivateAndTheDefaultIsTheUsersOwn) {
  test::TempDirectory base("qel-run-");
  Result<std::string> folder = ResolveRuntimeFolder(base.Path("run"));
  ASSERT_TRUE(folder.IsOk()) << folder.ErrorText();
  EXPECT_EQ(folder.Value(), base.Path("run"));
  EXPECT_EQ(ModeOf(folder.Value()), 0700u);

  ASSERT_TRUE(test::WriteFileWithMode(base.Path("file"), "x", 0600));
  const Result<std::string> refused = ResolveRuntimeFolder(base.Path("file"));
  ASSERT_FALSE(refused.IsOk());
  EXPECT_NE(refused.ErrorText().find("is not a directory"), std::string::npos) << refused.ErrorText();
  const Result<std::string> unmakeable = ResolveRuntimeFolder(base.Path("file") + "/run");
  ASSERT_FALSE(unmakeable.IsOk());
  EXPECT_EQ(unmakeable.ErrorNumber(), ENOTDIR) << unmakeable.ErrorText();

  ::setenv("XDG_RUNTIME_DIR", base.Path().c_str(), 1);
  folder = ResolveRuntimeFolder("");
  ASSERT_TRUE(folder.IsOk()) << folder.ErrorText();
  EXPECT_EQ(folder.Value(), base.Path());
  ::unsetenv("XDG_RUNTIME_DIR");
  folder = ResolveRuntimeFolder("");
  ASSERT_TRUE(folder.IsOk()) << folder.ErrorText();
  EXPECT_EQ(folder.Value(), "/tmp/qel-" + std::to_string(::geteuid()));
  EXPECT_EQ(ModeOf(folder.Value()) & 077, 0u);
}

TEST(RuntimeFolderTest, AFolderOthersCanReachIsRefusedWhereverItIsNamed) {
  const struct {
    const char* what;
    void (*prepare)(const std::string& folder);
    const char* fault;
  } faults[] = {
      {"open to everybody", [](const std::string& f) { ::chmod(f.c_str(), 0777); }, "mode 0777"},
      {"readable by its group", [](const std::string& f) { ::chmod(f.c_str(), 0750); }, "mode 0750"},
      {"owned by another user",
       [](const std::string& f) { EXPECT_EQ(::chown(f.c_str(), 65534, 65534), 0) << f; }, "owner 65534"},
      {"a link to a private folder",
       [](const std::string& f) {
         ::rmdir(f.c_str());
         std::filesystem::create_directory_symlink(std::filesystem::path(f).parent_path(), f);
       },
       "is a symbolic link"},
  };
  for (const bool from_environment : {false, true}) {
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(fault.what) + (from_environment ? " in $XDG_RUNTIME_DIR" : " named"));
      if (std::string(fault.what) == "owned by another user" && ::geteuid() != 0) {
        continue;  // only root can give a folder away; the other rows still run
      }
      test::TempDirectory base("qel-run-");
      const std::string folder = base.Path("run");
      ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
      fault.prepare(folder);
      if (from_environment) ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
      const Result<std::string> refused = ResolveRuntimeFolder(from_environment ? "" : folder);
      ::unsetenv("XDG_RUNTIME_DIR");
      ASSERT_FALSE(refused.IsOk()) << refused.Value();
      EXPECT_NE(refused.ErrorText().find("the lock folder " + folder + " "), std::string::npos)
          << refused.ErrorText();
      EXPECT_NE(refused.ErrorText().find(fault.fault), std::string::npos) << refused.ErrorText();
    }
  }
}

TEST(MessageSocketTest, WholeMessagesOwnerOnlySocketAndOversizeSeen) {
  test::TempDirectory folder("qel-msg-");
  const std::string path = folder.Path("pipe");
  ASSERT_TRUE(test::WriteFileWithMode(path, "not a socket", 0600));
  EXPECT_LT(CreateMessageListener(path, true, 4), 0) << "another kind of file is never replaced";
  std::filesystem::remove(path);

  const int listener = CreateMessageListener(path, true, 4);
  ASSERT_GE(listener, 0) << LastMessageSocketError();
  EXPECT_EQ(ModeOf(path) & 0777, 0600u);
  const int client = ConnectMessageSocket(path);
  ASSERT_GE(client, 0);
  const int server = AcceptMessageClient(listener);  // a local connect is queued when it returns
  ASSERT_GE(server, 0);

  ASSERT_TRUE(SendMessage(client, "abc", 3));
  ASSERT_TRUE(SendMessage(client, std::string(10, 'x').data(), 10));
  char buffer[8];
  bool truncated = true;
  EXPECT_EQ(ReceiveMessage(server, buffer, sizeof buffer, truncated), 3);
  EXPECT_FALSE(truncated);
  ReceiveMessage(server, buffer, sizeof buffer, truncated);
  EXPECT_TRUE(truncated) << "a message longer than the buffer is seen as such";
  CloseMessageSocket(client);
  EXPECT_EQ(ReceiveMessage(server, buffer, sizeof buffer, truncated), 0);
  CloseMessageSocket(server);
  CloseMessageSocket(listener);

  // A socket file left by an earlier process is replaced.
  const int again = CreateMessageListener(path, true, 4);
  EXPECT_GE(again, 0) << LastMessageSocketError();
  CloseMessageSocket(again);
  RemoveMessageSocketFile(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_LT(CreateMessageListener(folder.Path(std::string(MaxMessageSocketPath(), 'n')), true, 4), 0);
}

}  // namespace
}  // namespace qel
