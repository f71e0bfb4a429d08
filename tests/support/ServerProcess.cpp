/*
 * Runs the server binary as a child process for end-to-end tests. Launch writes any missing
 * configuration, builds argv and the environment before forking, and points the child's stdout and
 * stderr at a pipe whose output is gathered into output_ by polled reads. Start waits for the
 * listening line and takes the port from it. Reaped collects the exit status and peak memory with
 * wait4; Stop, WaitForExit and WaitForOutput all poll through it, and pid_ becomes -1 once the
 * child has been waited for.
 */
#include "tests/support/ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/FakeProcessorHost.h"
#include "tests/support/QtThreadSanitizer.h"

namespace qel::test {
namespace {

constexpr char kListeningLine[] = "listening on port ";

// Splits on whitespace with no quoting, so no single argument can contain a space.
std::vector<std::string> SplitArgs(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> args;
  for (std::string arg; stream >> arg;) args.push_back(arg);
  return args;
}

// The test's environment with the changes: a name given an empty value is left out.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::string> entries;
  // Entries whose name is among the changes are dropped, then each change with a non-empty value
  // is appended: a change ("DISPLAY", "") removes DISPLAY altogether.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool changed = false;
    for (const auto& change : changes) changed = changed || change.first == name;
    if (!changed) entries.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (!value.empty()) entries.push_back(name + "=" + value);
  }
  return entries;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL (9) reports 137, the shell's convention; -1 covers any other status.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ServerProcess::ServerProcess(std::string server_binary)
    : server_binary_(std::move(server_binary)), key_material_(RandomKeyMaterial()) {}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    // SIGKILL cannot be caught or ignored, so the blocking waitpid returns and no zombie is left.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_fd_ >= 0) close(output_fd_);
}

bool ServerProcess::WriteFile(const std::string& name, const std::string& text, unsigned mode) {
  return WriteFileWithMode(work_dir_.Path(name), text, mode);
}

bool ServerProcess::Start(const std::string& extra_args, std::chrono::seconds timeout) {
  if (!Launch(extra_args) || !WaitForOutput(kListeningLine, timeout)) return false;
  const std::size_t at = output_.find(kListeningLine);
  // For output "listening on port 41234\n", sizeof counts the terminating NUL (hence the -1), the
  // substring starts at "41234\n" and stoi stops at the newline, giving 41234.
  port_ = static_cast<std::uint16_t>(std::stoi(output_.substr(at + sizeof kListeningLine - 1)));
  return true;
}

bool ServerProcess::Launch(const std::string& extra_args) {
  // Each file is written only when missing, so files the test wrote before launching take
  // precedence.
  if (!std::filesystem::exists(work_dir_.Path("merchant.cfg")) &&
      !WriteFile("merchant.cfg", DemoMerchantConfig()))
    return false;
  if (!std::filesystem::exists(work_dir_.Path("key-material.conf")) &&
      !WriteFile("key-material.conf", key_material_.text)) {
    return false;
  }
  if (!std::filesystem::exists(work_dir_.Path("processor.conf"))) {
    // Both processor hosts name a loopback port chosen as unused, so the server's outbound
    // connections are refused.
    const std::string unreachable = "localhost:" + std::to_string(UnusedLoopbackPort());
    if (!WriteFile("processor.conf", "HOST_A=" + unreachable + "\nHOST_B=" + unreachable + "\n"))
      return false;
  }
  int pipe_fds[2];
  // dup2 clears close-on-exec on the copies it makes, so the server keeps only stdout and stderr
  // on the pipe and no stray descriptor of either end.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  std::vector<std::string> args = {server_binary_, "--workdir", work_dir_.Path(), "--port", "0",
                                   "--lock-dir",   lock_dir_};
  if (service_mode_) args.push_back("/started_as_service");
  for (std::string& arg : SplitArgs(extra_args)) args.push_back(std::move(arg));
  std::vector<char*> argv;  // built before the fork: the child only calls async-signal-safe functions
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::pair<std::string, std::string>> changes = environment_changes_;
  if (!service_mode_) {
    // A desktop instance paints its window in Qt's uninstrumented thread pool.
    const std::string suppressions = work_dir_.Path() + "/qt-thread-sanitizer.supp";
    if (!WriteFile("qt-thread-sanitizer.supp", kQtThreadSanitizerSuppressions)) return false;
    const char* options = std::getenv("TSAN_OPTIONS");
    // An existing TSAN_OPTIONS is kept: "halt_on_error=1" becomes
    // "halt_on_error=1:suppressions=<workdir>/qt-thread-sanitizer.supp".
    const std::string kept = options != nullptr && *options != '\0' ? std::string(options) + ":" : "";
    changes.emplace_back("TSAN_OPTIONS", kept + "suppressions=" + suppressions);
  }
  std::vector<std::string> environment = ChildEnvironment(changes);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  rlimit descriptors{};
  // Only the soft limit is replaced; the hard limit read here stays as the test's.
  getrlimit(RLIMIT_NOFILE, &descriptors);
  if (descriptor_limit_ > 0) descriptors.rlim_cur = static_cast<rlim_t>(descriptor_limit_);
  pid_ = fork();
  if (pid_ == 0) {
    setrlimit(RLIMIT_NOFILE, &descriptors);
    if (file_creation_mask_ >= 0) umask(static_cast<mode_t>(file_creation_mask_));
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    // 127 signals a failed execve, such as a wrong binary path; WaitForExit then reports 127.
    _exit(127);
  }
  // The parent's write end is closed so that reads return end of file once every holder in the
  // child has closed its copy.
  close(pipe_fds[1]);
  output_fd_ = pipe_fds[0];
  return pid_ > 0;
}

