// The fake-processor-host program: it prints its port, writes the processor.conf that
// leads to it, approves a sale for a client trusting the CA it names, and ends on
// SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/fakehost/TlsTestClient.h"
#include "tests/support/FakeHostMessages.h"
#include "tests/support/TempDirectory.h"

namespace qel::test {
namespace {

// The first stdout line starts with this prefix and ends with the port number.
constexpr char kListening[] = "fake-processor-host listening on port ";

// The program as a child process whose stdout the test reads.
class HostProgram {
 public:
  // Kills and reaps the child with SIGKILL if it is still running; Terminate sets pid_ to -1, so
  // this step is skipped after it.
  ~HostProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
  }

  bool Start(std::vector<std::string> args) {
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program; dup2 makes a stdout copy without
    // that flag, so only fd 1 stays open in the child.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    args.insert(args.begin(), FAKE_HOST_BINARY);
    std::vector<char*> argv;
    // The pointers point into args, which stays alive until execv has copied them.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      execv(argv[0], argv.data());
      // Reached only if execv fails; _exit leaves the copied test process without running its exit
      // handlers.
      _exit(127);
    }
    // With the parent's write end closed, read sees end-of-file once the child exits.
    close(fds[1]);
    output_ = fds[0];
    return pid_ > 0;
  }

  // The first line of stdout, read within the time.
  std::string FirstLine(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string text;
    // Keeps reading until a newline arrives; it stops early at the deadline, on a poll timeout or
    // error, or on end-of-file. Text after the first newline is dropped, and without a newline
    // everything read so far is returned.
    while (text.find('\n') == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd entry{output_, POLLIN, 0};
      if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[256];
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text.substr(0, text.find('\n'));
  }

  // Sends SIGTERM and waits for the exit code (-1 when it did not end by itself).
  int Terminate() {
    kill(pid_, SIGTERM);
    int status = 0;
    // Returns -1 when the child died from a signal instead of calling exit, or when waitpid fails.
    const pid_t ended = waitpid(pid_, &status, 0);
    pid_ = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(FakeHostProgramTest, WritesItsConfAndApprovesUntilTerminated) {
  TempDirectory folder("qel-fakehost-program-");
  const std::string conf = folder.Path("processor.conf");
  HostProgram program;
  ASSERT_TRUE(
      program.Start({"--port", "0", "--dir", folder.Path("pki"), "--delay-ms", "10", "--conf", conf}));
  const std::string line = program.FirstLine(std::chrono::seconds(60));
  ASSERT_EQ(line.rfind(kListening, 0), 0u) << line;
  // sizeof counts the terminating NUL, so 1 is taken off to skip exactly the prefix.
  const std::string port = line.substr(sizeof kListening - 1);

  const std::string ca_file = folder.Path("pki") + "/ca.pem";
  EXPECT_TRUE(std::filesystem::path(ca_file).is_absolute());
  // Both HOST_A and HOST_B lead to the one port, and CA_FILE gives the absolute path of ca.pem.
  EXPECT_EQ(ReadFile(conf),
            "HOST_A=localhost:" + port + "\nHOST_B=localhost:" + port + "\nCA_FILE=" + ca_file + "\n");

  TlsTestClient client;
  ASSERT_TRUE(client.Connect(static_cast<std::uint16_t>(std::stoi(port)), ca_file));
  // Each literal is split after "\x1c" because the following digits are hex digits and would
  // otherwise become part of the escape.
  ASSERT_TRUE(client.Send(BuildRequestEnvelope("000001",
                                               "*02000001000001\x1c"
                                               "1234564445550001\x1c"
                                               "D1C003000\x1c")));
  const TlsTestClient::Reply reply = client.ReadEnvelope();
  ASSERT_TRUE(reply.complete);
  EXPECT_EQ(XmlElementValue(reply.bytes, "StatusCode"), "0");
  EXPECT_NE(XmlElementValue(reply.bytes, "Payload").find("APPROVAL"), std::string::npos);

  EXPECT_EQ(program.Terminate(), 0);
}

// 70000 is above 65535: no listening line is printed, and the exit code is 2.
TEST(FakeHostProgramTest, RefusesAPortOutOfRange) {
  HostProgram program;
  ASSERT_TRUE(program.Start({"--port", "70000"}));
  EXPECT_EQ(program.FirstLine(std::chrono::seconds(60)), "");
  EXPECT_EQ(program.Terminate(), 2);
}

}  // namespace
}  // namespace qel::test
