/*
 * Builds the clear-framed server CmdResponse documents of the client protocol from a code, status
 * letter, text and trace data.
 */
#include "clients/ServerMessages.h"

#include "foundation/TextHelpers.h"
#include "transaction/CmdResponse.h"

namespace qel {

std::string BuildServerMessage(std::int32_t code, const std::string& letter, const std::string& text,
                               const std::string& user_trace_data) {
  CCmdResponse response;
  return WrapClientReply(response.BuildDocument(code, letter, text, user_trace_data, ""), false);
}

std::string BuildServerMessage(const ServerMessage& message) {
  // Fixed messages echo no request, so their trace data is left empty.
  return BuildServerMessage(message.code, message.letter, message.text, "");
}

}  // namespace qel
