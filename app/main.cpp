#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/AppOptions.h"
#include "app/QELQuillonApp.h"
#include "app/desktop/DesktopDisplay.h"
#include "app/desktop/DesktopWindow.h"
#include "app/desktop/WaitDialogBoxes.h"
#include "foundation/Logger.h"
#include "platform/BoundedThread.h"
#include "platform/StopSignals.h"

namespace {

// The working directory holds the logs, the configuration, the key store and the key
// material; a relative lock folder is taken relative to where the program was started.
bool EnterWorkDirectory(qel::AppOptions& options) {
  std::error_code error;
  if (!options.lock_dir.empty())
    options.lock_dir = std::filesystem::absolute(options.lock_dir, error).string();
  if (options.work_dir.empty()) return true;
  std::filesystem::current_path(options.work_dir, error);
  if (!error) return true;
  std::fprintf(stderr, "qel-server: cannot use working directory %s: %s\n", options.work_dir.c_str(),
               error.message().c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  qel::AppOptions options;
  std::string error_text;
  if (!qel::ParseAppOptions(argc, argv, options, error_text)) {
    std::fprintf(stderr, "qel-server: %s\n%s\n", error_text.c_str(), qel::kUsageText);
    return 2;
  }
  // Before any thread exists, so that every thread inherits the mask and the stop
  // signals wait for the event loop.
  if (!qel::BlockStopSignals()) {
    std::fprintf(stderr, "qel-server: cannot block the stop signals\n");
    return 1;
  }
  if (!EnterWorkDirectory(options)) return 1;

  // Desktop mode runs a QApplication and shows its messages and questions in wait dialogs
  // (the single-instance message included); service mode needs no display.
  if (!options.service_mode && !qel::DesktopDisplayNamed()) {
    std::fprintf(stderr, "qel-server: %s\n", qel::kNoDisplayText);
    return 1;
  }
  const std::unique_ptr<QCoreApplication> application = options.service_mode
                                                            ? std::make_unique<QCoreApplication>(argc, argv)
                                                            : std::make_unique<QApplication>(argc, argv);
  qel::CWaitDialogPrompter prompter;
  if (!options.service_mode) qel::SetPrompter(&prompter);

  qel::theApp.SetOptions(options);
  if (!options.service_mode) qel::InstallDesktopWindow(qel::theApp);
  if (qel::theApp.InitInstance()) QCoreApplication::exec();
  const int exit_code = qel::theApp.ExitInstance();
  qel::SetPrompter(nullptr);
  qel::StopLogger();
  // A thread a stop gave up on may still use the process-wide objects (the stores, the
  // host list): the process ends without destroying them.
  if (qel::ThreadsLeftRunning()) std::_Exit(exit_code);
  return exit_code;
}
