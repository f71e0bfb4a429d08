#include "app/desktop/WaitDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "app/desktop/DialogUnits.h"
#include "app/desktop/MainWindow.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramVersion.h"

namespace qel {
namespace {

// Outer size of the box and of its parts, in dialog units.
constexpr int kBoxWidth = 186;
constexpr int kBoxHeight = 66;
constexpr int kMargin = 6;
constexpr int kTextWidth = 171;
constexpr int kTextHeight = 30;
constexpr int kPleaseWaitHeight = 10;
constexpr int kButtonWidth = 25;
constexpr int kButtonHeight = 11;
constexpr int kButtonGap = 5;

void KeepPlaceWhenHidden(QWidget* widget) {
  QSizePolicy policy = widget->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  widget->setSizePolicy(policy);
}

// The framework's safe owner: the given window's top-level window; for none, the main
// window or the modal dialog in front of it.
QWidget* SafeOwner(QWidget* owner, const QWidget* self) {
  if (owner != nullptr) return owner->window();
  QWidget* main_window = GetMainWindow();
  if (main_window == nullptr) return nullptr;
  QWidget* modal = QApplication::activeModalWidget();
  return modal != nullptr && modal != self ? modal : main_window;
}

}  // namespace

CWaitDialog::CWaitDialog() : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
  const DialogUnits units(fontMetrics());
  message_ = new QLabel(this);
  message_->setObjectName(kMessageName);
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  message_->setFixedWidth(units.X(kTextWidth));
  message_->setMinimumHeight(units.Y(kTextHeight));

  please_wait_ = new QLabel(QStringLiteral("Please Wait . . ."), this);
  please_wait_->setObjectName(kPleaseWaitName);
  please_wait_->setAlignment(Qt::AlignCenter);
  please_wait_->setFixedHeight(units.Y(kPleaseWaitHeight));
  KeepPlaceWhenHidden(please_wait_);

  yes_ = new QPushButton(QStringLiteral("Yes"), this);
  no_ = new QPushButton(QStringLiteral("No"), this);
  yes_->setObjectName(kYesName);
  no_->setObjectName(kNoName);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(units.X(kButtonGap));
  buttons->addStretch();
  for (QPushButton* button : {yes_, no_}) {
    button->setFixedSize(units.X(kButtonWidth), units.Y(kButtonHeight));
    button->setAutoDefault(false);        // the default button is the prompt's, not the focus's
    button->setFocusPolicy(Qt::NoFocus);  // keys go to the box, which takes no answer from them
    button->hide();
    KeepPlaceWhenHidden(button);
    button->installEventFilter(this);  // a left-button release over it answers a prompt
    buttons->addWidget(button);
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(units.X(kMargin), units.Y(kMargin), units.X(kBoxWidth - kMargin - kTextWidth),
                             units.Y(2));
  column->setSpacing(units.Y(3));
  column->addWidget(message_);
  column->addWidget(please_wait_);
  column->addLayout(buttons);
  UpdateSize();
}

CWaitDialog::~CWaitDialog() {
  if (open_) (void)DestroyWindow();  // true: it was open
}

bool CWaitDialog::CanCreate() {
  const QCoreApplication* application = QCoreApplication::instance();
  return qobject_cast<const QApplication*>(application) != nullptr &&
         QThread::currentThread() == application->thread();
}

bool CWaitDialog::Open(QWidget* owner) {
  if (open_) return false;
  QWidget* safe_owner = SafeOwner(owner, this);
  owner_ = safe_owner;
  owner_disabled_ = false;
  if (safe_owner != nullptr && safe_owner->isEnabled()) {
    safe_owner->setEnabled(false);
    owner_disabled_ = true;
  }
  open_ = true;
  PlaceInFrontOf(safe_owner);
  show();  // stays hidden while the main window is hidden (setVisible)
  return true;
}

void CWaitDialog::SetText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  const Qt::Alignment horizontal = shown.size() <= kCentredTextLength ? Qt::AlignHCenter : Qt::AlignLeft;
  message_->setAlignment(horizontal | Qt::AlignTop);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  message_->setText(shown);
  UpdateSize();
  // A progress text is set just before the thread blocks in a step: paint it now.
  if (message_->isVisible()) message_->repaint();
}

