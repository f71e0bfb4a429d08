#include "app/ServiceMode.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "clients/ClientListener.h"
#include "crypto/CryptoService.h"
#include "foundation/ConfigStore.h"
#include "foundation/Logger.h"
#include "foundation/ProgramVersion.h"
#include "platform/Socket.h"
#include "platform/StopSignals.h"
#include "platform/SystemErrorText.h"

namespace qel {
namespace {

constexpr char kLogDirectory[] = "VELMORA_LOGS";

// Logs the text and prints it for whoever started the program.
void ReportStartFailure(const std::string& text) {
  Log(GetLogger(), "%s", text.c_str());
  std::fprintf(stderr, "qel-server: %s\n", text.c_str());
}

bool EnterWorkDirectory(const std::string& work_dir) {
  std::error_code error;
  if (!work_dir.empty()) {
    std::filesystem::current_path(work_dir, error);
    if (error) {
      std::fprintf(stderr, "qel-server: cannot use working directory %s: %s\n", work_dir.c_str(),
                   error.message().c_str());
      return false;
    }
  }
  std::filesystem::create_directory(kLogDirectory, error);
  if (error) std::fprintf(stderr, "qel-server: Unable to create Log Directory - logging disabled!\n");
  return true;
}

// The interfaces start only with a merchant configuration that was set.
bool CheckConfiguration() {
  CParamSettings defaults;
  defaults.SetDefaults();
  const CParamSettings current = g_configStore.GetParamSettings();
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
  if (!fault.empty()) {
    std::fprintf(stderr, "qel-server: %s\n", fault.c_str());
  } else {
    ReportStartFailure(
        "Could Not Start Crypto API \r\nEnsure that 128 bit encryption is installed.- FATAL Error!!");
  }
  return false;
}

// The limits the command line set; the listener's defaults otherwise.
void SetClientLimits(CClientListener& listener, const AppOptions& options) {
  if (options.max_connections > 0) listener.SetMaxConnections(options.max_connections);
  if (options.max_login_connections > 0) listener.SetMaxOpeningConnections(options.max_login_connections);
  if (options.max_pending > 0) {
    ClientSessionLimits limits;
    limits.max_pending = static_cast<std::size_t>(options.max_pending);
    listener.SetSessionLimits(limits);
  }
}

std::unique_ptr<CClientListener> StartListener(const AppOptions& options) {
  const int port = options.port;
  auto listener = std::make_unique<CClientListener>();
  SetClientLimits(*listener, options);
  if (const int result = listener->Start(port); result != 0) {
    const std::uint32_t error = LastSocketError();
    Log(GetLogger(), "Failed to initialize TCP/IP Server interface return code: %d.", result);
    const std::string error_text = SystemErrorText(error);  // ends in CR LF when known
    std::fprintf(stderr, "qel-server: Failed to start TCP/IP Server! Port %d: [%u] %s", port, error,
                 error_text.empty() ? "\n" : error_text.c_str());
    return nullptr;
  }
  Log(GetLogger(), "TCP/IP Server initialized successfully.");
  Log(GetLogger(), "Interfaces initialized successfully.");
  return listener;
}

void StopListener(std::unique_ptr<CClientListener> listener) {
  if (listener->Stop() == 1) Log(GetLogger(), "Error Stopping TCP/IP Accept thread!");
  listener->SetShuttingDown();
  listener.reset();  // waits until every connection has ended
  Log(GetLogger(), "Interfaces Stopped.");
}

int Finish(int exit_code) {
  g_cryptoService.Stop();
  Log(GetLogger(), "Server Shutdown . . .");
  StopLogger();
  return exit_code;
}

}  // namespace

int RunServiceMode(const AppOptions& options) {
  if (!BlockStopSignals()) {
    std::fprintf(stderr, "qel-server: cannot block the stop signals\n");
    return 1;
  }
  if (!EnterWorkDirectory(options.work_dir)) return 1;
  g_configStore.Load();
  if (!CheckConfiguration() || !StartCrypto()) return Finish(1);
  Log(GetLogger(), "Server Startup %s", kProgramVersion);
  std::unique_ptr<CClientListener> listener = StartListener(options);
  if (!listener) return Finish(1);
  std::printf("qel-server listening on port %d\n", listener->GetPort());
  std::fflush(stdout);

  const int signal_number = WaitForStopSignal();
  Log(GetLogger(), "Stop requested (signal %d)", signal_number);
  StopListener(std::move(listener));
  return Finish(0);
}

}  // namespace qel
