// Feeds arbitrary host replies to the reply parser under every reply layout. The first
// byte picks the layout, the second the tran code, card type and partial-authorisation
// flag of the request; the rest is the reply. The parser must never read outside a text,
// and a credit reply's AcqRefData must always end with the codes that were sent.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "processor/HostReplyParser.h"

namespace {

constexpr std::array<int, 7> kKinds = {0, 1, 3, 4, 5, 6, 2};
constexpr std::array<int, 12> kTranCodes = {1, 2, 9, 10, 101, 12, 16, 153, 14, 15, 25, 161};
constexpr std::array<const char*, 4> kCardTypes = {"VISA", "AMEX", "Foodstamp", "Cash"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  qel::CRequest request;
  request.m_RequestMode = qel::RequestMode::kClear;  // finishing needs no session key
  request.m_HostResponseKind = kKinds[data[0] % kKinds.size()];
  request.m_TranCodeNumber = kTranCodes[(data[1] & 0x0F) % kTranCodes.size()];
  request.m_CardType = kCardTypes[(data[1] >> 4) & 0x03];
  request.m_PartialAuthAllowed = (data[1] & 0x40) != 0;
  request.m_Authorize = "1000";
  request.m_PosDataCode = "512100502000";
  request.m_ProcessingCode = "003000";
  request.m_Reply.m_HostReplyText.assign(reinterpret_cast<const char*>(data + 2), size - 2);

  qel::ParseHostResponse(request);

  const qel::CRequestReply& reply = request.m_Reply;
  if (request.m_HostResponseKind == qel::HostResponseKind::kCredit &&
      !reply.m_AcqRefData.ends_with("|" + request.m_ProcessingCode)) {
    std::abort();
  }
  if (!reply.m_TextResponse.empty() && reply.m_TextResponse.back() == ' ') std::abort();
  if (request.GetResponse().empty()) std::abort();
  return 0;
}
