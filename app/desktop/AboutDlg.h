#pragma once

#include <QDialog>

class QLabel;

namespace qel {

inline constexpr char kAboutCaption[] = "About";
inline constexpr char kAboutVersionText[] = "5.06.16-0001";
inline constexpr char kAboutNoticeText[] =
    "This program is protected by copyright law. Copying or passing it on, in whole or in part, "
    "without permission is not allowed.";

// The About box: an OK button, two pictures, the partner name (the merchant setting) above
// the notice text, and the version text; white background, blue texts. Its texts are
// filled when it is made. User-interface thread only.
class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  // The partner name, two line breaks and the notice; and the version text.
  QLabel* PartnerLabel() const { return partner_label_; }
  QLabel* VersionLabel() const { return version_label_; }

 private:
  QLabel* partner_label_ = nullptr;
  QLabel* version_label_ = nullptr;
};

// The Help > About command: runs the About box modally over owner.
void RunAboutDialog(QWidget* owner);

}  // namespace qel
