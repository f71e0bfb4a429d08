#include "app/desktop/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>

#include "app/TrafficView.h"
#include "app/desktop/AboutDlg.h"
#include "app/desktop/DesktopImages.h"
#include "app/desktop/TrafficList.h"
#include "foundation/AppModes.h"
#include "foundation/ConfigStore.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ParamIndex.h"
#include "foundation/ProgramVersion.h"
#include "processor/HostText.h"

namespace qel {
namespace {

bool GoToTrayWhenMinimized() {
  return ParamIsYes(g_configStore.GetParamSettings().GetParamSet(), ParamIndex::kGoToSystemTrayWhenMinimized);
}

QAction* Command(QWidget* owner, const char* text, const char* status_tip, const char* tool_tip) {
  auto* action = new QAction(QString::fromLatin1(text), owner);
  action->setStatusTip(QString::fromLatin1(status_tip));
  action->setToolTip(QString::fromLatin1(tool_tip));
  return action;
}

}  // namespace

CMainFrame::CMainFrame(CQELView* view) : view_(view) {
  // The caption's close button is left out; the window manager's close still comes as a
  // close event and takes the way of File > Exit.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint);
  setWindowIcon(MainWindowIcon());
  list_ = new CTrafficList(this);
  setCentralWidget(list_);
  CreateMenusAndBars();
  SetCaption(view_ ? view_->GetTitle() : std::string());
  resize(kInitialWidth, kInitialHeight);
  (void)UpdateTrayIcon(true);  // without a tray the frame works all the same
}

CMainFrame::~CMainFrame() { (void)UpdateTrayIcon(false); }  // removing always succeeds

void CMainFrame::CreateMenusAndBars() {
  QAction* exit = Command(this, "E&xit", "Closes the program", "Exit");
  connect(exit, &QAction::triggered, this, [this] { OnClose(); });
  QAction* setup = Command(this, "&Setup Information", "Setup Parameters", "Setup");
  setup->setIcon(SetupCommandIcon());
  connect(setup, &QAction::triggered, this, [this] {
    if (view_) view_->OnSetup();
  });
  QAction* about = Command(this, "&About", "Shows the program's version", "About");
  about->setIcon(AboutCommandIcon());
  connect(about, &QAction::triggered, this, [this] { RunAboutDialog(this); });

  menuBar()->addMenu(QStringLiteral("&File"))->addAction(exit);
  menuBar()->addMenu(QStringLiteral("Setup"))->addAction(setup);
  menuBar()->addMenu(QStringLiteral("&Help"))->addAction(about);

  auto* toolbar = new QToolBar(QStringLiteral("Toolbar"), this);
  toolbar->setObjectName(QStringLiteral("toolbar"));
  toolbar->setIconSize(QSize(16, 16));
  toolbar->setMovable(true);
  toolbar->setAllowedAreas(Qt::AllToolBarAreas);
  toolbar->addAction(setup);
  toolbar->addSeparator();
  toolbar->addAction(about);
  addToolBar(Qt::TopToolBarArea, toolbar);

  // "Ready" while no command's status tip covers it.
  statusBar()->addWidget(new QLabel(QStringLiteral("Ready")), 1);
}

void CMainFrame::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void CMainFrame::OnClose() {
  if (closed_ || closing_) return;
  if (view_ && view_->IsBusy()) return;  // its progress box holds the window until it ends
  closing_ = true;
  const bool close = !view_ || view_->OnStopRequest() == 0 ||
                     AskYesNo(kRequestsInProcessText, IsServiceMode(), kAnswerYes) == kAnswerYes;
  closing_ = false;
  if (!close) return;
  (void)UpdateTrayIcon(false);  // removing always succeeds
  closed_ = true;
  (void)QMainWindow::close();  // the close event is let pass now
  if (closed_handler_) closed_handler_();
}

void CMainFrame::OnSize(bool minimised) {
  if (minimised && GoToTrayWhenMinimized() && IsTrayIconShown()) hide();
}

void CMainFrame::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
  const bool restores = reason == QSystemTrayIcon::DoubleClick ||
                        (reason == QSystemTrayIcon::Trigger && !TrayReportsDoubleClicks());
  if (!restores || !GoToTrayWhenMinimized()) return;
  showNormal();
  raise();
  activateWindow();
}

bool CMainFrame::UpdateTrayIcon(bool add) {
  if (!add) {
    tray_icon_.reset();
    return true;
  }
  if (!tray_icon_) {
    tray_icon_ = std::make_unique<QSystemTrayIcon>(TrayIconImage());
    tray_icon_->setToolTip(QString::fromLatin1(kProgramVersion));
    connect(tray_icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { OnTrayActivated(reason); });
  }
  tray_icon_->show();
  return IsTrayIconShown();
}

bool CMainFrame::IsTrayIconShown() const {
  return tray_icon_ && tray_icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

bool CMainFrame::TrayReportsDoubleClicks() const {
  // Qt's window for the icon in an XEmbed tray; with a StatusNotifier tray there is none.
  const QWidgetList windows = QApplication::topLevelWidgets();
  return std::any_of(windows.begin(), windows.end(),
                     [](const QWidget* window) { return window->inherits("QSystemTrayIconSys"); });
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();
    return;
  }
  // Alt+F4 and the window manager's close: the close runs once this event is over (its
  // own close of the frame cannot happen inside it).
  event->ignore();
  QMetaObject::invokeMethod(
      this, [this] { OnClose(); }, Qt::QueuedConnection);
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  // Hidden after the state change is over; by then the state may have changed again.
  QMetaObject::invokeMethod(
      this, [this] { OnSize(isMinimized()); }, Qt::QueuedConnection);
}

}  // namespace qel
