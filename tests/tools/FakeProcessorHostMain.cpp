// fake-processor-host: a processor host for the demo and the benchmark. Makes a test CA
// and a server certificate for localhost in DIR, listens on 127.0.0.1, approves every
// request (after --delay-ms), and runs until SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/FakeProcessorHost.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestPki.h"
#include "tests/tools/ProgramOptions.h"

namespace {

constexpr char kProgram[] = "fake-processor-host";
constexpr char kUsage[] =
    "usage: fake-processor-host [--port N] [--dir DIR] [--delay-ms N] [--conf FILE]\n"
    "  --port N      listen on 127.0.0.1:N (0, the default, for any free port)\n"
    "  --dir DIR     where the test CA and the certificate go (a temporary folder otherwise)\n"
    "  --delay-ms N  answer each request after N ms (default 0)\n"
    "  --conf FILE   write the matching processor.conf there\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace qel::test;
  const std::optional<ProgramOptions> options =
      ReadProgramOptions(argc, argv, {"--port", "--dir", "--delay-ms", "--conf"});
  unsigned port = 0, delay_ms = 0;
  if (!options || !ReadNumberOption(*options, "--port", 0, 65535, port) ||
      !ReadNumberOption(*options, "--delay-ms", 0, 3'600'000, delay_ms)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string conf = TextOption(*options, "--conf", "");
  // Blocked in every thread, taken by sigwait below.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::unique_ptr<TempDirectory> temporary;
  std::string dir = TextOption(*options, "--dir", "");
  if (dir.empty()) {
    temporary = std::make_unique<TempDirectory>("fake-processor-host-");
    dir = temporary->Path();
  }
  std::error_code failed;
  std::filesystem::create_directories(dir, failed);
  const std::string folder = std::filesystem::absolute(dir, failed).string();
  if (failed) return ProgramFailed(kProgram, "cannot use the folder " + dir + ": " + failed.message());
  std::string error;
  const std::unique_ptr<TestPki> pki = TestPki::Create(folder, &error);
  if (!pki) return ProgramFailed(kProgram, error);

  FakeProcessorHost host(*pki, HostCertificate::kGood);
  host.SetDefaultBehaviour(HostBehaviour::Delay(std::chrono::milliseconds(delay_ms)));
  if (!host.Start(static_cast<std::uint16_t>(port))) return ProgramFailed(kProgram, host.LastError());
  if (!conf.empty() && !WriteFileWithMode(conf, ProcessorConf(host, &host), 0600)) {
    return ProgramFailed(kProgram, "cannot write " + conf);
  }
  std::printf("fake-processor-host listening on port %u\n", static_cast<unsigned>(host.Port()));
  std::fflush(stdout);

  int signal_number = 0;
  while (sigwait(&stop_signals, &signal_number) != 0) {
  }
  host.Stop();
  return 0;
}
