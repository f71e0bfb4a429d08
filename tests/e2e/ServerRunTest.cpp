// Whole-server runs of the qel-server program in a temp working directory: start-up,
// logins with the independent test client, stop on a signal, and failed starts.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "foundation/ParamIndex.h"
#include "tests/support/PosTestClient.h"
#include "tests/support/ServerProcess.h"

namespace qel::test {
namespace {

using namespace std::chrono_literals;

// Reads the QELXReturnCode element of a frame, so a test can compare codes such as "002003"
// without parsing the rest.
std::string Code(const std::string& frame) { return PosTestClient::ElementValue(frame, "QELXReturnCode"); }

// Two logged-in clients and one that has only read its greeting are all connected when SIGTERM
// comes; each logged-in client must then read 002003 and then 002004 before the close, while the
// greeted one reads only 002003.
TEST(ServerRunTest, ClientsLogInAndAreToldWhenTheServerStops) {
  ServerProcess server(QEL_SERVER_BINARY);
  ASSERT_TRUE(server.Start()) << server.Output();

  PosTestClient normal(server.Keys());
  ASSERT_TRUE(normal.Connect(server.Port()));
  ASSERT_TRUE(normal.Login()) << normal.LastError();
  EXPECT_FALSE(normal.SessionKeyBlobHex().empty());  // the greeting's public key is usable
  PosTestClient mode_m(server.Keys());
  ASSERT_TRUE(mode_m.Connect(server.Port()));
  // The second logged-in client uses an empty password and Login's second argument set to true;
  // the stop must reach it in the same way as the first.
  ASSERT_TRUE(mode_m.Login("", true)) << mode_m.LastError();
  PosTestClient waiting(server.Keys());
  ASSERT_TRUE(waiting.Connect(server.Port()));
  std::string frame;
  // This client reads the greeting and never sends a login reply, so it is connected but not
  // logged in when the stop arrives.
  ASSERT_TRUE(waiting.ReadGreeting(frame));

  // Stop returns only after the server has exited, so the frames read below were already written
  // to the sockets during its shutdown; each read gets one second.
  EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();
  for (PosTestClient* client : {&normal, &mode_m}) {
    ASSERT_TRUE(client->ReadFrame(frame, 1s));
    EXPECT_EQ(Code(frame), "002003");
    ASSERT_TRUE(client->ReadFrame(frame, 1s));
    EXPECT_EQ(Code(frame), "002004");
    EXPECT_TRUE(client->WaitForClose(1s));
  }
  // A client that never logged in gets the 002003 frame but no 002004 before its close.
  ASSERT_TRUE(waiting.ReadFrame(frame, 1s));
  EXPECT_EQ(Code(frame), "002003");
  EXPECT_TRUE(waiting.WaitForClose(1s));

  const std::string log = server.ReadLogs();
  EXPECT_NE(log.find("Server Startup GH 5.16"), std::string::npos);
  EXPECT_NE(log.find("TCP/IP Server initialized successfully."), std::string::npos);
  EXPECT_NE(log.find("Socket Connect from 127.0.0.1:"), std::string::npos);
  EXPECT_NE(log.find("Server Shutdown . . ."), std::string::npos);
}

// A server configured with a password refuses a login one character off with 002009 and accepts
// the right one; afterwards the log must contain neither password nor the right client's
// LastBlockHex.
TEST(ServerRunTest, PasswordRuleAndNoSecretInTheLog) {
  ServerProcess server(QEL_SERVER_BINARY);
  ASSERT_TRUE(
      server.WriteFile("merchant.cfg", DemoMerchantConfig({.use_password = true, .password = "Pw2Secret"})));
  ASSERT_TRUE(server.Start()) << server.Output();

  PosTestClient wrong(server.Keys());
  ASSERT_TRUE(wrong.Connect(server.Port()));
  std::string frame;
  ASSERT_TRUE(wrong.ReadGreeting(frame));
  LoginReplyOptions options;
  // Differs from the configured "Pw2Secret" only in its last character.
  options.password = "Pw2Secreu";
  // The login reply is built and sent raw, not through Login, so the test can read the refusal
  // frame itself.
  ASSERT_TRUE(wrong.SendRaw(wrong.BuildLoginReply(options)));
  ASSERT_TRUE(wrong.ReadFrame(frame));
  EXPECT_EQ(Code(frame), "002009");

  PosTestClient right(server.Keys());
  ASSERT_TRUE(right.Connect(server.Port()));
  ASSERT_TRUE(right.Login("Pw2Secret")) << right.LastError();
  right.Close();
  // SIGINT here, against SIGTERM in the other tests: this signal must also end the server with
  // exit code 0.
  EXPECT_EQ(server.Stop(SIGINT), 0);

  const std::string log = server.ReadLogs();
  EXPECT_EQ(log.find("Pw2Secret"), std::string::npos);
  EXPECT_EQ(log.find("Pw2Secreu"), std::string::npos);
  EXPECT_EQ(log.find(right.LastBlockHex()), std::string::npos);
}

// A password rule that cannot be followed fails closed: a password too long for its
// field under the rule "Y", or a rule whose own value was refused (it would fall back to
// "N" and let everybody in).
TEST(ServerRunTest, ARefusedPasswordOrPasswordRuleRefusesEveryLogin) {
  const std::string password = "Pw2Secret";
  // 13 characters, one more than the field holds.
  const std::string too_long = "Pw13chars0123";  // the field holds 12
  // The shared line for the four cases whose rule is not exactly "Y" or "N": lowercase "y",
  // doubled "YY", a digit, and empty are all refused.
  const std::string refused_rule = "Every client login will be refused: the value of USE ZELT CLIENT/SERVER "
                                   "PASSWORD was refused";
  struct Case {
    std::string rule;
    std::string password;
    std::string refusal;  // the value's line, after "the value of "
    std::string why;
  };
  const Case cases[] = {
      {"Y", too_long, "ZELT CLIENT/SERVER PASSWORD was refused (longer than 12 characters)",
       "Every client login will be refused: USE ZELT CLIENT/SERVER PASSWORD is Y, and the value of ZELT "
       "CLIENT/SERVER PASSWORD was refused"},
      {"y", password, "USE ZELT CLIENT/SERVER PASSWORD was refused (neither Y nor N)", refused_rule},
      {"YY", password, "USE ZELT CLIENT/SERVER PASSWORD was refused (neither Y nor N)", refused_rule},
      {"1", password, "USE ZELT CLIENT/SERVER PASSWORD was refused (neither Y nor N)", refused_rule},
      {"", password, "USE ZELT CLIENT/SERVER PASSWORD was refused (neither Y nor N)", refused_rule},
  };
  // Each case starts its own server, so one case's configuration and log cannot affect another
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE("rule \"" + c.rule + "\" password " + c.password);
    ServerProcess server(QEL_SERVER_BINARY);
    ASSERT_TRUE(server.WriteFile("merchant.cfg", WithParameters(DemoMerchantConfig({.password = c.password}),
                                                                {{ParamIndex::kUseClientServerPassword, c.rule}})));
    ASSERT_TRUE(server.Start()) << server.Output();

    // Three logins per case: a wrong password, the configured one, and none at all. Each must get
    // 002009, so a refused rule or password locks out even the configured password.
    for (const std::string& sent : {std::string("Pw2Wrong"), c.password, std::string()}) {
      SCOPED_TRACE("sent \"" + sent + "\"");
      PosTestClient client(server.Keys());
      ASSERT_TRUE(client.Connect(server.Port()));
      std::string frame;
      ASSERT_TRUE(client.ReadGreeting(frame));
      LoginReplyOptions options;
      options.password = sent;
      ASSERT_TRUE(client.SendRaw(client.BuildLoginReply(options)));
      ASSERT_TRUE(client.ReadFrame(frame));
      EXPECT_EQ(Code(frame), "002009");
    }
    EXPECT_EQ(server.Stop(SIGTERM), 0);

    const std::string log = server.ReadLogs();
    // The why line must be present, and a second search starting just after it must find nothing,
    // so it is logged exactly once.
    const std::size_t said = log.find(c.why);
    EXPECT_NE(said, std::string::npos) << log;
    EXPECT_EQ(log.find(c.why, said + 1), std::string::npos) << "said more than once";
    EXPECT_NE(log.find("the value of " + c.refusal), std::string::npos) << log;
    // For the too-long password substr(0, 12) gives "Pw13chars012", the part that fits the field;
    // for "Pw2Secret" it is the whole string. Neither may reach the log.
    EXPECT_EQ(log.find(c.password.substr(0, 12)), std::string::npos);
  }
}

TEST(ServerRunTest, RestartOnTheSamePortRightAfterAStop) {
  ServerProcess first(QEL_SERVER_BINARY);
  ASSERT_TRUE(first.Start()) << first.Output();
  const std::uint16_t port = first.Port();
  PosTestClient client(first.Keys());
  ASSERT_TRUE(client.Connect(port));
  ASSERT_TRUE(client.Login()) << client.LastError();
  ASSERT_EQ(first.Stop(SIGTERM), 0);  // the server closed first: its side sits in TIME_WAIT

  ServerProcess second(QEL_SERVER_BINARY);
  // The second server is asked for the first one's port explicitly and must start on it, even
  // though that port is still in TIME_WAIT.
  ASSERT_TRUE(second.Start("--port " + std::to_string(port))) << second.Output();
  EXPECT_EQ(second.Port(), port);
}

// Each case writes a key material file that must stop the start: one with good random content at
// mode 0644, one malformed at 0600. Start must fail, the exit code must be 1, the output must name
// the file, and the log must show the crypto fatal line and the shutdown.
TEST(ServerRunTest, FailedStartsExitWithAMessage) {
  struct Case {
    const char* name;
    const char* file;
    std::string text;
    unsigned mode;
    const char* message;
  };
  const Case cases[] = {
      {"key material readable by others", "key-material.conf", RandomKeyMaterial().text, 0644,
       "key-material.conf"},
      {"malformed key material", "key-material.conf", "LOGIN_TEXT_N=short\n", 0600,
       "Key material file key-material.conf refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerProcess server(QEL_SERVER_BINARY);
    ASSERT_TRUE(server.WriteFile(c.file, c.text, c.mode));
    EXPECT_FALSE(server.Start());
    EXPECT_EQ(server.WaitForExit(), 1);
    EXPECT_NE(server.Output().find(c.message), std::string::npos) << server.Output();
    const std::string log = server.ReadLogs();
    // The expected log text contains "\r\n" in the middle and is matched byte for byte.
    EXPECT_NE(
        log.find(
            "Could Not Start Crypto API \r\nEnsure that 128 bit encryption is installed.- FATAL Error!!"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("Server Shutdown . . ."), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace qel::test
