// The point-of-sale login over loopback TCP against a real listener, the real crypto
// service and merchant settings, with the independent test client on the other end.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clients/ClientConnection.h"
#include "platform/Socket.h"
#include "tests/clients/ClientTestServices.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using test::LoginReplyOptions;
using test::PosTestClient;

// Frame separators. In a login reply, the part after RS up to US is the uppercase hex answer, and
// ETX ends each frame.
constexpr char kRS = 0x1E, kUS = 0x1F, kETX = 0x03;
constexpr char kPassword[] = "Secret42";

// Return code and text of a reply frame, read as elements by the test client.
std::string Code(const std::string& frame) { return PosTestClient::ElementValue(frame, "QELXReturnCode"); }
std::string Text(const std::string& frame) { return PosTestClient::ElementValue(frame, "TextResponse"); }

class ClientLoginTest : public test::ClientServicesTest {
 protected:
  // Reloads the demo merchant configuration with the password rule on or off and the given
  // password. The next connection then sees the new rule.
  static void UsePasswordRule(bool on, const std::string& password) {
    LoadMerchantConfig(test::DemoMerchantConfig({.use_password = on, .password = password}));
  }
};

// A login reply variant and its expected code. From the case names, 002009 goes with a password
// fault, 002010 with a wrong answer, 002020 with a missing client block, and 002000 with success.
struct LoginCase {
  const char* name;
  LoginReplyOptions options;
  bool password_rule = false;
  std::string configured_password;
  const char* code;
  // For 2000: whether the returned block is the encrypted client block (else empty).
  bool block_returned = true;
};

// Starts from default options and applies one lambda's changes, so each case names only what
// differs.
LoginReplyOptions With(auto change) {
  LoginReplyOptions options;
  change(options);
  return options;
}

const std::vector<LoginCase>& LoginCases() {
  // Only mode "M" selects key M. No FS, mode "MM" or an FS after RS all select the normal key, and
  // answering with the other key gives 002010. Answers of 31, 34 or 258 characters fail. A client
  // block of up to 510 characters comes back encrypted, while an empty block, 511 or 512
  // characters give an empty one. With both the answer and the password wrong, 002010 is the
  // result.
  static const std::vector<LoginCase> cases = {
      {"normal key, empty mode", {}, false, "", "002000"},
      {"no FS selects the normal key", With([](auto& o) { o.omit_fs = true; }), false, "", "002000"},
      {"mode M selects key M", With([](auto& o) {
         o.mode = "M";
         o.use_key_m = true;
       }),
       false, "", "002000"},
      {"mode M answered with the normal key", With([](auto& o) { o.mode = "M"; }), false, "", "002010"},
      {"mode MM selects the normal key", With([](auto& o) { o.mode = "MM"; }), false, "", "002000"},
      {"mode MM answered with key M", With([](auto& o) {
         o.mode = "MM";
         o.use_key_m = true;
       }),
       false, "", "002010"},
      {"FS after RS selects the normal key", With([](auto& o) {
         o.mode = "M";
         o.fs_after_rs = true;
       }),
       false, "", "002000"},
      {"answer of 31 characters", With([](auto& o) { o.answer_override = std::string(31, 'A'); }), false, "",
       "002010"},
      {"answer of 34 characters", With([](auto& o) { o.answer_override = std::string(34, 'A'); }), false, "",
       "002010"},
      {"answer of 258 characters", With([](auto& o) { o.answer_override = std::string(258, 'A'); }), false,
       "", "002010"},
      {"no client block", With([](auto& o) { o.send_block = false; }), false, "", "002020"},
      {"empty client block", With([](auto& o) { o.block_hex = ""; }), false, "", "002000", false},
      {"block of 510 characters", With([](auto& o) { o.block_hex = std::string(510, 'C'); }), false, "",
       "002000"},
      {"block of 511 characters", With([](auto& o) { o.block_hex = std::string(511, 'C'); }), false, "",
       "002000", false},
      {"block of 512 characters", With([](auto& o) { o.block_hex = std::string(512, 'C'); }), false, "",
       "002000", false},
      {"password rule on, right password", With([](auto& o) { o.password = kPassword; }), true, kPassword,
       "002000"},
      {"password rule on, last character wrong", With([](auto& o) { o.password = "Secret43"; }), true,
       kPassword, "002009"},
      {"password rule on, password missing", {}, true, kPassword, "002009"},
      {"password rule on, empty password configured", {}, true, "", "002000"},
      {"password rule on, right password, no block", With([](auto& o) {
         o.password = kPassword;
         o.send_block = false;
       }),
       true, kPassword, "002020"},
      {"password rule on, wrong password and wrong answer",
       With([](auto& o) { o.answer_override = std::string(32, '0'); }), true, kPassword, "002010"},
      {"password rule off ignores a password", With([](auto& o) { o.password = "anything"; }), false, "",
       "002000"},
  };
  return cases;
}

