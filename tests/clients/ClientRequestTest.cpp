// The request phase of a verified connection over loopback TCP: acknowledgements,
// the answers the server gives itself, refused and abort requests, the answers polled
// from the store (settled by a stand-in for the host link), the cutting of the byte
// stream, and the ways a connection ends.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "clients/ClientConnection.h"
#include "foundation/ParamIndex.h"
#include "platform/KeyBlobs.h"
#include "processor/EmvTables.h"
#include "tests/clients/ClientTestServices.h"
#include "tests/support/HostLinkStandIn.h"
#include "transaction/ResponseEmvElements.h"
#include "transaction/TransactionStore.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using test::ClientAnswer;
using test::HostLinkStandIn;
using test::HostOutcome;
using test::JoinFields;
using test::PosTestClient;

// Ends each request frame; raw sends append it to mark where a request stops, and a lone kETX
// reaches the server as an empty request.
constexpr char kETX = 0x03;

// Reads one named element from the decoded document of an answer, so checks can look at a single
// field instead of the whole text.
std::string Element(const ClientAnswer& answer, const char* name) {
  return PosTestClient::ElementValue(answer.document, name);
}

// An Admin request that the server answers itself; the tests below expect it never to enter the
// transaction store.
const std::string kServerVersion = JoinFields(
    {{"TStream", "Admin"}, {"MerchantID", "x"}, {"ClientID", "C1"}, {"TranCode", "ServerVersion"}});
const std::string kGetParams = JoinFields(
    {{"TStream", "Admin"}, {"MerchantID", "x"}, {"ClientID", "C1"}, {"TranCode", "GetSorvaneParms"}});

// The default account ends in 1111, which the reversal checks below look for both in the
// reversal's m_AcctNo and, masked, in the log line.
std::string CreditSale(const std::string& account = "4111111111111111") {
  return test::CreditSaleBody(account);
}

// An EMV offline-declined sale whose EMVAppID alone varies, so each case shows which card-scheme
// defaults the answer carries.
std::string OfflineDecline(const std::string& app_id) {
  return JoinFields({{"TStream", "Transaction"},
                     {"MerchantID", "1"},
                     {"ClientID", "C1"},
                     {"TranType", "EMVCredit"},
                     {"TranCode", "EMVOfflineDeclinedSale"},
                     {"EMVEntrySource", "ChipRead"},
                     {"AcctNo", "4111111111111111"},
                     {"ExpDate", "1226"},
                     {"Purchase", "10.00"},
                     {"RefNo", "12"},
                     {"InvoiceNo", "1"},
                     {"EMVAppID", app_id}});
}

// The answer documents as the client decrypts them, written out by hand.
std::string LocalAnswer(const char* code, const char* text, const std::string& body) {
  // Built byte for byte, with CRLF line ends and tab indentation, because ExpectLocalAnswer
  // compares the whole decrypted document; UserTraceData must be TRACE, the value the
  // acknowledgements carry back from the test client's requests.
  return std::string("<?xml version=\"1.0\"?>\r\n<RStream>\r\n\t<CmdResponse>\r\n") +
         "\t\t<ResponseOrigin>Server</ResponseOrigin>\r\n\t\t<QELXReturnCode>" + code +
         "</QELXReturnCode>\r\n\t\t<CmdStatus>Success</CmdStatus>\r\n\t\t<TextResponse>" + text +
         "</TextResponse>\r\n\t\t<UserTraceData>TRACE</UserTraceData>\r\n\t</CmdResponse>\r\n" + body +
         "</RStream>\r\n";
}

// The offline-decline answer below reuses the same return code 500000 and text "GH 5.16", with
// only its body changed.
const std::string kServerVersionAnswer = LocalAnswer(
    "500000", "GH 5.16",
    "\t<ServerVersion>\r\n\t\t<ProductName>Sorvane</ProductName>\r\n\t\t<ProductClass>Host "
    "Based</ProductClass>\r\n"
    "\t\t<Provider>ZUD VureroDorarurev</Provider>\r\n\t\t<ProductVersion>GH 5.16</ProductVersion>\r\n"
    "\t</ServerVersion>\r\n");

// Only the PaymentTypes text differs between settings; for example GetParamsAnswer("Credit")
// yields a body whose PaymentTypes element holds Credit.
std::string GetParamsAnswer(const std::string& payment_types) {
  return LocalAnswer("500001", "Success",
                     "\t<GetSorvaneParams>\r\n\t<PaymentTypes>" + payment_types +
                         "</PaymentTypes>\r\n\t</GetSorvaneParams>\r\n");
}

// The demo configuration with one parameter value replaced.
std::string ConfigWith(unsigned index, const std::string& value) {
  // Splits on ';', so text after the last ';' is dropped and every token is written back followed
  // by ';'; for example "V;a;b;" with index 1 becomes "V;a;x;" after replacing tokens[2], and an
  // index past the end throws std::out_of_range from at().
  const std::string config = test::DemoMerchantConfig();
  std::vector<std::string> tokens;
  std::size_t start = 0;
  for (std::size_t end = config.find(';'); end != std::string::npos; end = config.find(';', start)) {
    tokens.push_back(config.substr(start, end - start));
    start = end + 1;
  }
  tokens.at(index + 1) = value;  // after the version
  std::string text;
  for (const std::string& token : tokens) text += token + ';';
  return text;
}

