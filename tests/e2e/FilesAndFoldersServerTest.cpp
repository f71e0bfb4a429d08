// The qel-server program in a hostile file system: the log folder under umask 000, a
// symbolic link at the day's log file name, lock folders that other users can reach, and
// configuration files that are FIFOs, links to devices, huge or folders.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "tests/support/PollUntil.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDirectory.h"

namespace qel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A configuration file the server reads at its start, and how it names one it refuses.
struct ConfigFile {
  const char* name;     // in the working directory
  bool is_ca_file;      // named by processor.conf's CA_FILE, with its full path
  bool ends_the_start;  // the process ends, and stderr says why; else the log does
  const char* follows;  // a line logged after the refusal, or null
  // The refusal's text before the reason, given the path the server names the file by.
  std::string (*refusal)(const std::string& named);
};

const ConfigFile kConfigFiles[] = {
    {"merchant.cfg", false, false, "Configuration not Set! - Use Setup | Merchant Parameters",
     [](const std::string&) {
       return std::string("Merchant configuration file merchant.cfg cannot be read (");
     }},
    {"processor.conf", false, false, nullptr,
     [](const std::string&) { return std::string("Processor settings file processor.conf refused: "); }},
    {"ca.pem", true, false, nullptr,
     [](const std::string& named) {
       return "Processor settings file processor.conf refused: CA file " + named + " could not be read: ";
     }},
    {"key-material.conf", false, true, nullptr,
     [](const std::string&) { return std::string("Key material file key-material.conf refused: "); }},
};

// What a configuration file can be made into that the server must neither wait on nor
// read whole, or cannot read.
struct FileKind {
  const char* what;
  bool root_reads_it;  // so the row is left out when the tests run as root
  void (*make)(const std::string& path);
  fs::file_type type;
  std::string (*reason)(const std::string& named);
};

std::string NotARegularFile(const std::string& named) { return named + " is not a regular file"; }

const FileKind kFileKinds[] = {
    {"a FIFO", false, [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; },
     fs::file_type::fifo, NotARegularFile},
    {"a link to /dev/zero", false, [](const std::string& path) { fs::create_symlink("/dev/zero", path); },
     fs::file_type::symlink, NotARegularFile},
    {"a sparse 1 GiB file", false,
     [](const std::string& path) { ASSERT_TRUE(MakeSparseFile(path, std::uintmax_t{1} << 30)) << path; },
     fs::file_type::regular, [](const std::string& named) { return named + " is too large"; }},
    {"a folder", false, [](const std::string& path) { ASSERT_TRUE(fs::create_directory(path)) << path; },
     fs::file_type::directory, NotARegularFile},
    {"mode 000", true, [](const std::string& path) { ASSERT_TRUE(WriteFileWithMode(path, "", 0)) << path; },
     fs::file_type::regular,
     [](const std::string& named) { return "cannot open " + named + ": Permission denied"; }},
};

// A server whose configuration file is made of the given kind (for the CA file, with a
// processor.conf naming it), launched.
struct ConfigFileRun {
  const ConfigFile& file;
  const FileKind& kind;
  std::unique_ptr<ServerProcess> server = std::make_unique<ServerProcess>(QEL_SERVER_BINARY);

  std::string Path() const { return server->WorkDir() + "/" + file.name; }
  std::string Named() const { return file.is_ca_file ? Path() : file.name; }
  std::string Refusal() const { return file.refusal(Named()) + kind.reason(Named()); }
  std::string Trace() const { return std::string(file.name) + " as " + kind.what; }
  [[nodiscard]] bool Launch() {
    if (file.is_ca_file &&
        !server->WriteFile("processor.conf",
                           "HOST_A=localhost:1\nHOST_B=localhost:1\nCA_FILE=" + Path() + "\n"))
      return false;
    kind.make(Path());
    return !::testing::Test::HasFatalFailure() && server->Launch();
  }
};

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

// Every configuration file made a FIFO, a link to /dev/zero, a huge sparse file, a folder
// or unreadable is refused at once and named with the reason: the start goes on as for any
// refused file (key material ends it), memory stays small, and a stop ends the server at
// once.
TEST(FilesAndFoldersServerTest, AConfigurationFileThatIsNotASmallRegularFileIsNamedAndNeverWaitedOn) {
  std::vector<ConfigFileRun> runs;
  for (const ConfigFile& file : kConfigFiles) {
    for (const FileKind& kind : kFileKinds) {
      if (!kind.root_reads_it || ::geteuid() != 0) runs.push_back({file, kind});
    }
  }
  for (ConfigFileRun& run : runs) ASSERT_TRUE(run.Launch()) << run.Trace();  // side by side
  for (ConfigFileRun& run : runs) {
    SCOPED_TRACE(run.Trace());
    ServerProcess& server = *run.server;
    const std::string refusal = run.Refusal();
    if (run.file.ends_the_start) {
      EXPECT_EQ(server.WaitForExit(), 1);
      EXPECT_NE(server.Output().find(refusal), std::string::npos) << refusal << "\n" << server.Output();
    } else {
      ASSERT_TRUE(server.WaitForOutput("the interfaces did not start")) << server.Output();
      EXPECT_TRUE(server.WaitForLog(refusal)) << refusal << "\n" << server.ReadLogs();
      if (run.file.follows != nullptr) {
        EXPECT_TRUE(server.WaitForLog(run.file.follows)) << server.ReadLogs();
      }
      const auto before = std::chrono::steady_clock::now();
      EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();
      EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    }
    EXPECT_GT(server.PeakMemoryKb(), 0);
    EXPECT_LT(server.PeakMemoryKb(), 200 * 1024) << "kB";
    EXPECT_EQ(fs::symlink_status(run.Path()).type(), run.kind.type) << "the file is left as it was";
  }
}

// A stop that comes while the start reads its configuration files ends the server at once,
// whichever of them is a FIFO.
TEST(FilesAndFoldersServerTest, AStopDuringAStartWithAConfigurationFifoEndsItAtOnce) {
  std::vector<ConfigFileRun> runs;
  for (const ConfigFile& file : kConfigFiles) runs.push_back({file, kFileKinds[0]});
  for (ConfigFileRun& run : runs) ASSERT_TRUE(run.Launch()) << run.Trace();
  for (ConfigFileRun& run : runs) {
    SCOPED_TRACE(run.Trace());
    ServerProcess& server = *run.server;
    // The log folder is made once the stop signals are watched, right before the first
    // configuration file is read.
    ASSERT_TRUE(PollUntil([&] { return fs::exists(server.WorkDir() + "/VELMORA_LOGS"); }, 30s));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(server.Stop(SIGTERM), run.file.ends_the_start ? 1 : 0) << server.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    EXPECT_NE(server.ReadLogs().find("Server Shutdown . . ."), std::string::npos) << server.ReadLogs();
  }
}

}  // namespace
}  // namespace qel::test
