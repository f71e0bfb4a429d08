// The main frame without running interfaces: its commands, texts and bars, the caption
// and the list fed by the traffic view, the About command, and the tray rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <optional>

#include "app/TrafficView.h"
#include "app/desktop/AboutDlg.h"
#include "foundation/ParamIndex.h"
#include "tests/app/AppTestSupport.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/ProcessServices.h"
#include "tests/support/TestServerFiles.h"

namespace qel {
namespace {

class MainFrameTest : public ::testing::Test {
 protected:
  // The demo configuration with the partner name and the tray setting.
  void LoadConfig(const std::string& partner, const std::string& go_to_tray) {
    ASSERT_TRUE(test::LoadMerchantConfig(
        work_dir_.Path(), test::WithParameters(test::DemoMerchantConfig(),
                                               {{ParamIndex::kPartnerName, partner},
                                                {ParamIndex::kGoToSystemTrayWhenMinimized, go_to_tray}})));
  }

  test::WorkingDirectory work_dir_;
};

TEST_F(MainFrameTest, MenusToolbarAndStatusBarCarryTheCommandsAndTheirTexts) {
  CMainFrame frame(nullptr);
  std::vector<QString> menus;
  for (QAction* menu : frame.menuBar()->actions()) menus.push_back(menu->text());
  EXPECT_EQ(menus, (std::vector<QString>{"&File", "Setup", "&Help"}));
  const struct {
    const char* menu;
    const char* command;
    const char* status_tip;
    const char* tool_tip;
  } commands[] = {
      {"&File", "E&xit", "Closes the program", "Exit"},
      {"Setup", "&Setup Information", "Setup Parameters", "Setup"},
      {"&Help", "&About", "Shows the program's version", "About"},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.command);
    QAction* action = test::MenuCommand(frame, c.menu, c.command);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->statusTip(), c.status_tip);
    EXPECT_EQ(action->toolTip(), c.tool_tip);
  }

  // The toolbar: Setup, a separator, About, with 16 x 16 pictures of their own.
  auto* toolbar = frame.findChild<QToolBar*>();
  ASSERT_NE(toolbar, nullptr);
  EXPECT_EQ(toolbar->iconSize(), QSize(16, 16));
  const QList<QAction*> buttons = toolbar->actions();
  ASSERT_EQ(buttons.size(), 3);
  EXPECT_EQ(buttons[0], test::MenuCommand(frame, "Setup", "&Setup Information"));
  EXPECT_TRUE(buttons[1]->isSeparator());
  EXPECT_EQ(buttons[2], test::MenuCommand(frame, "&Help", "&About"));
  for (QAction* button : {buttons[0], buttons[2]}) {
    EXPECT_FALSE(button->icon().pixmap(16, 16).isNull()) << button->text().toStdString();
  }

  // "Ready" while idle; a command's status tip covers it and goes again.
  QStatusBar* status = frame.statusBar();
  auto* ready = status->findChild<QLabel*>();
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->text(), "Ready");
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  EXPECT_TRUE(ready->isVisible());
  buttons[0]->showStatusText(&frame);
  EXPECT_EQ(status->currentMessage(), "Setup Parameters");
  EXPECT_FALSE(ready->isVisible());
  status->clearMessage();
  EXPECT_TRUE(ready->isVisible());

  EXPECT_FALSE(frame.windowFlags().testFlag(Qt::WindowCloseButtonHint))
      << "the caption's close button is off";
  EXPECT_TRUE(frame.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(frame.windowIcon().isNull());
  ASSERT_NE(frame.GetTrayIcon(), nullptr);
  EXPECT_EQ(frame.GetTrayIcon()->toolTip(), "GH 5.16");
  EXPECT_FALSE(frame.GetTrayIcon()->icon().pixmap(16, 16).isNull());

  EXPECT_EQ(frame.centralWidget(), &frame.GetTrafficList());
  EXPECT_EQ(frame.GetTrafficList().columnCount(), 1);
  EXPECT_EQ(frame.GetTrafficList().headerItem()->text(0), "Internet Traffic");
  EXPECT_EQ(frame.windowTitle(), "") << "without a view nobody writes the caption";
}

TEST_F(MainFrameTest, TheCaptionAndTheListShowWhatTheViewWritesAndSetupRunsTheViewsSetup) {
  LoadConfig("Demo Partner", "N");
  CQELView::Settings settings;
  settings.runtime_folder = work_dir_.Path();
  CQELView view(settings);
  CMainFrame frame(&view);
  test::FrameViewWindow glue(view, frame);
  frame.show();
  EXPECT_EQ(frame.windowTitle(), "QELQuillon") << "the view's title from the start, no document name";
  view.ShowOffline();
  EXPECT_EQ(frame.windowTitle(), "Sorvane Demo Partner OFFLINE       OFFLINE");
  EXPECT_TRUE(frame.windowFilePath().isEmpty());
  frame.SetCaption("  Sorvane Demo Partner  #Requests-> 0    #Sockets-> 0     10:11:12");
  EXPECT_EQ(frame.windowTitle(), "  Sorvane Demo Partner  #Requests-> 0    #Sockets-> 0     10:11:12");

  view.AddTrafficLine("Sending Auth Request (IP) to VureroDorarurev.");
  view.AddTrafficLine("Auth Response Received (IP) from VureroDorarurev.");
  EXPECT_EQ(frame.GetTrafficList().Lines(), view.GetLines());

  // The Setup command, from the menu and from the toolbar, runs the view's setup (the
  // setup dialog answers Cancel: nothing else happens).
  test::MenuCommand(frame, "Setup", "&Setup Information")->trigger();
  EXPECT_EQ(glue.setup_runs, 1);
  QAction* setup = frame.findChild<QToolBar*>()->actions().front();
  QWidget* button = frame.findChild<QToolBar*>()->widgetForAction(setup);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(glue.setup_runs, 2);
  EXPECT_EQ(view.GetListenerPort(), -1);
}

