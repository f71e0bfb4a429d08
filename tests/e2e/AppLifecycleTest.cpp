// The qel-server program's life as a process: start-up lines in order, the single
// instance between service and desktop instances, a desktop start without a display, a
// killed instance's lock, starts that end before any interface runs, the stop on SIGTERM
// in its order and while a host connection hangs, and the pipe query server of launcher
// mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ParamIndex.h"
#include "platform/DescriptorWait.h"
#include "platform/MessageSocket.h"
#include "tests/support/FakeProcessorHost.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PosTestClient.h"
#include "tests/support/RequestFrame.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SilentListener.h"
#include "tests/support/TempDirectory.h"

namespace qel::test {
namespace {

using namespace std::chrono_literals;

const std::string kPrefix = std::string("COMMAND") + '\x1E';

std::string Code(const std::string& frame) { return PosTestClient::ElementValue(frame, "QELXReturnCode"); }

// The positions of the texts in the log, in the order given; -1 for a missing one.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
  std::size_t from = 0;
  for (const std::string& text : texts) {
    const std::size_t at = log.find(text, from);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << text << "\n" << log;
    from = at + text.size();
  }
}

// One query over the pipe: the answer, NUL included; empty when none came.
std::string Query(const std::string& pipe, const std::string& request) {
  const int socket = ConnectMessageSocket(pipe);
  std::string answer(4096, '\0');
  DescriptorWatch watch{socket};
  bool truncated = false;
  long size = -1;
  if (socket >= 0 && SendMessage(socket, request.data(), request.size()) &&
      WaitForReady({&watch, 1}, 10000) > 0) {
    size = ReceiveMessage(socket, answer.data(), answer.size(), truncated);
  }
  CloseMessageSocket(socket);
  answer.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return answer;
}

// A merchant configuration whose host connections may take 30 s, with or without the
// start-up test connection, and a processor.conf with a host that never answers first
// and a working second host.
void WriteSlowHostFiles(ServerProcess& server, bool connect_on_startup, const SilentListener& first,
                        const FakeProcessorHost& second) {
  ASSERT_TRUE(server.WriteFile(
      "merchant.cfg", WithParameters(DemoMerchantConfig(), {{ParamIndex::kIpConnectTimeout, "30"},
                                                            {ParamIndex::kDoNotConnectToHostOnStartup,
                                                             connect_on_startup ? "N" : "Y"}})));
  ASSERT_TRUE(server.WriteFile("processor.conf", "HOST_A=localhost:" + std::to_string(first.Port()) +
                                                     "\nHOST_B=localhost:" + std::to_string(second.Port()) +
                                                     "\nCA_FILE=" + second.CaFile() + "\n"));
}

std::string PipePath(const ServerProcess& server) {
  std::string letters;
  for (int pid = server.Pid(); pid > 0; pid /= 10)
    letters += pid % 10 == 0 ? 'J' : static_cast<char>('A' + pid % 10 - 1);
  return server.LockDir() + "/" + letters + "_VelmoraAppDirectory";
}

TEST(AppLifecycleTest, StartUpLinesComeInOrder) {
  ServerProcess server(QEL_SERVER_BINARY);
  ASSERT_TRUE(server.Start()) << server.Output();
  EXPECT_TRUE(server.WaitForLog("Interfaces initialized successfully."));
  EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();
  ExpectInOrder(server.ReadLogs(),
                {"Server Startup GH 5.16", "Additional Merchant ids :0",
                 "TCP/IP Server initialized successfully.", "Interfaces initialized successfully.",
                 "Stop requested (signal 15)", "Interfaces Stopped.", "Server Shutdown . . ."});
}

TEST(AppLifecycleTest, OneInstanceAtATime) {
  ServerProcess service(QEL_SERVER_BINARY);
  ASSERT_TRUE(service.Start()) << service.Output();

  // A second service instance ends at once without a word anywhere. (A second desktop
  // instance shows its message in a box that waits for a click on OK: test_desktop clicks
  // it.)
  const auto expect_service_instance_refused = [](const ServerProcess& running) {
    ServerProcess refused(QEL_SERVER_BINARY);
    refused.SetLockDir(running.LockDir());
    ASSERT_TRUE(refused.Launch());
    EXPECT_EQ(refused.WaitForExit(), 1);
    EXPECT_EQ(refused.Output(), "");
    EXPECT_EQ(refused.ReadLogs(), "");
  };
  expect_service_instance_refused(service);
  EXPECT_EQ(service.Stop(SIGTERM), 0);

  // A desktop instance (its window on Qt's offscreen platform) keeps a service instance out
  // the same way.
  ServerProcess desktop(QEL_SERVER_BINARY);
  desktop.SetServiceMode(false);
  desktop.SetEnvironment("QT_QPA_PLATFORM", "offscreen");
  ASSERT_TRUE(desktop.Start()) << desktop.Output();
  expect_service_instance_refused(desktop);

  // The lock of a killed instance does not outlive it.
  EXPECT_EQ(desktop.Stop(SIGKILL), 128 + SIGKILL);
  ServerProcess next(QEL_SERVER_BINARY);
  next.SetLockDir(desktop.LockDir());
  ASSERT_TRUE(next.Start()) << next.Output();
  EXPECT_EQ(next.Stop(SIGTERM), 0);
}

TEST(AppLifecycleTest, ADesktopStartWithoutADisplaySaysSoAndEnds) {
  ServerProcess desktop(QEL_SERVER_BINARY);
  desktop.SetServiceMode(false);
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) desktop.SetEnvironment(name, "");
  ASSERT_TRUE(desktop.Launch());
  EXPECT_EQ(desktop.WaitForExit(), 1);
  EXPECT_NE(desktop.Output().find("qel-server: the desktop window needs a display"), std::string::npos)
      << desktop.Output();
  EXPECT_EQ(desktop.ReadLogs(), "");
  EXPECT_FALSE(std::filesystem::exists(desktop.LockDir())) << "it ended before it took a lock";
}