TEST_F(ClientLoginTest, LoginRepliesGetTheirAnswer) {
  for (const LoginCase& c : LoginCases()) {
    SCOPED_TRACE(c.name);
    // The configuration is reloaded for every case because the password rule changes between
    // cases.
    UsePasswordRule(c.password_rule, c.configured_password);
    auto client = Connect();
    std::string frame;
    ASSERT_TRUE(client->ReadGreeting(frame));
    EXPECT_EQ(Code(frame), "000000");
    // Only the start of the greeting text, up to the password prompt, is compared.
    EXPECT_EQ(Text(frame).rfind("CONNECTED to QEL_IP! -- Password ?Z\x11", 0), 0u);
    ASSERT_TRUE(client->SendRaw(client->BuildLoginReply(c.options)));
    ASSERT_TRUE(client->ReadFrame(frame));
    EXPECT_EQ(Code(frame), c.code) << Text(frame);
    if (std::string(c.code) == "002000") {
      const std::string block =
          c.block_returned ? client->ExpectedReplyBlock(client->LastBlockHex(), c.options.use_key_m) : "";
      EXPECT_EQ(Text(frame), std::string("Login Verified.") + kRS + block + kUS);
      client->Close();  // the server holds a verified connection until the client goes
    } else {
      EXPECT_EQ(PosTestClient::ElementValue(frame, "CmdStatus"), "Error");
      // A failed login answers with status Error, and then the server closes the connection.
      EXPECT_TRUE(client->WaitForClose());
    }
  }
}

TEST_F(ClientLoginTest, LowerCaseAnswerFails) {
  auto client = Connect();
  std::string frame;
  ASSERT_TRUE(client->ReadGreeting(frame));
  std::string reply = client->BuildLoginReply({});
  const std::size_t rs = reply.find(kRS);
  bool has_letter = false;
  // Lowercases every A-F from the first RS up to US. At least one letter must change, or the check
  // would prove nothing.
  for (std::size_t i = rs + 1; reply[i] != kUS; ++i) {
    if (reply[i] >= 'A' && reply[i] <= 'F') {
      reply[i] = static_cast<char>(reply[i] - 'A' + 'a');
      has_letter = true;
    }
  }
  ASSERT_TRUE(has_letter);
  ASSERT_TRUE(client->SendRaw(reply));
  ASSERT_TRUE(client->ReadFrame(frame));
  // The answer is compared as uppercase text, so the lowercase form fails as a wrong answer.
  EXPECT_EQ(Code(frame), "002010");
}

TEST_F(ClientLoginTest, ReplyInOneBytePiecesIsAccepted) {
  auto client = Connect();
  std::string frame;
  ASSERT_TRUE(client->ReadGreeting(frame));
  for (char c : client->BuildLoginReply({})) {
    // Each byte is sent alone, so the server has to gather the reply across many reads.
    ASSERT_TRUE(client->SendRaw(std::string(1, c)));
    std::this_thread::sleep_for(2ms);  // real time between pieces, so the server reads them one by one
  }
  ASSERT_TRUE(client->ReadFrame(frame));
  EXPECT_EQ(Code(frame), "002000");
}

TEST_F(ClientLoginTest, EndlessReplyIsCutAtTheRequestLimit) {
  auto client = Connect();
  std::string frame;
  ASSERT_TRUE(client->ReadGreeting(frame));
  const auto start = std::chrono::steady_clock::now();
  // The server may cut the connection before all of it is sent; the answer below is the check.
  (void)client->SendRaw(std::string(40000, 'A'));  // no ETX
  ASSERT_TRUE(client->ReadFrame(frame));
  // The server stops reading at its request limit and answers 002010, even though no ETX ever
  // arrives.
  EXPECT_EQ(Code(frame), "002010");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_TRUE(client->WaitForClose());
}

