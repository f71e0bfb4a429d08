// Drives the whole request intake with outside text: the frame, the hex of the session
// key token and body, the decrypted fields, the encrypted card data and the validators.
// The first input byte picks how the rest is used:
//   0 - a clear key=value body that a client encrypts and frames with a fixed session key;
//   1 - the whole frame as received;
//   2 - a frame with the client's valid session key token, the rest as the body hex.
// A request that passes is answered with an encrypted response, as the server does.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "crypto/CryptoService.h"
#include "foundation/ConfigStore.h"
#include "foundation/Logger.h"
#include "transaction/Request.h"
// The client's frame builder (OpenSSL only, no server code), compiled into this target.
#include "tests/support/RequestFrame.cpp"

namespace {

struct IntakeFixture {
  std::string folder;
  std::unique_ptr<qel::CLogger> logger;
  std::unique_ptr<qel::test::RequestFrameBuilder> client;
};

void WriteOwnerOnly(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  ::chmod(path.c_str(), 0600);
}

IntakeFixture* fixture = nullptr;

void RemoveFixture() {
  qel::g_cryptoService.Stop();
  fixture->logger->Stop();
  std::error_code ignored;
  std::filesystem::remove_all(fixture->folder, ignored);
}

IntakeFixture& Fixture() {
  if (fixture != nullptr) return *fixture;
  fixture = new IntakeFixture;
  std::string pattern = (std::filesystem::temp_directory_path() / "qel-fuzz-intake-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  fixture->folder = pattern;
  const std::string keep32 = std::string(32, '0') + std::string(28, '1');
  WriteOwnerOnly(fixture->folder + "/key-material.conf",
                 "LOGIN_TEXT_N=" + std::string(60, 'N') + "\nLOGIN_TEXT_M=" + std::string(60, 'M') +
                     "\nLOGIN_MASK_L=" + keep32 + "\nCARD_TEXT_P=" + std::string(32, '0') + std::string(28, 'x') +
                     "\nCARD_MASK_P=" + keep32 + "\nCARD_TEXT_Q=0123456789ABCDEFFEDCBA9876543210" +
                     std::string(26, 'x') + "\nCARD_MASK_Q=" + keep32 + "\n");
  // A merchant with restaurant category 0 and several merchant ids.
  WriteOwnerOnly(fixture->folder + "/merchant.cfg",
                 "3;24;445566;4455667788;N;0;N;;N;Y;Y;N;N;0;1;;18005550199;5;2;0;Demo Partner;Y;0;1;00;0;");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(fixture->folder);
  qel::g_configStore.Load();
  std::filesystem::current_path(previous);
  fixture->logger = std::make_unique<qel::CLogger>(qel::LogOptions{fixture->folder + "/logs", {}});
  qel::g_cryptoService.SetOptions(
      {fixture->folder + "/keystore", fixture->folder + "/key-material.conf", fixture->logger.get()});
  if (!qel::g_cryptoService.Start()) std::abort();
  fixture->client = std::make_unique<qel::test::RequestFrameBuilder>(
      qel::g_cryptoService.GetPublicKeyText(), std::vector<std::uint8_t>(16, 0x5A));
  if (!fixture->client->IsReady()) std::abort();
  std::atexit(RemoveFixture);
  return *fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  IntakeFixture& intake = Fixture();
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string frame;
  switch (data[0] % 3) {
    case 0:
      frame = intake.client->Frame(rest);
      break;
    case 1:
      frame = rest;
      break;
    default:
      frame = std::string("L\x1C" "200\x02\x11") + intake.client->SessionKeyBlobHex() + "\x12" + rest;
      break;
  }
  qel::CRequest request;
  request.SetRequest(frame);
  if (request.m_RequestMode == qel::RequestMode::kEncrypted) {
    std::string hex;
    if (request.m_TranCodeNumber == 0 || !request.EncryptResponse(request.m_TranCodeName, hex)) std::abort();
  }
  return 0;
}
