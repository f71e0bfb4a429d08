// ShowMessage and AskYesNo in wait dialogs: answered by a left click on a button and by
// nothing else, the thread's events kept running while a prompt waits, a quitting
// application ending a prompt, texts logged as they are, and service mode showing nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <memory>
#include <string>
#include <thread>

#include "app/TrafficView.h"
#include "app/desktop/MainWindow.h"
#include "app/desktop/WaitDialog.h"
#include "app/desktop/WaitDialogBoxes.h"
#include "foundation/AppModes.h"
#include "foundation/MessageBoxes.h"
#include "hostlink/TrafficMessages.h"
#include "tests/app/AppTestSupport.h"
#include "tests/desktop/PromptResponder.h"

namespace qel {
namespace {

using test::Click;
using test::PromptResponder;

// Every test gets the wait-dialog prompter. The destructor clears the prompter, the main window
// and the modes, so nothing carries over into the next test.
class MessageBoxesTest : public ::testing::Test {
 protected:
  MessageBoxesTest() { SetPrompter(&prompter_); }
  ~MessageBoxesTest() override {
    SetPrompter(nullptr);
    SetMainWindow(nullptr);
    SetAppModes({});
  }

  // Shows or asks the text as its callers do: kAnswerOk is ShowMessage (answered OK).
  static int Raise(const std::string& text, int kind) {
    // The false argument is the flag that the service-mode test passes as IsServiceMode(), so here
    // a box is always shown.
    if (kind != kAnswerOk) return AskYesNo(text, false, kind);
    ShowMessage(text, false, false);
    return kAnswerOk;
  }