TEST_F(ClientLoginTest, ClientThatGoesDuringTheWaitGetsNothingMore) {
  auto client = Connect();
  std::string frame;
  ASSERT_TRUE(client->ReadGreeting(frame));
  // A partial reply (FS, RS and four characters, with no ETX), so the server is still mid-read
  // when the client closes.
  ASSERT_TRUE(
      client->SendRaw("\x1C\x1E"
                      "0123"));
  client->Close();
  // The connection leaves the listener's count once the server notices the close.
  EXPECT_TRUE(WaitUntil([&] { return listener_->GetConnectionCount() == 0; }, 5s));
  EXPECT_EQ(listener_->GetConnectionCount(), 0);
}

TEST_F(ClientLoginTest, ConnectionOverTheLimitGetsOnlyTheRefusal) {
  ASSERT_EQ(listener_->SetMaxConnections(1), 1);
  auto first = Connect();
  ASSERT_TRUE(first->Login()) << first->LastError();

  // The connection over the limit gets the refusal frame in place of a greeting.
  auto second = Connect();
  std::string frame;
  ASSERT_TRUE(second->ReadFrame(frame, 5s));  // at once, not after a login wait
  EXPECT_EQ(Code(frame), "002006");
  EXPECT_EQ(Text(frame), "REFUSED - Max Connections (Failed)");
  EXPECT_TRUE(second->WaitForClose());
  // The refused connection was never counted, so only the first remains.
  EXPECT_EQ(listener_->GetConnectionCount(), 1);
}

TEST_F(ClientLoginTest, LoginThatFindsThePlacesTakenMeanwhileIsRefused) {
  ASSERT_EQ(listener_->SetMaxConnections(1), 1);
  auto first = Connect();
  auto second = Connect();  // both in their login exchange, which has places of its own
  std::string frame;
  ASSERT_TRUE(second->ReadGreeting(frame));
  ASSERT_TRUE(first->Login()) << first->LastError();
  // Sent only after the first client has taken the single place. The refusal therefore comes at
  // the end of the login, not at connect.
  ASSERT_TRUE(second->SendRaw(second->BuildLoginReply({})));
  ASSERT_TRUE(second->ReadFrame(frame));
  EXPECT_EQ(Code(frame), "002006");
  EXPECT_TRUE(second->WaitForClose());
  // Nothing follows the refusal before the close.
  EXPECT_FALSE(second->ReadFrame(frame, 100ms));
}

// A store's lanes starting together: every connection attempt waits in the listen
// backlog until it is accepted and greeted; none is dropped to be retried seconds later.
TEST_F(ClientLoginTest, ConnectionsAttemptedAllAtOnceAreAllGreeted) {
  std::vector<SocketHandle> sockets;
  const SocketAddress address{kLoopbackAddress, static_cast<std::uint16_t>(listener_->GetPort())};
  // One attempt for every place the listener allows.
  for (int i = 0; i < CClientListener::kMaxConnections; ++i) {
    const SocketHandle socket = CreateStreamSocket();
    ASSERT_NE(socket, kInvalidSocket);
    sockets.push_back(socket);
    // Started without waiting for the handshake, so that all attempts arrive together.
    ASSERT_TRUE(SetNonBlocking(socket, true));
    static_cast<void>(ConnectSocket(socket, address));  // in progress
    // Back to blocking so the reads below wait. The connect in progress completes on its own.
    ASSERT_TRUE(SetNonBlocking(socket, false));
  }
  // One deadline covers all sockets, so a slow greeting shortens the wait left for the rest.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  int greeted = 0;
  for (const SocketHandle socket : sockets) {
    std::string frame;
    // Reads until an ETX ends the greeting frame. A time-out, error or close stops that socket,
    // which then counts as not greeted.
    while (frame.find(kETX) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      std::array<char, 4096> buffer;
      if (left.count() <= 0 || WaitReadable(socket, static_cast<int>(left.count())) != 1) break;
      const int received = ReceiveBytes(socket, buffer.data(), buffer.size());
      if (received <= 0) break;
      frame.append(buffer.data(), static_cast<std::size_t>(received));
    }
    if (Code(frame) == "000000" && Text(frame).rfind("CONNECTED to QEL_IP! -- Password ?", 0) == 0) ++greeted;
  }
  EXPECT_EQ(greeted, CClientListener::kMaxConnections);
  for (const SocketHandle socket : sockets) CloseSocket(socket);
}

