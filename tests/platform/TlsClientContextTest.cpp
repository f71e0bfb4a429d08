/*
 * Tests the TLS client pieces against an in-process OpenSSL server that trades bytes through
 * memory BIOs, so each record the client makes or takes can be handed over whole, split or
 * batched. The trust-store test builds CA and CRL PEM text from the shared test PKI and checks
 * what FromCaFile accepts or refuses, and how fast. The fixture loads the library and acquires
 * credentials before each context test. Its Handshake helper feeds server bytes one at a time to
 * prove that partial records are held. The other tests cover stream sizes, encryption, decryption
 * up to close notify, records behind the last flight, server-requested rekeying, shutdown, garbage
 * input and certificate checks.
 */
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/TlsCertificateCheck.h"
#include "platform/TlsClientContext.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestPki.h"

namespace qel {
namespace {

using test::HostCertificate;
using test::TestPki;

// The server end, on OpenSSL directly over memory BIOs: bytes in, bytes out.
class MemoryServer {
 public:
  // highest_version 0: the library's highest.
  explicit MemoryServer(HostCertificate kind, int highest_version = 0) {
    context_ = SSL_CTX_new(TLS_server_method());
    // A maximum of 0 lets OpenSSL use its highest version, so one class serves both pinned and
    // unpinned servers.
    EXPECT_EQ(SSL_CTX_set_max_proto_version(context_, highest_version), 1);
    const test::CertificateFiles& files = TestPki::Shared()->Files(kind);
    EXPECT_EQ(SSL_CTX_use_certificate_chain_file(context_, files.certificate.c_str()), 1);
    EXPECT_EQ(SSL_CTX_use_PrivateKey_file(context_, files.key.c_str(), SSL_FILETYPE_PEM), 1);
    ssl_ = SSL_new(context_);
    in_ = BIO_new(BIO_s_mem());
    out_ = BIO_new(BIO_s_mem());
    // An empty input BIO reports retry instead of end of file, so running out of client bytes
    // stalls the handshake instead of ending the connection.
    BIO_set_mem_eof_return(in_, -1);
    // SSL_set_bio gives both BIOs to ssl_, so SSL_free in the destructor releases them too.
    SSL_set_bio(ssl_, in_, out_);
    SSL_set_accept_state(ssl_);
  }
  ~MemoryServer() {
    SSL_free(ssl_);
    SSL_CTX_free(context_);
  }
  // Takes the client's bytes, moves the handshake on and returns what it sends back.
  std::string Exchange(const std::string& bytes) {
    BIO_write(in_, bytes.data(), static_cast<int>(bytes.size()));
    (void)SSL_do_handshake(ssl_);  // the client's view is what is tested
    // Once the handshake is over, the peek drives record processing, so any reply the server owes
    // still lands in the output.
    char probe[1];
    (void)SSL_peek(ssl_, probe, 0);
    return Output();
  }
  // Takes the client's hello and answers with the server's first flight and, right behind
  // its Finished, text as application data (TLS 1.3).
  std::string ExchangeSendingEarly(const std::string& hello, const std::string& text) {
    BIO_write(in_, hello.data(), static_cast<int>(hello.size()));
    char early[1];
    std::size_t read = 0;
    // The client offers no early data, so the call is expected to finish at once after the server
    // has produced its first flight.
    EXPECT_EQ(SSL_read_early_data(ssl_, early, sizeof early, &read), SSL_READ_EARLY_DATA_FINISH);
    std::size_t written = 0;
    // On the server side this sends the text as application data directly behind the server's
    // Finished, before the client has answered.
    EXPECT_EQ(SSL_write_early_data(ssl_, text.data(), text.size(), &written), 1);
    return Output();
  }
  std::string Write(const std::string& text) {
    // The whole text must be taken in one call.
    EXPECT_EQ(SSL_write(ssl_, text.data(), static_cast<int>(text.size())), static_cast<int>(text.size()));
    return Output();
  }
  // Asks the client for new keys (TLS 1.2: a HelloRequest; TLS 1.3: a key update to be
  // answered) and returns what that sends.
  std::string AskForNewKeys() {
    // TLS 1.3 sends a key update that asks the peer to update too; TLS 1.2 starts a renegotiation.
    // SSL_do_handshake then writes that message out.
    EXPECT_EQ(SSL_version(ssl_) >= TLS1_3_VERSION ? SSL_key_update(ssl_, SSL_KEY_UPDATE_REQUESTED)
                                                  : SSL_renegotiate(ssl_),
              1);
    EXPECT_EQ(SSL_do_handshake(ssl_), 1);
    return Output();
  }
  std::string CloseNotify() {
    (void)SSL_shutdown(ssl_);
    return Output();
  }
  std::string Read(const std::string& bytes) {
    BIO_write(in_, bytes.data(), static_cast<int>(bytes.size()));
    // 20000 bytes is more than one 16384-byte record. A failed or empty read gives an empty
    // string, which the shutdown test uses to see the close.
    std::string text(20000, '\0');
    const int read = SSL_read(ssl_, text.data(), static_cast<int>(text.size()));
    text.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    return text;
  }

