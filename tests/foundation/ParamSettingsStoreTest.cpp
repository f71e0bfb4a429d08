/*
 * Tests loading the merchant configuration file into a CConfigStore. Each test gets a fresh
 * temporary folder for the file and a separate one for the logger, whose files StopAndReadLog
 * reads back. The tests cover a missing file, stored text, unusable text and unusable paths. A
 * missing file yields the defaults and is written with owner-only permissions. Stored text is
 * taken as is. Unusable text or paths give the defaults and leave the file as it was. Log lines
 * name each refused field and reason but never its value, and the loaded password is masked in
 * later log lines.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/ConfigStore.h"
#include "foundation/ParamIndex.h"
#include "platform/FileSystem.h"
#include "tests/support/TempDirectory.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

class ConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test before any path built from the temporary folder is used.
    ASSERT_FALSE(temp_.Path().empty());
    ASSERT_TRUE(fs::create_directory(log_dir_));
  }

  // Replaces any earlier file with exactly these bytes, adding no newline.
  void WriteConfig(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
  std::string ReadConfig() const {
    std::ostringstream text;
    text << std::ifstream(path_, std::ios::binary).rdbuf();
    return text.str();
  }

  // The compact text every fallback to defaults is compared with.
  static std::string DefaultCompact() {
    CParamSettings defaults;
    defaults.SetDefaults();
    return defaults.ToCompactString();
  }

  // Every line the store logs, as the file holds them; stops the logger.
  std::string StopAndReadLog() {
    logger_.Stop();
    std::string text;
    // Joins every file in the log folder, in directory order, because the tests only search the
    // text for substrings.
    for (const auto& entry : fs::directory_iterator(log_dir_)) {
      std::ostringstream file;
      file << std::ifstream(entry.path(), std::ios::binary).rdbuf();
      text += file.str();
    }
    return text;
  }

  // Members are initialised in declaration order, so temp_ exists before dir_ and path_ are built
  // from it, and log_root_ before log_dir_.
  test::TempDirectory temp_{"qel-config-"};
  const fs::path dir_ = temp_.Path();
  const std::string path_ = temp_.Path("merchant.cfg");
  test::TempDirectory log_root_{"qel-config-log-"};
  const std::string log_dir_ = log_root_.Path("logs");
  CLogger logger_{LogOptions{log_dir_, {}}};
};

TEST_F(ConfigStoreTest, SettingsAreEmptyUntilLoad) {
  // Constructing the store neither reads nor creates the file.
  const CConfigStore store(path_);
  const CParamSettings settings = store.GetParamSettings();
  EXPECT_EQ(settings.GetVersion(), "3");
  EXPECT_TRUE(settings.GetParamSet().IsEqual(CParamSet()));
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(ConfigStoreTest, MissingFileGivesDefaultsAndIsWrittenPrivately) {
  CConfigStore store(path_);
  store.Load(&logger_);
  EXPECT_EQ(store.GetParamSettings().ToCompactString(), DefaultCompact());
  ASSERT_TRUE(fs::is_regular_file(path_));
  EXPECT_EQ(ReadConfig(), DefaultCompact());
  // Only the owner read and write bits may be set.
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The folder holds just the configuration file, so no other file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ConfigStoreTest, StoredSettingsAreTakenAndTheFileIsLeftAlone) {
  const std::string text =
      "3;24;123456;4445550001;N;1;Y;pw;N;N;Y;N;N;1;1;9;18005550100;5;1;0;Shop;N;0;2;00;1,2;";
  WriteConfig(text);
  CConfigStore store(path_);
  store.Load(&logger_);
  const CParamSettings settings = store.GetParamSettings();
  EXPECT_EQ(settings.ToCompactString(), text);
  EXPECT_EQ(settings.GetParamSet().GetValue(ParamIndex::kMerchantId), "4445550001");
  EXPECT_EQ(ReadConfig(), text);
}

TEST_F(ConfigStoreTest, UnusableTextGivesDefaultsWithoutOverwritingTheFile) {
  // A version other than 3, empty text and text with no separator are each refused whole, and the
  // file keeps that text.
  for (const std::string text : {"4;24;123456;4445550001;", "", "garbage"}) {
    WriteConfig(text);
    CConfigStore store(path_);
    store.Load(&logger_);
    EXPECT_EQ(store.GetParamSettings().ToCompactString(), DefaultCompact()) << text;
    EXPECT_EQ(ReadConfig(), text);
  }
}

TEST_F(ConfigStoreTest, UnreadablePathGivesDefaultsIsNamedWithTheReasonAndIsNotReplaced) {
  const struct {
    const char* what;
    // Set for the mode 000 case, which is skipped when running as root.
    bool root_reads_it;  // root reads it anyway
    void (*make)(const std::string& path);
    std::string reason;
  } cases[] = {
      {"a folder", false, [](const std::string& path) { fs::create_directory(path); },
       path_ + " is not a regular file"},
      {"a FIFO", false, [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       path_ + " is not a regular file"},
      {"a sparse file over the limit", false,
       [](const std::string& path) { ASSERT_TRUE(test::MakeSparseFile(path, kMaxWholeFileSize + 1)); },
       path_ + " is too large (over 4096 KiB)"},
      {"mode 000", true,
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << "3;";
         fs::permissions(path, fs::perms::none);
       },
       "cannot open " + path_ + ": Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.root_reads_it && ::geteuid() == 0) continue;
    fs::remove_all(path_);
    c.make(path_);
    // symlink_status records the entry itself, so the check after Load shows it was neither
    // replaced nor given new permissions.
    const fs::file_status before = fs::symlink_status(path_);
    CConfigStore store(path_);
    store.Load(&logger_);
    EXPECT_EQ(store.GetParamSettings().ToCompactString(), DefaultCompact());
    EXPECT_EQ(fs::symlink_status(path_).type(), before.type());
    EXPECT_EQ(fs::symlink_status(path_).permissions(), before.permissions());
  }
  // Read once after all cases, since StopAndReadLog stops the logger.
  const std::string log = StopAndReadLog();
  for (const auto& c : cases) {
    if (c.root_reads_it && ::geteuid() == 0) continue;
    const std::string line =
        "Merchant configuration file " + path_ + " cannot be read (" + c.reason + "); the defaults are used";
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

TEST_F(ConfigStoreTest, RefusedValuesAreLoggedByNameAndReasonWithoutTheirValues) {
  const std::string password = "Pw13chars0123";  // the field holds 12
  // The merchant id "47a1" holds a letter and the password has 13 characters.
  WriteConfig("3;24;123456;47a1;N;1;Y;" + password + ";N;N;Y;N;N;1;1;9;18005550100;5;1;0;Shop;N;0;2;00;1,2;");
  CConfigStore store(path_);
  store.Load(&logger_);
  // A refused password under rule Y makes the rule unusable, and the password field falls back to
  // its empty default.
  EXPECT_TRUE(store.GetParamSettings().IsClientPasswordUnusable());
  EXPECT_EQ(store.GetParamSettings().GetParamSet().GetValue(ParamIndex::kClientServerPassword), "");
  const std::string log = StopAndReadLog();
  for (const char* line :
       {"Merchant configuration: the value of MERCHANT ID was refused (holds a character other than a "
        "digit); "
        "its default is used",
        "Merchant configuration: the value of ZELT CLIENT/SERVER PASSWORD was refused (longer than 12 "
        "characters); its default is used",
        "Every client login will be refused: USE ZELT CLIENT/SERVER PASSWORD is Y, and the value of "
        "ZELT CLIENT/SERVER PASSWORD was refused"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // Not even the first 12 characters of the password appear, so no shortened form of it is logged.
  EXPECT_EQ(log.find(password.substr(0, 12)), std::string::npos) << log;
  EXPECT_EQ(log.find("47a1"), std::string::npos) << log;
}

TEST_F(ConfigStoreTest, ARefusedTextIsLoggedAndAnAcceptedOneLogsNothing) {
  WriteConfig("4;24;123456;4445550001;");
  CConfigStore refused(path_);
  refused.Load(&logger_);
  // This text ends early; missing values take their defaults without being refused, so no
  // per-field line is logged for it.
  WriteConfig("3;24;123456;4445550001;N;1;N;pw;");
  CConfigStore accepted(path_);
  accepted.Load(&logger_);
  EXPECT_FALSE(accepted.GetParamSettings().IsClientPasswordUnusable());
  const std::string log = StopAndReadLog();
  EXPECT_NE(log.find("Merchant configuration file " + path_ +
                     " was refused (not a version 3 configuration); the defaults are used"),
            std::string::npos)
      << log;
  // The whole-file refusal uses a different wording, so only per-field lines would match this
  // prefix.
  EXPECT_EQ(log.find("Merchant configuration: "), std::string::npos) << log;
}

TEST_F(ConfigStoreTest, ThePasswordIsTheLoggersSecret) {
  WriteConfig("3;24;123456;4445550001;N;1;Y;Pw2Secret;");
  CConfigStore store(path_);
  store.Load(&logger_);
  // After Load the stored password is the logger's secret: any later line holding it shows eight
  // asterisks in its place.
  EXPECT_TRUE(Log(&logger_, "[%s] from %s", "Pw2Secret", "127.0.0.1:0001"));
  const std::string log = StopAndReadLog();
  EXPECT_NE(log.find("[********] from 127.0.0.1:0001"), std::string::npos) << log;
  EXPECT_EQ(log.find("Pw2Secret"), std::string::npos) << log;
}

TEST_F(ConfigStoreTest, ReadersGetIndependentCopies) {
  CConfigStore store(path_);
  store.Load(&logger_);
  CParamSettings copy = store.GetParamSettings();
  CParamSet table = copy.GetParamSet();
  // Only the copy changes; the store still gives the default "0".
  ASSERT_TRUE(table.SetValue(ParamIndex::kMerchantId, "99"));
  copy.SetParamSet(table);
  EXPECT_EQ(store.GetParamSettings().GetParamSet().GetValue(ParamIndex::kMerchantId), "0");
}

}  // namespace
}  // namespace qel