class ClientRequestTest : public test::ClientServicesTest {
 protected:
  void SetUp() override {
    // Cleared before the base SetUp so entries left by an earlier test cannot change the counts in
    // the "Queued" acknowledgements or the store sizes these tests assert.
    g_transactionStore.Clear();
    g_reversalStore.Clear();
    ClientServicesTest::SetUp();
  }
  void TearDown() override {
    // The listener goes first; clearing the stores while a draining connection thread still polls
    // or purges them could race with it.
    listener_.reset();  // every connection thread is done with the stores
    g_transactionStore.Clear();
    g_reversalStore.Clear();
  }

  std::unique_ptr<PosTestClient> LoggedIn() {
    auto client = Connect();
    // EXPECT rather than ASSERT, so a failed login is reported with the client's last error but
    // the client is still returned.
    EXPECT_TRUE(client->Login()) << client->LastError();
    return client;
  }

  // True once a line of the day's log in the working directory holds the text.
  static bool LogShows(const std::string& text) {
    // Polls through WaitUntil, reading every file in VELMORA_LOGS whole on each try; binary mode
    // keeps the bytes as written, and directory_iterator throws if the directory does not exist.
    return WaitUntil([&] {
      for (const auto& entry : std::filesystem::directory_iterator("VELMORA_LOGS")) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (content.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

  // Reads the clear "Queued" acknowledgement of an accepted request.
  static void ExpectQueued(PosTestClient& client, const std::string& text) {
    ClientAnswer ack;
    // An ASSERT inside a void helper returns only from the helper, so the calling test goes on
    // after a failed read and reports its own later failures.
    ASSERT_TRUE(client.ReadAnswer(ack));
    EXPECT_FALSE(ack.encrypted);
    // The acknowledgement is always clear; its TextResponse ends in a count that, across the tests
    // below, matches the requests already waiting in the store, for example "Queued:045:003" after
    // three are added by hand.
    EXPECT_EQ(Element(ack, "QELXReturnCode"), "000000");
    EXPECT_EQ(Element(ack, "CmdStatus"), "Success");
    EXPECT_EQ(Element(ack, "TextResponse"), text);
    EXPECT_EQ(Element(ack, "UserTraceData"), "TRACE");
  }

  static void ExpectLocalAnswer(PosTestClient& client, const std::string& document) {
    ClientAnswer answer;
    ASSERT_TRUE(client.ReadAnswer(answer));
    // The real answer follows its acknowledgement encrypted, and the client's decrypted document
    // must equal the expected text exactly.
    EXPECT_TRUE(answer.encrypted);
    EXPECT_EQ(answer.document, document);
  }

  // Sends a sale, reads its acknowledgement and waits until it is queued; its store id.
  static int QueueSale(PosTestClient& client) {
    EXPECT_TRUE(client.SendRequest(CreditSale()));
    // Expects an empty store before the sale, so callers must let earlier requests be purged
    // first; a prior waiting entry would change the count.
    ExpectQueued(client, "Queued:045:000");
    std::vector<int> ids;
    EXPECT_TRUE(HostLinkStandIn::WaitForQueued(1, ids));
    // Returns -1 when no queued id arrived within the wait, after the failed EXPECT has already
    // been recorded.
    return ids.empty() ? -1 : ids.front();
  }
};

TEST_F(ClientRequestTest, LocalAnswersFollowTheAcknowledgementAndAreNeverQueued) {
  // Three in-process entries of another client make the acknowledgement count 003 and show that
  // the local answers add nothing to the store.
  for (int i = 0; i < 3; ++i) {
    CRequest other_client;
    other_client.m_RequestState = RequestState::kInProcess;
    g_transactionStore.AddTail(other_client);
  }
  auto client = LoggedIn();
  const struct {
    const std::string& body;
    std::string answer;
  } cases[] = {{kServerVersion, kServerVersionAnswer}, {kGetParams, GetParamsAnswer("Credit,Debit")}};
  for (const auto& c : cases) {
    ASSERT_TRUE(client->SendRequest(c.body));
    ExpectQueued(*client, "Queued:045:003");
    ExpectLocalAnswer(*client, c.answer);
    EXPECT_EQ(g_transactionStore.Count(), 3);
  }
}

TEST_F(ClientRequestTest, PaymentTypesFollowTheEmvSupportSetting) {
  auto client = LoggedIn();
  const struct {
    const char* emv_support;
    const char* payment_types;
  } cases[] = {{"1", "Credit"}, {"2", "Credit,Debit"}, {"0", "None"}, {"", "None"}, {"3", "None"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.emv_support);
    // The configuration is reloaded between requests on the same connection, so the setting must
    // be read for each request rather than once per login.
    LoadMerchantConfig(ConfigWith(ParamIndex::kEmvSupport, c.emv_support));
    ASSERT_TRUE(client->SendRequest(kGetParams));
    ExpectQueued(*client, "Queued:045:000");
    ExpectLocalAnswer(*client, GetParamsAnswer(c.payment_types));
  }
}

TEST_F(ClientRequestTest, OfflineDeclineCarriesTheDefaultsOfTheCardScheme) {
  auto client = LoggedIn();
  CEmvAidRecord visa;
  // Fills the record with the defaults for kVisa; the expected elements for index 1 are built by
  // the same function the server uses, so only the matching rule is under test.
  LoadEmvAidDefaults(visa, EmvRids::kVisa);
  const std::string visa_elements = BuildEmvAidElements(visa, 1);
  // rfind at position 0 is a starts-with check: the elements open with the scheme's RID and then
  // AidList1.
  ASSERT_EQ(visa_elements.rfind("<EMVParamsRid1>A000000003</EMVParamsRid1><AidList1>", 0), 0u);
  ASSERT_EQ(visa_elements.find_first_of("\r\n\t"), std::string::npos);  // one line, no indentation
  const struct {
    const char* app_id;
    std::string elements;
  } cases[] = {{"A0000000031010", visa_elements},
               {"B0000000001010", ""},
               {"A000000003", visa_elements},
               {"A00000000", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app_id);
    ASSERT_TRUE(client->SendRequest(OfflineDecline(c.app_id)));
    ExpectQueued(*client, "Queued:045:000");
    ExpectLocalAnswer(
        *client,
        LocalAnswer("500000", "GH 5.16", "\t<OfflineDecline>\r\n" + c.elements + "\t</OfflineDecline>\r\n"));
  }
  // Offline declines are answered locally and are never stored.
  EXPECT_EQ(g_transactionStore.Count(), 0);
}

TEST_F(ClientRequestTest, LocalAnswerThatCannotBeEncryptedIsRefusedInClear) {
  // A connection that is not connected, used only to call the reply builders directly.
  CClientConnection connection;
  using Builder = std::string (CClientConnection::*)(CRequest&);
  for (const Builder builder :
       {&CClientConnection::BuildServerVersionReply, &CClientConnection::BuildGetParamsReply,
        &CClientConnection::BuildOfflineDeclineReply}) {
    CRequest request;
    request.m_RequestMode = RequestMode::kEncrypted;
    request.m_SessionKeyToken = "ABC";  // no usable session key
    request.m_UserTraceData = "LANE7";
    const std::string frame = (connection.*builder)(request);
    // The refusal frame starts with byte 0x1C, "000" and byte 0x02, then clear XML, instead of an
    // encrypted body.
    EXPECT_EQ(frame.rfind("\x1C"
                          "000\x02<?xml",
                          0),
              0u);
    EXPECT_EQ(PosTestClient::ElementValue(frame, "QELXReturnCode"), "004020");
    EXPECT_EQ(PosTestClient::ElementValue(frame, "TextResponse"),
              "Internal Server Error! Could Not Encrypt Response CALL PROVIDER.");
    EXPECT_EQ(PosTestClient::ElementValue(frame, "UserTraceData"), "LANE7");
    // The builder downgrades the request to clear mode, so later handling of the same request does
    // not try the unusable key again.
    EXPECT_EQ(request.m_RequestMode, RequestMode::kClear);
  }
}

// The request frame with one ciphertext byte of its session-key blob changed, so that
// the blob keeps its layout but its RSA unwrap fails.
std::string WithFailingBlob(std::string frame) {
  // Skips the 0x11 marker, then the blob header and 100 ciphertext bytes at two hex digits each;
  // for a header of 12 bytes the digit changed sits 225 characters past the marker. Swapping '0'
  // and '1' keeps the frame hex and its length unchanged, and any other character becomes '0'.
  const std::size_t at = frame.find('\x11') + 1 + 2 * (keyblob::kSimpleBlobHeaderSize + 100);
  frame[at] = frame[at] == '0' ? '1' : '0';
  return frame;
}

// Two session keys, each wrapped in a blob of its own for the server's public key, and a
// ServerVersion request whose blob fails the unwrap.
struct SessionBlobs {
  // Members initialize in declaration order, and failing is built from first, so first must stay
  // declared before it.
  const test::RequestFrameBuilder first{g_cryptoService.GetPublicKeyText()};
  const test::RequestFrameBuilder second{g_cryptoService.GetPublicKeyText()};
  const std::string failing = WithFailingBlob(first.Frame(kServerVersion));
};

// The answer to a ServerVersion request (or its refusal) built without a session-key
// cache, so that every use of its blob unwraps it anew.
std::string UncachedServerVersionAnswer(const std::string& frame) {
  // Parses the frame the way the server does; a blob that fails the unwrap leaves the request out
  // of encrypted mode, and its refusal then comes from BuildErrorResponse.
  CRequest request;
  request.SetRequest(frame);
  if (request.m_RequestMode != RequestMode::kEncrypted) return request.BuildErrorResponse();
  // A fresh connection each time holds no kept keys, so the reference answer always comes from a
  // new unwrap.
  CClientConnection connection;
  return connection.BuildServerVersionReply(request);
}

TEST_F(ClientRequestTest, KeptSessionKeysAnswerExactlyAsUnwrappingEveryTime) {
  auto client = LoggedIn();
  const SessionBlobs blobs;
  const struct {
    const char* name;
    std::string frame;
    const test::RequestFrameBuilder* keys;  // the client's session key; none when the unwrap fails
  } cases[] = {{"a blob", blobs.first.Frame(kServerVersion), &blobs.first},
               {"the same blob again", blobs.first.Frame(kServerVersion), &blobs.first},
               {"a fresh blob", blobs.second.Frame(kServerVersion), &blobs.second},
               {"a blob that fails the unwrap", blobs.failing, nullptr},
               {"that blob again", blobs.failing, nullptr},
               {"the first blob once more", blobs.first.Frame(kServerVersion), &blobs.first}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = UncachedServerVersionAnswer(c.frame);
    // Frames are built without their terminator, so kETX is added here.
    ASSERT_TRUE(client->SendRaw(c.frame + kETX));
    // Only an accepted request gets an acknowledgement; a failed unwrap is refused at once without
    // one.
    if (c.keys != nullptr) ExpectQueued(*client, "Queued:045:000");
    std::string frame;
    ASSERT_TRUE(client->ReadFrame(frame));
    EXPECT_EQ(frame, expected);
    if (c.keys != nullptr) {
      ASSERT_EQ(frame.rfind("\x1C"
                            "200\x02",
                            0),
                0u);
      // Skips the five leading bytes (0x1C, "200", 0x02) and the final byte; for a 100-byte frame
      // that decrypts the 94 hex characters from index 5 to 98.
      EXPECT_EQ(c.keys->DecryptHex(frame.substr(5, frame.size() - 6)), kServerVersionAnswer);
    } else {
      // Without a key the request cannot be read, so the refusal reports a missing TStream.
      EXPECT_EQ(PosTestClient::ElementValue(frame, "QELXReturnCode"), "004019");  // no TStream
    }
  }
}

TEST_F(ClientRequestTest, ARequestAnsweredAtOnceUnwrapsItsBlobOnce) {
  CClientConnection connection;  // not connected: its sends fail and are only logged
  const SessionBlobs blobs;
  const struct {
    const char* name;
    std::string frame;
    // A blob is counted once per connection whatever request type carries it, and a blob that
    // failed is not unwrapped again when it returns.
    std::uint64_t unwraps;  // by the connection so far
  } cases[] = {{"ServerVersion with a new blob", blobs.first.Frame(kServerVersion), 1},
               {"GetSorvaneParms with the same blob", blobs.first.Frame(kGetParams), 1},
               {"ServerVersion with another blob", blobs.second.Frame(kServerVersion), 2},
               {"a blob that fails the unwrap", blobs.failing, 3},
               {"that blob again", blobs.failing, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    connection.HandleRequest(c.frame);
    EXPECT_EQ(connection.SessionKeys().UnwrapCount(), c.unwraps);
  }
  // Both request types are answered locally and the failed one is refused, so nothing is stored.
  EXPECT_EQ(g_transactionStore.Count(), 0);
}

// A listener whose connections tell, once their exchange is over, how many blobs they
// unwrapped and how many session keys they still hold.
class KeyReportingListener : public CClientListener {
 public:
  struct Report {
    std::uint64_t unwraps = 0;
    std::size_t keys_kept = 0;
  };

  // Connection threads report into mutex_ and reports_, so they must be stopped here, before those
  // members are destroyed after this body.
  ~KeyReportingListener() override { ShutDownAndWait(); }

  // The first connection's report; false when none came within the time.
  bool WaitForReport(Report& report) {
    std::unique_lock lock(mutex_);
    // The predicate covers a report that arrived before the wait began and spurious wakeups; the
    // wait gives up after 20 seconds.
    if (!reported_.wait_for(lock, 20s, [this] { return !reports_.empty(); })) return false;
    report = reports_.front();
    return true;
  }

 protected:
  // Makes every accepted connection a reporting one, so the test sees the key cache of a real
  // served connection.
  std::unique_ptr<CTcpConnection> CreateConnection() override { return std::make_unique<Connection>(*this); }

 private:
  class Connection : public CClientConnection {
   public:
    explicit Connection(KeyReportingListener& listener) : listener_(listener) {}
    void Serve() override {
      // The report is taken only after the base Serve returns, so it shows the state once the
      // whole exchange has ended.
      CClientConnection::Serve();
      listener_.Add(Report{SessionKeys().UnwrapCount(), SessionKeys().Size()});
    }

   private:
    KeyReportingListener& listener_;
  };

  void Add(const Report& report) {
    std::lock_guard lock(mutex_);
    reports_.push_back(report);
    // Notifies while holding the lock, so the waiter's predicate sees the new report.
    reported_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable reported_;
  std::vector<Report> reports_;
};

TEST_F(ClientRequestTest, SessionKeysAreGoneWhenTheConnectionEnds) {
  KeyReportingListener listener;
  // Start returns 0 on success, which the test requires before connecting.
  ASSERT_EQ(listener.Start(0), 0);
  PosTestClient client(keys_);
  ASSERT_TRUE(client.Connect(static_cast<std::uint16_t>(listener.GetPort())));
  ASSERT_TRUE(client.Login()) << client.LastError();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(client.SendRequest(kServerVersion));
    ExpectQueued(client, "Queued:045:000");
    ExpectLocalAnswer(client, kServerVersionAnswer);
  }
  client.Close();
  KeyReportingListener::Report report;
  ASSERT_TRUE(listener.WaitForReport(report));
  // Two requests with the same client keys led to a single unwrap.
  EXPECT_EQ(report.unwraps, 1u);  // the key was kept while the connection lasted
  EXPECT_EQ(report.keys_kept, 0u);
}

TEST_F(ClientRequestTest, RefusedRequestsGetTheirClearErrorAtOnce) {
  auto client = LoggedIn();
  const std::string no_account = JoinFields({{"TStream", "Transaction"},
                                             {"MerchantID", "1"},
                                             {"ClientID", "C1"},
                                             {"TranType", "Credit"},
                                             {"TranCode", "Sale"},
                                             {"InvoiceNo", "1"},
                                             {"RefNo", "12"},
                                             {"Purchase", "10.00"},
                                             {"ExpDate", "1226"}});
  const struct {
    const char* name;
    std::string request;
    const char* code;
  } cases[] = {
      {"clear text mode", client->Requests().Frame(kServerVersion, '0'), "004005"},
      {"empty request", "", "004010"},
      {"no frame", "hello", "004010"},
      {"no account number", client->Requests().Frame(no_account), "100204"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(client->SendRaw(c.request + kETX));
    ClientAnswer answer;
    ASSERT_TRUE(client->ReadAnswer(answer));
    // Refusals come at once, in clear, with no acknowledgement first.
    EXPECT_FALSE(answer.encrypted);
    EXPECT_EQ(Element(answer, "QELXReturnCode"), c.code);
    EXPECT_EQ(Element(answer, "CmdStatus"), "Error");
  }
  EXPECT_EQ(g_transactionStore.Count(), 0);
}

TEST_F(ClientRequestTest, AbortRequestIsQueuedWithoutAnAnswer) {
  auto client = LoggedIn();
  // Mode 'A' sends an abort, which gets no acknowledgement or answer.
  ASSERT_TRUE(client->SendRequest(CreditSale(), 'A'));
  ASSERT_TRUE(client->SendRequest(kServerVersion));
  // The count 001 is the abort that waits in the store.
  ExpectQueued(*client, "Queued:045:001");  // nothing came for the abort; it waits in the store
  ExpectLocalAnswer(*client, kServerVersionAnswer);
  std::vector<int> ids;
  ASSERT_TRUE(HostLinkStandIn::WaitForQueued(1, ids));
  // Once the host link applies the abort, it is purged without any answer to the client.
  ASSERT_TRUE(HostLinkStandIn::Settle(ids.front(), test::AppliedByHostLink()));
  EXPECT_TRUE(WaitUntil([] { return g_transactionStore.Count() == 0; }));
}

TEST_F(ClientRequestTest, SettledRequestsAreAnsweredByPolling) {
  auto client = LoggedIn();
  const struct {
    const char* name;
    HostOutcome outcome;
    bool encrypted;
    const char* code;    // clear answers
    const char* status;  // CmdStatus
    const char* text;    // clear answers
  } cases[] = {
      {"answered over IP", test::AnsweredOverIp(test::CreditHostReply(true)), true, "", "Approved", ""},
      {"answered over dial", test::AnsweredOverDial(test::CreditHostReply(false)), true, "", "Declined", ""},
      {"sent without reply", test::SentWithoutReply(), false, "001007", "Error", "Timeout on Response"},
      {"failed", test::FailedToSend("Host unreachable"), false, "004003", "Error", "Host unreachable"},
      {"rejected", test::RejectedByHostLink(4027), false, "004027", "Error",
       "Sorvane is Being Requested to ShutDown Restart Sorvane!"},
      {"cancelled by an abort", test::CancelledByAbort(), false, "001010", "Error", "User Abort."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // QueueSale expects an empty store, so each case depends on the previous one being delivered
    // and purged at the end of its iteration.
    const int id = QueueSale(*client);
    ASSERT_TRUE(HostLinkStandIn::Settle(id, c.outcome));
    ClientAnswer answer;
    ASSERT_TRUE(client->ReadAnswer(answer));
    EXPECT_EQ(answer.encrypted, c.encrypted);
    EXPECT_EQ(Element(answer, "CmdStatus"), c.status);
    EXPECT_EQ(Element(answer, "ResponseOrigin"), c.encrypted ? "Processor" : "Server");
    if (!c.encrypted) {
      EXPECT_EQ(Element(answer, "QELXReturnCode"), c.code);
      EXPECT_EQ(Element(answer, "TextResponse"), c.text);
    }
    EXPECT_TRUE(WaitUntil([] { return g_transactionStore.Count() == 0; }));  // delivered and purged
  }
}

TEST_F(ClientRequestTest, AnswersReachAClientThatNeverPauses) {
  auto client = LoggedIn();
  ASSERT_TRUE(HostLinkStandIn::Settle(QueueSale(*client), test::SentWithoutReply()));
  ClientAnswer answer;
  bool answered = false;
  // At most 200 tries of 100 ms each bound the wait at about 20 seconds; a ReadAnswer that times
  // out returns false and the loop sends another byte.
  for (int i = 0; i < 200 && !answered; ++i) {  // a byte every 100 ms, never a second's pause
    ASSERT_TRUE(client->SendRaw(" "));
    answered = client->ReadAnswer(answer, 100ms);
  }
  ASSERT_TRUE(answered);
  // The answer polled from the store still arrives although input never stops.
  EXPECT_EQ(Element(answer, "QELXReturnCode"), "001007");
}

TEST_F(ClientRequestTest, RequestsSharingAPacketAreHandledInOrder) {
  auto client = Connect();
  std::string frame;
  ASSERT_TRUE(client->ReadGreeting(frame));
  const std::string server_version = client->Requests().Frame(kServerVersion) + kETX;
  const std::string get_params = client->Requests().Frame(kGetParams) + kETX;
  // The login reply and the first request share one write; the server must answer the login before
  // it handles the request.
  ASSERT_TRUE(client->SendRaw(client->BuildLoginReply({}) + server_version));  // with the login reply
  ClientAnswer login;
  ASSERT_TRUE(client->ReadAnswer(login));
  // The login is accepted with code 002000 before the request's acknowledgement follows.
  EXPECT_EQ(Element(login, "QELXReturnCode"), "002000");
  ExpectQueued(*client, "Queued:045:000");
  ExpectLocalAnswer(*client, kServerVersionAnswer);

  // Three requests in one write get three acknowledgement and answer pairs, in the order sent.
  ASSERT_TRUE(client->SendRaw(server_version + get_params + server_version));
  for (const std::string& answer :
       {kServerVersionAnswer, GetParamsAnswer("Credit,Debit"), kServerVersionAnswer}) {
    ExpectQueued(*client, "Queued:045:000");
    ExpectLocalAnswer(*client, answer);
  }
}

TEST_F(ClientRequestTest, OverlongRequestIsCutAtTheLimit) {
  auto client = LoggedIn();
  // The byte that finds 32767 bytes held ends the first request and is dropped.
  ASSERT_TRUE(
      client->SendRaw(std::string(32767, 'A') + "B" + client->Requests().Frame(kServerVersion) + kETX));
  ClientAnswer refused;
  ASSERT_TRUE(client->ReadAnswer(refused));
  EXPECT_EQ(Element(refused, "QELXReturnCode"), "004010");
  // The refusal echoes the held bytes as UserTraceData, and the frame after the dropped byte is
  // parsed from a clean start.
  EXPECT_EQ(Element(refused, "UserTraceData"), std::string(32767, 'A'));
  ExpectQueued(*client, "Queued:045:000");
  ExpectLocalAnswer(*client, kServerVersionAnswer);
}

TEST_F(ClientRequestTest, IdleConnectionIsClosedWithDisconnecting) {
  // The first limit ends an idle connection after one second; the second, 300 s, is the drain
  // limit set on its own in DrainGivesUpAfterItsLimit.
  listener_->SetSessionLimits({1s, 300s});
  auto client = LoggedIn();
  ClientAnswer answer;
  ASSERT_TRUE(client->ReadAnswer(answer));
  // With no request for the idle limit, the server sends 002004 with "****Disconnecting****" and
  // then closes.
  EXPECT_EQ(Element(answer, "QELXReturnCode"), "002004");
  EXPECT_EQ(Element(answer, "TextResponse"), "****Disconnecting****");
  EXPECT_TRUE(client->WaitForClose());
}

TEST_F(ClientRequestTest, ShutdownAnswersTheQueuedRequestsThenSendsGoingOffline) {
  auto client = LoggedIn();
  QueueSale(*client);  // the host link (stopped before the flag is set) never took it
  ASSERT_TRUE(client->SendRequest(CreditSale(), 'A'));  // an abort is never answered
  std::vector<int> ids;
  ASSERT_TRUE(HostLinkStandIn::WaitForQueued(2, ids));
  listener_->SetShuttingDown();
  // The queued sale is answered 004027, the abort gets nothing, then 002003 and 002004 arrive
  // before the close.
  for (const char* code : {"004027", "002003", "002004"}) {
    ClientAnswer answer;
    ASSERT_TRUE(client->ReadAnswer(answer));
    EXPECT_EQ(Element(answer, "QELXReturnCode"), code);
  }
  EXPECT_TRUE(client->WaitForClose());
  // Both the answered sale and the unanswered abort leave the store.
  EXPECT_TRUE(WaitUntil([] { return g_transactionStore.Count() == 0; })) << "answered and purged";
}

TEST_F(ClientRequestTest, ShutdownDeliversSettledAnswersBeforeGoingOffline) {
  auto client = LoggedIn();
  const int id = QueueSale(*client);
  ASSERT_TRUE(HostLinkStandIn::Settle(id, test::AnsweredOverIp(test::CreditHostReply(true))));
  listener_->SetShuttingDown();
  // A byte of a next request wakes the connection at once, before its one-second poll.
  ASSERT_TRUE(client->SendRaw("T"));
  ClientAnswer answer;
  ASSERT_TRUE(client->ReadAnswer(answer));
  // The settled approval comes first, encrypted, and only then the 002003 notice.
  ASSERT_TRUE(answer.encrypted) << answer.document;
  EXPECT_EQ(Element(answer, "CmdStatus"), "Approved");
  ASSERT_TRUE(client->ReadAnswer(answer));
  EXPECT_EQ(Element(answer, "QELXReturnCode"), "002003");
  EXPECT_TRUE(WaitUntil([] { return g_transactionStore.Count() == 0; })) << "delivered and purged";
}

TEST_F(ClientRequestTest, ApprovalThatCannotBeDeliveredIsReversed) {
  const struct {
    bool approved;
    int reversals;
  } cases[] = {{true, 1}, {false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.approved);
    // Cleared per case so each count covers only this case's sale.
    g_reversalStore.Clear();
    // A new client for each case; the previous case waited until its connection was gone.
    auto client = LoggedIn();
    const int id = QueueSale(*client);
    client->CloseWithReset();  // a send to a reset peer fails at once
    ASSERT_TRUE(HostLinkStandIn::Settle(id, test::AnsweredOverIp(test::CreditHostReply(c.approved))));
    // The connection drains: it polls, fails to send, and ends once nothing is pending.
    ASSERT_TRUE(
        WaitUntil([&] { return g_transactionStore.Count() == 0 && listener_->GetConnectionCount() == 0; }));
    CRequestList reversals;
    g_reversalStore.CopyAll(reversals);
    ASSERT_EQ(static_cast<int>(reversals.size()), c.reversals);
    if (c.reversals == 1) {
      // The reversal is a timeout reversal of the original credit sale on the same account.
      EXPECT_EQ(reversals.front().m_TranCodeNumber, TranCodeNumber::kTimeoutReversal);
      EXPECT_EQ(reversals.front().m_OriginalTranCode, TranCodeNumber::kCreditSale);
      EXPECT_EQ(reversals.front().m_AcctNo, "4111111111111111");
      EXPECT_TRUE(LogShows("Acct:XXX...1111 PurchAmt:1000 -- because 4013"));
    }
  }
}

TEST_F(ClientRequestTest, ApprovalThatCannotBeEncryptedIsRefusedInClearAndReversed) {
  auto client = LoggedIn();
  for (const bool approved : {false, true}) {
    SCOPED_TRACE(approved);
    g_reversalStore.Clear();
    const int id = QueueSale(*client);
    // FindById fills a copy, so the changes only take effect once ReplaceById writes it back.
    CRequest entry;
    ASSERT_TRUE(g_transactionStore.FindById(id, entry));
    // Marks the entry answered over IP with a host reply while its key cannot be used, which
    // forces the encryption of the answer to fail.
    entry.m_SessionKeyToken = "ABC";  // no usable session key
    entry.m_RequestState = RequestState::kAnsweredIp;
    entry.m_HostResponseKind = HostResponseKind::kCredit;
    entry.m_Reply.m_HostReplyText = test::CreditHostReply(approved);
    ASSERT_TRUE(g_transactionStore.ReplaceById(id, entry));
    ClientAnswer answer;
    ASSERT_TRUE(client->ReadAnswer(answer));
    EXPECT_FALSE(answer.encrypted);
    // The client gets the clear encryption error, as in
    // LocalAnswerThatCannotBeEncryptedIsRefusedInClear.
    EXPECT_EQ(Element(answer, "QELXReturnCode"), "004020");
    ASSERT_TRUE(WaitUntil([] { return g_transactionStore.Count() == 0; }));  // answered and purged
    CRequestList reversals;
    g_reversalStore.CopyAll(reversals);
    // Only the approved case is reversed, with the same log line as an undeliverable approval.
    ASSERT_EQ(reversals.size(), approved ? 1u : 0u);
    if (approved) {
      EXPECT_EQ(reversals.front().m_OriginalTranCode, TranCodeNumber::kCreditSale);
      EXPECT_TRUE(LogShows("Acct:XXX...1111 PurchAmt:1000 -- because 4013"));
    }
  }
}

TEST_F(ClientRequestTest, DrainGivesUpAfterItsLimit) {
  // A one-second drain limit: the sale is never settled, so only the limit can end the connection.
  listener_->SetSessionLimits({3600s, 1s});
  auto client = LoggedIn();
  QueueSale(*client);
  client->Close();
  // Giving up removes the pending entry and ends the connection.
  EXPECT_TRUE(
      WaitUntil([&] { return g_transactionStore.Count() == 0 && listener_->GetConnectionCount() == 0; }));
}

TEST_F(ClientRequestTest, RequestsOverTheWaitingLimitAreRefusedAndNotStored) {
  ClientSessionLimits limits;
  // Allows two waiting requests per connection.
  limits.max_pending = 2;
  listener_->SetSessionLimits(limits);
  auto client = LoggedIn();
  ASSERT_TRUE(client->SendRequest(CreditSale(), 'A'));
  ASSERT_TRUE(client->SendRequest(CreditSale(), 'A'));
  // Aborts are normally silent; this one is answered only because the limit refuses it.
  ASSERT_TRUE(client->SendRequest(CreditSale(), 'A'));  // one too many: answered at once
  ClientAnswer refusal;
  ASSERT_TRUE(client->ReadAnswer(refusal));
  EXPECT_FALSE(refusal.encrypted);
  // The refusal is clear, carries 004024 and echoes the request's trace data.
  EXPECT_EQ(Element(refusal, "QELXReturnCode"), "004024");
  EXPECT_EQ(Element(refusal, "CmdStatus"), "Error");
  EXPECT_EQ(Element(refusal, "UserTraceData"), "TRACE");
  ASSERT_TRUE(client->SendRequest(kServerVersion));  // answered by the server itself, never stored
  // The count 002 shows the refused abort was not stored.
  ExpectQueued(*client, "Queued:045:002");
  ExpectLocalAnswer(*client, kServerVersionAnswer);
  EXPECT_EQ(g_transactionStore.Count(), 2);

  std::vector<int> ids;
  ASSERT_TRUE(HostLinkStandIn::WaitForQueued(2, ids));
  // Settling one abort frees a place.
  ASSERT_TRUE(HostLinkStandIn::Settle(ids.front(), test::AppliedByHostLink()));
  ASSERT_TRUE(WaitUntil([] { return g_transactionStore.Count() == 1; }));
  ASSERT_TRUE(client->SendRequest(CreditSale()));  // a place is free again
  // The count 001 is the abort that still waits.
  ExpectQueued(*client, "Queued:045:001");
}

TEST_F(ClientRequestTest, DepartedClientNoLongerHoldsAPlaceWhileItsAnswersDrain) {
  // Allows one connection; the call returns the limit it set, 1.
  ASSERT_EQ(listener_->SetMaxConnections(1), 1);
  auto departed = LoggedIn();
  const int id = QueueSale(*departed);
  departed->CloseWithReset();  // a send to a reset peer fails at once
  // The departed connection stops counting against the limit at once.
  ASSERT_TRUE(WaitUntil([&] { return listener_->GetConnectionCount() == 0; }));
  // Its thread stays alive to drain the pending sale.
  EXPECT_EQ(listener_->GetThreadCount(), 1) << "the drain goes on";

  auto next = LoggedIn();  // the place is free
  ASSERT_TRUE(next->SendRequest(kServerVersion));
  // The count 001 is the departed client's sale, still waiting in the store.
  ExpectQueued(*next, "Queued:045:001");
  ExpectLocalAnswer(*next, kServerVersionAnswer);

  ASSERT_TRUE(HostLinkStandIn::Settle(id, test::AnsweredOverIp(test::CreditHostReply(true))));
  // After delivery fails the store empties, and one thread remains: the next client's connection.
  EXPECT_TRUE(WaitUntil([&] { return g_transactionStore.Count() == 0 && listener_->GetThreadCount() == 1; }));
  EXPECT_TRUE(LogShows("because 4013"));  // the approval did not reach the departed client
}

TEST_F(ClientRequestTest, ClientThatTakesNoAnswersIsClosedAndItsApprovalReversed) {
  ClientSessionLimits limits;
  // A send that cannot complete within 300 ms closes the connection.
  limits.send_timeout = 300ms;
  listener_->SetSessionLimits(limits);
  auto client = std::make_unique<PosTestClient>(keys_);
  ASSERT_TRUE(client->Connect(static_cast<std::uint16_t>(listener_->GetPort()), 4096));
  ASSERT_TRUE(client->Login()) << client->LastError();
  const int id = QueueSale(*client);
  // Each bare ETX is answered at once with a clear error; the client reads none.
  ASSERT_TRUE(client->SendRaw(std::string(20000, kETX)));
  EXPECT_TRUE(LogShows("could not be sent within 300 ms - closing the connection"));
  EXPECT_TRUE(WaitUntil([&] { return listener_->GetConnectionCount() == 0; }));

  ASSERT_TRUE(HostLinkStandIn::Settle(id, test::AnsweredOverIp(test::CreditHostReply(true))));
  // The approval settled after the close cannot be delivered, so the store empties and the last
  // thread ends.
  ASSERT_TRUE(WaitUntil([&] { return g_transactionStore.Count() == 0 && listener_->GetThreadCount() == 0; }));
  CRequestList reversals;
  g_reversalStore.CopyAll(reversals);
  ASSERT_EQ(reversals.size(), 1u);
  // The undelivered approval becomes a timeout reversal.
  EXPECT_EQ(reversals.front().m_TranCodeNumber, TranCodeNumber::kTimeoutReversal);
}

}  // namespace
}  // namespace qel
