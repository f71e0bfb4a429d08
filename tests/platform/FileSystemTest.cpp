#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/FileSystem.h"
#include "platform/OwnerOnlyFile.h"
#include "tests/support/TempDirectory.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(temp_.Path().empty()); }

  std::string PathOf(const char* name) const { return (dir_ / name).string(); }
  std::size_t EntryCount() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  test::TempDirectory temp_{"qel-fs-"};
  const fs::path dir_ = temp_.Path();
};

TEST_F(FileSystemTest, WriteThenReadGivesTheSameBytes) {
  const std::string path = PathOf("data");
  std::string content(100000, 'x');
  content[5] = '\0';
  content.back() = '\xFF';
  ASSERT_TRUE(WriteFileAtomically(path, content, 0600).IsOk());
  std::string read = "stale";
  ASSERT_TRUE(ReadWholeFile(path, read).IsOk());
  EXPECT_EQ(read, content);
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(FileSystemTest, WriteReplacesTheFileWithTheGivenPermissions) {
  const std::string path = PathOf("data");
  ASSERT_TRUE(WriteFileAtomically(path, "old and longer", 0644).IsOk());
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(WriteFileAtomically(path, "new", 0600).IsOk());
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  std::string read;
  ASSERT_TRUE(ReadWholeFile(path, read).IsOk());
  EXPECT_EQ(read, "new");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(FileSystemTest, FailuresLeaveNothingBehindAndSayWhy) {
  const Status no_folder = WriteFileAtomically(PathOf("missing/data"), "secret", 0600);
  ASSERT_FALSE(no_folder.IsOk());
  EXPECT_EQ(no_folder.ErrorNumber(), ENOENT);
  EXPECT_NE(no_folder.ErrorText().find(PathOf("missing/data")), std::string::npos) << no_folder.ErrorText();
  EXPECT_EQ(no_folder.ErrorText().find("secret"), std::string::npos) << "contents never go into an error";
  const std::string directory = PathOf("dir");
  fs::create_directory(directory);
  const Status over_directory = WriteFileAtomically(directory, "x", 0600);
  ASSERT_FALSE(over_directory.IsOk());
  EXPECT_EQ(over_directory.ErrorNumber(), EISDIR) << over_directory.ErrorText();
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_EQ(EntryCount(), 1u);

  std::string read = "stale";
  const Status missing = ReadWholeFile(PathOf("missing"), read);
  ASSERT_FALSE(missing.IsOk());
  EXPECT_EQ(missing.ErrorNumber(), ENOENT);
  EXPECT_NE(missing.ErrorText().find(PathOf("missing")), std::string::npos) << missing.ErrorText();
  EXPECT_EQ(read, "");
  read = "stale";
  const Status from_directory = ReadWholeFile(directory, read);
  ASSERT_FALSE(from_directory.IsOk());
  EXPECT_EQ(from_directory.ErrorNumber(), EISDIR) << from_directory.ErrorText();
  EXPECT_EQ(read, "");
}

// Both readers of configuration and key files refuse, at once and without reading a byte,
// what is not a regular file within their limit, and read a file of exactly the limit.
TEST_F(FileSystemTest, ReadersRefuseAtOnceWhatIsNotARegularFileWithinTheLimit) {
  const struct {
    const char* name;
    Status (*read)(const std::string& path, std::string& content);
    std::size_t limit;
  } readers[] = {
      {"ReadWholeFile", ReadWholeFile, kMaxWholeFileSize},
      {"ReadOwnerOnlyFile", ReadOwnerOnlyFile, 64 * 1024},
  };
  const struct {
    const char* what;
    void (*make)(const std::string& path, std::size_t limit);
    std::string fault;
  } cases[] = {
      {"a FIFO without a writer",
       [](const std::string& path, std::size_t) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       " is not a regular file"},
      {"a link to /dev/zero",
       [](const std::string& path, std::size_t) { fs::create_symlink("/dev/zero", path); },
       " is not a regular file"},
      {"a folder", [](const std::string& path, std::size_t) { fs::create_directory(path); },
       " is not a regular file"},
      {"a sparse file one byte over the limit",
       [](const std::string& path, std::size_t limit) { ASSERT_TRUE(test::MakeSparseFile(path, limit + 1)); },
       " is too large"},
      {"a sparse 1 GiB file",
       [](const std::string& path, std::size_t) {
         ASSERT_TRUE(test::MakeSparseFile(path, std::uintmax_t{1} << 30));
       },
       " is too large"},
  };
  for (const auto& reader : readers) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(reader.name) + ", " + c.what);
      const std::string path = PathOf("config");
      fs::remove_all(path);
      c.make(path, reader.limit);
      std::string content = "stale";
      const auto before = std::chrono::steady_clock::now();
      const Status read = reader.read(path, content);
      EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
      ASSERT_FALSE(read.IsOk());
      EXPECT_NE(read.ErrorText().find(path + c.fault), std::string::npos) << read.ErrorText();
      EXPECT_EQ(content, "");
    }
    SCOPED_TRACE(std::string(reader.name) + ", a sparse file of exactly the limit");
    const std::string path = PathOf("config");
    fs::remove_all(path);
    ASSERT_TRUE(test::MakeSparseFile(path, reader.limit));
    std::string content;
    const Status read = reader.read(path, content);
    ASSERT_TRUE(read.IsOk()) << read.ErrorText();
    EXPECT_EQ(content, std::string(reader.limit, '\0'));
  }
}

