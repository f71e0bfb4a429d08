// Closing the main frame with the interfaces really running (listener on loopback, host
// link, reversal worker) and point-of-sale clients logged in: the two questions and what
// each answer leaves running, the same close from File > Exit and from the window
// manager, and the caption kept by the running view.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "app/TrafficView.h"
#include "foundation/AppModes.h"
#include "hostlink/HostEvents.h"
#include "hostlink/SecurityProvider.h"
#include "tests/app/AppTestSupport.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/FakeProcessorHost.h"
#include "tests/support/PosTestClient.h"
#include "tests/support/ProcessServices.h"
#include "tests/support/RequestFrame.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestServerFiles.h"
#include "transaction/TransactionStore.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using test::ClientAnswer;
using test::PosTestClient;

const std::string kClientsQuestion =
    "There are Client connections in Process.\rAre you SURE you want to do this?";
const std::string kServerVersion = test::JoinFields(
    {{"TStream", "Admin"}, {"MerchantID", "x"}, {"ClientID", "C1"}, {"TranCode", "ServerVersion"}});

class CloseFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_hostShutdownEvent.Reset();
    g_transactionStore.Clear();
    const test::KeyMaterialFile material = test::RandomKeyMaterial();
    keys_ = material.login;
    ASSERT_TRUE(test::StartCryptoService(work_dir_.Path(), material.text));
    ASSERT_TRUE(g_securityProvider.Initialize());
    ASSERT_TRUE(test::LoadMerchantConfig(work_dir_.Path(), test::DemoMerchantConfig()));
    // Hosts that refuse every connection; the demo configuration does not connect at start.
    const std::string refused = "localhost:" + std::to_string(test::UnusedLoopbackPort());
    ASSERT_TRUE(test::WriteFileWithMode(work_dir_.Path() + "/processor.conf",
                                        "HOST_A=" + refused + "\nHOST_B=" + refused + "\n", 0600));

    CQELView::Settings settings;
    settings.listener_port = 0;
    settings.runtime_folder = work_dir_.Path();
    settings.client_waits.watch = 0ms;  // nobody connects during a stop here
    view_ = std::make_unique<CQELView>(settings);
    frame_ = std::make_unique<CMainFrame>(view_.get());
    glue_ = std::make_unique<test::FrameViewWindow>(*view_, *frame_);
    frame_->SetClosedHandler([this] { ++closed_; });
    frame_->show();
    bool finished = false;
    bool started = false;
    view_->SetStartObserver([&](bool all_started) {
      finished = true;
      started = all_started;
    });
    view_->OnInitialUpdate();
    ASSERT_TRUE(test::EventsUntil([&] { return finished; }));
    view_->SetStartObserver({});
    ASSERT_TRUE(started) << work_dir_.ReadLog();
    port_ = static_cast<std::uint16_t>(view_->GetListenerPort());
  }

  void TearDown() override {
    glue_.reset();
    frame_.reset();
    view_.reset();
    g_securityProvider.Release();
    g_cryptoService.Stop();
    g_transactionStore.Clear();
    SetAppModes({});
  }

  std::unique_ptr<PosTestClient> LoggedInClient() {
    auto client = std::make_unique<PosTestClient>(keys_);
    EXPECT_TRUE(client->Connect(port_));
    EXPECT_TRUE(client->Login()) << client->LastError();
    return client;
  }

  // The client's request is answered: its connection and the listener's clients run.
  static bool AnswersServerVersion(PosTestClient& client) {
    ClientAnswer ack;
    ClientAnswer version;
    return client.SendRequest(kServerVersion) && client.ReadAnswer(ack) && client.ReadAnswer(version) &&
           PosTestClient::ElementValue(version.document, "ProductVersion") == "GH 5.16";
  }

  // Runs the close the way the test names it and lets the queued part of it run.
  void Close(bool from_window_manager) {
    if (from_window_manager) {
      EXPECT_FALSE(frame_->close()) << "the close event waits for the close's questions";
      QCoreApplication::processEvents();  // the close runs now
    } else {
      test::MenuCommand(*frame_, "&File", "E&xit")->trigger();
    }
  }

  test::WorkingDirectory work_dir_;
  test::PosKeyMaterial keys_;
  std::unique_ptr<CQELView> view_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<test::FrameViewWindow> glue_;
  std::uint16_t port_ = 0;
  int closed_ = 0;
};

