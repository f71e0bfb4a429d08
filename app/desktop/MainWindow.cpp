#include "app/desktop/MainWindow.h"

#include <QPointer>
#include <QWidget>

namespace qel {

namespace {
QPointer<QWidget> g_mainWindow;  // user-interface thread only
}  // namespace

QWidget* GetMainWindow() { return g_mainWindow.data(); }

void SetMainWindow(QWidget* window) { g_mainWindow = window; }

}  // namespace qel