  CWaitDialogPrompter prompter_;
};

// In each case, kind is the prompt's default. An OK box shows only the No button, relabelled "OK".
// A Yes/No box makes the button of its kind the default, but a click answers with the button that
// was clicked. For example, kind kAnswerNo with a click on Yes returns kAnswerYes while No stays
// the default.
TEST_F(MessageBoxesTest, AClickOnAButtonAnswers) {
  const struct {
    int kind;
    const char* clicked;
    int answer;
    bool yes_shown;
    const char* no_text;
    const char* default_button;
  } cases[] = {
      {kAnswerOk, CWaitDialog::kNoName, kAnswerOk, false, "OK", CWaitDialog::kNoName},
      {kAnswerYes, CWaitDialog::kYesName, kAnswerYes, true, "No", CWaitDialog::kYesName},
      {kAnswerYes, CWaitDialog::kNoName, kAnswerNo, true, "No", CWaitDialog::kYesName},
      {kAnswerNo, CWaitDialog::kYesName, kAnswerYes, true, "No", CWaitDialog::kNoName},
      {kAnswerNo, CWaitDialog::kNoName, kAnswerNo, true, "No", CWaitDialog::kNoName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.clicked);
    auto person = PromptResponder::Clicking(c.clicked);
    // The "\r\n" in the text is shown as a plain "\n", as the check on seen.text below expects.
    EXPECT_EQ(prompter_.Prompt("Host not answering\r\n   Retry?", c.kind), c.answer);
    EXPECT_FALSE(person.timed_out);
    ASSERT_EQ(person.seen.size(), 1u);
    const test::SeenPrompt& seen = person.seen[0];
    EXPECT_EQ(seen.text, "Host not answering\n   Retry?");
    EXPECT_EQ(seen.yes_shown, c.yes_shown);
    EXPECT_EQ(seen.no_text, c.no_text);
    EXPECT_STREQ(seen.default_button, c.default_button);
    EXPECT_FALSE(seen.please_wait_shown);
    EXPECT_TRUE(test::WaitDialogs().empty()) << "the box is gone with its answer";
  }

  // The same box goes back to being a progress box after its prompt.
  CWaitDialog dialog;
  ASSERT_TRUE(dialog.Open(nullptr));
  auto person = PromptResponder::Clicking(CWaitDialog::kYesName);
  EXPECT_EQ(dialog.RunPrompt(kAnswerNo), kAnswerYes);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(test::Button(dialog, CWaitDialog::kYesName)->isVisible());
  EXPECT_FALSE(test::Button(dialog, CWaitDialog::kNoName)->isVisible());
  EXPECT_TRUE(test::Label(dialog, CWaitDialog::kPleaseWaitName)->isVisible());
}

TEST_F(MessageBoxesTest, KeysAndOtherClicksNeitherAnswerNorClose) {
  for (const int kind : {kAnswerOk, kAnswerYes, kAnswerNo}) {
    SCOPED_TRACE(kind);
    int looks = 0;
    bool clicked = false;
    // The responder is called again and again while the prompt waits. Returning false means it
    // keeps watching, and the value of looks picks what it tries on each call.
    PromptResponder person([&](CWaitDialog& dialog) {
      QPushButton* yes = test::Button(dialog, CWaitDialog::kYesName);
      QPushButton* no = test::Button(dialog, CWaitDialog::kNoName);
      QPushButton* default_button = yes->isDefault() ? yes : no;
      switch (looks++) {
        case 0:
          // Return, Enter, Escape, Space and the letter keys are sent to both the dialog and its
          // default button, followed by Alt+F4. None of them may answer or close the box.
          for (QWidget* target : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(default_button)}) {
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space, Qt::Key_Y,
                                      Qt::Key_N, Qt::Key_O}) {
              QTest::keyClick(target, key);
            }
          }
          QTest::keyClick(&dialog, Qt::Key_F4, Qt::AltModifier);
          return false;
        case 1:
          // A right click, and a left press on the button released beside it.
          QTest::mouseClick(default_button, Qt::RightButton);
          // A press on the button whose release lands 5 pixels past its right edge is not a click,
          // so it must not answer either.
          QTest::mousePress(default_button, Qt::LeftButton);
          QTest::mouseRelease(default_button, Qt::LeftButton, {},
                              QPoint(default_button->width() + 5, default_button->height() / 2));
          return false;
        default:
          // Still up: now the button that is not the default.
          clicked = true;
          // Only the button that is not the default is clicked, so the answer differs from the
          // default. Kind Yes gets No, kind No gets Yes, and kind OK gets its only button. These
          // are the values computed at 912.
          Click(dialog, kind == kAnswerYes
                            ? CWaitDialog::kNoName
                            : (kind == kAnswerOk ? CWaitDialog::kNoName : CWaitDialog::kYesName));
          return true;
      }
    });
    const int expected = kind == kAnswerOk ? kAnswerOk : (kind == kAnswerYes ? kAnswerNo : kAnswerYes);
    EXPECT_EQ(Raise("Are you SURE?", kind), expected);
    EXPECT_TRUE(clicked) << "the prompt ended before the click";
    EXPECT_FALSE(person.timed_out);
    // However many looks it took, only one dialog was shown.
    EXPECT_EQ(person.seen.size(), 1u);
  }
}

TEST_F(MessageBoxesTest, TheThreadsEventsGoOnWhileAPromptWaits) {
  test::WorkingDirectory work_dir;
  CQELView view(CQELView::Settings{});  // takes the traffic lines the host link posts
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(1);
  bool posted_call_ran = false;
  QMetaObject::invokeMethod(
      &timer, [&] { posted_call_ran = true; }, Qt::QueuedConnection);
  // Posted from another thread, this traffic message can only reach the view if the prompt's loop
  // delivers cross-thread events.
  std::thread host_link([] { PostTrafficMessage(WM_APP_IP_RESPONSE); });

  PromptResponder person([&](CWaitDialog& dialog) {
    // The responder clicks only after three timer ticks, the queued call and the posted line have
    // all arrived. If the prompt starved any of them, no click would come and the responder would
    // time out.
    if (ticks < 3 || !posted_call_ran || view.GetLines().empty()) return false;
    Click(dialog, CWaitDialog::kNoName);
    return true;
  });
  ShowMessage("Configuration not Set! - Use Setup | Merchant Parameters", false, false);
  host_link.join();
  EXPECT_FALSE(person.timed_out);
  EXPECT_GE(ticks, 3);
  EXPECT_TRUE(posted_call_ran);
  ASSERT_EQ(view.GetLines().size(), 1u);
  EXPECT_NE(view.GetLines()[0].find("Auth Response Received (IP) from VureroDorarurev."), std::string::npos);
}

