#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QString>

namespace qel {

// Converts the dialog units the boxes are laid out in to pixels of a font: a horizontal unit
// is a quarter of the font's average character width (taken over the alphabet), a vertical
// one an eighth of its height.
class DialogUnits {
 public:
  explicit DialogUnits(const QFontMetrics& metrics)
      : base_x_((metrics.horizontalAdvance(
                     QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) +
                 26) /
                52),
        base_y_(metrics.height()) {}

  int X(int units) const { return (units * base_x_ + 2) / 4; }
  int Y(int units) const { return (units * base_y_ + 4) / 8; }
  QRect Rect(int x, int y, int width, int height) const { return QRect(X(x), Y(y), X(width), Y(height)); }

 private:
  int base_x_;
  int base_y_;
};

}  // namespace qel