int CWaitDialog::RunPrompt(int kind) {
  if (!open_ || prompt_loop_ != nullptr) return kind;
  if (!isVisible()) {
    explicit_show_ = true;  // a prompt is shown even while the main window is hidden
    show();
    explicit_show_ = false;
  }
  const bool ok_only = kind == kAnswerOk;
  no_->setText(ok_only ? QStringLiteral("OK") : QStringLiteral("No"));
  yes_->setDefault(false);
  no_->setDefault(false);
  (kind == kAnswerYes ? yes_ : no_)->setDefault(true);
  yes_->setVisible(!ok_only);
  no_->show();
  please_wait_->hide();

  prompt_kind_ = kind;
  answer_ = 0;
  QEventLoop loop;
  prompt_loop_ = &loop;
  // Every event of the thread is dispatched meanwhile (timers, posted calls, other
  // windows). A click ends the loop with its answer; so does the application's quit
  // (QCoreApplication::exit ends every loop of the thread and returns at once from a loop
  // started while it quits), and the box closing as the application quits.
  (void)loop.exec();  // its code says nothing the answer does not
  prompt_loop_ = nullptr;

  yes_->hide();
  no_->hide();
  please_wait_->show();
  return answer_ != 0 ? answer_ : kind;
}

bool CWaitDialog::DestroyWindow() {
  if (!open_) return false;
  open_ = false;
  if (prompt_loop_ != nullptr) prompt_loop_->exit();
  if (owner_disabled_ && owner_ != nullptr) owner_->setEnabled(true);
  owner_disabled_ = false;
  owner_ = nullptr;
  hide();
  return true;
}

void CWaitDialog::AddCaption(const QString& title) {
  const QPoint position = pos();
  const bool shown = isVisible();
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);  // no close button
  setWindowTitle(title);
  move(position);  // the frame goes where the box was; the client area keeps its size
  if (shown) show();
}

void CWaitDialog::setVisible(bool visible) {
  if (visible && !explicit_show_) {
    const QWidget* main_window = GetMainWindow();
    if (main_window != nullptr && main_window != this && !main_window->isVisible()) return;
  }
  QDialog::setVisible(visible);
}

bool CWaitDialog::eventFilter(QObject* watched, QEvent* event) {
  if (prompt_loop_ != nullptr && event->type() == QEvent::MouseButtonRelease &&
      (watched == yes_ || watched == no_)) {
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const auto* button = static_cast<const QPushButton*>(watched);
    if (mouse->button() == Qt::LeftButton && button->isVisible() && button->isEnabled() &&
        button->rect().contains(mouse->position().toPoint())) {
      answer_ = button == yes_ ? kAnswerYes : (prompt_kind_ == kAnswerOk ? kAnswerOk : kAnswerNo);
      prompt_loop_->exit();  // once the release has been dispatched
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CWaitDialog::keyPressEvent(QKeyEvent* event) {
  event->accept();  // no key answers or closes the box
}

void CWaitDialog::closeEvent(QCloseEvent* event) {
  // The window system's close (a person) does nothing; the application closing its
  // windows as it quits closes the box and ends a prompt with its kind.
  if (event->spontaneous()) {
    event->ignore();
    return;
  }
  event->accept();
  if (prompt_loop_ != nullptr) prompt_loop_->exit();
}

void CWaitDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (!windowFlags().testFlag(Qt::FramelessWindowHint)) return;  // the caption's frame is the border
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));  // the thin border of a box without a frame
}

void CWaitDialog::UpdateSize() {
  const DialogUnits units(fontMetrics());
  const int width = units.X(kBoxWidth);
  layout()->activate();
  setFixedSize(width, std::max(units.Y(kBoxHeight), layout()->totalHeightForWidth(width)));
}

void CWaitDialog::PlaceInFrontOf(QWidget* owner) {
  (void)winId();  // the native window, so that it can have an owner
  QWindow* owner_window = nullptr;
  if (owner != nullptr) {
    (void)owner->winId();
    owner_window = owner->windowHandle();
  }
  windowHandle()->setTransientParent(owner_window);
  if (owner != nullptr && owner->isVisible()) {
    move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
  }
}

bool PlaceWaitDialog(CWaitDialog& dialog) {
  if (!dialog.Open(nullptr)) return false;
  if (GetMainWindow() == nullptr) dialog.AddCaption(QString::fromLatin1(kApplicationTitle));
  return true;
}

}  // namespace qel