TEST_F(FileSystemTest, MakeFolderGivesTheModeAskedForWhateverTheUmaskAndNarrowsAnOwnFolder) {
  const struct {
    const char* what;
    unsigned umask;
    void (*prepare)(const fs::path& folder);
    unsigned mode;  // of the folder afterwards
  } cases[] = {
      {"made under umask 000", 0, [](const fs::path&) {}, 0750},
      {"made under umask 077", 077, [](const fs::path&) {}, 0750},
      {"an own folder open to everybody", 022,
       [](const fs::path& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::all);
       },
       0750},
      {"an own folder closer than asked", 022,
       [](const fs::path& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::owner_all);
       },
       0700},
      {"set-group-id kept", 022,
       [](const fs::path& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::all | fs::perms::set_gid);
       },
       02750},
      {"a link to an own folder", 022,
       [](const fs::path& folder) {
         fs::create_directory(folder.string() + "-real");
         fs::permissions(folder.string() + "-real", fs::perms::all);
         fs::create_directory_symlink(folder.string() + "-real", folder);
       },
       0750},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir_ / "logs";
    fs::remove_all(dir_ / "logs-real");
    fs::remove_all(folder);
    c.prepare(folder);
    const mode_t previous = ::umask(c.umask);
    const Status made = MakeFolder(folder.string(), 0750);
    ::umask(previous);
    ASSERT_TRUE(made.IsOk()) << made.ErrorText();
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, c.mode);
  }
  ASSERT_TRUE(WriteFileAtomically(PathOf("file"), "x", 0600).IsOk());
  const Status over_file = MakeFolder(PathOf("file"), 0750);
  ASSERT_FALSE(over_file.IsOk());
  EXPECT_EQ(over_file.ErrorNumber(), ENOTDIR);
  EXPECT_NE(over_file.ErrorText().find(PathOf("file")), std::string::npos) << over_file.ErrorText();
  EXPECT_EQ(MakeFolder(PathOf("missing/logs"), 0750).ErrorNumber(), ENOENT);
}

TEST_F(FileSystemTest, FileExistsIsFalseOnlyForNothing) {
  EXPECT_FALSE(FileExists(PathOf("missing")));
  ASSERT_TRUE(WriteFileAtomically(PathOf("data"), "", 0600).IsOk());
  EXPECT_TRUE(FileExists(PathOf("data")));
  EXPECT_TRUE(FileExists(dir_.string()));
}

}  // namespace
}  // namespace qel