TEST_F(ClientLoginTest, ShutdownDuringTheLoginWaitSendsGoingOffline) {
  auto client = Connect();
  std::string frame;
  ASSERT_TRUE(client->ReadGreeting(frame));
  // Set while the client is in its login wait. The server then sends 002003 with the going-offline
  // text and closes.
  listener_->SetShuttingDown();
  ASSERT_TRUE(client->ReadFrame(frame));
  EXPECT_EQ(Code(frame), "002003");
  EXPECT_EQ(Text(frame), "System going off line - please try again later...");
  EXPECT_TRUE(client->WaitForClose());
}

TEST_F(ClientLoginTest, ShutdownBeforeTheGreetingSendsOnlyGoingOffline) {
  // Set before the client connects, so its first frame is 002003 and no greeting is sent.
  listener_->SetShuttingDown();
  auto client = Connect();
  std::string frame;
  ASSERT_TRUE(client->ReadFrame(frame));
  EXPECT_EQ(Code(frame), "002003");
  EXPECT_TRUE(client->WaitForClose());
}

TEST_F(ClientLoginTest, DestroyingTheListenerEndsEveryConnectionSafely) {
  auto verified = Connect();
  ASSERT_TRUE(verified->Login()) << verified->LastError();
  auto waiting = Connect();
  std::string frame;
  ASSERT_TRUE(waiting->ReadGreeting(frame));
  std::vector<std::unique_ptr<PosTestClient>> arriving;
  // Four more connections that may still be before their greeting when the listener goes.
  for (int i = 0; i < 4; ++i) arriving.push_back(Connect());

  listener_.reset();  // returns only when every connection thread is done with it

  // The verified client gets 002003 and then 002004. The waiting client gets only 002003, and
  // every client sees a close.
  ASSERT_TRUE(verified->ReadFrame(frame));
  EXPECT_EQ(Code(frame), "002003");
  ASSERT_TRUE(verified->ReadFrame(frame));
  EXPECT_EQ(Code(frame), "002004");
  ASSERT_TRUE(waiting->ReadFrame(frame));
  EXPECT_EQ(Code(frame), "002003");
  EXPECT_TRUE(waiting->WaitForClose());
  for (auto& client : arriving) EXPECT_TRUE(client->WaitForClose());
}

// VerifyLogin on a connection made by hand, so the held bytes can be looked at.
TEST_F(ClientLoginTest, BytesAfterTheLoginEtxStartTheFirstRequest) {
  // A listener bound to port 0 and made by hand. The chosen port is read back so the client can
  // connect to it.
  const SocketHandle listener = CreateStreamSocket();
  ASSERT_TRUE(BindSocket(listener, SocketAddress{kLoopbackAddress, 0}));
  ASSERT_TRUE(ListenOnSocket(listener, 1));
  SocketAddress bound;
  ASSERT_TRUE(GetLocalAddress(listener, bound));
  PosTestClient client(keys_);
  ASSERT_TRUE(client.Connect(bound.port));
  SocketAddress peer;
  const SocketHandle accepted = AcceptConnection(listener, peer);
  CClientConnection connection;
  // The accepted socket is attached by hand, with no listener behind it, so VerifyLogin reads from
  // it directly.
  connection.Attach(accepted, peer, nullptr, 7);

  std::array<std::uint8_t, 16> challenge{};
  // A fixed challenge (0, 17, 34 up to 255), given to the client as well so its answer matches
  // what VerifyLogin expects.
  for (std::size_t i = 0; i < challenge.size(); ++i) challenge[i] = static_cast<std::uint8_t>(i * 17);
  client.UseChallenge({challenge.begin(), challenge.end()});
  // One whole request and the start of a second, sent in the same write as the login reply.
  const std::string first_request = std::string(
                                        "\x1C"
                                        "0Request one") +
                                    kETX +
                                    "\x1C"
                                    "0Requ";
  ASSERT_TRUE(client.SendRaw(client.BuildLoginReply({}) + first_request));

  std::string reply_block;
  EXPECT_EQ(connection.VerifyLogin(challenge.data(), challenge.size(), reply_block),
            CClientConnection::kVerified);
  // Verification fills reply_block with the client block encrypted under the normal key.
  EXPECT_EQ(reply_block, client.ExpectedReplyBlock(client.LastBlockHex(), false));
  // Bytes after the login's ETX are kept as pending input, both the whole request and the partial
  // one.
  EXPECT_EQ(connection.PendingInput(), first_request);
  CloseSocket(accepted);
  CloseSocket(listener);
}

}  // namespace
}  // namespace qel
