// The application object's start-up and close with the desktop window maker installed:
// a desktop start makes, registers and shows the main frame around the view, and a stop
// signal's close request takes the frame's close, which ends the event loop; a service
// start makes no window and closes as before.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <string>

#include "app/QELQuillonApp.h"
#include "app/desktop/DesktopWindow.h"
#include "app/desktop/MainWindow.h"
#include "crypto/CryptoService.h"
#include "foundation/AppModes.h"
#include "hostlink/HostEvents.h"
#include "tests/app/AppTestSupport.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/FakeProcessorHost.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestServerFiles.h"
#include "transaction/TransactionStore.h"

namespace qel {
namespace {

class DesktopWindowStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_hostShutdownEvent.Reset();
    // The files of a working directory, where the application object reads them.
    ASSERT_TRUE(test::WriteFileWithMode("merchant.cfg", test::DemoMerchantConfig(), 0600));
    ASSERT_TRUE(test::WriteFileWithMode("key-material.conf", test::RandomKeyMaterial().text, 0600));
    const std::string refused = "localhost:" + std::to_string(test::UnusedLoopbackPort());
    ASSERT_TRUE(
        test::WriteFileWithMode("processor.conf", "HOST_A=" + refused + "\nHOST_B=" + refused + "\n", 0600));
    g_cryptoService.SetOptions({});  // the working directory's files
    options_.port = 0;
    options_.lock_dir = work_dir_.Path();
  }
  void TearDown() override {
    SetAppModes({});
    g_transactionStore.Clear();
  }

  test::WorkingDirectory work_dir_;
  AppOptions options_;
};

TEST_F(DesktopWindowStartTest, TheCloseRequestTakesTheFramesCloseAndEndsTheLoop) {
  for (const bool service_mode : {false, true}) {
    SCOPED_TRACE(service_mode ? "service" : "desktop");
    test::ScriptedPrompter person;
    options_.service_mode = service_mode;
    CQELQuillonApp app;
    app.SetOptions(options_);
    InstallDesktopWindow(app);
    ASSERT_TRUE(app.InitInstance());
    auto* frame = dynamic_cast<CMainFrame*>(GetMainWindow());
    if (service_mode) {
      EXPECT_EQ(GetMainWindow(), nullptr);
    } else {
      ASSERT_NE(frame, nullptr);
      EXPECT_TRUE(frame->isVisible());
    }
    ASSERT_TRUE(test::EventsUntil([&] { return app.GetView()->GetListenerPort() > 0; }));

    QTimer::singleShot(0, [&] { app.OnCloseRequest(); });
    QTimer give_up;  // only keeps a broken close from hanging the test
    QObject::connect(&give_up, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    give_up.start(120000);
    EXPECT_EQ(QApplication::exec(), 0);
    give_up.stop();
    if (frame) {
      EXPECT_EQ(GetMainWindow(), frame) << "the frame is destroyed by ExitInstance";
      EXPECT_FALSE(frame->isVisible());
    }
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(GetMainWindow(), nullptr);
    EXPECT_TRUE(person.texts.empty());
    EXPECT_TRUE(work_dir_.LogShows("Interfaces Stopped."));
    EXPECT_TRUE(work_dir_.LogShows("Server Shutdown . . ."));
  }
}

TEST_F(DesktopWindowStartTest, AWindowThatCannotBeMadeEndsTheStart) {
  CQELQuillonApp app;
  app.SetOptions(options_);
  bool asked = false;
  app.SetWindowMaker([&](CQELView&, std::function<void()>) -> std::unique_ptr<CAppWindow> {
    asked = true;
    return nullptr;
  });
  EXPECT_FALSE(app.InitInstance());
  EXPECT_TRUE(asked);
  EXPECT_EQ(app.ExitInstance(), 1);
  EXPECT_EQ(GetMainWindow(), nullptr);
}

}  // namespace
}  // namespace qel