 private:
  std::string Output() {
    // Drains everything pending in the output BIO, or returns an empty string when nothing is
    // pending.
    std::string bytes(BIO_ctrl_pending(out_), '\0');
    if (!bytes.empty()) BIO_read(out_, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
  }
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  BIO* in_ = nullptr;
  BIO* out_ = nullptr;
};

// The test CA's PEM text: its certificate, or an empty CRL it signed (valid for a day).
std::string TestCaPem(bool crl) {
  // The CA key is read from the test PKI folder next to the CA certificate.
  const std::string folder = TestPki::Shared()->Folder();
  BIO* key_file = BIO_new_file((folder + "/ca-key.pem").c_str(), "r");
  BIO* certificate_file = BIO_new_file(TestPki::Shared()->CaFile().c_str(), "r");
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_file, nullptr, nullptr, nullptr);
  X509* certificate = PEM_read_bio_X509(certificate_file, nullptr, nullptr, nullptr);
  X509_CRL* list = X509_CRL_new();
  // The CRL runs from now until one day later: ASN1_TIME_adj adds one day and zero seconds.
  ASN1_TIME* now = ASN1_TIME_set(nullptr, std::time(nullptr));
  ASN1_TIME* tomorrow = ASN1_TIME_adj(nullptr, std::time(nullptr), 1, 0);
  BIO* out = BIO_new(BIO_s_mem());
  // The && chain stops at the first failing step. The CRL branch sets version, issuer, both update
  // times and then signs with the CA key; the other branch only writes the certificate.
  const bool made =
      key != nullptr && certificate != nullptr &&
      (crl ? X509_CRL_set_version(list, X509_CRL_VERSION_2) == 1 &&
                 X509_CRL_set_issuer_name(list, X509_get_subject_name(certificate)) == 1 &&
                 X509_CRL_set1_lastUpdate(list, now) == 1 && X509_CRL_set1_nextUpdate(list, tomorrow) == 1 &&
                 X509_CRL_sign(list, key, EVP_sha256()) > 0 && PEM_write_bio_X509_CRL(out, list) == 1
           : PEM_write_bio_X509(out, certificate) == 1);
  EXPECT_TRUE(made);
  // If any step failed, nothing was written and the PEM string stays empty.
  std::string pem(BIO_ctrl_pending(out), '\0');
  if (!pem.empty()) BIO_read(out, pem.data(), static_cast<int>(pem.size()));
  // Everything is freed whatever made says; the OpenSSL free functions accept null.
  BIO_free(out);
  ASN1_TIME_free(tomorrow);
  ASN1_TIME_free(now);
  X509_CRL_free(list);
  X509_free(certificate);
  EVP_PKEY_free(key);
  BIO_free(certificate_file);
  BIO_free(key_file);
  return pem;
}

// The certificates and CRLs a trust store holds.
std::pair<int, int> StoredObjects(const TlsTrustStore& trust) {
  // RunCheck passes the store to the lambda and returns its result: objects are counted by type,
  // certificates first and then CRLs.
  return trust.RunCheck([](X509_STORE* store) {
    std::pair<int, int> counts;
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
      const X509_LOOKUP_TYPE type = X509_OBJECT_get_type(sk_X509_OBJECT_value(objects, i));
      counts.first += type == X509_LU_X509 ? 1 : 0;
      counts.second += type == X509_LU_CRL ? 1 : 0;
    }
    return counts;
  });
}

// A CA file is read as every configuration file is: what is not a regular file within the
// limit is refused at once with the reason; its PEM certificates and CRLs are taken, and
// a file without one, or with a broken one, is refused as before.
TEST(TlsTrustStoreTest, ACaFileIsCheckedBeforeItIsReadAndItsPemIsTaken) {
  namespace fs = std::filesystem;
  // Every case rebuilds the same path inside one temporary folder.
  test::TempDirectory folder{"qel-ca-"};
  const std::string path = folder.Path("ca.pem");
  const std::string certificate = TestCaPem(false);
  const std::string crl = TestCaPem(true);
  // Expected errors are prefixes. A read failure names the path twice, and each case appends its
  // reason.
  const std::string not_read = "CA file " + path + " could not be read: " + path;
  const std::string not_pem = "CA file " + path + " could not be read as PEM certificates";
  // Makes a case builder that writes the given text atomically with mode 0644.
  const auto write = [](const std::string& text) {
    return [text](const std::string& file) { ASSERT_TRUE(WriteFileAtomically(file, text, 0644).IsOk()); };
  };
  const struct {
    const char* what;
    std::function<void(const std::string& file)> make;
    std::string fault;              // empty: taken
    std::pair<int, int> objects{};  // certificates and CRLs of one taken
  } cases[] = {
      {"a FIFO without a writer", [](const std::string& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       not_read + " is not a regular file"},
      {"a link to /dev/zero", [](const std::string& file) { fs::create_symlink("/dev/zero", file); },
       not_read + " is not a regular file"},
      {"a folder", [](const std::string& file) { fs::create_directory(file); },
       not_read + " is not a regular file"},
      {"a sparse file over the limit",
       [](const std::string& file) { ASSERT_TRUE(test::MakeSparseFile(file, kMaxWholeFileSize + 1)); },
       not_read + " is too large"},
      {"empty", write(""), not_pem},
      {"text without a PEM block", write("not a certificate\n"), not_pem},
      {"a broken certificate block",
       write("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n" + certificate), not_pem},
      {"a certificate and a CRL between comments",
       write("# CA\n" + certificate + "# its CRL\n" + crl),
       "",
       {1, 1}},
      {"a CRL alone", write(crl), "", {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all clears whatever the previous case left at the path, whether file, FIFO, link or
    // folder.
    fs::remove_all(path);
    c.make(path);
    // The time bound shows that the FIFO and /dev/zero cases are refused without blocking on open
    // or reading endlessly.
    const auto before = std::chrono::steady_clock::now();
    const auto loaded = TlsTrustStore::FromCaFile(path);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    if (!c.fault.empty()) {
      ASSERT_FALSE(loaded.IsOk());
      // Only the prefix is compared, so any detail after it is allowed.
      EXPECT_EQ(loaded.ErrorText().substr(0, c.fault.size()), c.fault) << loaded.ErrorText();
      continue;
    }
    ASSERT_TRUE(loaded.IsOk()) << loaded.ErrorText();
    EXPECT_EQ(StoredObjects(*loaded.Value()), c.objects);
  }
  // The system's bundle is well within the limit.
  const std::string bundle = "/etc/ssl/certs/ca-certificates.crt";
  // Only the bundle check is skipped on a host without that file; the table cases have already
  // run.
  if (!fs::exists(bundle)) GTEST_SKIP() << "no " << bundle;
  const auto system_bundle = TlsTrustStore::FromCaFile(bundle);
  ASSERT_TRUE(system_bundle.IsOk()) << system_bundle.ErrorText();
  EXPECT_GT(StoredObjects(*system_bundle.Value()).first, 10);
}

// Fixture for the context tests: every test gets freshly acquired credentials, and the helpers
// drive a handshake as a session would.
class TlsClientContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loading the library and acquiring credentials come first; if either fails, the test stops.
    ASSERT_TRUE(TlsClientCredentials::LoadLibrary());
    ASSERT_EQ(credentials_.Acquire(), sec::kOk);
  }

  // Runs the handshake the way the session does, handing the server's bytes over one at
  // a time: every partial record must be answered kIncompleteMessage and kept.
  void Handshake(TlsClientContext& context, MemoryServer& server, const std::string& server_name,
                 std::string& after_handshake) {
    std::string token;
    std::size_t extra = 0;
    // The first call, with the server name and no input, yields the ClientHello as the token.
    ASSERT_EQ(context.Initialize(server_name, {}, token, extra), sec::kContinueNeeded);
    std::string pending = server.Exchange(token);
    std::string held;
    int incomplete = 0;
    // The step cap ends a handshake that would otherwise loop forever.
    for (int step = 0; step < 100000; ++step) {
      ASSERT_FALSE(pending.empty()) << "the handshake stalled";
      // One more byte of the server's stream joins what is held. On kIncompleteMessage the held
      // bytes end mid-record and are kept unchanged for the next call.
      held += pending.front();
      pending.erase(0, 1);
      const SecurityStatus status = context.Initialize({}, held, token, extra);
      if (status == sec::kIncompleteMessage) {
        ++incomplete;
        continue;
      }
      ASSERT_TRUE(status == sec::kContinueNeeded || status == sec::kOk) << status;
      // extra counts unused bytes at the end of held, and they start the next input. For example,
      // 40 bytes held with extra 6 keeps the last 6.
      held = held.substr(held.size() - extra);
      // Any answer the client produced goes to the server, and its reply joins the queue.
      if (!token.empty()) pending += server.Exchange(token);
      if (status == sec::kOk) {
        // Bytes that were held but not consumed, plus anything queued, are returned for Decrypt.
        after_handshake = held + pending;
        // With byte-at-a-time feeding, any record longer than one byte must have produced at least
        // one incomplete status.
        EXPECT_GT(incomplete, 0);
        return;
      }
    }
    FAIL() << "no end of the handshake";
  }

  // Handshake, one request, two replies and the server's close notification.
  void RunConversation(int version);

  TlsClientCredentials credentials_;
};

TEST_F(TlsClientContextTest, HandshakeRecordsAndCloseNotifyInPieces) {
  for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    SCOPED_TRACE(version);
    RunConversation(version);
  }
}

void TlsClientContextTest::RunConversation(int version) {
  MemoryServer server(HostCertificate::kGood, version);
  TlsClientContext context(credentials_);
  std::string held;
  Handshake(context, server, "localhost", held);

  TlsStreamSizes sizes;
  ASSERT_EQ(context.QueryStreamSizes(sizes), sec::kOk);
  // For both versions the maximum plaintext per record is 16384 bytes and the record header is 5
  // bytes.
  EXPECT_EQ(sizes.maximum_message, 16384u);
  EXPECT_EQ(sizes.header, 5u);

  std::string record;
  ASSERT_EQ(context.Encrypt("request one", record), sec::kOk);
  EXPECT_EQ(server.Read(record), "request one");

  // Two records and the close notification arrive together, then in pieces.
  held += server.Write("first");
  held += server.Write("second");
  held += server.CloseNotify();
  std::string data;
  std::size_t extra = 0;
  // Three bytes are less than one record header, so nothing is decrypted.
  EXPECT_EQ(context.Decrypt(held.substr(0, 3), data, extra), sec::kIncompleteMessage);
  SecurityStatus status = sec::kOk;
  std::string received;
  while (!held.empty()) {
    // Each call opens records from the front of held and appends their plaintext to data. Close
    // notify ends the loop with kContextExpired, and by then data holds both texts.
    status = context.Decrypt(held, data, extra);
    if (status != sec::kOk) break;
    held = held.substr(held.size() - extra);
  }
  EXPECT_EQ(status, sec::kContextExpired);
  EXPECT_EQ(data, "firstsecond");
}

TEST_F(TlsClientContextTest, RecordBehindTheServersLastHandshakeFlightIsLeftForDecrypt) {
  for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    SCOPED_TRACE(version);
    MemoryServer server(HostCertificate::kGood, version);
    TlsClientContext context(credentials_);
    std::string token;
    std::size_t extra = 0;
    ASSERT_EQ(context.Initialize("localhost", {}, token, extra), sec::kContinueNeeded);
    std::string flight;
    if (version == TLS1_3_VERSION) {
      flight = server.ExchangeSendingEarly(token, "reply");  // ServerHello to Finished, then the record
    } else {
      // In TLS 1.2 the client first answers the server's hello flight; the server's reply to that
      // answer closes the handshake.
      ASSERT_EQ(context.Initialize({}, server.Exchange(token), token, extra), sec::kContinueNeeded);
      flight = server.Exchange(token);  // session ticket, ChangeCipherSpec, Finished
      flight += server.Write("reply");
    }
    // The handshake completes while the application record still sits unread at the end of flight.
    ASSERT_EQ(context.Initialize({}, flight, token, extra), sec::kOk);
    // extra covers exactly the trailing record, which Decrypt then opens with nothing left over.
    ASSERT_GT(extra, 0u);
    std::string data;
    std::size_t left = 0;
    EXPECT_EQ(context.Decrypt(std::string_view(flight).substr(flight.size() - extra), data, left), sec::kOk);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(data, "reply");
  }
}

