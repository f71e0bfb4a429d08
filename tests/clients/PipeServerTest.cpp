// The pipe query server over real local message sockets: the query protocol, messages
// of every size, several clients at once up to the limit of 255, the stop, and a pipe
// that cannot be made. The answers come from BuildPipeAnswer on a fixed view.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "clients/PipeQuery.h"
#include "clients/PipeServerThread.h"
#include "platform/DescriptorWait.h"
#include "platform/MessageSocket.h"
#include "tests/support/TempDirectory.h"

namespace qel {
namespace {

// Over the socket a request may end with a NUL or not; the cases below use both.
const std::string kPrefix = std::string("COMMAND") + '\x1E';

// This is the server's callback. user_data is the pointer given to SetUserData, so the view must
// stay alive while the server runs.
void AnswerFromView(void* user_data, const char* request, char* reply, std::size_t capacity) {
  BuildPipeAnswer(*static_cast<const PipeViewSnapshot*>(user_data), request, reply, capacity);
}

// One client of the pipe, blocking, with a bounded wait for each answer.
class PipeClient {
 public:
  // ConnectMessageSocket gives a negative value on failure, and Connected tests for exactly that.
  explicit PipeClient(const std::string& path) : socket_(ConnectMessageSocket(path)) {}
  ~PipeClient() { CloseMessageSocket(socket_); }
  PipeClient(const PipeClient&) = delete;
  PipeClient& operator=(const PipeClient&) = delete;

  bool Connected() const { return socket_ >= 0; }
  bool Send(const std::string& message) { return SendMessage(socket_, message.data(), message.size()); }
  // The next message: empty optional-like false on time-out or when the server closed.
  bool Read(std::string& message, int timeout_ms = 10000) {
    DescriptorWatch watch{socket_};
    if (WaitForReady({&watch, 1}, timeout_ms) <= 0) return false;
    std::vector<char> buffer(8192);
    bool truncated = false;
    const long size = ReceiveMessage(socket_, buffer.data(), buffer.size(), truncated);
    if (size <= 0) return false;
    message.assign(buffer.data(), static_cast<std::size_t>(size));
    return true;
  }
  // Failures are recorded as test failures, not returned; a failed read gives an empty answer.
  std::string Ask(const std::string& request) {
    std::string answer;
    EXPECT_TRUE(Send(request));
    EXPECT_TRUE(Read(answer)) << request;
    return answer;
  }
  // True when the server closes this connection within the time, without a message.
  bool ClosedByServer(int timeout_ms = 10000) {
    std::string message;
    DescriptorWatch watch{socket_};
    if (WaitForReady({&watch, 1}, timeout_ms) <= 0) return false;
    // The wait above already saw the socket ready, so a zero timeout is enough. If a message
    // arrives instead of a close, the result is false.
    return !Read(message, 0);
  }

 private:
  int socket_;
};

class PipeServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_.caption = "  Sorvane Demo  #Requests-> 0    #Sockets-> 0     12:00:00";
    view_.lines = {"[01/02/24 12:00:01] newest", "[01/02/24 12:00:00] oldest"};
    view_.log_location = "/srv/qel/VELMORA_LOGS";
    server_.SetFolder(folder_.Path());
    server_.SetSecure(true);
    server_.SetUserData(&view_);
    server_.SetCallback(AnswerFromView);
    ASSERT_TRUE(server_.Start("JIJE_VelmoraAppDirectory")) << server_.GetLastError();
  }

  // Members are destroyed in reverse order, so server_ stops before view_ and folder_ go. The
  // callback never reads a destroyed view, and the folder outlives the pipe.
  test::TempDirectory folder_{"qel-pipe-"};
  PipeViewSnapshot view_;
  CPipeServerThread server_;
};

