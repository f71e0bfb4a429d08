// The wait dialog on the offscreen platform: how it lays out its text, the caption it gets
// before the main window exists, the owner it disables while it is open, and whether it
// shows while the main window is hidden in the notification area.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <memory>
#include <string>

#include "app/desktop/MainWindow.h"
#include "app/desktop/WaitDialog.h"
#include "app/desktop/WaitDialogBoxes.h"
#include "foundation/MessageBoxes.h"
#include "tests/desktop/PromptResponder.h"

namespace qel {
namespace {

using test::Label;

class WaitDialogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetMainWindow(nullptr);
    SetPrompter(nullptr);
  }

  // A main window as the frame makes one: shown unless the test hides it in the tray.
  QWidget& MakeMainWindow(bool shown) {
    main_window_ = std::make_unique<QWidget>();
    main_window_->resize(400, 300);
    if (shown) main_window_->show();
    SetMainWindow(main_window_.get());
    return *main_window_;
  }

  std::unique_ptr<QWidget> main_window_;
};

TEST_F(WaitDialogTest, ShortTextsAreCentredLongerOnesLeftAlignedAndLineBreaksKept) {
  const struct {
    std::string text;
    Qt::Alignment alignment;
    QString shown;
  } cases[] = {
      {std::string(40, 'x'), Qt::AlignHCenter, QString(40, 'x')},
      {std::string(41, 'x'), Qt::AlignLeft, QString(41, 'x')},
      {"", Qt::AlignHCenter, ""},
      // The line break counts: 38 letters and "\r\n" are 40 characters.
      {std::string(19, 'a') + "\r\n" + std::string(19, 'b'), Qt::AlignHCenter,
       QString(19, 'a') + "\n" + QString(19, 'b')},
      {std::string(20, 'a') + "\r\n" + std::string(19, 'b'), Qt::AlignLeft,
       QString(20, 'a') + "\n" + QString(19, 'b')},
      {"Could Not Start SSPI \r\nEnsure that 128 bit encryption is installed.- FATAL Error!!", Qt::AlignLeft,
       "Could Not Start SSPI \nEnsure that 128 bit encryption is installed.- FATAL Error!!"},
      {"There are Client connections in Process.\rAre you SURE you want to do this?", Qt::AlignLeft,
       "There are Client connections in Process.\nAre you SURE you want to do this?"},
      {"Progress: 100% <b>done</b> & more", Qt::AlignHCenter, "Progress: 100% <b>done</b> & more"},
  };
  CWaitDialog dialog;
  ASSERT_TRUE(dialog.Open(nullptr));
  QLabel* message = Label(dialog, CWaitDialog::kMessageName);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dialog.SetText(c.text);
    EXPECT_EQ(message->alignment() & Qt::AlignHorizontal_Mask, c.alignment);
    EXPECT_EQ(message->text(), c.shown);
    EXPECT_EQ(message->textFormat(), Qt::PlainText) << "a text is shown as it is, never as markup";
  }
  // A text longer than the box's three lines makes the box taller instead of being cut.
  const QSize usual = dialog.size();
  std::string long_text;
  for (int line = 0; line < 12; ++line)
    long_text += "certificate chain line " + std::to_string(line) + "\r\n";
  dialog.SetText(long_text);
  EXPECT_EQ(dialog.width(), usual.width());
  EXPECT_GT(dialog.height(), usual.height());
  EXPECT_GE(message->height(), message->heightForWidth(message->width()));
}

TEST_F(WaitDialogTest, CaptionWithTheTitleOnlyBeforeTheMainWindowExists) {
  CWaitDialog plain;
  ASSERT_TRUE(plain.Open(nullptr));
  const QSize client_size = plain.size();
  for (const bool main_window_exists : {false, true}) {
    SCOPED_TRACE(main_window_exists);
    if (main_window_exists) MakeMainWindow(true);
    CWaitDialog dialog;
    ASSERT_TRUE(PlaceWaitDialog(dialog));
    EXPECT_TRUE(dialog.isVisible());
    const test::SeenPrompt seen = test::Look(dialog);
    EXPECT_EQ(seen.has_caption_bar, !main_window_exists);
    EXPECT_EQ(dialog.windowTitle(), main_window_exists ? "" : "QELQuillon");
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint)) << "no close box";
    EXPECT_EQ(dialog.size(), client_size) << "the client area keeps its size";
    EXPECT_FALSE(PlaceWaitDialog(dialog)) << "open already";
  }
}

