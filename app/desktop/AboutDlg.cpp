/*
 * Builds the About box in dialog units from the window font, placing an OK button, two drawn
 * pictures and two blue word-wrapped labels at fixed rectangles. The partner name is read from the
 * configuration store once, when the box is made, so a later change shows only in a new box.
 * RunAboutDialog makes the box on the stack and runs it modally.
 */
#include "app/desktop/AboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "app/desktop/DesktopImages.h"
#include "app/desktop/DialogUnits.h"
#include "foundation/ConfigStore.h"
#include "foundation/ParamIndex.h"

namespace qel {
namespace {

QLabel* Picture(QWidget* parent, const QPixmap& pixmap, const QRect& area) {
  auto* picture = new QLabel(parent);
  picture->setPixmap(pixmap);
  picture->setAlignment(Qt::AlignCenter);
  picture->setGeometry(area);
  return picture;
}

// A centred static text in blue on the box's white.
QLabel* BlueText(QWidget* parent, const QString& text, const QRect& area) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // the partner name is the merchant's text, never markup
  label->setText(text);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  label->setPalette(palette);
  label->setGeometry(area);
  return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromLatin1(kAboutCaption));
  // Sizes and rectangles are in dialog units scaled by the font's metrics, so the layout grows
  // with the font.
  const DialogUnits units(fontMetrics());
  setFixedSize(QSize(units.X(235), units.Y(198)));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  // Without autofill the white window colour in the palette would not be painted.
  setAutoFillBackground(true);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setGeometry(units.Rect(196, 7, 32, 14));
  // As the default button, Enter closes the box through accept.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  Picture(this, AboutBannerPicture(), units.Rect(51, 27, 133, 22));
  Picture(this, AboutBadgePicture(), units.Rect(90, 75, 55, 15));
  const std::string partner =
      g_configStore.GetParamSettings().GetParamSet().GetValue(ParamIndex::kPartnerName);
  partner_label_ = BlueText(this, QString::fromStdString(partner + "\n\n" + kAboutNoticeText),
                            units.Rect(26, 99, 182, 49));
  // Both labels are kept so callers can read their texts through PartnerLabel and VersionLabel.
  version_label_ = BlueText(this, QString::fromLatin1(kAboutVersionText), units.Rect(31, 177, 173, 8));
}

void RunAboutDialog(QWidget* owner) {
  CAboutDlg box(owner);
  (void)box.exec();  // only OK closes it; nothing follows from the answer
}

}  // namespace qel
