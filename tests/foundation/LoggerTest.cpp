/*
 * Exercises CLogger, which appends each line with a bracketed time stamp and a
 * "\r\n----------\r\n" separator to a daily file named from month, day and four-digit year
 * (QEL12092026.log for At(2026, 12, 9, ...)) in the folder from LogOptions, taking its times from
 * an injected clock. Log calls queue lines that a writer stores later, and Stop or destruction
 * writes what is left, so each test stops the logger or polls the file before reading it. The
 * tests cover the _ALT fallback, holding lines while the folder is missing, masking and skipping,
 * descriptor exhaustion, many threads, and the process-wide logger during exit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "foundation/Logger.h"
#include "tests/support/DescriptorStarvation.h"
#include "tests/support/PollUntil.h"
#include "tests/support/TempDirectory.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSeparator = "\r\n----------\r\n";

// tm counts years from 1900 and months from 0, so At(2026, 12, 9, ...) sets tm_year 126 and tm_mon
// 11; every other field stays zero.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

// A clock that answers each call with the next of times, repeating the last one.
std::function<std::tm()> ScriptedClock(std::vector<std::tm> times) {
  struct Script {
    std::mutex mutex;
    std::vector<std::tm> times;
    std::size_t next = 0;
  };
  // Held through a shared pointer so every copy of the returned function advances one position;
  // the mutex covers calls from whichever thread reads the clock.
  auto script = std::make_shared<Script>();
  script->times = std::move(times);
  return [script] {
    std::lock_guard lock(script->mutex);
    const std::tm time = script->times[script->next];
    // The position stops at the last entry, so a one-entry script gives the same time on every
    // call.
    if (script->next + 1 < script->times.size()) ++script->next;
    return time;
  };
}

// A missing file reads as an empty string, which DayText relies on when only one of the day's two
// files exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Polls until the file holds needle; generous, only to avoid hanging.
bool WaitForText(const fs::path& path, const std::string& needle) {
  return test::PollUntil([&] { return ReadFile(path).find(needle) != std::string::npos; }, 10s);
}

class LoggerTest : public ::testing::Test {
 protected:
  // create_directory returns false if the folder already exists, so each test starts from a folder
  // it made itself.
  void SetUp() override { ASSERT_TRUE(fs::create_directory(folder_)); }

  LogOptions Options(std::vector<std::tm> times) const {
    return {folder_.string(), ScriptedClock(std::move(times))};
  }

  // The day's fallback file and main file together: a try that meets a folder just made
  // may open the fallback name after the main name failed.
  std::string DayText() const {
    return ReadFile(folder_ / "QEL12092026_ALT.log") + ReadFile(folder_ / "QEL12092026.log");
  }
  // Polls until the day's files hold needle; generous, only to avoid hanging.
  bool WaitForDayText(const std::string& needle) const {
    return test::PollUntil([&] { return DayText().find(needle) != std::string::npos; }, 10s);
  }

  const std::tm noon_ = At(2026, 12, 9, 12, 0, 0);
  test::TempDirectory root_{"qel-logger-"};
  // folder_ reads root_.Path(), so it must stay declared after root_; members are built in
  // declaration order.
  const fs::path folder_ = fs::path(root_.Path()) / "VELMORA_LOGS";
};

// Two loggers in turn append to one file, so a new logger does not truncate the day's file;
// leaving each block destroys the logger, which writes what it still holds.
TEST_F(LoggerTest, AppendsStampedLinesWithCrLfToTheDailyFile) {
  {
    CLogger logger(Options({At(2026, 12, 9, 8, 5, 3)}));
    EXPECT_TRUE(Log(&logger, "Server Startup %s", "1.0"));
    EXPECT_TRUE(Log(&logger, "Queued:%03d:%03d", 45, 2));
  }
  {
    CLogger logger(Options({At(2026, 12, 9, 23, 0, 1)}));
    EXPECT_TRUE(Log(&logger, "Server Shutdown . . ."));
  }
  const fs::path file = folder_ / "QEL12092026.log";
  EXPECT_EQ(ReadFile(file), "[08:05:03]Server Startup 1.0" + kSeparator + "[08:05:03]Queued:045:002" +
                                kSeparator + "[23:00:01]Server Shutdown . . ." + kSeparator);
  const fs::perms open_to_others = fs::perms::group_write | fs::perms::group_exec | fs::perms::others_all;
  // The file must grant no group write or execute and no access at all to others.
  EXPECT_EQ(fs::status(file).permissions() & open_to_others, fs::perms::none);
}

// A bare "\n" becomes "\r\n", an existing "\r\n" is not doubled, and leading or repeated line
// feeds are converted too.
TEST_F(LoggerTest, LineFeedsInsideALineAreStoredAsCrLf) {
  {
    CLogger logger(Options({noon_}));
    Log(&logger, "error at CreateDirectory: %d(%s)\n", 5, "PARAM_LOADS");
    Log(&logger, "Failed ('A') with [0x%x] %s", 0x80090016u, "The key container does not exist.\r\n");
    Log(&logger, "%s", "\nfirst\n\nlast");
  }
  EXPECT_EQ(ReadFile(folder_ / "QEL12092026.log"),
            "[12:00:00]error at CreateDirectory: 5(PARAM_LOADS)\r\n" + kSeparator +
                "[12:00:00]Failed ('A') with [0x80090016] The key container does not exist.\r\n" +
                kSeparator + "[12:00:00]\r\nfirst\r\n\r\nlast" + kSeparator);
}

TEST_F(LoggerTest, LineQueuedBeforeMidnightGoesToTheNewDaysFile) {
  // The first reading stamps the line, the second dates the batch.
  CLogger logger(Options({At(2026, 12, 31, 23, 59, 59), At(2027, 1, 1, 0, 0, 1)}));
  Log(&logger, "last of the year");
  logger.Stop();
  EXPECT_EQ(ReadFile(folder_ / "QEL01012027.log"), "[23:59:59]last of the year" + kSeparator);
  // So the file is named for the day the batch is written, not the day in the stamp.
  EXPECT_FALSE(fs::exists(folder_ / "QEL12312026.log"));
}

TEST_F(LoggerTest, FallsBackToTheAltFileForOneBatch) {
  const fs::path main_file = folder_ / "QEL12092026.log";
  const fs::path alt_file = folder_ / "QEL12092026_ALT.log";
  const fs::path elsewhere = fs::path(root_.Path()) / "elsewhere";
  // Each puts something in the main file's place that cannot be opened as the log.
  const struct {
    const char* what;
    void (*block)(const fs::path& main_file, const fs::path& elsewhere);
  } cases[] = {
      {"a directory", [](const fs::path& main, const fs::path&) { fs::create_directory(main); }},
      {"a symbolic link, never followed",
       [](const fs::path& main, const fs::path& target) {
         std::ofstream(target) << "untouched";
         fs::create_symlink(target, main);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the _ALT file lets each case's check see only its own line.
    fs::remove(alt_file);
    c.block(main_file, elsewhere);
    CLogger logger(Options({noon_}));
    Log(&logger, "first");
    // Waiting for the first line before removing the obstacle keeps the two lines out of one
    // batch, so each file gets exactly one.
    ASSERT_TRUE(WaitForText(alt_file, "first"));
    fs::remove(main_file);
    Log(&logger, "second");
    logger.Stop();
    EXPECT_EQ(ReadFile(alt_file), "[12:00:00]first" + kSeparator);
    EXPECT_EQ(ReadFile(main_file), "[12:00:00]second" + kSeparator);
    fs::remove(main_file);
  }
  // The link's target keeps its content, so the logger wrote neither through the link nor to its
  // target.
  EXPECT_EQ(ReadFile(elsewhere), "untouched");
}

TEST_F(LoggerTest, KeepsLinesUntilTheFileCanBeWritten) {
  // Removing the folder SetUp made leaves no place the day's file can be written.
  fs::remove(folder_);
  CLogger logger(Options({noon_}));
  // Log still returns true: the lines are kept, not refused.
  EXPECT_TRUE(Log(&logger, "first"));
  EXPECT_TRUE(Log(&logger, "second"));
  ASSERT_TRUE(fs::create_directory(folder_));  // as an operator would
  Log(&logger, "third");
  ASSERT_TRUE(WaitForDayText("third"));
  logger.Stop();
  EXPECT_EQ(DayText(), "[12:00:00]first" + kSeparator + "[12:00:00]second" + kSeparator + "[12:00:00]third" +
                           kSeparator);
}

TEST_F(LoggerTest, LinesOverTheKeptLimitAreCountedInTheFile) {
  fs::remove(folder_);
  LogOptions options = Options({noon_});
  // With room for three held lines, five logged while the file cannot be written lose the oldest
  // two.
  options.max_kept_lines = 3;
  CLogger logger(options);
  for (int i = 1; i <= 5; ++i) Log(&logger, "line %d", i);
  // The writer takes the lines in one or more rounds; lines 1 and 2 go either way, once
  // it has taken all five while the folder is missing.
  ASSERT_TRUE(test::PollUntil([&] { return logger.DroppedLineCount() == 2; }, std::chrono::seconds(30)));
  ASSERT_TRUE(fs::create_directory(folder_));
  Log(&logger, "after");
  ASSERT_TRUE(WaitForDayText("after"));
  logger.Stop();
  const std::string text = DayText();
  EXPECT_EQ(text.find("line 1"), std::string::npos);
  EXPECT_EQ(text.find("line 2"), std::string::npos);
  EXPECT_NE(text.find(" log lines lost: the log file could not be written"), std::string::npos) << text;
  EXPECT_NE(text.find("line 5"), std::string::npos);
}

TEST_F(LoggerTest, WritesWhileTheProcessHasNoDescriptorLeft) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer runtime itself needs free descriptors for its checks";
#endif
  const fs::path file = folder_ / "QEL12092026.log";
  CLogger logger(Options({noon_}));
  Log(&logger, "before");
  ASSERT_TRUE(WaitForText(file, "before"));
  std::ifstream reader(file, std::ios::binary);  // opened while descriptors are left
  const auto file_holds = [&reader](const std::string& needle) {
    // clear() drops the end-of-file state left by the previous read, so seekg and a fresh read
    // work on the same stream.
    reader.clear();
    reader.seekg(0);
    const std::string text{std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()};
    return text.find(needle) != std::string::npos;
  };
  {
    // While this object lives no free descriptor should remain, as Starved() confirms; the logger
    // must keep writing through the file it already holds open.
    test::DescriptorStarvation starvation(0);
    ASSERT_TRUE(starvation.Starved());
    for (int i = 0; i < 50; ++i) Log(&logger, "starved %d", i);
    Log(&logger, "last");
    EXPECT_TRUE(test::PollUntil([&] { return file_holds("last"); }, 10s)) << "no new descriptor is needed";
  }
  logger.Stop();
  EXPECT_NE(ReadFile(file).find("starved 49"), std::string::npos);
}

TEST_F(LoggerTest, FileMovedAwayIsOpenedAgain) {
  const fs::path file = folder_ / "QEL12092026.log";
  CLogger logger(Options({noon_}));
  Log(&logger, "before");
  ASSERT_TRUE(WaitForText(file, "before"));
  // After the rename the day's name gets a new file that holds only the later line.
  fs::rename(file, folder_ / "moved.log");
  Log(&logger, "after");
  logger.Stop();
  EXPECT_EQ(ReadFile(file), "[12:00:00]after" + kSeparator);
}

TEST_F(LoggerTest, SkipsTStreamLinesAndMasksTheRest) {
  CLogger logger(Options({noon_}));
  Log(&logger, "before");
  // The line with TStream=Velmora is dropped whole; in the others the frame becomes " Encrypted
  // Msg ]", the administrative marker goes with the ';' after it, the DC1..DC2 span goes and the
  // card number keeps six and four digits.
  Log(&logger, "Request %s", "Merchant=1;TStream=Velmora;AcctNo=4111111111111111");
  Log(&logger, "[%s] sent to %s",
      "\x1c"
      "200\x02<encrypted>\x03",
      "10.0.0.5:0132");
  Log(&logger, "%s", "Merchant=1;TranType=Administrative;AcctNo=4111111111111111;\x11key\x12");
  logger.Stop();
  EXPECT_EQ(ReadFile(folder_ / "QEL12092026.log"),
            "[12:00:00]before" + kSeparator + "[12:00:00][ Encrypted Msg ] sent to 10.0.0.5:0132" +
                kSeparator + "[12:00:00]Merchant=1;AcctNo=411111******1111;" + kSeparator);
}

// Only lines logged after SetSecret are masked; adjacent occurrences in "as3cret!s3cret!" merge
// into one mask, and an empty secret turns masking off again.
TEST_F(LoggerTest, TheSecretIsMaskedInEveryLineFromItsSetting) {
  CLogger logger(Options({noon_}));
  Log(&logger, "[%s] from %s", "s3cret!", "10.0.0.5:0132");
  logger.SetSecret("s3cret!");
  Log(&logger, "[%s] from %s", "s3cret!", "10.0.0.5:0132");
  Log(&logger, "Memo=%s;AcctNo=%s", "as3cret!s3cret!", "4111111111111111");
  logger.SetSecret("");
  Log(&logger, "%s", "s3cret!");
  logger.Stop();
  EXPECT_EQ(ReadFile(folder_ / "QEL12092026.log"), "[12:00:00][s3cret!] from 10.0.0.5:0132" + kSeparator +
                                                       "[12:00:00][********] from 10.0.0.5:0132" +
                                                       kSeparator +
                                                       "[12:00:00]Memo=a********;AcctNo=411111******1111" +
                                                       kSeparator + "[12:00:00]s3cret!" + kSeparator);
}

// The secret is masked last, in what the log's own rules left: a secret that is one of
// their words or digits switches none of them off, and the time stamp stays.
TEST_F(LoggerTest, ASecretThatIsAWordOfTheLogSwitchesNoRuleOff) {
  const std::string sent_frame = "[\x1c" "200\x02<encrypted>\x03] sent to 10.0.0.5:0132";
  const std::string received_frame = "[\x1c" "100\x02<encrypted>\x03] received from 10.0.0.5:0132";
  const std::string skipped = "Request Merchant=1;TStream=Velmora;AcctNo=4111111111111111";
  const std::string admin = "Merchant=1;TranType=Administrative;Memo=Admin";
  struct Case {
    const char* secret;
    std::string text;
    std::string written;  // empty: the line is skipped
  };
  // Worked cases: "Admin" is still masked in Memo because "TranType=Administrative" was removed
  // first; in "5500005555555559" the card mask leaves "550000******5559", where "0000" is then
  // found and masked, lengthening the line, while "5555" is no longer visible and nothing more
  // changes.
  const Case cases[] = {
      {"Velmora", skipped, ""},
      {"TStream", skipped, ""},
      {"Admin", admin, "Merchant=1;Memo=********"},
      {"Administrative", admin, "Merchant=1;Memo=Admin"},
      {"TranType", admin, "Merchant=1;Memo=Admin"},
      {"sent", sent_frame, "[ Encrypted Msg ] ******** to 10.0.0.5:0132"},
      {"received", received_frame, "[ Encrypted Msg ] ******** from 10.0.0.5:0132"},
      {"Encrypted", sent_frame, "[ ******** Msg ] sent to 10.0.0.5:0132"},
      // A digit secret inside a card number: only the first 6 and the last 4 may show.
      {"0000", "Memo=5500005555555559", "Memo=55**************5559"},
      {"5555", "Memo=5500005555555559", "Memo=550000******5559"},
      {"12", "line 12", "line ********"},  // the stamp "[12:00:00]" is no part of the text
  };
  CLogger logger(Options({noon_}));
  std::string expected;
  for (const Case& c : cases) {
    logger.SetSecret(c.secret);
    Log(&logger, "%s", c.text.c_str());
    if (!c.written.empty()) expected += "[12:00:00]" + c.written + kSeparator;
  }
  logger.Stop();
  EXPECT_EQ(ReadFile(folder_ / "QEL12092026.log"), expected);
}

TEST_F(LoggerTest, RefusesLinesOnceStopped) {
  CLogger logger(Options({noon_}));
  // Stopping before any line refuses later ones and never creates the day's file.
  logger.Stop();
  EXPECT_FALSE(Log(&logger, "too late"));
  logger.Stop();  // a second stop is harmless
  EXPECT_FALSE(fs::exists(folder_ / "QEL12092026.log"));
}

TEST_F(LoggerTest, ManyThreadsLoseNoLine) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 1000;
  {
    CLogger logger(Options({noon_}));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&logger, t] {
        for (int i = 0; i < kLinesEach; ++i) Log(&logger, "thread %d line %d", t, i);
      });
    }
    for (std::thread& thread : threads) thread.join();
    logger.Stop();
  }
  std::istringstream lines(ReadFile(folder_ / "QEL12092026.log"));
  std::map<int, int> next_line;  // per thread: each line once, in its order
  int written = 0;
  for (std::string line; std::getline(lines, line);) {
    // getline splits at '\n' and leaves the '\r', so separator lines read as "----------\r" and
    // each stamped line ends in '\r'.
    if (line == "----------\r") continue;
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "[12:00:00]thread %d line %d\r", &t, &i), 2) << line;
    EXPECT_EQ(i, next_line[t]++) << line;
    ++written;
  }
  EXPECT_EQ(written, kThreads * kLinesEach);
}

// The process-wide logger in a child process: lines logged before StopLogger reach the
// daily file, later ones are refused, and a thread still logging while the process
// exits does not crash it.
TEST(GlobalLoggerTest, StopsCleanlyWhileAThreadLogsDuringExit) {
  // The threadsafe style re-executes the test binary to run the child instead of forking the
  // current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this body again; it takes the parent's folder from the environment.
  constexpr const char* kRootVariable = "QEL_LOGGER_TEST_ROOT";
  std::optional<test::TempDirectory> made;  // in the parent only
  if (std::getenv(kRootVariable) == nullptr) {
    made.emplace("qel-logger-");
    // Overwrite 0 keeps a value already set; the child, started after this, inherits it.
    setenv(kRootVariable, made->Path().c_str(), 0);
  }
  const fs::path root = std::getenv(kRootVariable);
  EXPECT_EXIT(
      {
        fs::create_directory(root / "VELMORA_LOGS");
        fs::current_path(root);
        if (!Log(GetLogger(), "before stop %d", 1)) std::_Exit(3);
        std::thread([] {
          while (Log(GetLogger(), "%s", "still logging")) std::this_thread::sleep_for(1ms);
          // After the first refused call the thread keeps calling Log without pause, so calls are
          // still running while std::exit runs; the parent checks below that none of them wrote.
          for (;;) Log(GetLogger(), "%s", "refused");
        }).detach();
        std::this_thread::sleep_for(20ms);  // so the stop likely meets a log call in flight
        StopLogger();
        if (Log(GetLogger(), "after stop")) std::_Exit(4);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Lines may sit in the main or the _ALT file, so every file in the folder is read.
  std::string written;
  for (const auto& entry : fs::directory_iterator(root / "VELMORA_LOGS")) {
    written += ReadFile(entry.path());
  }
  EXPECT_NE(written.find("]before stop 1" + kSeparator), std::string::npos);
  EXPECT_EQ(written.find("after stop"), std::string::npos);
  EXPECT_EQ(written.find("refused"), std::string::npos);
  // Clearing the variable lets a later run of this test in the same parent make its own folder.
  unsetenv(kRootVariable);
}

}  // namespace
}  // namespace qel
