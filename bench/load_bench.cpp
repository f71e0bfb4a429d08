// The load benchmark of the whole server: starts the real qel-server in a temp working
// directory beside a fake processor host on loopback that answers each request after the
// host delay, has N lanes (point-of-sale connections over loopback TCP, 200 by default:
// the listener's limit, a large store) connect and log in all at once, and has each send
// M requests back to back: ServerVersion, which the server answers itself, and every
// fourth a credit Sale, which it acknowledges with "Queued" and sends over TLS to the fake
// host, which approves it; the approval reaches the lane when its connection next polls
// the store (about a second later), while the lane goes on with its next requests. Like
// a checkout, a lane has one Sale at the host at a time: it waits for that approval before
// it sends its next Sale. A lane keeps its session-key blob, or with --fresh-blobs sends a
// fresh one with every request (each costs the server an RSA unwrap). Reports the time
// for all lanes to log in (and lanes refused or timed out), requests and Sales per second,
// the machine's RSA-2048 private-operation rate on all cores (measured here, before and
// after the requests), answer latency percentiles (of Sales also less the host delay),
// the server's CPU time per transaction and its peak memory, and proves that every request
// got exactly its own answer: lost and wrong answers are counted. Exits non-zero when a
// lane could not log in, an answer was lost or wrong, the server died or the time ran
// out. A plain program, not a test: run it with scripts/bench.sh.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/RsaRate.h"
#include "tests/support/FakeProcessorHost.h"
#include "tests/support/PosTestClient.h"
#include "tests/support/RequestFrame.h"
#include "tests/support/ServerProcess.h"

namespace qel::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using test::ClientAnswer;
using test::JoinFields;
using test::PosTestClient;

constexpr int kSaleEvery = 4;            // every fourth request of a lane is a credit Sale
constexpr auto kTimeLimit = 120s;        // the whole run, start-up to stop: about 4 times the default run
constexpr auto kAnswerTimeout = 20s;     // one answer, within the time limit
constexpr auto kStrayFrameWait = 300ms;  // after the last answer: nothing more may come
constexpr auto kLoginTimeout = 20s;      // the test client's wait for each login frame
constexpr auto kRsaMeasureTime = 2s;

struct Options {
  int lanes = 200;     // the listener's limit of connections
  int requests = 100;  // 25 Sales a lane, each about a second to its approval
  int host_delay_ms = 200;
  bool fresh_blobs = false;  // a fresh session-key blob with every request
  std::string server = QEL_SERVER_BINARY;
};

constexpr char kUsage[] =
    "usage: load_bench [--lanes N] [--requests M] [--host-delay-ms D] [--fresh-blobs] [--server PATH]";

[[nodiscard]] bool ParseNumber(const char* text, int lowest, int highest, int& value) {
  const char* end = text + std::char_traits<char>::length(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  return error == std::errc() && stop == end && value >= lowest && value <= highest;
}

[[nodiscard]] bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--fresh-blobs") {
      options.fresh_blobs = true;
      --i;  // a flag without a value
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[i + 1];
    if (name == "--lanes") {
      if (!ParseNumber(value, 1, 1000, options.lanes)) return false;
    } else if (name == "--requests") {
      if (!ParseNumber(value, 1, 100000, options.requests)) return false;
    } else if (name == "--host-delay-ms") {
      if (!ParseNumber(value, 0, 60000, options.host_delay_ms)) return false;
    } else if (name == "--server") {
      options.server = value;
    } else {
      return false;
    }
  }
  return true;
}

// ---- The server process, seen through /proc ----

// The fields of /proc/<pid>/stat after the command name (which may hold blanks): the
// first is the state (field 3).
std::vector<std::string> StatFields(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream stream(text.substr(close + 1));
  for (std::string field; stream >> field;) fields.push_back(field);
  return fields;
}

// The server is the child of this process whose command line names its working directory.
int FindServerPid(const std::string& work_dir) {
  const std::string parent = std::to_string(getpid());
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(name);
    const std::vector<std::string> fields = StatFields(pid);
    if (fields.size() < 2 || fields[1] != parent) continue;
    std::ifstream file(entry.path() / "cmdline", std::ios::binary);
    for (std::string arg; std::getline(file, arg, '\0');) {
      if (arg == work_dir) return pid;
    }
  }
  return -1;
}