TEST(PipeNameTest, NumbersAreWrittenBackwardsAsLetters) {
  const struct {
    std::uint32_t number;
    const char* text;
  } cases[] = {{5090, "JIJE"}, {1234, "DCBA"},       {0, "J"},
               {7, "G"},       {1000000, "JJJJJJA"}, {4294967295u, "EIBGFIDIBD"}};
  for (const auto& c : cases) EXPECT_EQ(EncodeNumberAsLetters(c.number), c.text) << c.number;
}

// The pipe file is made in the folder under the given name with mode 0600. 33 bytes is the
// 32-character name plus its NUL. Bytes after the first NUL of a request are ignored.
TEST_F(PipeServerTest, QueriesAreAnsweredByOneMessageWithItsNul) {
  EXPECT_EQ(server_.GetPath(), folder_.Path("JIJE_VelmoraAppDirectory"));
  struct stat info {};
  ASSERT_EQ(::stat(server_.GetPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "only the same user may connect";
  PipeClient client(server_.GetPath());
  ASSERT_TRUE(client.Connected());
  const struct {
    std::string request;
    std::string answer;
  } cases[] = {
      {kPrefix + "APP NAME" + '\0', std::string("Sorvane 5.06 for Doruvi Duzozado") + '\0'},
      {kPrefix + "APP CAPTION" + '\0', view_.caption + '\0'},
      {kPrefix + "APP LOG LOCATION" + '\0', view_.log_location + '\0'},
      {kPrefix + "APP VIEW" + '\0', view_.lines[0] + '\x1F' + view_.lines[1] + '\0'},
      {kPrefix + "APP VIEW", view_.lines[0] + '\x1F' + view_.lines[1] + '\0'},  // no NUL sent
      {kPrefix + "app name" + '\0', std::string(1, '\0')},
      {"APP NAME" + std::string(1, '\0'), std::string(1, '\0')},
      {"COMMAND APP NAME", std::string(1, '\0')},
      {kPrefix + "APP NAME " + '\0', std::string(1, '\0')},
      {kPrefix + "APP NAME" + '\0' + "after the NUL", std::string("Sorvane 5.06 for Doruvi Duzozado") + '\0'},
  };
  for (const auto& c : cases) EXPECT_EQ(client.Ask(c.request), c.answer) << c.request;
  EXPECT_EQ(client.Ask(kPrefix + "APP NAME" + '\0').size(), 33u);
}

TEST_F(PipeServerTest, EachMessageIsReadAsItsOwnBytes) {
  ASSERT_TRUE(server_.Stop());
  // A 4095-character answer plus its NUL is 4096 bytes.
  view_.caption = std::string(5000, 'c');  // answered cut to 4095 characters
  ASSERT_TRUE(server_.Start("JIJE_VelmoraAppDirectory"));
  PipeClient client(server_.GetPath());
  EXPECT_EQ(client.Ask(kPrefix + "APP CAPTION"), std::string(4095, 'c') + '\0');
  // This request is 8 + 8 + 3000 = 3016 bytes, still one request within the 4096 limit.
  EXPECT_EQ(client.Ask(kPrefix + "APP NAME" + std::string(3000, '\0')).size(), 33u);
  // A shorter request after a longer one, without its NUL, carries nothing of it.
  EXPECT_EQ(client.Ask(kPrefix + "APP NAME"), std::string("Sorvane 5.06 for Doruvi Duzozado") + '\0');
  // 4096 bytes are one request; 4097 end the connection without an answer.
  std::string request = kPrefix + "APP NAME";
  // The request is the 16 characters of the command, padded with NULs to exactly 4096 bytes.
  request.resize(4096, '\0');
  EXPECT_EQ(client.Ask(request).size(), 33u);
  // One byte over the limit closes this client's connection without an answer. The check with next
  // shows that new clients are still served.
  request.resize(4097, '\0');
  ASSERT_TRUE(client.Send(request));
  EXPECT_TRUE(client.ClosedByServer());
  PipeClient next(server_.GetPath());
  EXPECT_EQ(next.Ask(kPrefix + "APP NAME").size(), 33u) << "the server goes on";
}

// Every client sends first and reads afterwards, so all kMaxInstances connections must be served
// at the same time.
TEST_F(PipeServerTest, TwoHundredFiftyFiveClientsAtOnceAndTheNextWaitsForAPlace) {
  std::vector<std::unique_ptr<PipeClient>> clients;
  for (int i = 0; i < CPipeServerThread::kMaxInstances; ++i) {
    clients.push_back(std::make_unique<PipeClient>(server_.GetPath()));
    ASSERT_TRUE(clients.back()->Connected()) << i;
  }
  for (auto& client : clients) ASSERT_TRUE(client->Send(kPrefix + "APP NAME"));
  for (auto& client : clients) {
    std::string answer;
    ASSERT_TRUE(client->Read(answer));
    EXPECT_EQ(answer.size(), 33u);
  }
  // The socket connects, but its request is not answered within 300 ms while every place is held.
  PipeClient waiting(server_.GetPath());  // connected, but not served while 255 are
  ASSERT_TRUE(waiting.Connected());
  ASSERT_TRUE(waiting.Send(kPrefix + "APP NAME"));
  std::string answer;
  EXPECT_FALSE(waiting.Read(answer, 300));
  // reset runs the client's destructor, which closes its socket and frees a place for waiting.
  clients.front().reset();  // one leaves; the others are not disturbed
  ASSERT_TRUE(waiting.Read(answer));
  EXPECT_EQ(answer.size(), 33u);
  EXPECT_EQ(clients.back()->Ask(kPrefix + "APP NAME").size(), 33u);
}

// Stop closes every client, removes the socket file and reports false when it is called a second
// time. Start then works again under the same name.
TEST_F(PipeServerTest, StopEndsEveryClientAndRemovesThePipe) {
  PipeClient first(server_.GetPath());
  PipeClient second(server_.GetPath());
  EXPECT_EQ(first.Ask(kPrefix + "APP NAME").size(), 33u);
  EXPECT_TRUE(server_.IsRunning());
  EXPECT_TRUE(server_.Stop());
  EXPECT_FALSE(server_.IsRunning());
  EXPECT_TRUE(first.ClosedByServer());
  EXPECT_TRUE(second.ClosedByServer());
  EXPECT_FALSE(std::filesystem::exists(server_.GetPath()));
  EXPECT_FALSE(server_.Stop()) << "nothing left to stop";
  ASSERT_TRUE(server_.Start("JIJE_VelmoraAppDirectory")) << "a stopped server starts again";
  PipeClient again(server_.GetPath());
  EXPECT_EQ(again.Ask(kPrefix + "APP NAME").size(), 33u);
}

// Each case must fail Start and leave the matching errno in GetLastError, with nothing running and
// nothing to stop.
TEST(PipeServerStartTest, APipeThatCannotBeMadeFailsTheStart) {
  test::TempDirectory folder("qel-pipe-");
  // This regular file occupies the path that the first case asks the server to use.
  ASSERT_TRUE(test::WriteFileWithMode(folder.Path("taken"), "a file", 0600));
  const struct {
    const char* what;
    std::string folder;
    std::string name;
    int error;
  } cases[] = {
      {"a file of another kind at its path", folder.Path(), "taken", EADDRINUSE},
      {"a missing folder", folder.Path("missing"), "pipe", ENOENT},
      {"a path too long for a socket", folder.Path(), std::string(120, 'n'), ENAMETOOLONG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CPipeServerThread server;
    server.SetFolder(c.folder);
    EXPECT_FALSE(server.Start(c.name));
    EXPECT_EQ(server.GetLastError(), c.error);
    EXPECT_FALSE(server.IsRunning());
    EXPECT_FALSE(server.Stop());
  }
}

}  // namespace
}  // namespace qel
