// The traffic view on a Qt core event loop, without a window: titles, traffic lines
// posted by other threads and their trimming, a start that the configuration check
// ends, and pipe queries answered while the view's thread is busy.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "app/TrafficView.h"
#include "foundation/AppModes.h"
#include "hostlink/TrafficMessages.h"
#include "platform/MessageSocket.h"
#include "platform/RuntimeFolder.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ProcessServices.h"
#include "tests/support/TestServerFiles.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

// Prefix of each pipe query: the word COMMAND followed by an ASCII record separator, with the
// query text after it.
const std::string kPrefix = std::string("COMMAND") + '\x1E';

// Gives each test a Qt core application, a temporary working directory that is current while the
// test runs, and view settings whose runtime folder and log location point into that directory.
class TrafficViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The configuration holds only its version field, so the table keeps its defaults and the
    // configuration check reports that nothing is set.
    ASSERT_TRUE(test::LoadMerchantConfig(work_dir_.Path(), "3;"));  // the defaults
    settings_.runtime_folder = work_dir_.Path();
    settings_.log_location = work_dir_.Path() + "/VELMORA_LOGS";
  }
  // Application modes are process-wide, so a test that sets them must not leave them set for the
  // next test.
  void TearDown() override { SetAppModes({}); }

  // Runs the event loop until done() holds; false after the time.
  template <typename Done>
  static bool ProcessEventsUntil(Done done, std::chrono::seconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Waits at most 50 ms for events, so the deadline is checked at least that often even when
      // nothing arrives.
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
  }

  // argc_ and argv_ are declared before application_ so they are initialised first.
  // QCoreApplication needs them to stay valid for its whole life, which is why they are members.
  int argc_ = 1;
  char name_[16] = "test_app";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication application_{argc_, argv_};
  test::WorkingDirectory work_dir_;
  CQELView::Settings settings_;
};

TEST_F(TrafficViewTest, TitlesWithoutRunningInterfaces) {
  CQELView view(settings_);
  EXPECT_EQ(view.GetTitle(), "QELQuillon");
  view.ShowOffline();
  // The offline title is the brand, then the partner name (a single blank by default), then the
  // OFFLINE fields. The spacing is compared exactly.
  EXPECT_EQ(view.GetTitle(), "Sorvane   OFFLINE       OFFLINE") << "the default partner name is one blank";
  view.RefreshTitle();
  EXPECT_EQ(view.GetTitle(), "Sorvane   OFFLINE       OFFLINE") << "no listener, no counters";
  EXPECT_EQ(view.GetSnapshot().Get().caption, view.GetTitle());
  EXPECT_EQ(view.GetSnapshot().Get().log_location, settings_.log_location);
  std::tm time{};
  time.tm_hour = 9;
  time.tm_min = 5;
  time.tm_sec = 7;
  // Partner name, request count, socket count, then the time as zero-padded HH:MM:SS, so hour 9,
  // minute 5, second 7 print as 09:05:07.
  EXPECT_EQ(CounterTitle("Demo Partner", 3, 12, time),
            "  Sorvane Demo Partner  #Requests-> 3    #Sockets-> 12     09:05:07");
}

TEST_F(TrafficViewTest, PostedTrafficBecomesLinesNewestFirst) {
  CQELView view(settings_);
  // The messages are posted from another thread and joined first. Lines can therefore appear only
  // as the event loop below delivers the queued messages.
  std::thread worker([] {
    for (const int message :
         {WM_APP_IP_REQUEST_SENT, WM_APP_IP_RESPONSE, WM_APP_DIAL_REQUEST_SENT, WM_APP_DIAL_RESPONSE, 0}) {
      PostTrafficMessage(message);
    }
  });
  worker.join();
  ASSERT_TRUE(ProcessEventsUntil([&] { return view.GetLines().size() == 4; })) << view.GetLines().size();
  // Newest first: the dial response, posted last among the four, heads the list.
  const char* texts[] = {"Auth Response Received (Dial) from VureroDorarurev.",
                         "Sending Auth Request (Dial) to VureroDorarurev.",
                         "Auth Response Received (IP) from VureroDorarurev.",
                         "Sending Auth Request (IP) to VureroDorarurev."};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string& line = view.GetLines()[i];
    // Every line has a 20-character prefix: '[' plus a 17-character date and time plus '] ',
    // followed by the text.
    ASSERT_EQ(line.size(), 20 + std::string(texts[i]).size()) << line;
    EXPECT_EQ(line[0], '[');
    EXPECT_EQ(line.substr(18, 2), "] ");
    EXPECT_EQ(line.substr(20), texts[i]);
  }
  EXPECT_EQ(view.GetSnapshot().Get().lines, view.GetLines());
}