// Alive: neither gone nor a zombie.
bool IsAlive(int pid) {
  const std::vector<std::string> fields = StatFields(pid);
  return !fields.empty() && fields[0] != "Z" && fields[0] != "X";
}

// User plus system CPU time; negative when it could not be read.
double CpuSeconds(int pid) {
  const std::vector<std::string> fields = StatFields(pid);
  if (fields.size() < 13) return -1;
  const double ticks = std::stod(fields[11]) + std::stod(fields[12]);  // utime, stime
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// VmHWM in kB; negative when it could not be read.
long PeakRssKb(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// ---- The lanes ----

const std::string kServerVersion = JoinFields(
    {{"TStream", "Admin"}, {"MerchantID", "x"}, {"ClientID", "C1"}, {"TranCode", "ServerVersion"}});
const std::string kCreditSale = test::CreditSaleBody();

// How a lane's login ended.
enum class LoginOutcome {
  kLoggedIn,
  kRefused,   // the connection was refused, or closed before the login was answered
  kTimedOut,  // a login frame did not come within the client's wait
  kFailed,    // the server answered, but not "Login Verified."
};

// What one lane did; written by its own thread only, read after the join.
struct LaneResult {
  LoginOutcome login = LoginOutcome::kFailed;
  double login_seconds = 0;  // from the common start of the connection attempts
  int sent = 0;              // requests sent before the time limit
  int answered = 0;          // requests that got exactly their answer
  int wrong = 0;             // frames that were not the answer awaited
  int answered_wrongly = 0;  // requests among `sent` whose answer was wrong (not lost)
  bool out_of_time = false;  // the time limit ended the lane before its last request
  int versions = 0;
  int sales_approved = 0;
  std::vector<double> version_ms;  // latency of each ServerVersion: sent to its answer read
  std::vector<double> sale_ms;     // latency of each Sale: sent to its approval read
  std::string error;               // the first fault, empty when none
};

bool Element(const ClientAnswer& answer, const char* name, const std::string& expected) {
  return PosTestClient::ElementValue(answer.document, name) == expected;
}

// The clear acknowledgement of an accepted request, carrying the request's own trace.
bool IsQueuedAck(const ClientAnswer& answer, const std::string& trace) {
  return !answer.encrypted && Element(answer, "QELXReturnCode", "000000") &&
         Element(answer, "CmdStatus", "Success") &&
         PosTestClient::ElementValue(answer.document, "TextResponse").rfind("Queued:045:", 0) == 0 &&
         Element(answer, "UserTraceData", trace);
}

// The decrypted approval of the processor host, carrying the request's own trace.
bool IsApproval(const ClientAnswer& answer, const std::string& trace) {
  return answer.encrypted && Element(answer, "ResponseOrigin", "Processor") &&
         Element(answer, "CmdStatus", "Approved") && Element(answer, "UserTraceData", trace);
}

// The decrypted ServerVersion document, carrying the request's own trace.
bool IsVersionAnswer(const ClientAnswer& answer, const std::string& trace) {
  return answer.encrypted && Element(answer, "ResponseOrigin", "Server") &&
         Element(answer, "QELXReturnCode", "500000") && Element(answer, "CmdStatus", "Success") &&
         Element(answer, "ProductName", "Sorvane") && Element(answer, "ProductVersion", "GH 5.16") &&
         Element(answer, "UserTraceData", trace);
}

class Lane {
 public:
  Lane(int number, const Options& options, Clock::time_point deadline)
      : number_(number),
        requests_(options.requests),
        fresh_blobs_(options.fresh_blobs),
        deadline_(deadline) {}

  // Waits for the common start of the connection attempts (`connect`), logs in, waits
  // for the start of the requests, sends them, tells `done`, then checks that no further
  // frame comes.
  void Run(const test::PosKeyMaterial& keys, std::uint16_t port, std::latch& connect, std::latch& ready,
           std::latch& start, std::latch& done) {
    PosTestClient client(keys);
    connect.wait();
    const auto connect_begin = Clock::now();
    const bool connected = client.Connect(port);
    const bool logged_in = connected && client.Login();
    result_.login_seconds = std::chrono::duration<double>(Clock::now() - connect_begin).count();
    result_.login = ClassifyLogin(connected, logged_in, client.LastError(), Clock::now() - connect_begin);
    if (!logged_in) result_.error = "login failed: " + client.LastError();
    ready.count_down();
    start.wait();
    bool going = logged_in;
    for (int i = 0; going && i < requests_ && Clock::now() < deadline_; ++i) {
      ++result_.sent;
      going = SendOne(client, i);
    }
    if (going) (void)AwaitApprovals(client);  // a fault is kept in the result
    result_.out_of_time = logged_in && result_.answered < requests_ && Clock::now() >= deadline_;
    done.count_down();
    std::string frame;
    if (logged_in && result_.error.empty() && client.ReadFrame(frame, kStrayFrameWait)) {
      ++result_.wrong;
      result_.error = "a frame after the last answer";
    }
  }

  const LaneResult& Result() const { return result_; }

 private:
  static LoginOutcome ClassifyLogin(bool connected, bool logged_in, const std::string& error,
                                    Clock::duration took) {
    if (logged_in) return LoginOutcome::kLoggedIn;
    if (!connected) return LoginOutcome::kRefused;
    if (error.rfind("login refused", 0) == 0) return LoginOutcome::kFailed;
    return took >= kLoginTimeout ? LoginOutcome::kTimedOut : LoginOutcome::kRefused;
  }

  bool Fail(const std::string& what) {
    result_.error = Clock::now() >= deadline_ ? what + " within the time limit" : what;
    return false;
  }

  // A frame that is not the answer awaited; for_request when it came in place of a
  // request's answer.
  bool Wrong(const std::string& what, bool for_request) {
    ++result_.wrong;
    if (for_request) ++result_.answered_wrongly;
    return Fail(what);
  }

  bool ReadAnswer(PosTestClient& client, ClientAnswer& answer) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
    return left > 0ms && client.ReadAnswer(answer, std::min<std::chrono::milliseconds>(left, kAnswerTimeout));
  }

  // When the frame is the approval of a Sale on its way, counts it; false otherwise. An
  // approval is encrypted with its Sale's session key, which with fresh blobs is no longer
  // the client's.
  bool TakeApproval(const ClientAnswer& answer) {
    for (auto sale = pending_sales_.begin(); sale != pending_sales_.end(); ++sale) {
      ClientAnswer approval = answer;
      if (answer.encrypted) approval.document = sale->second.keys.DecryptHex(answer.payload);
      if (!IsApproval(approval, sale->first)) continue;
      result_.sale_ms.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - sale->second.sent).count());
      ++result_.sales_approved;
      ++result_.answered;
      pending_sales_.erase(sale);
      return true;
    }
    return false;
  }

  // The next frame that is not the approval of a Sale sent earlier.
  bool ReadSkippingApprovals(PosTestClient& client, ClientAnswer& answer) {
    while (ReadAnswer(client, answer)) {
      if (!TakeApproval(answer)) return true;
    }
    return false;
  }

  // Reads until every Sale sent has its approval.
  bool AwaitApprovals(PosTestClient& client) {
    while (!pending_sales_.empty()) {
      ClientAnswer answer;
      if (!ReadAnswer(client, answer)) return Fail("no approval for " + pending_sales_.begin()->first);
      if (!TakeApproval(answer))
        return Wrong("a frame that is no awaited approval: " + answer.document, false);
    }
    return true;
  }

  bool SendOne(PosTestClient& client, int index) {
    char trace[32];
    std::snprintf(trace, sizeof trace, "L%dR%d", number_, index);
    const bool sale = index % kSaleEvery == kSaleEvery - 1;
    // One Sale at the host at a time, as at a checkout.
    if (sale && !AwaitApprovals(client)) return false;
    if (fresh_blobs_ && !client.RenewSessionKey()) return Fail("no fresh session key");
    const auto sent = Clock::now();
    if (!client.SendRequest(sale ? kCreditSale : kServerVersion, '2', trace)) return Fail("send failed");
    ClientAnswer ack;
    if (!ReadSkippingApprovals(client, ack)) return Fail(std::string("no acknowledgement for ") + trace);
    if (!IsQueuedAck(ack, trace))
      return Wrong(std::string("wrong acknowledgement for ") + trace + ": " + ack.document, true);
    if (sale) {
      pending_sales_.emplace(trace, PendingSale{sent, client.Requests()});
      return true;
    }
    ClientAnswer version;
    if (!ReadSkippingApprovals(client, version))
      return Fail(std::string("no ServerVersion answer for ") + trace);
    if (!IsVersionAnswer(version, trace)) {
      return Wrong(std::string("wrong ServerVersion answer for ") + trace + ": " + version.document, true);
    }
    result_.version_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    ++result_.versions;
    ++result_.answered;
    return true;
  }

  int number_;
  int requests_;
  bool fresh_blobs_;
  Clock::time_point deadline_;
  LaneResult result_;
  struct PendingSale {
    Clock::time_point sent;
    test::RequestFrameBuilder keys;  // the session key the Sale went with
  };
  std::map<std::string, PendingSale> pending_sales_;  // Sales sent, by trace, not yet approved
};

