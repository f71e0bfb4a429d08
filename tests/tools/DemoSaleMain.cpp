// demo-sale: sends one credit Sale with a test card to a running qel-server, as a
// point-of-sale client provisioned from the working directory's key material, prints
// the server's acknowledgement and then waits (bounded) for the final answer.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tests/support/PosTestClient.h"
#include "tests/support/RequestFrame.h"

namespace {

constexpr char kUsage[] =
    "usage: demo-sale [--workdir DIR] [--port N] [--wait-s N]\n"
    "  --workdir DIR  the server's working directory, for key-material.conf (default demo)\n"
    "  --port N       the server's port on localhost (default 9000)\n"
    "  --wait-s N     how long to wait for the final answer (default 30)\n";

struct Options {
  std::string workdir = "demo";
  unsigned port = 9000;
  unsigned wait_s = 30;
};

bool ParseNumber(const std::string& text, unsigned minimum, unsigned maximum, unsigned& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && !text.empty() && value >= minimum && value <= maximum;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (name == "--workdir") {
      options.workdir = value;
    } else if (name == "--port") {
      if (!ParseNumber(value, 1, 65535, options.port)) return std::nullopt;
    } else if (name == "--wait-s") {
      if (!ParseNumber(value, 1, 3600, options.wait_s)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// The login part of the key-material file: NAME=VALUE lines, the value everything after
// the first '=' but a trailing CR; blank lines and lines starting with '#' skipped.
std::optional<qel::test::PosKeyMaterial> ReadLoginKeys(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  qel::test::PosKeyMaterial keys{values["LOGIN_TEXT_N"], values["LOGIN_TEXT_M"], values["LOGIN_MASK_L"]};
  if (keys.text_n.empty() || keys.text_m.empty() || keys.mask_l.empty()) return std::nullopt;
  return keys;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "demo-sale: %s\n", text.c_str());
  return 1;
}

void Print(const char* title, const qel::test::ClientAnswer& answer) {
  std::printf("%s (%s):\n%s\n", title, answer.encrypted ? "decrypted" : "in clear", answer.document.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qel::test;
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string key_file = options->workdir + "/key-material.conf";
  const std::optional<PosKeyMaterial> keys = ReadLoginKeys(key_file);
  if (!keys) return Fail("cannot read the login key material from " + key_file);

  PosTestClient client(*keys);
  if (!client.Connect(static_cast<std::uint16_t>(options->port))) {
    return Fail("cannot connect to localhost:" + std::to_string(options->port) +
                " (is qel-server running? start it with scripts/run.sh)");
  }
  if (!client.Login()) return Fail("login failed: " + client.LastError());
  std::printf("Logged in to localhost:%u; sending a credit Sale of 10.00 with the test card 4111...1111\n",
              options->port);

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
  if (!client.SendRequest(sale, '2', "DEMO")) return Fail("sending the Sale failed");
  ClientAnswer acknowledgement;
  if (!client.ReadAnswer(acknowledgement, std::chrono::seconds(20))) return Fail("no acknowledgement came");
  Print("Acknowledgement", acknowledgement);
  if (PosTestClient::ElementValue(acknowledgement.document, "TextResponse").rfind("Queued", 0) != 0) {
    return Fail("the Sale was not queued");
  }

  // The server sends the answer on this connection once the processor host has answered.
  std::printf("Waiting up to %u s for the answer...\n", options->wait_s);
  std::fflush(stdout);
  ClientAnswer answer;
  if (!client.ReadAnswer(answer, std::chrono::seconds(options->wait_s))) {
    return Fail("no answer came within " + std::to_string(options->wait_s) +
                " s; the Sale is still queued in the server (is the processor host running and "
                "processor.conf in place?)");
  }
  Print("Answer", answer);
  return 0;
}