TEST_F(CloseFlowTest, NoToBothQuestionsKeepsTheWindowAndEveryInterfaceRunning) {
  auto client = LoggedInClient();
  ASSERT_TRUE(test::EventsUntil([&] { return view_->GetTitle().find("#Sockets-> 1") != std::string::npos; }));
  EXPECT_EQ(frame_->windowTitle().toStdString(), view_->GetTitle())
      << "the caption is the view's counter title";

  for (const bool from_window_manager : {false, true}) {
    SCOPED_TRACE(from_window_manager ? "window manager" : "File > Exit");
    test::ScriptedPrompter person({kAnswerNo, kAnswerNo});
    Close(from_window_manager);
    EXPECT_EQ(person.texts, (std::vector<std::string>{kClientsQuestion, kRequestsInProcessText}));
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_EQ(closed_, 0);
    EXPECT_NE(frame_->GetTrayIcon(), nullptr);
  }

  // Everything still runs: the logged-in client is answered, a new one logs in, the host
  // link answers a sale (both hosts refuse it), and the title counts both clients.
  EXPECT_EQ(view_->GetListenerPort(), port_);
  EXPECT_TRUE(AnswersServerVersion(*client));
  auto second = LoggedInClient();
  ASSERT_TRUE(second->SendRequest(test::CreditSaleBody()));
  ClientAnswer ack;
  ClientAnswer answer;
  ASSERT_TRUE(second->ReadAnswer(ack));
  ASSERT_TRUE(second->ReadAnswer(answer));
  EXPECT_EQ(PosTestClient::ElementValue(answer.document, "QELXReturnCode"), "004003");
  ASSERT_TRUE(test::EventsUntil([&] { return view_->GetTitle().find("#Sockets-> 2") != std::string::npos; }));
  EXPECT_EQ(frame_->windowTitle().toStdString(), view_->GetTitle());
  EXPECT_EQ(work_dir_.ReadLog().find("Interfaces Stopped."), std::string::npos);
}

TEST_F(CloseFlowTest, NoThenYesClosesAndTheViewStopsWhatRunsWhenItGoes) {
  auto client = LoggedInClient();
  test::ScriptedPrompter person({kAnswerNo, kAnswerYes});
  Close(false);
  EXPECT_EQ(person.texts, (std::vector<std::string>{kClientsQuestion, kRequestsInProcessText}));
  EXPECT_FALSE(frame_->isVisible());
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(frame_->GetTrayIcon(), nullptr);
  // Closed without the orderly stop: the client is still served until the view goes.
  EXPECT_EQ(view_->GetListenerPort(), port_);
  EXPECT_TRUE(AnswersServerVersion(*client));
  glue_.reset();
  frame_.reset();
  view_.reset();
  EXPECT_TRUE(client->WaitForClose());
  EXPECT_EQ(work_dir_.ReadLog().find("Interfaces Stopped."), std::string::npos);
}

// The same close from File > Exit (false) and from the window manager (true).
class CloseFromTest : public CloseFlowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CloseFromTest, YesStopsTheInterfacesThenCloses) {
  auto client = LoggedInClient();
  test::ScriptedPrompter person({kAnswerYes});
  Close(GetParam());
  EXPECT_EQ(person.texts, std::vector<std::string>{kClientsQuestion});
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(frame_->isVisible());
  EXPECT_EQ(frame_->GetTrayIcon(), nullptr);
  EXPECT_EQ(view_->GetListenerPort(), -1) << "stopped before the frame closed";
  EXPECT_TRUE(client->WaitForClose());
  EXPECT_TRUE(work_dir_.LogShows("Interfaces Stopped."));
}

INSTANTIATE_TEST_SUITE_P(ExitAndWindowManager, CloseFromTest, ::testing::Bool());

TEST_F(CloseFlowTest, WithoutClientsExitStopsAndClosesWithoutAQuestion) {
  test::ScriptedPrompter person;
  Close(false);
  EXPECT_TRUE(person.texts.empty());
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(frame_->isVisible());
  EXPECT_EQ(view_->GetListenerPort(), -1);
  EXPECT_TRUE(work_dir_.LogShows("Interfaces Stopped."));
  Close(false);  // a closed frame closes once
  EXPECT_EQ(closed_, 1);
}

TEST(CloseWithoutViewTest, ClosesAtOnce) {
  test::ScriptedPrompter person;
  CMainFrame frame(nullptr);
  int closed = 0;
  frame.SetClosedHandler([&] { ++closed; });
  frame.show();
  test::MenuCommand(frame, "&File", "E&xit")->trigger();
  EXPECT_TRUE(person.texts.empty());
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(frame.isVisible());
  EXPECT_EQ(frame.GetTrayIcon(), nullptr);
}

}  // namespace
}  // namespace qel
