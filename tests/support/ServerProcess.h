#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDirectory.h"
#include "tests/support/TestServerFiles.h"

namespace qel::test {

// A qel-server process in a temp working directory of its own, on a free port.
// Start writes the demo configuration, fresh key material (mode 0600) and a
// processor.conf naming hosts that refuse every connection, unless the test wrote its
// own files first, starts the program in service mode with --workdir, --port 0 and a
// lock folder of its own (--lock-dir, inside the working directory unless set), and
// waits for its "listening on port" line. The destructor ends a running server
// (SIGKILL) and removes the directory. One test thread.
class ServerProcess {
 public:
  explicit ServerProcess(std::string server_binary);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const std::string& WorkDir() const { return work_dir_.Path(); }
  const PosKeyMaterial& Keys() const { return key_material_.login; }
  // Writes a file into the working directory (before Start) with the given mode.
  [[nodiscard]] bool WriteFile(const std::string& name, const std::string& text, unsigned mode = 0600);

  // The lock folder (single-instance locks and the query socket); before Start. Servers
  // given the same folder are instances of the same machine.
  void SetLockDir(const std::string& folder) { lock_dir_ = folder; }
  const std::string& LockDir() const { return lock_dir_; }
  // Without service mode the program runs in desktop mode; before Start.
  void SetServiceMode(bool service_mode) { service_mode_ = service_mode; }
  // An environment variable of the program's own (a desktop instance's display, say):
  // value, or none when value is empty; the rest is the test's environment. Before Start.
  void SetEnvironment(const std::string& name, const std::string& value) {
    environment_changes_.emplace_back(name, value);
  }

  // Starts the server; extra_args go after the working directory and port options.
  // True once it listens; false when it ended or did not listen within the time.
  [[nodiscard]] bool Start(const std::string& extra_args = "",
                           std::chrono::seconds timeout = std::chrono::seconds(60));
  // Starts the program without waiting for anything: false when it could not be run.
  [[nodiscard]] bool Launch(const std::string& extra_args = "");
  // Waits until the output holds text: false when the program ended first or the time
  // passed.
  [[nodiscard]] bool WaitForOutput(const std::string& text,
                                   std::chrono::seconds timeout = std::chrono::seconds(60));
  // Waits until the log holds text (read every few milliseconds; another process writes
  // it): false when the time passed.
  [[nodiscard]] bool WaitForLog(const std::string& text,
                                std::chrono::seconds timeout = std::chrono::seconds(30));
  std::uint16_t Port() const { return port_; }
  // The running server's process id; -1 when none runs.
  int Pid() const { return pid_; }
  // The server's descriptor limit (RLIMIT_NOFILE), set before Start; 0 keeps the test's.
  void SetDescriptorLimit(int limit) { descriptor_limit_ = limit; }
  // The server's file mode creation mask (umask), set before Start; the test's when not set.
  void SetFileCreationMask(unsigned mask) { file_creation_mask_ = static_cast<int>(mask); }
  // Everything the program wrote to stdout and stderr so far.
  std::string Output();

  // Sends the signal and waits for the exit: the exit code, 128 + signal when it was
  // killed by one, or -1 when it did not end within the time.
  [[nodiscard]] int Stop(int signal_number, std::chrono::seconds timeout = std::chrono::seconds(30));
  // Waits for a server that ends by itself (a failed start); as Stop. Once the
  // process has ended, its exit code.
  [[nodiscard]] int WaitForExit(std::chrono::seconds timeout = std::chrono::seconds(30));

  // The most memory the process held at once (its peak resident set, kB), once it has
  // ended and been waited for; -1 before.
  long PeakMemoryKb() const { return peak_memory_kb_; }

  // The text of every daily log file of the working directory.
  std::string ReadLogs() const;

 private:
  void ReadAvailableOutput(int timeout_ms);
  // Takes the exit of a process that has ended (its exit code, peak memory and last
  // output); false while it runs.
  bool Reaped();

  std::string server_binary_;
  TempDirectory work_dir_{"qel-e2e-"};
  std::string lock_dir_ = work_dir_.Path("run");
  bool service_mode_ = true;
  std::vector<std::pair<std::string, std::string>> environment_changes_;
  KeyMaterialFile key_material_;
  int pid_ = -1;
  int exit_code_ = -1;        // once the process has been waited for
  long peak_memory_kb_ = -1;  // likewise
  int output_fd_ = -1;
  std::string output_;
  std::uint16_t port_ = 0;
  int descriptor_limit_ = 0;
  int file_creation_mask_ = -1;  // -1: the test's
};

}  // namespace qel::test