bool ServerProcess::WaitForOutput(const std::string& text, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    ReadAvailableOutput(100);
    if (const std::size_t at = output_.find(text);
        at != std::string::npos && output_.find('\n', at) != std::string::npos) {
      return true;
    }
    // With no child left, no further output can come.
    if (pid_ <= 0) return false;
    // Reaped has drained the last output, so a final search without the newline rule decides.
    if (Reaped()) return output_.find(text) != std::string::npos;
  }
  return false;
}

bool ServerProcess::WaitForLog(const std::string& text, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (ReadLogs().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // between two reads of the log
  }
}

std::string ServerProcess::Output() {
  ReadAvailableOutput(0);
  return output_;
}

void ServerProcess::ReadAvailableOutput(int timeout_ms) {
  if (output_fd_ < 0) return;
  pollfd entry{output_fd_, POLLIN, 0};
  // Only the first poll waits up to timeout_ms; after a chunk the timeout is 0, so the loop drains
  // what is buffered without blocking, and end of file or an error ends it.
  while (poll(&entry, 1, timeout_ms) > 0) {
    char buffer[4096];
    const ssize_t n = read(output_fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    output_.append(buffer, static_cast<std::size_t>(n));
    timeout_ms = 0;
  }
}

int ServerProcess::Stop(int signal_number, std::chrono::seconds timeout) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal_number);
  return WaitForExit(timeout);
}

int ServerProcess::WaitForExit(std::chrono::seconds timeout) {
  // After the child is reaped, every later call returns the stored code; before any launch that is
  // -1.
  if (pid_ <= 0) return exit_code_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Reaped()) return exit_code_;
    // Reading between checks keeps the pipe from filling up and blocking a child that writes a
    // lot.
    ReadAvailableOutput(20);
  }
  return -1;
}

bool ServerProcess::Reaped() {
  int status = 0;
  rusage usage{};
  // WNOHANG makes this a non-blocking check; wait4 also fills the resource usage, whose ru_maxrss
  // Linux reports in kilobytes.
  if (wait4(pid_, &status, WNOHANG, &usage) != pid_) return false;
  pid_ = -1;
  exit_code_ = ExitCodeOf(status);
  peak_memory_kb_ = usage.ru_maxrss;
  ReadAvailableOutput(0);
  return true;
}

std::string ServerProcess::ReadLogs() const {
  std::string text;
  std::error_code error;
  // With the error_code overload, a missing log folder yields no entries instead of throwing;
  // files are concatenated in directory order, which is unspecified.
  for (const auto& entry : std::filesystem::directory_iterator(work_dir_.Path("VELMORA_LOGS"), error)) {
    std::ifstream file(entry.path(), std::ios::binary);
    text += std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return text;
}

}  // namespace qel::test