TEST(AppLifecycleTest, ALockFolderThatCannotBeUsedIsNamed) {
  TempDirectory folder("qel-e2e-lock-");
  ASSERT_TRUE(WriteFileWithMode(folder.Path("not-a-folder"), "x", 0600));
  ServerProcess server(QEL_SERVER_BINARY);
  server.SetLockDir(folder.Path("not-a-folder"));
  ASSERT_TRUE(server.Launch());
  EXPECT_EQ(server.WaitForExit(), 1);
  EXPECT_NE(server.Output().find("the lock folder " + folder.Path("not-a-folder") + " is not a directory"),
            std::string::npos)
      << server.Output();
  EXPECT_EQ(server.Output().find("Only one instance"), std::string::npos);
}

TEST(AppLifecycleTest, StartsThatEndBeforeAnyInterfaceRuns) {
  ServerProcess holder(QEL_SERVER_BINARY);
  ASSERT_TRUE(holder.Start()) << holder.Output();
  const struct {
    const char* what;
    const char* file;
    std::string text;
    std::string args;
    std::vector<std::string> logged;
    bool host_link_started;
  } cases[] = {
      {"configuration not set",
       "merchant.cfg",
       "3;",
       "",
       {"Configuration not Set! - Use Setup | Merchant Parameters"},
       false},
      {"processor settings refused",
       "processor.conf",
       "HOST_A=localhost:1\n",
       "",
       {"Processor settings file processor.conf refused"},
       false},
      {"host down at the start-up test",
       "merchant.cfg",
       WithParameters(DemoMerchantConfig(), {{ParamIndex::kDoNotConnectToHostOnStartup, "N"}}),
       "",
       {"Connect Failed Primary", "Interfaces Stopped."},
       true},
      {"port in use",
       nullptr,
       "",
       "--port " + std::to_string(holder.Port()),
       {"Failed to initialize TCP/IP Server interface return code: 3.", "Interfaces Stopped."},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServerProcess server(QEL_SERVER_BINARY);
    if (c.file != nullptr) {
      ASSERT_TRUE(server.WriteFile(c.file, c.text));
    }
    ASSERT_TRUE(server.Launch(c.args));
    // The process stays up with nothing running; the log says why.
    ASSERT_TRUE(server.WaitForOutput("the interfaces did not start")) << server.Output();
    for (const std::string& text : c.logged) EXPECT_TRUE(server.WaitForLog(text)) << text;
    EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();
    const std::string log = server.ReadLogs();
    EXPECT_EQ(log.find("TCP/IP Server initialized successfully."), std::string::npos);
    EXPECT_EQ(log.find("Sending Request"), std::string::npos);
    ExpectInOrder(log, {"Server Startup GH 5.16", c.logged.front(), "Server Shutdown . . ."});
  }
  EXPECT_EQ(holder.Stop(SIGTERM), 0);
}

TEST(AppLifecycleTest, SigtermStopsTheHostLinkBeforeTheClientsAndEndsInOrder) {
  FakeProcessorHost host;
  ASSERT_TRUE(host.Start()) << host.LastError();
  host.SetDefaultBehaviour(HostBehaviour::NeverAnswer());
  ServerProcess server(QEL_SERVER_BINARY);
  ASSERT_TRUE(server.WriteFile("processor.conf", ProcessorConf(host, nullptr)));
  ASSERT_TRUE(server.Start()) << server.Output();
  PosTestClient selling(server.Keys());
  ASSERT_TRUE(selling.Connect(server.Port()));
  ASSERT_TRUE(selling.Login()) << selling.LastError();
  PosTestClient idle(server.Keys());
  ASSERT_TRUE(idle.Connect(server.Port()));
  ASSERT_TRUE(idle.Login()) << idle.LastError();

  ASSERT_TRUE(selling.SendRequest(CreditSaleBody()));
  ClientAnswer answer;
  ASSERT_TRUE(selling.ReadAnswer(answer));  // Queued
  ASSERT_TRUE(host.WaitForReceived(1, 30s));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();
  // The stop's waits: a second for the clients and 5 s of watching them.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);

  // The host link stopped first and settled the sale in flight, so its answer reached
  // the client before 2003.
  ASSERT_TRUE(selling.ReadAnswer(answer));
  EXPECT_EQ(Code(answer.document), "001007") << answer.document;
  std::string frame;
  for (PosTestClient* client : {&selling, &idle}) {
    ASSERT_TRUE(client->ReadFrame(frame, 1s));
    EXPECT_EQ(Code(frame), "002003");
  }
  const std::string log = server.ReadLogs();
  // The host link's outcome comes before any client is let go.
  ExpectInOrder(log, {"Stop requested (signal 15)", "RESPONSE from VURERODORARUREV", "QELXReturnCode>002003",
                      "Interfaces Stopped.", "NOT completed", "Server Shutdown . . ."});
}

TEST(AppLifecycleTest, SigtermEndsAWorkersConnectAtOnceWithoutFailover) {
  SilentListener first(SilentListener::Mode::kSynsDropped);
  ASSERT_TRUE(first.Start()) << first.LastError();
  FakeProcessorHost second;
  ASSERT_TRUE(second.Start()) << second.LastError();
  ServerProcess server(QEL_SERVER_BINARY);
  WriteSlowHostFiles(server, false, first, second);
  ASSERT_TRUE(server.Start()) << server.Output();
  PosTestClient client(server.Keys());
  ASSERT_TRUE(client.Connect(server.Port()));
  ASSERT_TRUE(client.Login()) << client.LastError();
  ASSERT_TRUE(client.SendRequest(CreditSaleBody()));
  ClientAnswer answer;
  ASSERT_TRUE(client.ReadAnswer(answer));  // Queued
  ASSERT_TRUE(PollUntil([&] { return first.ConnectAttempted(); }, 30s));

  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(server.Stop(SIGTERM, 60s), 0) << server.Output();
  // Well before the 30 s connect time-out; the stop's waits for the client take 6 s.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 15s);
  EXPECT_EQ(second.ConnectionCount(), 0);
  const std::string log = server.ReadLogs();
  EXPECT_EQ(log.find("Connect Failed Secondary"), std::string::npos) << log;
  ExpectInOrder(log, {"Stop requested (signal 15)", "Connect Failed Primary", "Server Shutdown . . ."});
}

TEST(AppLifecycleTest, SigtermDuringTheStartUpConnectionEndsTheStartAtOnce) {
  const struct {
    const char* what;
    SilentListener::Mode first_host;
    std::string args;
  } cases[] = {
      {"connect to a host that drops SYNs", SilentListener::Mode::kSynsDropped, ""},
      {"handshake that never comes", SilentListener::Mode::kHandshakeNeverComes, ""},
      {"launcher mode", SilentListener::Mode::kHandshakeNeverComes, "/launcher"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SilentListener first(c.first_host);
    ASSERT_TRUE(first.Start()) << first.LastError();
    FakeProcessorHost second;
    ASSERT_TRUE(second.Start()) << second.LastError();
    ServerProcess server(QEL_SERVER_BINARY);
    WriteSlowHostFiles(server, true, first, second);
    ASSERT_TRUE(server.Launch(c.args));
    const std::string pipe = PipePath(server);
    ASSERT_TRUE(PollUntil([&] { return first.ConnectAttempted(); }, 30s)) << server.Output();

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(server.Stop(SIGTERM, 120s), 0) << server.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 15s);
    // No later start step ran: no second host, no client listener, no pipe left.
    EXPECT_EQ(second.ConnectionCount(), 0);
    EXPECT_EQ(server.Output().find("listening on port"), std::string::npos) << server.Output();
    const std::string log = server.ReadLogs();
    EXPECT_EQ(log.find("Connect Failed Secondary"), std::string::npos) << log;
    EXPECT_EQ(log.find("TCP/IP Server initialized successfully."), std::string::npos) << log;
    ExpectInOrder(log, {"Stop requested (signal 15)", "Connect Failed Primary", "Interfaces Stopped.",
                        "Server Shutdown . . ."});
    EXPECT_FALSE(std::filesystem::exists(pipe));
  }
}

TEST(AppLifecycleTest, LauncherModeAnswersPipeQueries) {
  ServerProcess server(QEL_SERVER_BINARY);
  ASSERT_TRUE(server.Start("/launcher")) << server.Output();
  const std::string pipe = PipePath(server);
  struct stat info {};
  ASSERT_EQ(::stat(pipe.c_str(), &info), 0) << pipe;
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  EXPECT_EQ(Query(pipe, kPrefix + "APP NAME" + '\0'), std::string("Sorvane 5.06 for Doruvi Duzozado") + '\0');
  EXPECT_EQ(Query(pipe, kPrefix + "APP LOG LOCATION" + '\0'),
            std::filesystem::canonical(server.WorkDir()).string() + "/VELMORA_LOGS" + '\0');
  EXPECT_EQ(Query(pipe, kPrefix + "APP NONE" + '\0'), std::string(1, '\0'));
  EXPECT_EQ(Query(pipe, "APP NAME" + std::string(1, '\0')), std::string(1, '\0'));
  EXPECT_EQ(Query(pipe, kPrefix + "APP VIEW" + '\0'), std::string(1, '\0')) << "no traffic yet";
  // The counters replace the offline title within a refresh or two.
  std::string caption;
  for (int i = 0; i < 200 && caption.find("#Requests-> ") == std::string::npos; ++i) {
    caption = Query(pipe, kPrefix + "APP CAPTION");
    if (caption.find("#Requests-> ") == std::string::npos) std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(caption.rfind("  Sorvane Demo Partner  #Requests-> 0    #Sockets-> 0     ", 0), 0u) << caption;

  // Queries go on while the server stops; it stops all the same and takes the pipe away.
  auto asking = std::async(std::launch::async, [&] {
    int answered = 0;
    while (Query(pipe, kPrefix + "APP CAPTION").size() > 1) ++answered;
    return answered;
  });
  EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();
  ASSERT_EQ(asking.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(std::filesystem::exists(pipe));
}

TEST(AppLifecycleTest, APipeThatCannotBeMadeIsLoggedAndTheServerGoesOn) {
  ServerProcess server(QEL_SERVER_BINARY);
  // Long enough for the lock files, too long for a socket's path.
  server.SetLockDir(server.WorkDir() + "/" + std::string(100, 'r'));
  ASSERT_TRUE(server.Start("/launcher")) << server.Output();
  EXPECT_TRUE(server.WaitForLog("Failed to initialize Pipe Server. Interface return code: 36."));
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace qel::test
