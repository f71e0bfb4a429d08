/*
 * Paints the desktop's icons and About pictures at run time with QPainter rather than loading
 * image files. Drawn makes a transparent antialiased pixmap and runs a painting lambda on it, and
 * PaintCard draws the shared card motif scaled to any rectangle, which the window icon, tray icon
 * and both About pictures reuse.
 */
#include "app/desktop/DesktopImages.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qel {
namespace {

const QColor kCardBlue(0, 70, 160);
const QColor kStripe(20, 20, 40);
const QColor kChipGold(230, 180, 40);

// A transparent pixmap of the size, painted by paint.
template <typename Paint>
QPixmap Drawn(int width, int height, Paint paint) {
  QPixmap pixmap(width, height);
  // Filled transparent first, since a new QPixmap's contents are undefined.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter);
  return pixmap;
}

// A payment card filling the rectangle: blue body, dark stripe, gold chip.
void PaintCard(QPainter& painter, const QRectF& area) {
  const double w = area.width();
  const double h = area.height();
  painter.setPen(Qt::NoPen);
  painter.setBrush(kCardBlue);
  // Corner radii are 10% of each side, so the card keeps its shape at every size.
  painter.drawRoundedRect(area, w * 0.1, h * 0.1);
  painter.setBrush(kStripe);
  painter.drawRect(QRectF(area.left(), area.top() + h * 0.2, w, h * 0.18));
  painter.setBrush(kChipGold);
  painter.drawRect(QRectF(area.left() + w * 0.14, area.top() + h * 0.55, w * 0.24, h * 0.22));
}

QPixmap CardPixmap(int size) {
  return Drawn(size, size, [size](QPainter& painter) {
    // For size 16: margin 1, so the card is 14 wide and 9.92 high from (1, 3.2), centred
    // horizontally and starting at 20% of the height.
    const double margin = size / 16.0;
    PaintCard(painter, QRectF(margin, size * 0.2, size - 2 * margin, size * 0.62));
  });
}

}  // namespace

QIcon MainWindowIcon() {
  QIcon icon;
  // Three sizes let Qt pick the nearest pixmap for each place the icon is shown.
  for (const int size : {16, 32, 48}) icon.addPixmap(CardPixmap(size));
  return icon;
}

QIcon TrayIconImage() { return QIcon(CardPixmap(16)); }

QIcon SetupCommandIcon() {
  return QIcon(Drawn(16, 16, [](QPainter& painter) {
    painter.setPen(QPen(QColor(90, 90, 90), 1.5));
    for (const int y : {4, 8, 12}) painter.drawLine(QPointF(2, y), QPointF(14, y));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCardBlue);
    const int knobs[][2] = {{5, 4}, {11, 8}, {7, 12}};
    // Each knob is 3 by 5 centred on its point, e.g. (5, 4) spans x 3.5 to 6.5 and y 1.5 to 6.5.
    for (const auto& knob : knobs) painter.drawRect(QRectF(knob[0] - 1.5, knob[1] - 2.5, 3, 5));
  }));
}

QIcon AboutCommandIcon() {
  return QIcon(Drawn(16, 16, [](QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCardBlue);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(7, 3.5, 2, 2));
    painter.drawRect(QRectF(7, 6.5, 2, 6));
  }));
}

QPixmap AboutBannerPicture() {
  return Drawn(200, 36, [](QPainter& painter) {
    QLinearGradient fade(0, 0, 200, 0);
    fade.setColorAt(0, kCardBlue);
    fade.setColorAt(1, QColor(120, 170, 230));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fade);
    painter.drawRoundedRect(QRectF(0, 0, 200, 36), 6, 6);
    // Three white-framed cards step 26 px right from x 118; each card sits 2 px inside its 22 by
    // 20 frame.
    for (int i = 0; i < 3; ++i) {
      painter.setBrush(Qt::white);
      painter.drawRoundedRect(QRectF(118 + i * 26, 8, 22, 20), 2, 2);
      PaintCard(painter, QRectF(120 + i * 26, 10, 18, 16));
    }
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(12, 10, 16, 16));
    painter.setBrush(kChipGold);
    painter.drawEllipse(QRectF(16, 14, 8, 8));
  });
}

QPixmap AboutBadgePicture() {
  return Drawn(82, 24, [](QPainter& painter) {
    painter.setPen(QPen(kCardBlue, 1.5));
    painter.setBrush(QColor(235, 242, 252));
    painter.drawRoundedRect(QRectF(1, 1, 80, 22), 5, 5);
    PaintCard(painter, QRectF(8, 4, 22, 16));
    // A green check mark right of the card, drawn as an open path with no fill.
    QPainterPath check;
    check.moveTo(44, 12);
    check.lineTo(50, 18);
    check.lineTo(62, 6);
    painter.setPen(QPen(QColor(30, 140, 60), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
  });
}

}  // namespace qel
