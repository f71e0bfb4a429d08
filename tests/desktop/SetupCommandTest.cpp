// The Setup command of the traffic view with the real Setup dialog: OK stops every
// interface and starts them again with the configuration the store holds; Escape
// changes nothing. The interfaces really start (loopback listener, host link that does
// not connect at start-up) in a working directory of the test's own.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/TrafficView.h"
#include "app/ViewWindow.h"
#include "foundation/AppModes.h"
#include "tests/app/AppTestSupport.h"
#include "tests/desktop/SetupDialogDriver.h"
#include "tests/support/PollUntil.h"
#include "tests/support/ProcessServices.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestServerFiles.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

class RecordingBox : public CProgressBox {
 public:
  explicit RecordingBox(std::vector<std::string>& texts) : texts_(texts) {}
  void SetText(const std::string& text) override { texts_.push_back(text); }

 private:
  std::vector<std::string>& texts_;
};

// The window the view runs the Setup dialog in; the person at it ends the dialog with close.
class SetupWindow : public CViewWindow {
 public:
  void TitleChanged(const std::string&) override {}
  void LineAdded(const std::string&) override {}
  std::unique_ptr<CProgressBox> OpenProgressBox() override {
    return std::make_unique<RecordingBox>(progress);
  }
  bool RunSetupDialog() override {
    ++dialogs;
    return test::RunSetupDialogAndClose(close);
  }

  std::function<void(CSetupParametersDlg&)> close;
  int dialogs = 0;
  std::vector<std::string> progress;
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++count;
  return count;
}

TEST(SetupCommandTest, OkRestartsTheInterfacesAndEscapeChangesNothing) {
  SetAppModes({});  // the desktop program
  test::WorkingDirectory work_dir;
  test::RecordingPrompter prompter;  // no message is expected; one would be recorded here
  ASSERT_TRUE(
      test::LoadMerchantConfig(work_dir.Path(), test::DemoMerchantConfig()));  // no host connect at start
  ASSERT_TRUE(test::WriteFileWithMode(work_dir.Path() + "/processor.conf",
                                      "HOST_A=127.0.0.1:1\nHOST_B=127.0.0.1:2\n", 0600));
  CQELView::Settings settings;
  settings.listener_port = 0;
  settings.runtime_folder = work_dir.Path();
  settings.log_location = work_dir.Path() + "/VELMORA_LOGS";
  settings.client_waits.watch = 0ms;  // no client comes; the stop need not watch for one
  CQELView view(settings);
  SetupWindow window;
  view.SetWindow(&window);
  std::vector<bool> starts;
  view.SetStartObserver([&](bool started) { starts.push_back(started); });

  (void)view.StartInterfaces();  // always 0; the observer tells
  ASSERT_EQ(starts, std::vector<bool>{true}) << (prompter.texts.empty() ? "" : prompter.texts.front());
  const int port = view.GetListenerPort();
  ASSERT_GT(port, 0);
  window.progress.clear();

  window.close = [](CSetupParametersDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); };
  view.OnSetup();
  EXPECT_EQ(window.dialogs, 1);
  EXPECT_EQ(starts.size(), 1u) << "Escape starts nothing";
  EXPECT_TRUE(window.progress.empty()) << "Escape stops nothing: " << window.progress.front();
  EXPECT_EQ(view.GetListenerPort(), port);

  window.close = [](CSetupParametersDlg& dialog) {
    QTest::mouseClick(dialog.findChild<QPushButton*>("ok"), Qt::LeftButton);
  };
  view.OnSetup();
  EXPECT_EQ(window.dialogs, 2);
  EXPECT_EQ(starts, (std::vector<bool>{true, true}));
  EXPECT_GT(view.GetListenerPort(), 0);
  const std::vector<std::string> stop_then_start = {
      "Stopping New Client Connections ...",
      "Shutting down the Server Transaction Reversal Thread ...",
      "Shutting down VURERODORARUREV Interface ...",
      "Shutting down Dial Backup...",
      "Shutting down Clients...",
      "Starting the Server Transaction Reversal Thread ...",
      "Attempting to Connect to VureroDorarurev (ZUD) ...",
      "Initializing Client TCP/IP Interface....",
  };
  EXPECT_EQ(window.progress, stop_then_start);

  // The log is written in order: once the second start is there, so is everything before it.
  ASSERT_TRUE(test::PollUntil(
      [&] { return Occurrences(work_dir.ReadLog(), "Interfaces initialized successfully.") == 2; }, 20s))
      << work_dir.ReadLog();
  EXPECT_EQ(Occurrences(work_dir.ReadLog(), "Interfaces Stopped."), 1u) << "one stop, by the OK";
  EXPECT_TRUE(prompter.texts.empty()) << prompter.texts.front();
}

}  // namespace
}  // namespace qel
