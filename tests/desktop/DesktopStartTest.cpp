// The desktop start-up's boxes: a second desktop instance shows its single-instance message
// in a wait dialog with the application's caption and ends once OK is clicked, and the
// traffic view's stop shows each step in the progress box while the main window waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/QELQuillonApp.h"
#include "app/TrafficView.h"
#include "app/desktop/MainWindow.h"
#include "app/desktop/WaitDialog.h"
#include "app/desktop/WaitDialogBoxes.h"
#include "foundation/AppModes.h"
#include "foundation/MessageBoxes.h"
#include "platform/InstanceLock.h"
#include "tests/app/AppTestSupport.h"
#include "tests/desktop/PromptResponder.h"
#include "tests/support/TempDirectory.h"

namespace qel {
namespace {

// Each case has another InstanceLock hold one of the two names in the lock folder, so this start
// finds the program already running. The start fails, ExitInstance returns 1, and exactly one box
// is shown, carrying the text that belongs to the name that is held.
TEST(DesktopStartTest, ASecondDesktopInstanceShowsItsMessageAndEndsOnOk) {
  test::TempDirectory lock_folder("qel-desktop-lock-");
  // With the wait-dialog prompter installed, ShowMessage opens a real CWaitDialog that
  // PromptResponder can find and click. It is removed again at the end, together with the modes
  // the start set.
  CWaitDialogPrompter prompter;
  SetPrompter(&prompter);
  const struct {
    const char* held;
    const char* text;
  } cases[] = {
      {kDesktopMutexName, kOnlyOneInstanceText},
      {kServiceMutexName, kOnlyOneInstanceServiceText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    // Declared inside the loop so that each case begins with its own lock object on the shared
    // folder.
    InstanceLock running_instance;
    ASSERT_EQ(running_instance.Acquire(lock_folder.Path(), c.held), InstanceLock::Outcome::kLocked);
    // An OK box shows only the No button, relabelled "OK" (see the checks below), so clicking
    // kNoName is what answers it.
    auto person = test::PromptResponder::Clicking(CWaitDialog::kNoName);
    AppOptions options;
    options.lock_dir = lock_folder.Path();
    CQELQuillonApp app;
    app.SetOptions(options);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.ExitInstance(), 1);
    EXPECT_FALSE(person.timed_out);
    ASSERT_EQ(person.seen.size(), 1u);
    const test::SeenPrompt& seen = person.seen[0];
    EXPECT_EQ(seen.text.toStdString(), c.text);
    // No main window has been registered yet, so the box stands alone with its own caption bar and
    // the application's name.
    EXPECT_TRUE(seen.has_caption_bar) << "no main window yet";
    EXPECT_EQ(seen.caption, "QELQuillon");
    EXPECT_FALSE(seen.yes_shown);
    EXPECT_EQ(seen.no_text, "OK");
  }
  SetPrompter(nullptr);
  SetAppModes({});
}

// The window of the view as the desktop program makes it, as far as progress goes: each
// text set in the progress box notes what the screen shows at that moment.
class ProgressWatchingWindow : public CViewWindow {
 public:
  // A snapshot of the screen taken each time the stop puts a new text in the progress box.
  struct Step {
    std::string text;
    bool main_window_enabled = true;
    bool box_shows_text = false;
    bool wait_cursor = false;
  };

  void TitleChanged(const std::string&) override {}
  void LineAdded(const std::string&) override {}
  bool RunSetupDialog() override { return false; }
  // Wraps the real wait-dialog progress box, so every SetText both reaches the screen and gets
  // recorded.
  std::unique_ptr<CProgressBox> OpenProgressBox() override {
    return std::make_unique<WatchedBox>(OpenWaitProgressBox(), steps);
  }

  std::vector<Step> steps;

 private:
  class WatchedBox : public CProgressBox {
   public:
    WatchedBox(std::unique_ptr<CProgressBox> box, std::vector<Step>& steps)
        : box_(std::move(box)), steps_(steps) {}
    void SetText(const std::string& text) override {
      // The text is forwarded first, so the dialog's label already holds it when the snapshot
      // below looks for it.
      box_->SetText(text);
      Step step{text};
      // GetMainWindow() must not be null here; the test registers its own window before the stop
      // runs.
      step.main_window_enabled = GetMainWindow()->isEnabled();
      // The text counts as shown if any visible wait dialog carries it in its message label.
      for (CWaitDialog* dialog : test::WaitDialogs()) {
        if (dialog->isVisible() &&
            test::Label(*dialog, CWaitDialog::kMessageName)->text().toStdString() == text)
          step.box_shows_text = true;
      }
      step.wait_cursor = QApplication::overrideCursor() != nullptr &&
                         QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      steps_.push_back(step);
    }

   private:
    std::unique_ptr<CProgressBox> box_;
    // Refers to the owning window's vector, so the window must outlive every box it opens.
    std::vector<Step>& steps_;
  };
};

TEST(DesktopStartTest, TheStopShowsEachStepInTheProgressBoxWhileTheMainWindowWaits) {
  test::WorkingDirectory work_dir;
  QWidget main_window;
  main_window.show();
  SetMainWindow(&main_window);
  ProgressWatchingWindow window;
  {
    // Default settings start nothing, yet StopInterfaces still reports each of its five steps in
    // order.
    CQELView view(CQELView::Settings{});
    view.SetWindow(&window);
    view.StopInterfaces();
    view.SetWindow(nullptr);
  }
  const std::vector<std::string> expected = {"Stopping New Client Connections ...",
                                             "Shutting down the Server Transaction Reversal Thread ...",
                                             "Shutting down VURERODORARUREV Interface ...",
                                             "Shutting down Dial Backup...", "Shutting down Clients..."};
  ASSERT_EQ(window.steps.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(window.steps[i].text, expected[i]);
    EXPECT_FALSE(window.steps[i].main_window_enabled);
    EXPECT_TRUE(window.steps[i].box_shows_text);
    EXPECT_TRUE(window.steps[i].wait_cursor);
  }
  // Once the stop is over, the main window is enabled again, the override cursor has been removed
  // and no wait dialog remains.
  EXPECT_TRUE(main_window.isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(test::WaitDialogs().empty());
  SetMainWindow(nullptr);
}

}  // namespace
}  // namespace qel
