// Drives the whole request intake with outside text: the frame, the hex of the session
// key token and body, the decrypted fields, the encrypted card data and the validators.
// The first input byte picks how the rest is used:
//   0 - a clear key=value body that a client encrypts and frames with a fixed session key;
//   1 - the whole frame as received;
//   2 - a frame with the client's valid session key token, the rest as the body hex.
// A request that passes is answered with an encrypted response, as the server does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "crypto/CryptoService.h"
#include "foundation/Logger.h"
#include "tests/support/ProcessServices.h"
#include "tests/support/RequestFrame.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestServerFiles.h"
#include "transaction/Request.h"

namespace {

struct IntakeFixture {
  qel::test::TempDirectory folder{"qel-fuzz-intake-"};
  std::unique_ptr<qel::CLogger> logger;
  std::unique_ptr<qel::test::RequestFrameBuilder> client;
};

IntakeFixture* fixture = nullptr;

void RemoveFixture() {
  qel::g_cryptoService.Stop();
  fixture->logger->Stop();
  delete fixture;
}

IntakeFixture& Fixture() {
  if (fixture != nullptr) return *fixture;
  fixture = new IntakeFixture;
  if (fixture->folder.Path().empty()) std::abort();
  // A merchant with retail category 0 and several merchant ids.
  if (!qel::test::LoadMerchantConfig(fixture->folder.Path(),
                                     qel::test::DemoMerchantConfig({.multiple_ids = true}))) {
    std::abort();
  }
  fixture->logger = std::make_unique<qel::CLogger>(qel::LogOptions{fixture->folder.Path("logs"), {}});
  if (!qel::test::StartCryptoService(fixture->folder.Path(), qel::test::FixedKeyMaterialText(),
                                     fixture->logger.get())) {
    std::abort();
  }
  fixture->client = std::make_unique<qel::test::RequestFrameBuilder>(qel::g_cryptoService.GetPublicKeyText(),
                                                                     std::vector<std::uint8_t>(16, 0x5A));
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
      frame = std::string(
                  "L\x1C"
                  "200\x02\x11") +
              intake.client->SessionKeyBlobHex() + "\x12" + rest;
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