TEST_F(TlsClientContextTest, RecordsAroundANewHandshakeTheServerAsksForAreOpenedInOrder) {
  for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    SCOPED_TRACE(version);
    MemoryServer server(HostCertificate::kGood, version);
    TlsClientContext context(credentials_);
    std::string held;
    Handshake(context, server, "localhost", held);

    // The request for new keys and a record right behind it come in one buffer; the
    // client's answers go to the server as they come, and the new handshake runs on in
    // what the server sends back.
    held += server.AskForNewKeys();
    held += server.Write("before");
    std::string data;
    while (!held.empty()) {
      std::size_t extra = 0;
      const SecurityStatus status = context.Decrypt(held, data, extra);
      // kRenegotiate marks the point where the server's request for new keys was read.
      ASSERT_TRUE(status == sec::kOk || status == sec::kRenegotiate) << status;
      held = held.substr(held.size() - extra);
      if (status == sec::kRenegotiate) {
        std::string token;
        // With empty name and input, Initialize produces the client's answer to the request. The
        // server's reply joins held, and later Decrypt calls carry the new handshake through.
        const SecurityStatus answered = context.Initialize({}, {}, token, extra);
        ASSERT_TRUE(answered == sec::kOk || answered == sec::kContinueNeeded) << answered;
        held += server.Exchange(token);
      }
    }
    EXPECT_EQ(SSL_is_init_finished(context.Connection()), 1);
    // A TLS 1.2 renegotiation counts once; a TLS 1.3 key update does not count as a renegotiation.
    EXPECT_EQ(SSL_total_renegotiations(context.Connection()), version == TLS1_2_VERSION ? 1 : 0);
    held = server.Write("after");
    std::size_t extra = 0;
    EXPECT_EQ(context.Decrypt(held, data, extra), sec::kOk);
    EXPECT_EQ(extra, 0u);
    // data keeps the record opened before the rekeying and the one after it, in order.
    EXPECT_EQ(data, "beforeafter");
  }
}

