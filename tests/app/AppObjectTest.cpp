// The application object's start-up steps that need no event loop: the single-instance
// rules with both texts of the desktop message, a lock that fails for another reason,
// and the configuration check with both of its texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/ConfigurationCheck.h"
#include "app/QELQuillonApp.h"
#include "foundation/AppModes.h"
#include "foundation/ParamIndex.h"
#include "foundation/ParamSettings.h"
#include "platform/InstanceLock.h"
#include "tests/app/AppTestSupport.h"

namespace qel {
namespace {

using test::RecordingPrompter;

// Runs the start-up of an application object in the given mode against the lock folder;
// the instance check ends it before anything else starts.
bool StartUp(bool service_mode, const std::string& lock_dir) {
  AppOptions options;
  options.service_mode = service_mode;
  options.lock_dir = lock_dir;
  CQELQuillonApp app;
  app.SetOptions(options);
  const bool started = app.InitInstance();
  EXPECT_EQ(app.ExitInstance(), 1);
  SetAppModes({});
  return started;
}

TEST(SingleInstanceTest, AnotherInstanceEndsTheStartWithTheTextOfItsMode) {
  test::TempDirectory folder("qel-instance-");
  const struct {
    const char* what;
    const char* held;
    bool service_mode;
    std::vector<std::string> shown;
  } cases[] = {
      {"desktop beside desktop", kDesktopMutexName, false, {kOnlyOneInstanceText}},
      {"desktop beside a service", kServiceMutexName, false, {kOnlyOneInstanceServiceText}},
      {"service beside desktop", kDesktopMutexName, true, {}},
      {"service beside a service", kServiceMutexName, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstanceLock other_instance;
    ASSERT_EQ(other_instance.Acquire(folder.Path(), c.held), InstanceLock::Outcome::kLocked);
    RecordingPrompter person;
    EXPECT_FALSE(StartUp(c.service_mode, folder.Path()));
    EXPECT_EQ(person.texts, c.shown);
    other_instance.Release();
    // The loser gave up both locks: the next instance of either mode takes them.
    InstanceLock own;
    EXPECT_EQ(own.Acquire(folder.Path(), kDesktopMutexName), InstanceLock::Outcome::kLocked);
    InstanceLock service;
    EXPECT_EQ(service.Acquire(folder.Path(), kServiceMutexName), InstanceLock::Outcome::kLocked);
  }
}

TEST(SingleInstanceTest, ALockThatFailsIsReportedAsItsOwnError) {
  test::TempDirectory folder("qel-instance-");
  for (const char* name : {kDesktopMutexName, kServiceMutexName}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(folder.Path());
    std::filesystem::create_directories(folder.Path(InstanceLock::FileNameFor(name)));  // not a file
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);  // a lock folder's mode
    RecordingPrompter person;
    EXPECT_FALSE(StartUp(false, folder.Path()));
    ASSERT_EQ(person.texts.size(), 1u);
    EXPECT_EQ(person.texts[0].find("Only one instance"), std::string::npos) << person.texts[0];
    EXPECT_EQ(person.texts[0].rfind("Cannot take the single-instance lock: ", 0), 0u) << person.texts[0];
    EXPECT_NE(person.texts[0].find(InstanceLock::FileNameFor(name)), std::string::npos) << person.texts[0];
  }
}

TEST(ConfigurationCheckTest, DefaultsAndAnotherVersionStartNothing) {
  test::WorkingDirectory work_dir;
  CParamSettings defaults;
  defaults.SetDefaults();
  CParamSet changed = defaults.GetParamSet();
  ASSERT_TRUE(changed.SetValue(ParamIndex::kMerchantId, "445566"));
  const struct {
    std::string version;
    CParamSet table;
    bool set;
    std::vector<std::string> shown;
  } cases[] = {
      {"3", defaults.GetParamSet(), false, {kConfigurationNotSetText}},
      {"3", changed, true, {}},
      {"2", changed, false, {kConfigurationUnreadableText}},
      {"2", defaults.GetParamSet(), false, {kConfigurationUnreadableText}},
  };
  for (const auto& c : cases) {
    RecordingPrompter person;
    EXPECT_EQ(CheckConfiguration(c.version, c.table), c.set) << c.version;
    EXPECT_EQ(person.texts, c.shown);
  }
  SetAppModes({.service_mode = true});
  RecordingPrompter nobody;
  EXPECT_FALSE(CheckConfiguration("2", changed));
  EXPECT_TRUE(nobody.texts.empty()) << "service mode shows nothing";
  SetAppModes({});
  EXPECT_TRUE(work_dir.LogShows(kConfigurationNotSetText));
  EXPECT_TRUE(work_dir.LogShows(kConfigurationUnreadableText));
}

}  // namespace
}  // namespace qel
