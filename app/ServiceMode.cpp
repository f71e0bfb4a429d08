/*
 * Runs the server without a window. It blocks the stop signals, enters the working directory and
 * loads the configuration. It then checks the configuration, starts the crypto service, the
 * security provider and the interfaces, and waits for a stop signal. Every return after the
 * configuration load goes through Finish, which releases the security provider and crypto and
 * stops the logger. Earlier failures return 1 directly.
 */
#include "app/ServiceMode.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/ServiceInterfaces.h"
#include "crypto/CryptoService.h"
#include "foundation/AppModes.h"
#include "foundation/ConfigStore.h"
#include "foundation/Logger.h"
#include "foundation/ProgramVersion.h"
#include "hostlink/SecurityProvider.h"
#include "platform/StopSignals.h"

namespace qel {
namespace {

// The same folder name as kLogDirectory in QELQuillonApp.h; both must change together.
constexpr char kLogDirectory[] = "VELMORA_LOGS";

bool EnterWorkDirectory(const std::string& work_dir) {
  std::error_code error;
  // An empty work_dir keeps the current directory.
  if (!work_dir.empty()) {
    std::filesystem::current_path(work_dir, error);
    if (error) {
      std::fprintf(stderr, "qel-server: cannot use working directory %s: %s\n", work_dir.c_str(),
                   error.message().c_str());
      return false;
    }
  }
  // Relative to the working directory just entered. An existing directory is no error, and a
  // failure only disables logging.
  std::filesystem::create_directory(kLogDirectory, error);
  if (error) std::fprintf(stderr, "qel-server: Unable to create Log Directory - logging disabled!\n");
  return true;
}

// The interfaces start only with a merchant configuration that was set.
bool CheckConfiguration() {
  CParamSettings defaults;
  defaults.SetDefaults();
  const CParamSettings current = g_configStore.GetParamSettings();
  // The version is checked first, so an unreadable file is reported rather than an unset one.
  if (current.GetVersion() != defaults.GetVersion()) {
    ReportStartFailure("Problem reading Configuration File - Use Setup | Merchant Parameters");
    return false;
  }
  if (current.GetParamSet().IsEqual(defaults.GetParamSet())) {
    ReportStartFailure("Configuration not Set! - Use Setup | Merchant Parameters");
    return false;
  }
  return true;
}

bool StartCrypto() {
  if (g_cryptoService.Start()) return true;
  // A refused key-material file (or missing RC4) is named plainly; the service logged it.
  const std::string fault = g_cryptoService.GetStartFault();
  g_cryptoService.Stop();
  // A named fault is only printed, since the service logged it. Otherwise the generic text is
  // logged and printed.
  if (!fault.empty()) {
    std::fprintf(stderr, "qel-server: %s\n", fault.c_str());
  } else {
    ReportStartFailure(
        "Could Not Start Crypto API \r\nEnsure that 128 bit encryption is installed.- FATAL Error!!");
  }
  return false;
}

bool StartSecurityProvider() {
  if (g_securityProvider.Initialize()) return true;
  g_securityProvider.Release();
  ReportStartFailure("Could Not Start SSPI \r\nEnsure that 128 bit encryption is installed.- FATAL Error!!");
  return false;
}

int Finish(int exit_code) {
  g_securityProvider.Release();
  g_cryptoService.Stop();
  Log(GetLogger(), "Server Shutdown . . .");
  StopLogger();
  return exit_code;
}

}  // namespace

int RunServiceMode(const AppOptions& options) {
  SetAppModes({.service_mode = true, .launcher_mode = false});
  // Done first, while this is the process's only thread.
  if (!BlockStopSignals()) {
    std::fprintf(stderr, "qel-server: cannot block the stop signals\n");
    return 1;
  }
  if (!EnterWorkDirectory(options.work_dir)) return 1;
  g_configStore.Load();
  // Short-circuits in order, so nothing after a failed step is started.
  if (!CheckConfiguration() || !StartCrypto() || !StartSecurityProvider()) return Finish(1);
  Log(GetLogger(), "Server Startup %s", kProgramVersion);
  CServiceInterfaces interfaces;
  if (!interfaces.Start(options)) return Finish(1);
  std::printf("qel-server listening on port %d\n", interfaces.GetPort());
  std::fflush(stdout);

  // Blocks the main thread until SIGTERM or SIGINT.
  const int signal_number = WaitForStopSignal();
  Log(GetLogger(), "Stop requested (signal %d)", signal_number);
  // Called explicitly because the destructor would run only after Finish has stopped the logger.
  // This way the interfaces' stop messages are still logged.
  interfaces.Stop();
  return Finish(0);
}

}  // namespace qel