TEST_F(TlsClientContextTest, ShutdownTokenYieldsTheCloseNotification) {
  MemoryServer server(HostCertificate::kGood);
  TlsClientContext context(credentials_);
  std::string held;
  Handshake(context, server, "localhost", held);
  // After ApplyShutdownToken, the next Initialize reports kOk and yields the close notification as
  // its token.
  ASSERT_EQ(context.ApplyShutdownToken(), sec::kOk);
  std::string token;
  std::size_t extra = 0;
  ASSERT_EQ(context.Initialize({}, {}, token, extra), sec::kOk);
  EXPECT_FALSE(token.empty());
  EXPECT_EQ(server.Read(token), "");  // the server sees the end of the session
}

TEST_F(TlsClientContextTest, GarbageFromTheServerFailsTheHandshake) {
  TlsClientContext context(credentials_);
  std::string token;
  std::size_t extra = 0;
  ASSERT_EQ(context.Initialize("localhost", {}, token, extra), sec::kContinueNeeded);
  const std::string http = "HTTP/1.1 400 Bad Request\r\n\r\n";
  // A plain HTTP reply is not a TLS record. Any status other than kOk and kContinueNeeded counts
  // as failure here.
  const SecurityStatus status = context.Initialize({}, http, token, extra);
  EXPECT_NE(status, sec::kOk);
  EXPECT_NE(status, sec::kContinueNeeded);
}

