#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/ConfigStore.h"
#include "foundation/ParamIndex.h"
#include "tests/support/TempDirectory.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

class ConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(temp_.Path().empty()); }

  void WriteConfig(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
  std::string ReadConfig() const {
    std::ostringstream text;
    text << std::ifstream(path_, std::ios::binary).rdbuf();
    return text.str();
  }

  static std::string DefaultCompact() {
    CParamSettings defaults;
    defaults.SetDefaults();
    return defaults.ToCompactString();
  }

  test::TempDirectory temp_{"qel-config-"};
  const fs::path dir_ = temp_.Path();
  const std::string path_ = temp_.Path("merchant.cfg");
};

TEST_F(ConfigStoreTest, SettingsAreEmptyUntilLoad) {
  const CConfigStore store(path_);
  const CParamSettings settings = store.GetParamSettings();
  EXPECT_EQ(settings.GetVersion(), "3");
  EXPECT_TRUE(settings.GetParamSet().IsEqual(CParamSet()));
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(ConfigStoreTest, MissingFileGivesDefaultsAndIsWrittenPrivately) {
  CConfigStore store(path_);
  store.Load();
  EXPECT_EQ(store.GetParamSettings().ToCompactString(), DefaultCompact());
  ASSERT_TRUE(fs::is_regular_file(path_));
  EXPECT_EQ(ReadConfig(), DefaultCompact());
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ConfigStoreTest, StoredSettingsAreTakenAndTheFileIsLeftAlone) {
  const std::string text =
      "3;24;123456;4445550001;N;1;Y;pw;N;N;Y;N;N;1;1;9;18005550100;5;1;0;Shop;N;0;2;00;1,2;";
  WriteConfig(text);
  CConfigStore store(path_);
  store.Load();
  const CParamSettings settings = store.GetParamSettings();
  EXPECT_EQ(settings.ToCompactString(), text);
  EXPECT_EQ(settings.GetParamSet().GetValue(ParamIndex::kMerchantId), "4445550001");
  EXPECT_EQ(ReadConfig(), text);
}

TEST_F(ConfigStoreTest, UnusableTextGivesDefaultsWithoutOverwritingTheFile) {
  for (const std::string text : {"4;24;123456;4445550001;", "", "garbage"}) {
    WriteConfig(text);
    CConfigStore store(path_);
    store.Load();
    EXPECT_EQ(store.GetParamSettings().ToCompactString(), DefaultCompact()) << text;
    EXPECT_EQ(ReadConfig(), text);
  }
}

TEST_F(ConfigStoreTest, UnreadablePathGivesDefaultsAndIsNotReplaced) {
  fs::create_directory(path_);
  CConfigStore store(path_);
  store.Load();
  EXPECT_EQ(store.GetParamSettings().ToCompactString(), DefaultCompact());
  EXPECT_TRUE(fs::is_directory(path_));
}

TEST_F(ConfigStoreTest, ReadersGetIndependentCopies) {
  CConfigStore store(path_);
  store.Load();
  CParamSettings copy = store.GetParamSettings();
  CParamSet table = copy.GetParamSet();
  ASSERT_TRUE(table.SetValue(ParamIndex::kMerchantId, "99"));
  copy.SetParamSet(table);
  EXPECT_EQ(store.GetParamSettings().GetParamSet().GetValue(ParamIndex::kMerchantId), "0");
}

}  // namespace
}  // namespace qel
