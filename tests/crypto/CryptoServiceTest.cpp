/*
 * Tests CCryptoService against client-side reference computations. They cover start-up and
 * key-store recovery through the exact log lines written, refusal of bad key-material files, and
 * RC4 with login and session keys. Further tests cover concurrent clients and restarts, the
 * CSessionKeyCache in front of the service, card data and hex helpers. Each test gets its own
 * temporary folder with the key store and a key-material file written in SetUp. CapturingLogger
 * collects the service's log text for comparison, and client blobs come from parsing the published
 * public key text and wrapping a session key under it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "crypto/CryptoService.h"
#include "crypto/SessionKeyCache.h"
#include "foundation/Logger.h"
#include "platform/KeyBlobs.h"
#include "platform/PlatformErrors.h"
#include "platform/SystemErrorText.h"
#include "tests/support/ClientCrypto.h"
#include "tests/support/TempDirectory.h"

namespace qel {
namespace {

using test::Bytes;
using Lines = std::vector<std::string>;

// Both login texts and the login mask are 60 characters long; the texts contain "login-text" so a
// test can check that no log line reveals them.
const std::string kTextN = "n1N2n3N4n5N6n7N8n9N0-login-text-N-for-tests-only-0123456789!";
const std::string kTextM = "m1M2m3M4m5M6m7M8m9M0-login-text-M-for-tests-only-0123456789?";
const std::string kMaskL = "10" + std::string(27, '0') + std::string(27, '1') + "0000";

// Contents of the key-material file written in SetUp, one NAME=value entry per line.
std::string KeyMaterialText() {
  return "LOGIN_TEXT_N=" + kTextN + "\nLOGIN_TEXT_M=" + kTextM + "\nLOGIN_MASK_L=" + kMaskL +
         "\nCARD_TEXT_P=0123456789ABCDEF0123456789ABCDEF" + std::string(28, 'p') +
         "\nCARD_MASK_P=" + std::string(32, '0') + std::string(28, '1') +
         "\nCARD_TEXT_Q=" + std::string(26, 'q') + "FEDCBA9876543210FEDCBA9876543210" +
         "\nCARD_MASK_Q=" + std::string(26, '1') + std::string(32, '0') + "11\n";
}

// Keeps the text of every line, without its time stamp.
class CapturingLogger : public CLogger {
 public:
  // Locked because the service may log from several threads at once, as in the concurrency tests.
  void Add(QueuedLogLine line) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line.text));
  }
  Lines TakeLines() {
    std::lock_guard lock(mutex_);
    // Returns and clears what was captured, so each check sees only the lines logged since the
    // previous call.
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  Lines lines_;
};

// Builds the log line expected for a failed step: the code in lower-case hex without leading
// zeros, so 0xAB gives "[0xab]", followed by the system text for that code.
std::string Failed(const char* step, std::uint32_t code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", code);
  return std::string("Failed ('") + step + "') with [0x" + hex + "] " + SystemErrorText(code);
}

// Lines logged when the container and its key already exist.
const Lines kReuseLines = {"Trying ::CtAcCt('A')", "Success on Trying ::CtAcCt('A')",
                           "Trying ::CtGtUKy('GA')", "Success on Trying CtGtUKy('GA')"};
// Lines logged when the container opens but holds no key, so a new one is generated.
const Lines kNewKeyLines = {"Trying ::CtGtUKy('GA')", Failed("GA", nte::kNoKey), "Failure is NTE_NO_KEY",
                            "Trying ::CryptGenKey('GB')", "Success on Trying CryptGenKey('GB')"};

// Takes first by value and appends to that copy.
Lines Concat(Lines first, const Lines& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

class CryptoServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mode 0600 matters: the same content with mode 0644 is refused at Start.
    ASSERT_TRUE(test::WriteFileWithMode(options_.key_material_file, KeyMaterialText(), 0600));
  }
  // Stop runs here even when a test has already stopped the service.
  void TearDown() override { service_.Stop(); }

  // Path of the first entry in the key store folder, or empty if there is none; the tests treat
  // the store as holding a single container file.
  std::string ContainerFile() const {
    for (const auto& entry : std::filesystem::directory_iterator(options_.key_store_folder))
      return entry.path();
    return {};
  }

  // The published key as a client reads it, and a session key wrapped under it.
  Bytes WrapForClient(const Bytes& session_key) const {
    const std::string text = service_.GetPublicKeyText();
    EXPECT_GT(text.size(), 2u);
    // The published text has one framing character at each end; the hex between them is the blob.
    const test::PkeyPtr key = test::PublicKeyFromBlob(test::FromHex(text.substr(1, text.size() - 2)));
    EXPECT_TRUE(key);
    // An unreadable key gives an empty blob after the failure is recorded.
    return key ? test::WrapSessionKey(key.get(), session_key) : Bytes();
  }

  // Declared before options_ and service_, so the folder exists before they are built and is
  // removed only after the service is destroyed.
  test::TempDirectory folder_{"qel-crypto-"};
  CapturingLogger logger_;
  CryptoServiceOptions options_{folder_.Path("keystore"), folder_.Path("key-material.conf"), &logger_};
  CCryptoService service_{options_};
};

TEST_F(CryptoServiceTest, FirstStartCreatesTheKeyAndLaterStartsPublishTheSameOne) {
  // Nothing is published before the first Start.
  EXPECT_EQ(service_.GetPublicKeyText(), "");
  ASSERT_TRUE(service_.Start());
  // A fresh key store has no container, so one is created and a key is generated in it.
  EXPECT_EQ(logger_.TakeLines(),
            Concat({"Trying ::CtAcCt('A')", Failed("A", nte::kBadKeyset),
                    "NTE_BAD_KEYSET and NTE_BAD_KEY_STATE handler", "Trying ::CryptAcquireContext('B')",
                    "Success on Trying ::CryptAcquireContext('B')"},
                   kNewKeyLines));
  const std::string text = service_.GetPublicKeyText();
  // Two hex digits per blob byte, 20 header bytes plus 256 more, and the two framing characters:
  // 554 characters.
  ASSERT_EQ(text.size(), 2u + 2 * (20 + 256));
  EXPECT_EQ(text.front(), '\x11');
  EXPECT_EQ(text.back(), '\x12');
  EXPECT_EQ(text.substr(1, 40), "0602000000A40000525341310008000001000100");
  // Every character between the framing ones is an upper-case hex digit.
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF", 1), text.size() - 1);

  ASSERT_TRUE(service_.Stop());
  // Stop keeps the published text.
  EXPECT_EQ(service_.GetPublicKeyText(), text);
  // A second service on the same options reopens the stored container and publishes the same key.
  CCryptoService again(options_);
  ASSERT_TRUE(again.Start());
  EXPECT_EQ(logger_.TakeLines(), kReuseLines);
  EXPECT_EQ(again.GetPublicKeyText(), text);
  again.Stop();
}

TEST_F(CryptoServiceTest, DamagedContainerIsDeletedAndMadeAnew) {
  ASSERT_TRUE(service_.Start());
  const std::string old_text = service_.GetPublicKeyText();
  service_.Stop();
  // Overwriting the stored container leaves a file that cannot be read as a key set.
  ASSERT_TRUE(test::WriteFileWithMode(ContainerFile(), "not a key", 0600));
  logger_.TakeLines();

  ASSERT_TRUE(service_.Start());
  // The damaged container is deleted through a reopened handle, then a new one is created with a
  // new key.
  EXPECT_EQ(logger_.TakeLines(),
            Concat({"Trying ::CtAcCt('A')", Failed("A", nte::kBadKeyState),
                    "NTE_BAD_KEYSET and NTE_BAD_KEY_STATE handler", "Trying ::CryptAcquireContext('B')",
                    Failed("B", nte::kExists), "Trying ::CryptAcquireContext('C')",
                    "Success on Trying ::CryptAcquireContext('C')", "Deleted Keyset ...",
                    "Trying ::CryptAcquireContext('D')", "Success on Trying ::CryptAcquireContext('D')"},
                   kNewKeyLines));
  EXPECT_NE(service_.GetPublicKeyText(), old_text);
}

TEST_F(CryptoServiceTest, ContainerThatCannotBeDeletedStopsTheStart) {
  ASSERT_TRUE(service_.Start());
  service_.Stop();
  const std::string path = ContainerFile();
  // A folder under the container's name replaces the file, so deleting the damaged container
  // fails.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  logger_.TakeLines();

  EXPECT_FALSE(service_.Start());
  const Lines lines = logger_.TakeLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 2].rfind("Error ", 0), 0u);
  EXPECT_NE(lines[lines.size() - 2].find(" Attempting to Start 128 bit Crypto"), std::string::npos);
  EXPECT_EQ(lines.back(), "Unable to Delete Keyset...");
}

TEST_F(CryptoServiceTest, RefusedKeyMaterialStopsTheStartBeforeTheKeyStore) {
  // The first pass refuses valid content because of mode 0644; the second refuses incomplete
  // content at mode 0600.
  for (mode_t mode : {0644, 0600}) {
    ASSERT_TRUE(test::WriteFileWithMode(options_.key_material_file,
                                        mode == 0600 ? "LOGIN_TEXT_N=short\n" : KeyMaterialText(), mode));
    EXPECT_FALSE(service_.Start());
    const Lines lines = logger_.TakeLines();
    // A single log line and no key store folder show that the file is checked before the key store
    // is touched.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Key material file " + options_.key_material_file + " refused: ", 0), 0u)
        << lines[0];
    // The start fault holds the same text as the logged line.
    EXPECT_EQ(service_.GetStartFault(), lines[0].substr(lines[0].find("Key material")));
    EXPECT_FALSE(std::filesystem::exists(options_.key_store_folder));
  }
  std::filesystem::remove(options_.key_material_file);
  // A missing file also stops the start, and nothing is published.
  EXPECT_FALSE(service_.Start());
  EXPECT_EQ(service_.GetPublicKeyText(), "");
  ASSERT_TRUE(test::WriteFileWithMode(options_.key_material_file, KeyMaterialText(), 0600));
  // Once a valid file is back, Start succeeds and the stored fault is cleared.
  EXPECT_TRUE(service_.Start());
  EXPECT_EQ(service_.GetStartFault(), "");
}

// The login key of a pass phrase, computed the way a client computes it.
Bytes ExpectedLoginKey(const std::string& text) {
  // Prepares the pass phrase with kMaskL through the client-side helper; the result must be 32
  // bytes, and its MD5 digest is the RC4 key.
  const Bytes prepared = test::LoginPassPhrase(text, kMaskL);
  EXPECT_EQ(prepared.size(), 32u);
  return test::Md5(prepared);
}

TEST_F(CryptoServiceTest, LoginKeysAreDerivedFromThePassPhrasesAndRestartTheirKeystream) {
  Bytes challenge(16);
  std::size_t length = 16;
  // Before Start there is no login key, so the call fails.
  EXPECT_FALSE(service_.EncryptWithLoginKey(challenge.data(), length, 16));
  ASSERT_TRUE(service_.Start());
  const Lines lines = logger_.TakeLines();
  // No log line may contain a pass-phrase text.
  for (const std::string& line : lines) EXPECT_EQ(line.find("login-text"), std::string::npos) << line;

  ASSERT_TRUE(service_.GenRandom(challenge.size(), challenge.data()));
  // An all-zero result would mean GenRandom filled nothing.
  EXPECT_NE(challenge, Bytes(16, 0));
  for (bool use_m : {false, true}) {
    SCOPED_TRACE(use_m ? "M" : "N");
    const Bytes expected = test::Rc4(ExpectedLoginKey(use_m ? kTextM : kTextN), challenge);
    // Two calls on the same input must give the same output, because each call starts from the
    // beginning of the keystream instead of continuing it.
    for (int call = 0; call < 2; ++call) {
      Bytes data = challenge;
      length = data.size();
      ASSERT_TRUE(use_m ? service_.EncryptWithLoginKeyM(data.data(), length, data.size())
                        : service_.EncryptWithLoginKey(data.data(), length, data.size()));
      EXPECT_EQ(length, 16u);
      EXPECT_EQ(data, expected);
    }
  }
  length = 16;
  // A capacity of 8, below the 16-byte length, makes the call fail.
  EXPECT_FALSE(service_.EncryptWithLoginKey(challenge.data(), length, 8));
}

TEST_F(CryptoServiceTest, SessionKeyDecryptsRequestsAndEncryptsResponses) {
  ASSERT_TRUE(service_.Start());
  logger_.TakeLines();
  const Bytes session = test::FromHex("0F1E2D3C4B5A69788796A5B4C3D2E1F0");
  const Bytes blob = WrapForClient(session);
  // The request carries an embedded NUL and a tail after it, 24 bytes in all; decryption yields
  // the text up to the NUL.
  const std::string request_hex =
      test::ToHex(test::Rc4(session, test::ToBytes(std::string("TStream=Transaction\0tail", 24))));

  // The prior content is replaced, not appended to.
  std::string plain = "old";
  ASSERT_TRUE(service_.DecryptWithImportedKey(blob.data(), blob.size(), request_hex, plain));
  EXPECT_EQ(plain, "TStream=Transaction");
  // Repeating the call gives the same text, so no keystream position carries over between calls.
  ASSERT_TRUE(service_.DecryptWithImportedKey(blob.data(), blob.size(), request_hex, plain));
  EXPECT_EQ(plain, "TStream=Transaction");

  std::string lower = request_hex;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Lower-case hex is accepted but decodes to other bytes, in line with HexPairToByte below, which
  // reads a lower-case pair as zero.
  ASSERT_TRUE(service_.DecryptWithImportedKey(blob.data(), blob.size(), lower, plain));
  EXPECT_NE(plain, "TStream=Transaction");

  // An empty body and an odd-length body both fail and leave the output untouched.
  for (const std::string& body : {std::string(), request_hex.substr(1)}) {
    plain = "kept";
    EXPECT_FALSE(service_.DecryptWithImportedKey(blob.data(), blob.size(), body, plain));
    EXPECT_EQ(plain, "kept");
  }

  const std::string reply = "<RStream>\r\n\t<CmdStatus>Approved</CmdStatus>\r\n</RStream>\r\n";
  std::string hex;
  for (int call = 0; call < 2; ++call) {
    // Each call encrypts from the start of the keystream, so both give the reference hex.
    ASSERT_TRUE(service_.EncryptWithImportedKey(blob.data(), blob.size(), hex, reply));
    EXPECT_EQ(hex, test::ToHex(test::Rc4(session, test::ToBytes(reply))));
  }
  // An empty reply succeeds with empty hex.
  ASSERT_TRUE(service_.EncryptWithImportedKey(blob.data(), blob.size(), hex, ""));
  EXPECT_EQ(hex, "");

  Bytes bad_blob = blob;
  // Changing byte 4 makes the layout refused, a length of 11 is refused too, and neither refusal
  // writes a log line.
  bad_blob[4] = 0x02;
  EXPECT_FALSE(service_.DecryptWithImportedKey(bad_blob.data(), bad_blob.size(), request_hex, plain));
  EXPECT_FALSE(service_.EncryptWithImportedKey(bad_blob.data(), 11, hex, reply));
  EXPECT_TRUE(logger_.TakeLines().empty());

  service_.Stop();
  // After Stop no session key can be imported.
  EXPECT_FALSE(service_.DecryptWithImportedKey(blob.data(), blob.size(), request_hex, plain));
}

TEST_F(CryptoServiceTest, ConcurrentClientsEachGetTheirOwnSessionResults) {
  ASSERT_TRUE(service_.Start());
  std::vector<std::thread> clients;
  // Each thread writes only its own slot, so the counters need no lock.
  std::vector<int> failures(4, 0);
  for (int c = 0; c < 4; ++c) {
    // Session keys differ per client: 16 bytes of 0x10, 0x11, 0x12 or 0x13.
    const Bytes session(16, static_cast<std::uint8_t>(0x10 + c));
    const Bytes blob = WrapForClient(session);
    // c, session and blob are copied into the lambda because the loop's locals end before the
    // thread runs.
    clients.emplace_back([&, c, session, blob] {
      const std::string text = "Client=" + std::to_string(c);
      const std::string expected = test::ToHex(test::Rc4(session, test::ToBytes(text)));
      for (int i = 0; i < 25; ++i) {
        std::string hex;
        std::string plain;
        if (!service_.EncryptWithImportedKey(blob.data(), blob.size(), hex, text) || hex != expected ||
            !service_.DecryptWithImportedKey(blob.data(), blob.size(), hex, plain) || plain != text) {
          ++failures[static_cast<std::size_t>(c)];
        }
      }
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// Operations in parallel with each other and with stops and starts: each one either
// fails (the service is stopped at that moment) or gives the right result, never
// another; ThreadSanitizer builds check that no operation overlaps a start or a stop.
TEST_F(CryptoServiceTest, OperationsRunInParallelAndNeverMeetAStartOrStop) {
  ASSERT_TRUE(service_.Start());
  constexpr int kThreads = 6;
  constexpr int kRounds = 12;
  struct Client {
    Bytes session;
    std::vector<Bytes> blobs;  // a fresh blob for every round
  };
  std::vector<Client> clients(kThreads);
  for (Client& client : clients) {
    // All wraps are done before the threads start, while the service is certainly running.
    client.session = test::RandomBytes(16);
    for (int round = 0; round < kRounds; ++round) client.blobs.push_back(WrapForClient(client.session));
  }
  const Bytes challenge = test::RandomBytes(16);
  const Bytes expected_challenge = test::Rc4(ExpectedLoginKey(kTextN), challenge);
  // wrong counts results that succeeded with a wrong value and starts that failed; succeeded shows
  // that some operations ran between restarts.
  std::atomic<int> wrong{0};
  std::atomic<int> succeeded{0};
  // Counts one result: ok tells whether the operation succeeded, right (called only then)
  // whether its result is the expected one.
  const auto count = [&](bool ok, const auto& right) {
    if (!ok) return;
    ++(right() ? succeeded : wrong);
  };
  std::atomic<bool> clients_done{false};
  // Restarts the service without pause until every client thread has finished.
  std::thread restarts([&] {
    while (!clients_done.load()) {
      service_.Stop();
      if (!service_.Start()) ++wrong;
    }
  });
  std::vector<std::thread> threads;
  for (int c = 0; c < kThreads; ++c) {
    threads.emplace_back([&, c] {
      const Client& client = clients[static_cast<std::size_t>(c)];
      const std::string text = "Client=" + std::to_string(c);
      const std::string expected_hex = test::ToHex(test::Rc4(client.session, test::ToBytes(text)));
      for (const Bytes& blob : client.blobs) {
        std::string hex;
        std::string plain;
        count(service_.EncryptWithImportedKey(blob.data(), blob.size(), hex, text),
              [&] { return hex == expected_hex; });
        count(service_.DecryptWithImportedKey(blob.data(), blob.size(), expected_hex, plain),
              [&] { return plain == text; });
        // Can be null while the service is stopped; the && then skips the decrypt and nothing is
        // counted.
        const std::unique_ptr<Rc4Key> key = service_.ImportSessionKey(blob.data(), blob.size());
        plain.clear();
        count(key && service_.DecryptWithSessionKey(*key, expected_hex, plain),
              [&] { return plain == text; });
        Bytes data = challenge;
        std::size_t length = data.size();
        count(service_.EncryptWithLoginKey(data.data(), length, data.size()),
              [&] { return data == expected_challenge; });
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Set only after all clients are joined, so restarts go on throughout every client operation.
  clients_done.store(true);
  restarts.join();
  EXPECT_EQ(wrong.load(), 0);
  // Guards against a run in which restarts made every operation fail.
  EXPECT_GT(succeeded.load(), 0);
}

// The cache answers as the service does without it, and unwraps each blob once: a blob
// used again, a fresh blob of the same key, and a blob whose RSA unwrap fails (its
// random key is kept like any other, so it decrypts the same way every time).
TEST_F(CryptoServiceTest, SessionKeyCacheAnswersAsTheServiceWithOneUnwrapPerBlob) {
  ASSERT_TRUE(service_.Start());
  logger_.TakeLines();
  CSessionKeyCache cache(service_);
  const Bytes session = test::RandomBytes(16);
  const Bytes first = WrapForClient(session);
  const Bytes fresh = WrapForClient(session);
  // Random padding makes two wraps of one key differ, so the cache must unwrap the fresh blob on
  // its own.
  ASSERT_NE(first, fresh);
  Bytes failing = first;
  // Flipping a byte inside the RSA ciphertext, past the header, makes the unwrap fail while the
  // layout stays valid.
  failing[keyblob::kSimpleBlobHeaderSize + 100] ^= 0x5A;
  const std::string text = "TStream=Admin";
  const std::string request_hex = test::ToHex(test::Rc4(session, test::ToBytes(text)));
  const std::string reply = "<RStream>\r\n</RStream>\r\n";
  const std::string reply_hex = test::ToHex(test::Rc4(session, test::ToBytes(reply)));
  std::string failing_plain;  // what the failing blob's kept key makes of the request
  const struct {
    const char* name;
    const Bytes& blob;
    bool unwraps;  // to the client's session key
    // Total unwraps after this case: a repeat of a kept blob adds none, and each new blob adds
    // one.
    std::uint64_t unwrap_count;
  } cases[] = {{"first use", first, true, 1},        {"used again", first, true, 1},
               {"fresh blob", fresh, true, 2},       {"failing unwrap", failing, false, 3},
               {"failing again", failing, false, 3}, {"first once more", first, true, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string cached_plain;
    std::string plain;
    ASSERT_TRUE(cache.DecryptWithImportedKey(c.blob.data(), c.blob.size(), request_hex, cached_plain));
    ASSERT_TRUE(service_.DecryptWithImportedKey(c.blob.data(), c.blob.size(), request_hex, plain));
    std::string cached_hex;
    std::string hex;
    ASSERT_TRUE(cache.EncryptWithImportedKey(c.blob.data(), c.blob.size(), cached_hex, reply));
    ASSERT_TRUE(service_.EncryptWithImportedKey(c.blob.data(), c.blob.size(), hex, reply));
    if (c.unwraps) {
      EXPECT_EQ(cached_plain, text);
      EXPECT_EQ(plain, text);
      EXPECT_EQ(cached_hex, reply_hex);
      EXPECT_EQ(hex, reply_hex);
    } else {
      EXPECT_NE(cached_plain, text);
      EXPECT_NE(plain, text);
      EXPECT_NE(cached_hex, reply_hex);
      // The first failing case records what the failing blob's key gives; the repeat must give the
      // same.
      if (failing_plain.empty()) failing_plain = cached_plain;
      EXPECT_EQ(cached_plain, failing_plain);
      std::string round_trip;
      // Encrypting and then decrypting with the same kept key round-trips, even though it is not
      // the client's key.
      ASSERT_TRUE(cache.DecryptWithImportedKey(c.blob.data(), c.blob.size(), cached_hex, round_trip));
      EXPECT_EQ(round_trip, reply);
    }
    EXPECT_EQ(cache.UnwrapCount(), c.unwrap_count);
  }

  // A blob the layout refuses, and bodies the service refuses, fail alike and keep nothing.
  Bytes refused = first;
  refused[4] = 0x02;
  std::string plain = "kept";
  std::string hex;
  EXPECT_FALSE(cache.DecryptWithImportedKey(refused.data(), refused.size(), request_hex, plain));
  EXPECT_FALSE(cache.EncryptWithImportedKey(refused.data(), 11, hex, reply));
  // Refused blobs add nothing: the cache still holds first, fresh and failing.
  EXPECT_EQ(cache.Size(), 3u);
  for (const std::string& body : {std::string(), request_hex.substr(1)}) {
    EXPECT_FALSE(cache.DecryptWithImportedKey(first.data(), first.size(), body, plain));
    EXPECT_EQ(plain, "kept");
  }
  EXPECT_TRUE(logger_.TakeLines().empty());

  // A stopped service answers no kept key either.
  service_.Stop();
  // Kept keys are not used once the service is stopped.
  EXPECT_FALSE(cache.DecryptWithImportedKey(first.data(), first.size(), request_hex, plain));
  EXPECT_FALSE(cache.EncryptWithImportedKey(first.data(), first.size(), hex, reply));
}

TEST_F(CryptoServiceTest, SessionKeyCacheKeepsTheMostRecentlyUsedKeysUntilCleared) {
  ASSERT_TRUE(service_.Start());
  CSessionKeyCache cache(service_);
  const Bytes session = test::RandomBytes(16);
  const std::string request_hex = test::ToHex(test::Rc4(session, test::ToBytes("TStream=Admin")));
  std::vector<Bytes> blobs;
  // One blob more than the cache holds, all wrapping the same session key.
  for (std::size_t i = 0; i <= CSessionKeyCache::kCapacity; ++i) blobs.push_back(WrapForClient(session));
  const auto use = [&](const Bytes& blob) {
    std::string plain;
    EXPECT_TRUE(cache.DecryptWithImportedKey(blob.data(), blob.size(), request_hex, plain));
    EXPECT_EQ(plain, "TStream=Admin");
    return cache.UnwrapCount();
  };
  // Each first use unwraps; the last one pushes out blobs[0], the least recently used.
  for (const Bytes& blob : blobs) use(blob);
  const std::uint64_t unwraps = blobs.size();
  EXPECT_EQ(cache.UnwrapCount(), unwraps);
  EXPECT_EQ(cache.Size(), CSessionKeyCache::kCapacity);
  for (std::size_t i = 1; i < blobs.size(); ++i) EXPECT_EQ(use(blobs[i]), unwraps) << i;  // all kept
  EXPECT_EQ(use(blobs[0]), unwraps + 1);                                                  // was replaced
  EXPECT_EQ(use(blobs[2]), unwraps + 1);  // still kept: blobs[1] was the least recently used
  EXPECT_EQ(use(blobs[1]), unwraps + 2);

  // Clear drops every kept key, so the next use unwraps again.
  cache.Clear();
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_EQ(use(blobs[1]), unwraps + 3);
}

TEST_F(CryptoServiceTest, CardDataRunsWithTheLoadedMaterial) {
  ASSERT_TRUE(service_.Start());
  std::string clear = "kept";
  int code = 0;
  // The two inputs differ only by a final '1'; the shorter one fails with code 100255 and leaves
  // the output alone, and that code stays set for the next call.
  EXPECT_FALSE(service_.DecryptCardData("", "FFFF9876543210E0000", clear, code));
  EXPECT_EQ(code, 100255);
  EXPECT_EQ(clear, "kept");
  EXPECT_TRUE(service_.DecryptCardData("", "FFFF9876543210E00001", clear, code));
  EXPECT_EQ(clear, "");
  EXPECT_EQ(code, 100255) << "success leaves the error code alone";
}

TEST(HexHelpersTest, DecodeUpperCaseOnlyAndEncodeUpperCase) {
  const CHexConverter hex;
  EXPECT_EQ(hex.HexPairToByte('0', '9'), 0x09);
  EXPECT_EQ(hex.HexPairToByte('A', 'F'), 0xAF);
  // A lower-case pair decodes to zero, and an invalid character counts as zero in its nibble, so
  // 'G','7' gives 0x07.
  EXPECT_EQ(hex.HexPairToByte('a', 'f'), 0x00);
  EXPECT_EQ(hex.HexPairToByte('G', '7'), 0x07);
  const std::uint8_t bytes[] = {0x00, 0x1F, 0xA0, 0xFF};
  EXPECT_EQ(hex.BytesToHex(bytes, 4), "001FA0FF");
  EXPECT_EQ(hex.BytesToHex(bytes, 0), "");

  std::uint8_t buffer[4] = {};
  std::size_t count = 99;
  // count is an output, reset to zero for empty input and also when odd-length input fails.
  EXPECT_TRUE(TranslateHexStringToByteArray(count, buffer, ""));
  EXPECT_EQ(count, 0u);
  count = 99;
  EXPECT_FALSE(TranslateHexStringToByteArray(count, buffer, "ABC"));
  EXPECT_EQ(count, 0u);
  // Four bytes fill the buffer exactly.
  EXPECT_TRUE(TranslateHexStringToByteArray(count, buffer, "001FA0FF"));
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(hex.BytesToHex(buffer, count), "001FA0FF");
}

}  // namespace
}  // namespace qel
