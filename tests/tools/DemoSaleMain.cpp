// demo-sale: sends one credit Sale with a test card to a running qel-server, as a
// point-of-sale client provisioned from the working directory's key material, prints
// the server's acknowledgement and then waits (bounded) for the final answer.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tests/support/PosTestClient.h"
#include "tests/support/RequestFrame.h"
#include "tests/tools/ProgramOptions.h"

namespace {

constexpr char kProgram[] = "demo-sale";
constexpr char kUsage[] =
    "usage: demo-sale [--workdir DIR] [--port N] [--wait-s N]\n"
    "  --workdir DIR  the server's working directory, for key-material.conf (default demo)\n"
    "  --port N       the server's port on localhost (default 9000)\n"
    "  --wait-s N     how long to wait for the final answer (default 30)\n";

// The login part of the key-material file: NAME=VALUE lines, the value everything after
// the first '=' but a trailing CR; blank lines and lines starting with '#' skipped.
std::optional<qel::test::PosKeyMaterial> ReadLoginKeys(const std::string& path) {
  // The whole file is read before any check, so a later line with the same name overrides an
  // earlier one.
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(file, line);) {
    // The CR goes first, so a line holding only "\r" counts as blank and no value ends in CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  // operator[] yields an empty value for a missing name, so any of the three missing or empty
  // gives nullopt.
  qel::test::PosKeyMaterial keys{values["LOGIN_TEXT_N"], values["LOGIN_TEXT_M"], values["LOGIN_MASK_L"]};
  if (keys.text_n.empty() || keys.text_m.empty() || keys.mask_l.empty()) return std::nullopt;
  return keys;
}

void Print(const char* title, const qel::test::ClientAnswer& answer) {
  // The flush makes each answer show at once even when stdout is a pipe.
  std::printf("%s (%s):\n%s\n", title, answer.encrypted ? "decrypted" : "in clear", answer.document.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qel::test;
  const std::optional<ProgramOptions> options =
      ReadProgramOptions(argc, argv, {"--workdir", "--port", "--wait-s"});
  // These defaults stand unless the options give others; a false from ReadNumberOption, given the
  // bounds 1 to 65535 and 1 to 3600, ends with the usage text and exit status 2.
  unsigned port = 9000, wait_s = 30;
  if (!options || !ReadNumberOption(*options, "--port", 1, 65535, port) ||
      !ReadNumberOption(*options, "--wait-s", 1, 3600, wait_s)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string key_file = TextOption(*options, "--workdir", "demo") + "/key-material.conf";
  const std::optional<PosKeyMaterial> keys = ReadLoginKeys(key_file);
  if (!keys) return ProgramFailed(kProgram, "cannot read the login key material from " + key_file);

  PosTestClient client(*keys);
  // The port was read with the upper bound 65535, so the 16-bit cast keeps its value.
  if (!client.Connect(static_cast<std::uint16_t>(port))) {
    return ProgramFailed(kProgram, "cannot connect to localhost:" + std::to_string(port) +
                                       " (is qel-server running? start it with scripts/run.sh)");
  }
  // Login runs on the connection Connect opened; its reason comes from LastError.
  if (!client.Login()) return ProgramFailed(kProgram, "login failed: " + client.LastError());
  std::printf("Logged in to localhost:%u; sending a credit Sale of 10.00 with the test card 4111...1111\n",
              port);

  // The card number and amount match the message printed above, so changing one means changing the
  // other.
  const std::string sale = JoinFields({{"TStream", "Transaction"},
                                       {"MerchantID", "1"},
                                       {"ClientID", "DEMO"},
                                       {"TranType", "Credit"},
                                       {"TranCode", "Sale"},
                                       {"InvoiceNo", "1"},
                                       {"RefNo", "1"},
                                       {"Purchase", "10.00"},
                                       {"AcctNo", "4111111111111111"},
                                       {"ExpDate", "1230"}});
  if (!client.SendRequest(sale, '2', "DEMO")) return ProgramFailed(kProgram, "sending the Sale failed");
  ClientAnswer acknowledgement;
  // The acknowledgement has a fixed 20 s limit; only the final answer uses --wait-s.
  if (!client.ReadAnswer(acknowledgement, std::chrono::seconds(20)))
    return ProgramFailed(kProgram, "no acknowledgement came");
  Print("Acknowledgement", acknowledgement);
  // rfind at position 0 is a prefix test: only a TextResponse starting with "Queued" lets the
  // program go on to wait.
  if (PosTestClient::ElementValue(acknowledgement.document, "TextResponse").rfind("Queued", 0) != 0) {
    return ProgramFailed(kProgram, "the Sale was not queued");
  }

  // The server sends the answer on this connection once the processor host has answered.
  std::printf("Waiting up to %u s for the answer...\n", wait_s);
  std::fflush(stdout);
  ClientAnswer answer;
  // The same client and connection read the final answer, so no second login happens between the
  // two reads.
  if (!client.ReadAnswer(answer, std::chrono::seconds(wait_s))) {
    return ProgramFailed(kProgram,
                         "no answer came within " + std::to_string(wait_s) +
                             " s; the Sale is still queued in the server (is the processor host running and "
                             "processor.conf in place?)");
  }
  Print("Answer", answer);
  // Status 0 only when both the acknowledgement and the final answer arrived.
  return 0;
}
