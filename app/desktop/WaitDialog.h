#pragma once

#include <QDialog>
#include <QPointer>
#include <string>

class QEventLoop;
class QLabel;
class QPushButton;

namespace qel {

// The one small box of the program: a progress text under "Please Wait . . .", or a
// message or question answered with its buttons. A frameless window with a thin border,
// owned by (in front of, not a child of) the window it disables while it is open.
// Only a left mouse click on a button answers a prompt; no key answers or closes it.
// While the main window exists but is hidden (in the notification area) the box stays
// hidden, unless a prompt shows it. User-interface thread only; build one only while a
// QApplication exists (CanCreate).
class CWaitDialog : public QDialog {
 public:
  // Object names of the parts, for whoever looks the box over.
  static constexpr char kMessageName[] = "message";
  static constexpr char kPleaseWaitName[] = "pleaseWait";
  static constexpr char kYesName[] = "yes";
  static constexpr char kNoName[] = "no";
  // At most this many characters are centred; a longer text is left-aligned.
  static constexpr int kCentredTextLength = 40;

  CWaitDialog();
  // Destroys the window (enabling the owner again) when it is still open.
  ~CWaitDialog() override;

  // True when a box can be built here: a QApplication exists and this is its thread.
  static bool CanCreate();

  // Takes the owner (none: the main window, or the modal dialog in front of it), disables
  // it when it was enabled, and shows the box in front of it. False when it is open already.
  [[nodiscard]] bool Open(QWidget* owner);
  // The message or progress text; "\r\n" (or a lone "\r" or "\n") breaks the line.
  void SetText(const std::string& text);
  // Shows the buttons of the kind (kAnswerOk: "OK"; kAnswerYes / kAnswerNo: Yes and No
  // with that default) and dispatches this thread's events until a button is clicked:
  // kAnswerYes, kAnswerNo, or kAnswerOk for the "OK" button. When the application quits
  // meanwhile (or is quitting already) the answer is the kind. Only on an open box.
  int RunPrompt(int kind);
  // Enables the owner again when Open disabled it, then hides the box. False when it was
  // not open.
  bool DestroyWindow();

  bool IsOpen() const { return open_; }
  // Adds the caption bar with the title, keeping the position and the client area.
  void AddCaption(const QString& title);

  // The box answers only to clicks: Enter and Escape do nothing.
  void accept() override {}
  void reject() override {}
  void setVisible(bool visible) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateSize();
  void PlaceInFrontOf(QWidget* owner);

  QLabel* message_;
  QLabel* please_wait_;
  QPushButton* yes_;
  QPushButton* no_;
  QPointer<QWidget> owner_;
  bool open_ = false;
  bool owner_disabled_ = false;  // Open disabled the owner and enables it again
  bool explicit_show_ = false;   // a prompt itself shows the box
  int prompt_kind_ = 0;
  int answer_ = 0;                     // set by the click that answers
  QEventLoop* prompt_loop_ = nullptr;  // while a prompt runs
};

// Opens the box without an owner; before the main window exists (start-up messages) it
// gets a caption bar with the application title. False when it could not be opened.
[[nodiscard]] bool PlaceWaitDialog(CWaitDialog& dialog);

}  // namespace qel
