/*
 * Puts CWaitDialog behind the prompter and progress-box interfaces: Prompt opens a dialog on the
 * stack, shows the text, runs the prompt and closes it, while the progress box keeps its dialog
 * open from construction to destruction under a wait cursor. When CanCreate fails, Prompt returns
 * the kind and OpenWaitProgressBox returns nullptr.
 */
#include "app/desktop/WaitDialogBoxes.h"

#include <QApplication>

#include "app/desktop/WaitDialog.h"

namespace qel {
namespace {

class CWaitProgressBox : public CProgressBox {
 public:
  CWaitProgressBox() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A failed Open leaves opened_ false, so SetText does nothing, yet the destructor still
    // restores the cursor.
    opened_ = dialog_.Open(nullptr);
  }
  ~CWaitProgressBox() override {
    (void)dialog_.DestroyWindow();  // false only when it never opened
    QApplication::restoreOverrideCursor();
  }
  CWaitProgressBox(const CWaitProgressBox&) = delete;
  CWaitProgressBox& operator=(const CWaitProgressBox&) = delete;

  void SetText(const std::string& text) override {
    if (opened_) dialog_.SetText(text);
  }

 private:
  CWaitDialog dialog_;
  bool opened_ = false;
};

}  // namespace

int CWaitDialogPrompter::Prompt(const std::string& text, int kind) {
  if (!CWaitDialog::CanCreate()) return kind;
  CWaitDialog dialog;
  if (!PlaceWaitDialog(dialog)) return kind;
  dialog.SetText(text);
  const int answer = dialog.RunPrompt(kind);
  (void)dialog.DestroyWindow();  // it is open: true
  return answer;
}

std::unique_ptr<CProgressBox> OpenWaitProgressBox() {
  if (!CWaitDialog::CanCreate()) return nullptr;
  return std::make_unique<CWaitProgressBox>();
}

}  // namespace qel