TEST_F(MessageBoxesTest, AQuittingApplicationEndsAPromptWithItsKind) {
  enum class Way { kQuitMeanwhile, kQuittingAlready, kWindowsClosed };
  for (const Way way : {Way::kQuitMeanwhile, Way::kQuittingAlready, Way::kWindowsClosed}) {
    for (const int kind : {kAnswerOk, kAnswerYes, kAnswerNo}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(way)) + " " + std::to_string(kind));
      // Instead of answering, the person quits the application (from the tray, say), or
      // the application closes its windows.
      PromptResponder person([way](CWaitDialog&) {
        if (way == Way::kWindowsClosed) {
          // Without the quit that closing the last window makes.
          QGuiApplication::setQuitOnLastWindowClosed(false);
          QApplication::closeAllWindows();
          QGuiApplication::setQuitOnLastWindowClosed(true);
        } else {
          QCoreApplication::quit();
        }
        return true;
      });
      int answer = 0;
      QTimer::singleShot(0, [&] {
        // Quitting already: the loop of the application ends once this call returns.
        if (way == Way::kQuittingAlready) QCoreApplication::exit(0);
        answer = prompter_.Prompt("Failed to start TCP/IP Server!", kind);
        // Closing the windows ends the prompt but not the application's loop, so the loop is ended
        // here.
        if (way == Way::kWindowsClosed) QCoreApplication::exit(0);  // closing windows is no quit
      });
      // exec returns 0 because the quit made during the prompt is passed on to the outer loop
      // rather than swallowed. In every way the prompt's answer is its default kind.
      EXPECT_EQ(QCoreApplication::exec(), 0) << "the quit goes on to the application's loop";
      EXPECT_EQ(answer, kind);
      EXPECT_FALSE(person.timed_out);
      EXPECT_EQ(person.seen.size(), way == Way::kQuittingAlready ? 0u : 1u);
    }
  }
}

TEST_F(MessageBoxesTest, ALoggedMessageIsLoggedAsItIs) {
  test::WorkingDirectory work_dir;
  // The %-sequences and the backslash must reach both the box and the log unchanged, never read as
  // format directives.
  const std::string text = "Loaded 100% of 5%s records %d%n \\ done";
  auto person = PromptResponder::Clicking(CWaitDialog::kNoName);
  ShowMessage(text, true, false);
  ASSERT_EQ(person.seen.size(), 1u);
  EXPECT_EQ(person.seen[0].text.toStdString(), text);
  // In the log, the text is preceded by "]" and followed by "\r\n----------".
  EXPECT_TRUE(work_dir.LogShows("]" + text + "\r\n----------")) << work_dir.ReadLog();
}

TEST_F(MessageBoxesTest, ServiceModeShowsNothingAndTakesTheDefaults) {
  test::WorkingDirectory work_dir;
  // In service mode, ShowMessage and AskYesNo receive IsServiceMode() as their flag. No box opens
  // and each AskYesNo returns its default, yet the logged message is still written.
  SetAppModes({.service_mode = true});
  auto person = PromptResponder::Clicking(CWaitDialog::kNoName);
  ShowMessage("Failed to Server Transaction Reversal Thread!", true, IsServiceMode());
  EXPECT_EQ(AskYesNo("Retry?", IsServiceMode(), kAnswerYes), kAnswerYes);
  EXPECT_EQ(AskYesNo("Retry?", IsServiceMode(), kAnswerNo), kAnswerNo);
  EXPECT_TRUE(person.seen.empty());
  EXPECT_TRUE(test::WaitDialogs().empty());
  EXPECT_TRUE(work_dir.LogShows("Failed to Server Transaction Reversal Thread!"));
}

}  // namespace
}  // namespace qel