TEST_F(MainFrameTest, AboutCommandRunsTheAboutBoxUntilOk) {
  LoadConfig("Demo Partner", "N");
  CMainFrame frame(nullptr);
  frame.show();
  std::string caption;
  std::string version;
  // Runs inside the box's own event loop: reads it and clicks its OK button.
  QTimer::singleShot(0, &frame, [&] {
    auto* box = dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget());
    if (box == nullptr) return;  // the test fails below: the loop would not end
    caption = box->windowTitle().toStdString();
    version = box->VersionLabel()->text().toStdString();
    QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
  });
  test::MenuCommand(frame, "&Help", "&About")->trigger();  // returns once the box is closed
  EXPECT_EQ(caption, "About");
  EXPECT_EQ(version, "5.06.16-0001");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A frame whose tray icon sits in a tray (the offscreen platform has none) or not, in a
// tray that reports double-clicks or not (unset: the frame's own finding).
class TrayFrame : public CMainFrame {
 public:
  TrayFrame(bool in_tray, std::optional<bool> reports_double_clicks)
      : CMainFrame(nullptr), in_tray_(in_tray), reports_double_clicks_(reports_double_clicks) {}

 protected:
  bool IsTrayIconShown() const override { return in_tray_; }
  bool TrayReportsDoubleClicks() const override {
    return reports_double_clicks_.value_or(CMainFrame::TrayReportsDoubleClicks());
  }

 private:
  const bool in_tray_;
  const std::optional<bool> reports_double_clicks_;
};

TEST_F(MainFrameTest, MinimisingGoesToTheTrayAndAClickTheTrayReportsComesBackOnlyWithY) {
  const struct {
    const char* what;
    const char* setting;
    bool in_tray;
    std::optional<bool> reports_double_clicks;
    bool minimise_hides;
    bool single_click_restores;  // a left click (Trigger)
    bool double_click_restores;
  } cases[] = {
      {"Y in a tray with double-clicks", "Y", true, true, true, false, true},
      {"N in a tray with double-clicks", "N", true, true, false, false, false},
      // A StatusNotifier tray tells of single clicks only.
      {"Y in a tray of single clicks", "Y", true, false, true, true, true},
      {"N in a tray of single clicks", "N", true, false, false, false, false},
      // No window of Qt's own in a tray (as on the offscreen platform): single clicks only.
      {"Y in a tray Qt does not draw in", "Y", true, std::nullopt, true, true, true},
      // Nowhere to come back from: minimised as usual, never hidden for good.
      {"Y without a tray", "Y", false, true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadConfig(" ", c.setting);
    TrayFrame frame(c.in_tray, c.reports_double_clicks);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();  // the state change is taken up after its event
    EXPECT_EQ(frame.isVisible(), !c.minimise_hides);
    EXPECT_TRUE(frame.isMinimized());

    // Clicks arrive from the tray icon itself.
    QSystemTrayIcon* tray = frame.GetTrayIcon();
    ASSERT_NE(tray, nullptr);
    for (const auto reason : {QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Context}) {
      emit tray->activated(reason);
      QCoreApplication::processEvents();
      EXPECT_EQ(frame.isVisible(), !c.minimise_hides) << "another button does nothing";
      EXPECT_TRUE(frame.isMinimized());
    }
    const auto expect_restored = [&frame](bool restored, const char* click) {
      if (restored) {
        EXPECT_TRUE(frame.isVisible()) << click;
        EXPECT_FALSE(frame.isMinimized()) << click;
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame)) << click;
      } else {
        EXPECT_TRUE(frame.isMinimized()) << click << " does nothing";
      }
    };
    emit tray->activated(QSystemTrayIcon::Trigger);
    QCoreApplication::processEvents();
    expect_restored(c.single_click_restores, "a single click");
    if (c.single_click_restores) continue;
    EXPECT_EQ(frame.isVisible(), !c.minimise_hides);
    emit tray->activated(QSystemTrayIcon::DoubleClick);
    QCoreApplication::processEvents();
    expect_restored(c.double_click_restores, "a double-click");
    if (!c.double_click_restores) {
      EXPECT_EQ(frame.isVisible(), !c.minimise_hides);
    }
  }
}

}  // namespace
}  // namespace qel