TEST_F(TrafficViewTest, FiftyLinesAreKeptAndTheFiftyFirstLeavesTheNewest25) {
  CQELView view(settings_);
  for (int i = 1; i <= 50; ++i) view.AddTrafficLine("line " + std::to_string(i));
  ASSERT_EQ(view.GetLines().size(), 50u);
  view.AddTrafficLine("line 51");
  ASSERT_EQ(view.GetLines().size(), 25u);
  EXPECT_NE(view.GetLines().front().find("line 51"), std::string::npos);
  EXPECT_NE(view.GetLines().back().find("line 27"), std::string::npos);
  EXPECT_EQ(view.GetSnapshot().Get().lines.size(), 25u);
  std::tm time{};
  time.tm_sec = 9;
  time.tm_min = 8;
  time.tm_hour = 7;
  time.tm_mday = 6;
  time.tm_mon = 4;
  time.tm_year = 124;
  // tm_mon is zero-based and tm_year counts from 1900, so 4 and 124 print as 05 and 24. The date
  // reads month/day/year.
  EXPECT_EQ(TrafficLineText("x", time), "[05/06/24 07:08:09] x");
}

TEST_F(TrafficViewTest, AStartWithoutConfigurationStartsNothingButThePipe) {
  // Launcher mode makes the stop request below also stop the pipe. Service mode keeps the failing
  // configuration check from prompting.
  SetAppModes({.service_mode = true, .launcher_mode = true});
  CQELView view(settings_);
  bool finished = false;
  // started begins as true, so a false value can only come from the observer.
  bool started = true;
  view.SetStartObserver([&](bool all_started) {
    finished = true;
    started = all_started;
  });
  view.OnInitialUpdate();
  ASSERT_TRUE(ProcessEventsUntil([&] { return finished && view.GetTitle() != "QELQuillon"; }));
  EXPECT_FALSE(started);
  // -1 means no listener was opened, because the configuration check failed.
  EXPECT_EQ(view.GetListenerPort(), -1);
  EXPECT_EQ(view.GetTitle(), "Sorvane   OFFLINE       OFFLINE");
  EXPECT_TRUE(work_dir_.LogShows("Configuration not Set! - Use Setup | Merchant Parameters"));
  ASSERT_TRUE(view.GetPipeServer().IsRunning());
  const std::string pipe = view.GetPipeServer().GetPath();
  // The pipe path is in the runtime folder, named from this process id encoded as letters plus a
  // fixed suffix.
  EXPECT_EQ(pipe, work_dir_.Path() + "/" +
                      EncodeNumberAsLetters(static_cast<std::uint32_t>(CurrentProcessId())) +
                      "_VelmoraAppDirectory");

  // The query thread answers while this thread waits for the answer without running its
  // event loop: the answer never needs the view's thread.
  auto caption = std::async(std::launch::async, [&] {
    // This runs on another thread while the main thread blocks in wait_for without processing
    // events. An answer therefore shows that the pipe replies without the view's event loop.
    const int socket = ConnectMessageSocket(pipe);
    const std::string request = kPrefix + "APP CAPTION";
    // The buffer is cut back to the received length. A negative result leaves an empty answer,
    // because of the max with 0.
    std::string answer(4096, '\0');
    bool truncated = false;
    if (SendMessage(socket, request.data(), request.size())) {
      answer.resize(
          static_cast<std::size_t>(std::max(0L, ReceiveMessage(socket, answer.data(), 4096, truncated))));
    }
    CloseMessageSocket(socket);
    return answer;
  });
  ASSERT_EQ(caption.wait_for(20s), std::future_status::ready);
  // The caption comes back with a trailing NUL byte.
  EXPECT_EQ(caption.get(), "Sorvane   OFFLINE       OFFLINE" + std::string(1, '\0'));

  EXPECT_EQ(view.OnStopRequest(), 0);
  // In launcher mode the stop closes the pipe and removes its socket file.
  EXPECT_FALSE(view.GetPipeServer().IsRunning()) << "launcher mode: the close request stops the pipe";
  EXPECT_FALSE(std::filesystem::exists(pipe));
  EXPECT_TRUE(work_dir_.LogShows("Interfaces Stopped."));
}

}  // namespace
}  // namespace qel