TEST_F(TlsClientContextTest, CertificateCheckOfTheConversation) {
  const auto loaded = TlsTrustStore::FromCaFile(TestPki::Shared()->CaFile());
  ASSERT_TRUE(loaded.IsOk()) << loaded.ErrorText();
  const std::shared_ptr<const TlsTrustStore> trust = loaded.Value();
  ASSERT_NE(trust, nullptr);
  const struct {
    HostCertificate kind;
    const char* name;
    CertCheckStep step;
    std::int32_t status;
  } cases[] = {
      {HostCertificate::kGood, "localhost", CertCheckStep::kPassed, 0},
      {HostCertificate::kGood, "127.0.0.1", CertCheckStep::kPassed, 0},
      {HostCertificate::kGood, "other.example", CertCheckStep::kPolicyError, certerr::kCommonNameInvalid},
      {HostCertificate::kExpired, "localhost", CertCheckStep::kPolicyError, certerr::kExpired},
      {HostCertificate::kSelfSigned, "localhost", CertCheckStep::kPolicyError, certerr::kUntrustedRoot},
      {HostCertificate::kWrongPurpose, "localhost", CertCheckStep::kPolicyError, certerr::kWrongUsage},
      {HostCertificate::kForgedNames, "localhost", CertCheckStep::kPolicyError, certerr::kChaining},
  };
  // Each case first completes a handshake with the given name, then judges the received chain
  // against the test CA store and that name. The good certificate passes for both localhost and
  // 127.0.0.1.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(test::HostCertificateName(c.kind)) + " for " + c.name);
    MemoryServer server(c.kind);
    TlsClientContext context(credentials_);
    std::string held;
    Handshake(context, server, c.name, held);
    const CertCheckResult result = CheckServerCertificate(context, *trust, c.name);
    EXPECT_EQ(result.step, c.step);
    EXPECT_EQ(result.status, c.status);
  }
  // The system's store does not know the test CA.
  const auto system_store = TlsTrustStore::SystemDefault();
  ASSERT_TRUE(system_store.IsOk()) << system_store.ErrorText();
  const std::shared_ptr<const TlsTrustStore> system = system_store.Value();
  ASSERT_NE(system, nullptr);
  MemoryServer server(HostCertificate::kGood);
  TlsClientContext context(credentials_);
  std::string held;
  Handshake(context, server, "localhost", held);
  // The same good certificate fails against the system default store, so the check uses the store
  // it is given.
  EXPECT_EQ(CheckServerCertificate(context, *system, "localhost").step, CertCheckStep::kPolicyError);
}

}  // namespace
}  // namespace qel
