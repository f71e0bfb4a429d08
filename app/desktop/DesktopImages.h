#pragma once

#include <QIcon>
#include <QPixmap>

namespace qel {

// The desktop program's own small pictures, drawn in code (nothing is loaded from files).
// A QGuiApplication must exist; user-interface thread only.

// The main window's icon (a payment card), and the same card at 16 x 16 for the tray.
QIcon MainWindowIcon();
QIcon TrayIconImage();
// The 16 x 16 toolbar buttons: Setup (three sliders) and About (an "i" in a circle).
QIcon SetupCommandIcon();
QIcon AboutCommandIcon();
// The About box's two pictures: a wide banner and a small badge.
QPixmap AboutBannerPicture();
QPixmap AboutBadgePicture();

}  // namespace qel
