/*
 * Runs the Go processor host as a child process whose stdout and stderr share one pipe, and learns
 * everything about it from the text it writes there. Start spawns the program and reads until a
 * complete "listening on port " line gives the port. Every later query first drains whatever the
 * pipe holds into output_ through ReadUntil, which polls against a deadline. ReportedRequests then
 * parses the "received " lines. The destructor kills and reaps the child and closes the read end.
 */
#include "tests/support/GoProcessorHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace qel::test {
namespace {

constexpr char kListeningLine[] = "listening on port ";
constexpr char kReceivedLine[] = "received ";
constexpr auto kStartTime = std::chrono::seconds(30);

// The rest of the first complete line of text that starts with prefix; npos when none.
std::size_t AfterLineStart(const std::string& text, const std::string& prefix) {
  // Only lines ended by '\n' count, so a port still being written, such as "listening on port 40"
  // without its newline, is not parsed until the line is complete.
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    if (text.compare(at, prefix.size(), prefix) == 0) return at + prefix.size();
  }
  return std::string::npos;
}

}  // namespace

GoProcessorHost::GoProcessorHost(std::string binary) : binary_(std::move(binary)) {}

GoProcessorHost::~GoProcessorHost() {
  if (pid_ > 0) {
    // waitpid after SIGKILL reaps the child so it does not stay behind as a zombie.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_fd_ >= 0) close(output_fd_);
}

bool GoProcessorHost::Start(const CertificateFiles& certificate, const std::string& tls_version,
                            const std::string& answers) {
  int pipe_fds[2];
  // A second Start after a successful one fails here. O_CLOEXEC keeps the child from inheriting
  // the pipe's own ends, while the dup2 copies onto stdout and stderr survive exec.
  if (pid_ > 0 || pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  std::vector<std::string> args = {binary_,     "-cert",         certificate.certificate,
                                   "-key",      certificate.key, "-tls",
                                   tls_version, "-answers",      answers};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end so that read returns 0 once the child exits; otherwise
  // ReadUntil would only stop at its deadline.
  close(pipe_fds[1]);
  output_fd_ = pipe_fds[0];
  if (spawned != 0) {
    output_ = "cannot run " + binary_ + ": error " + std::to_string(spawned);
    return false;
  }
  pid_ = pid;
  const auto listening = [&] { return AfterLineStart(output_, kListeningLine) != std::string::npos; };
  // A program that ends before listening makes read return 0, so this fails at once instead of
  // after 30 s, with what it wrote left in output_.
  if (!ReadUntil(listening, std::chrono::steady_clock::now() + kStartTime)) return false;
  port_ = static_cast<std::uint16_t>(std::stoi(output_.substr(AfterLineStart(output_, kListeningLine))));
  return true;
}

std::vector<GoHostRequest> GoProcessorHost::Received() {
  (void)ReadUntil([] { return false; }, std::chrono::steady_clock::now());  // only what has come
  return ReportedRequests();
}

bool GoProcessorHost::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) {
  return ReadUntil([&] { return ReportedRequests().size() >= count; },
                   std::chrono::steady_clock::now() + timeout);
}

std::string GoProcessorHost::Output() {
  (void)ReadUntil([] { return false; }, std::chrono::steady_clock::now());  // only what has come
  return output_;
}

template <typename Ready>
bool GoProcessorHost::ReadUntil(Ready ready, std::chrono::steady_clock::time_point deadline) {
  while (!ready() && output_fd_ >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{output_fd_, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(output_fd_, buffer, sizeof buffer);
    if (n <= 0) break;  // the program ended
    output_.append(buffer, static_cast<std::size_t>(n));
  }
  return ready();
}

std::vector<GoHostRequest> GoProcessorHost::ReportedRequests() const {
  std::vector<GoHostRequest> received;
  const std::string complete = output_.substr(0, output_.rfind('\n') + 1);  // npos + 1 is 0
  std::istringstream lines(complete);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(kReceivedLine, 0) != 0) continue;
    // sizeof counts the terminating NUL, hence the minus one. The words that follow are the
    // layout, then the client reference number.
    std::istringstream words(line.substr(sizeof kReceivedLine - 1));
    GoHostRequest request;
    words >> request.layout >> request.client_ref_number;
    received.push_back(request);
  }
  return received;
}

}  // namespace qel::test
