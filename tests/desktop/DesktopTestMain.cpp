#include <gtest/gtest.h>

#include <QApplication>

// The window tests run on Qt's offscreen platform unless the caller chose another one
// (a display under Xvfb, say); one QApplication serves every test of the program.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