// The value at the given fraction of the sorted values (nearest rank).
double Percentile(const std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return 0;
  const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size()) + 0.999999);
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

void PrintLatencies(const char* what, std::vector<double> latencies, double less_ms = 0) {
  std::sort(latencies.begin(), latencies.end());
  for (double& latency : latencies) latency -= less_ms;
  std::printf("latency %-33s p50 %8.3f ms, p90 %8.3f ms, p99 %8.3f ms, max %8.3f ms\n", what,
              Percentile(latencies, 0.50), Percentile(latencies, 0.90), Percentile(latencies, 0.99),
              latencies.empty() ? 0.0 : latencies.back());
}

int Run(const Options& options) {
  const Clock::time_point deadline = Clock::now() + kTimeLimit;
  test::FakeProcessorHost host;
  host.SetDefaultBehaviour(test::HostBehaviour::Delay(options.host_delay_ms));
  if (!host.Start()) {
    std::printf("FAIL: the fake processor host did not start: %s\n", host.LastError().c_str());
    return 1;
  }
  test::ServerProcess server(options.server);
  if (!server.WriteFile("processor.conf", test::ProcessorConf(host, nullptr)) || !server.Start()) {
    std::printf("FAIL: the server did not start\n%s", server.Output().c_str());
    return 1;
  }
  const int pid = FindServerPid(server.WorkDir());
  if (pid < 0) {
    std::printf("FAIL: the server's process was not found\n");
    return 1;
  }
  std::printf(
      "qel-server load benchmark: %d lanes x %d requests (every %dth a credit Sale, one at the host per "
      "lane), loopback port %u; the fake processor host answers each request after %d ms\n",
      options.lanes, options.requests, kSaleEvery, server.Port(), options.host_delay_ms);
  std::printf("session keys: %s\n", options.fresh_blobs ? "a fresh session-key blob with every request"
                                                        : "one session-key blob per lane, reused");

  std::vector<Lane> lanes;
  lanes.reserve(static_cast<std::size_t>(options.lanes));
  for (int i = 0; i < options.lanes; ++i) lanes.emplace_back(i, options, deadline);
  std::latch connect(1), ready(options.lanes), start(1), done(options.lanes);
  std::vector<std::thread> threads;
  for (Lane& lane : lanes) {
    threads.emplace_back(
        [&, target = &lane] { target->Run(server.Keys(), server.Port(), connect, ready, start, done); });
  }
  const auto login_begin = Clock::now();
  connect.count_down();  // every lane starts its connection attempt now
  ready.wait();
  const double login_seconds = std::chrono::duration<double>(Clock::now() - login_begin).count();
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const double rsa_rate_before = MeasureRsaPrivateOpsPerSecond(cores, kRsaMeasureTime);
  const double cpu_before = CpuSeconds(pid);
  const auto begin = Clock::now();
  start.count_down();
  done.wait();
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  const double cpu_after = CpuSeconds(pid);
  const long peak_rss_kb = PeakRssKb(pid);
  // Measured again, so that a machine whose load changed during the run shows it.
  const double rsa_rate_after = MeasureRsaPrivateOpsPerSecond(cores, kRsaMeasureTime);
  for (std::thread& thread : threads) thread.join();
  const bool alive = IsAlive(pid);
  const int exit_code = alive ? server.Stop(SIGTERM) : server.WaitForExit(5s);

  const long total = static_cast<long>(options.lanes) * options.requests;
  long sent = 0, answered = 0, wrong = 0, answered_wrongly = 0, versions = 0, sales = 0;
  int logged_in = 0, refused = 0, timed_out = 0, login_failed = 0;
  double slowest_login = 0;
  bool out_of_time = Clock::now() > deadline;
  std::vector<double> all_ms, version_ms, sale_ms;
  std::vector<std::string> errors;
  for (const Lane& lane : lanes) {
    const LaneResult& result = lane.Result();
    switch (result.login) {
      case LoginOutcome::kLoggedIn:
        ++logged_in;
        slowest_login = std::max(slowest_login, result.login_seconds);
        break;
      case LoginOutcome::kRefused:
        ++refused;
        break;
      case LoginOutcome::kTimedOut:
        ++timed_out;
        break;
      case LoginOutcome::kFailed:
        ++login_failed;
        break;
    }
    sent += result.sent;
    out_of_time = out_of_time || result.out_of_time;
    answered += result.answered;
    wrong += result.wrong;
    answered_wrongly += result.answered_wrongly;
    versions += result.versions;
    sales += result.sales_approved;
    version_ms.insert(version_ms.end(), result.version_ms.begin(), result.version_ms.end());
    sale_ms.insert(sale_ms.end(), result.sale_ms.begin(), result.sale_ms.end());
    if (!result.error.empty()) errors.push_back(result.error);
  }
  all_ms.insert(all_ms.end(), version_ms.begin(), version_ms.end());
  all_ms.insert(all_ms.end(), sale_ms.begin(), sale_ms.end());
  const long lost = sent - answered - answered_wrongly;

  std::printf(
      "logins: %d of %d lanes logged in, all connection attempts started at once; slowest login %.3f s, all "
      "done in %.3f s; refused %d, timed out %d, failed %d\n",
      logged_in, options.lanes, slowest_login, login_seconds, refused, timed_out, login_failed);
  const double requests_per_second = static_cast<double>(answered) / seconds;
  std::printf("requests: %ld sent, %ld answered in %.3f s = %.0f requests/s, %.1f Sales/s\n", sent, answered,
              seconds, requests_per_second, static_cast<double>(sales) / seconds);
  if (rsa_rate_before > 0 && rsa_rate_after > 0) {
    const double rsa_rate = (rsa_rate_before + rsa_rate_after) / 2;
    std::printf(
        "RSA-2048 private operations on this machine (PKCS#1 v1.5 unwrap, %d threads, before and after the "
        "requests): %.0f/s and %.0f/s; the server's requests/s are %.1f%% of their mean\n",
        cores, rsa_rate_before, rsa_rate_after, 100.0 * requests_per_second / rsa_rate);
  } else {
    std::printf("RSA-2048 private operations: could not be measured\n");
  }
  std::printf(
      "answers: %ld ServerVersion (decrypted and checked), %ld Sale acknowledged \"Queued\" and approved "
      "by the processor host\n",
      versions, sales);
  std::printf("latency: request sent to its answer read\n");
  PrintLatencies("of all requests:", all_ms);
  PrintLatencies("of ServerVersion (2 frames):", version_ms);
  PrintLatencies("of Sale (to its approval):", sale_ms);
  char sale_less_delay[64];
  std::snprintf(sale_less_delay, sizeof sale_less_delay,
                "of Sale less host delay %d ms:", options.host_delay_ms);
  PrintLatencies(sale_less_delay, sale_ms, options.host_delay_ms);
  if (cpu_before >= 0 && cpu_after >= 0 && answered > 0) {
    std::printf("server CPU: %.2f s for the requests = %.1f us per transaction (clock tick %.0f ms)\n",
                cpu_after - cpu_before, (cpu_after - cpu_before) * 1e6 / static_cast<double>(answered),
                1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)));
  }
  if (peak_rss_kb >= 0) std::printf("server peak RSS (VmHWM): %ld kB\n", peak_rss_kb);
  std::printf("lost: %ld, wrong: %ld\n", lost, wrong);
  for (const std::string& error : errors) std::printf("lane fault: %s\n", error.c_str());

  bool ok = lost == 0 && wrong == 0 && errors.empty();
  if (!alive) {
    std::printf("FAIL: the server died (exit code %d)\n%s", exit_code, server.Output().c_str());
    return 1;
  }
  if (exit_code != 0) {
    std::printf("the server did not stop cleanly on SIGTERM (exit code %d)\n", exit_code);
    ok = false;
  }
  if (out_of_time) {
    std::printf("the time limit of %lld s was reached: %ld of %ld requests not sent\n",
                static_cast<long long>(kTimeLimit.count()), total - sent, total);
    ok = false;
  }
  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace qel::bench

int main(int argc, char** argv) {
  qel::bench::Options options;
  if (!qel::bench::ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "%s\n", qel::bench::kUsage);
    return 2;
  }
  return qel::bench::Run(options);
}
