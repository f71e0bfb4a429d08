// fake-processor-host: a processor host for the demo and the benchmark. Makes a test CA
// and a server certificate for localhost in DIR, listens on 127.0.0.1, approves every
// request (after --delay-ms), and runs until SIGTERM or SIGINT.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/FakeProcessorHost.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestPki.h"

namespace {

constexpr char kUsage[] =
    "usage: fake-processor-host [--port N] [--dir DIR] [--delay-ms N] [--conf FILE]\n"
    "  --port N      listen on 127.0.0.1:N (0, the default, for any free port)\n"
    "  --dir DIR     where the test CA and the certificate go (a temporary folder otherwise)\n"
    "  --delay-ms N  answer each request after N ms (default 0)\n"
    "  --conf FILE   write the matching processor.conf there\n";

struct Options {
  unsigned port = 0;
  std::string dir;
  unsigned delay_ms = 0;
  std::string conf;
};

bool ParseNumber(const std::string& text, unsigned maximum, unsigned& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && !text.empty() && value <= maximum;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (name == "--port") {
      if (!ParseNumber(value, 65535, options.port)) return std::nullopt;
    } else if (name == "--delay-ms") {
      if (!ParseNumber(value, 3'600'000, options.delay_ms)) return std::nullopt;
    } else if (name == "--dir") {
      options.dir = value;
    } else if (name == "--conf") {
      options.conf = value;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "fake-processor-host: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qel::test;
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Blocked in every thread, taken by sigwait below.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::unique_ptr<TempDirectory> temporary;
  std::string dir = options->dir;
  if (dir.empty()) {
    temporary = std::make_unique<TempDirectory>("fake-processor-host-");
    dir = temporary->Path();
  }
  std::error_code failed;
  std::filesystem::create_directories(dir, failed);
  const std::string folder = std::filesystem::absolute(dir, failed).string();
  if (failed) return Fail("cannot use the folder " + dir + ": " + failed.message());
  std::string error;
  const std::unique_ptr<TestPki> pki = TestPki::Create(folder, &error);
  if (!pki) return Fail(error);

  FakeProcessorHost host(*pki, HostCertificate::kGood);
  host.SetDefaultBehaviour(HostBehaviour::Delay(std::chrono::milliseconds(options->delay_ms)));
  if (!host.Start(static_cast<std::uint16_t>(options->port))) return Fail(host.LastError());
  if (!options->conf.empty() && !WriteFileWithMode(options->conf, ProcessorConf(host, &host), 0600)) {
    return Fail("cannot write " + options->conf);
  }
  std::printf("fake-processor-host listening on port %u\n", static_cast<unsigned>(host.Port()));
  std::fflush(stdout);

  int signal_number = 0;
  while (sigwait(&stop_signals, &signal_number) != 0) {
  }
  host.Stop();
  return 0;
}
