#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Logger.h"
#include "hostlink/HostEvents.h"
#include "hostlink/TrafficMessages.h"
#include "platform/Mutex.h"
#include "tests/support/PollUntil.h"
#include "tests/support/ProcessServices.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestServerFiles.h"
#include "transaction/TransactionStore.h"

// The process state the host link runs against, for its suites: a temporary working
// directory (the current directory while a suite runs, so the process logger writes
// its daily file there), the demo merchant configuration, both stores empty and the
// host link's events clear before and after each test, and the log read from the
// test's own start on.
namespace qel::test {

// Everything the process logger wrote so far to the working directory's log files, the
// files in name order (the order of their days).
inline std::string ReadWholeLog() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator("VELMORA_LOGS")) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::string text;
  for (const std::filesystem::path& path : files) {
    std::ifstream file(path, std::ios::binary);
    text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return text;
}

// The log line that marks where the running test began.
inline std::string TestStartLine() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string("==== test ") + test->test_suite_name() + "." + test->name() + " starts ====";
}

// Logs the running test's start line and waits until the log shows it. The tests of a
// suite share its log folder; the writer writes lines in the order they were logged, so
// all that earlier tests logged is then on disk, before the line. For a fixture's SetUp.
inline void MarkLogStart() {
  const std::string line = TestStartLine();
  ASSERT_TRUE(Log(GetLogger(), "%s", line.c_str()));
  ASSERT_TRUE(
      PollUntil([&] { return ReadWholeLog().find(line) != std::string::npos; }, std::chrono::seconds(30)));
}

// What the process logger wrote to the working directory's log files since the running
// test began (MarkLogStart).
inline std::string ReadLog() {
  const std::string text = ReadWholeLog();
  const std::string line = TestStartLine();
  const std::size_t start = text.rfind(line);
  if (start == std::string::npos) {
    ADD_FAILURE() << "the log does not show where this test began: its fixture calls MarkLogStart";
    return text;
  }
  return text.substr(start + line.size());
}

// True once the test's log holds the text (the logger writes on its own thread).
inline bool LogShows(const std::string& text) {
  return PollUntil([&] { return ReadLog().find(text) != std::string::npos; }, std::chrono::seconds(30));
}

// Records the traffic messages the host link posts, in order.
class TrafficRecorder : public CTrafficSink {
 public:
  void Post(int message) override {
    MutexLock lock(mutex_);
    messages_.push_back(message);
  }
  std::vector<int> Messages() {
    MutexLock lock(mutex_);
    return messages_;
  }

 private:
  Mutex mutex_;
  std::vector<int> messages_ GUARDED_BY(mutex_);
};

class HostLinkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    original_dir_ = std::filesystem::current_path();
    work_dir_.emplace("qel-hostlink-");
    std::filesystem::current_path(work_dir_->Path());
    std::filesystem::create_directory("VELMORA_LOGS");
    LoadConfig(DemoMerchantConfig());
  }
  static void TearDownTestSuite() {
    std::filesystem::current_path(original_dir_);
    work_dir_.reset();
  }
  void SetUp() override {
    ResetProcessState();
    MarkLogStart();
  }
  void TearDown() override { ResetProcessState(); }

  static void ResetProcessState() {
    g_transactionStore.Clear();
    g_reversalStore.Clear();
    g_hostShutdownEvent.Reset();
    g_dialLineEvent.Reset();
  }

  static void LoadConfig(const std::string& text) {
    ASSERT_TRUE(LoadMerchantConfig(work_dir_->Path(), text));
  }

  // Polls the condition (the store's entries, which signal nobody) until it holds or the time is up.
  static bool WaitUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return test::PollUntil(condition, timeout);
  }

  // Appends the request to the main store (or puts it at the head); its store id.
  static int Add(CRequest request, bool at_head = false) {
    if (at_head) {
      g_transactionStore.AddHead(request);
    } else {
      g_transactionStore.AddTail(request);
    }
    return request.m_StoreId;
  }

  static CRequestList StoreEntries() {
    CRequestList entries;
    g_transactionStore.CopyAll(entries);
    return entries;
  }
  // The entry with that id in the main store, or none.
  static std::optional<CRequest> Entry(int id) {
    CRequest request;
    if (!g_transactionStore.FindById(id, request)) return std::nullopt;
    return request;
  }
  static std::optional<int> StateOf(int id) {
    const std::optional<CRequest> entry = Entry(id);
    if (!entry) return std::nullopt;
    return entry->m_RequestState;
  }

  static inline std::string original_dir_;
  static inline std::optional<TempDirectory> work_dir_;
};

}  // namespace qel::test