TEST_F(WaitDialogTest, TheOwnerTakesNoInputWhileTheBoxIsOpen) {
  QWidget& main_window = MakeMainWindow(true);
  QWidget other_window;
  other_window.show();
  QWidget* child = new QWidget(&other_window);
  const struct {
    const char* what;
    QWidget* given;
    QWidget* disabled;
  } cases[] = {
      {"no owner: the main window", nullptr, &main_window},
      {"a window", &other_window, &other_window},
      {"a child: its window", child, &other_window},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool destroy_explicitly : {true, false}) {
      {
        CWaitDialog dialog;
        ASSERT_TRUE(dialog.Open(c.given));
        EXPECT_FALSE(c.disabled->isEnabled());
        EXPECT_TRUE(dialog.isEnabled()) << "the box itself takes its clicks";
        EXPECT_EQ(dialog.windowHandle()->transientParent(), c.disabled->windowHandle()) << "in front of it";
        EXPECT_EQ(main_window.isEnabled(), c.disabled != &main_window);
        if (destroy_explicitly) {
          EXPECT_TRUE(dialog.DestroyWindow());
          EXPECT_FALSE(dialog.isVisible());
          EXPECT_FALSE(dialog.DestroyWindow()) << "closed already";
        }
      }
      EXPECT_TRUE(c.disabled->isEnabled());
    }
  }

  // A window that was disabled before stays disabled.
  main_window.setEnabled(false);
  {
    CWaitDialog dialog;
    ASSERT_TRUE(dialog.Open(nullptr));
  }
  EXPECT_FALSE(main_window.isEnabled());
  main_window.setEnabled(true);

  // A modal dialog in front of the main window becomes the owner.
  QWidget modal(&main_window, Qt::Dialog);
  modal.setWindowModality(Qt::ApplicationModal);
  modal.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &modal);
  {
    CWaitDialog dialog;
    ASSERT_TRUE(dialog.Open(nullptr));
    EXPECT_FALSE(modal.isEnabled());
  }
  EXPECT_TRUE(modal.isEnabled());
  modal.hide();

  // A message raised while the progress box is open: the main window takes input again
  // only when the progress box closes.
  std::unique_ptr<CProgressBox> progress = OpenWaitProgressBox();
  ASSERT_NE(progress, nullptr);
  {
    CWaitDialog message;
    ASSERT_TRUE(PlaceWaitDialog(message));
    EXPECT_FALSE(main_window.isEnabled());
  }
  EXPECT_FALSE(main_window.isEnabled());
  progress.reset();
  EXPECT_TRUE(main_window.isEnabled());
}

TEST_F(WaitDialogTest, WhileTheMainWindowIsInTheTrayAPromptShowsAndAProgressBoxDoesNot) {
  CWaitDialogPrompter prompter;
  SetPrompter(&prompter);
  for (const bool main_window_shown : {false, true}) {
    SCOPED_TRACE(main_window_shown);
    MakeMainWindow(main_window_shown);
    {
      std::unique_ptr<CProgressBox> progress = OpenWaitProgressBox();
      ASSERT_NE(progress, nullptr);
      progress->SetText("Shutting down Clients...");
      const std::vector<CWaitDialog*> dialogs = test::WaitDialogs();
      ASSERT_EQ(dialogs.size(), 1u);
      EXPECT_EQ(dialogs[0]->isVisible(), main_window_shown);
      ASSERT_NE(QApplication::overrideCursor(), nullptr);
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

      // A prompt while the progress box is open: shown either way.
      auto person = test::PromptResponder::Clicking(CWaitDialog::kNoName);
      ShowMessage("Error Stopping TCP/IP Accept thread!", false, false);
      ASSERT_EQ(person.seen.size(), 1u);
      EXPECT_FALSE(person.timed_out);
      EXPECT_EQ(person.seen[0].text, "Error Stopping TCP/IP Accept thread!");
      EXPECT_EQ(dialogs[0]->isVisible(), main_window_shown) << "the progress box is left as it was";
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor goes with the box";
    EXPECT_TRUE(test::WaitDialogs().empty());
  }
}

}  // namespace
}  // namespace qel
