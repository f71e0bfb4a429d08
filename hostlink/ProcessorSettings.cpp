/*
 * Turns the processor settings text into two host endpoints and a CA file path, then applies them.
 * ParseProcessorSettings passes each NAME=VALUE line to a callback keyed by the name's index in
 * ProcessorSettingNames; the callback fills a ProcessorSettings and returns an error text, or an
 * empty one when the value is accepted. ReadProcessorSettings adds the file checks and puts the
 * path into each message. ConfigureHostLink installs the trust anchors before it touches the
 * endpoints, so a refused CA file leaves g_hostList as it was.
 */
#include "hostlink/ProcessorSettings.h"

#include "foundation/ConfigStore.h"
#include "foundation/Logger.h"
#include "foundation/NameValueLines.h"
#include "foundation/ParamIndex.h"
#include "hostlink/SecurityProvider.h"
#include "platform/FileSystem.h"

namespace qel {
namespace {

// Indexes into ProcessorSettingNames, so they must follow its order: HOST_A, HOST_B, CA_FILE.
constexpr std::size_t kHostA = 0;
constexpr std::size_t kHostB = 1;
constexpr std::size_t kCaFile = 2;

// name[:port] as an endpoint, port 443 when not given; false when the name is empty or
// holds blanks, or the port is not a number from 1 to 65535.
bool ParseEndpoint(std::string_view value, CHostEndpoint& endpoint) {
  // rfind takes the last colon, so in "a:b:8080" the host is "a:b" and the port is "8080". With no
  // colon, substr(0, npos) keeps the whole value as the host.
  const std::size_t colon = value.rfind(':');
  const std::string_view host = value.substr(0, colon);
  std::string port = std::to_string(CHostList::kDefaultPort);
  if (colon != std::string_view::npos) {
    port.assign(value.substr(colon + 1));
    // Allowing at most five digits keeps stoi within int range and refuses signs and blanks.
    // "99999" passes this check and is refused by the range check below.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
      return false;
    const int number = std::stoi(port);
    if (number < 1 || number > 65535) return false;
    // Re-rendering the number drops leading zeros, so "0443" is stored as "443".
    port = std::to_string(number);
  }
  // ":443" is refused here because its host part is empty.
  if (host.empty() || host.find_first_of(" \t") != std::string_view::npos) return false;
  endpoint = CHostEndpoint(std::string(host), port);
  return true;
}

}  // namespace

std::span<const char* const> ProcessorSettingNames() {
  // The strings live in a static for the program's whole run, so the c_str pointers that kNames
  // keeps stay valid. kComNames is initialised first because its declaration comes first in the
  // function.
  static const std::vector<std::string> kComNames = [] {
    std::vector<std::string> names;
    for (int port = 1; port <= 255; ++port) names.push_back("COM" + std::to_string(port));
    return names;
  }();
  static const std::vector<const char*> kNames = [] {
    std::vector<const char*> names{"HOST_A", "HOST_B", "CA_FILE"};
    for (const std::string& name : kComNames) names.push_back(name.c_str());
    return names;
  }();
  return kNames;
}

Result<ProcessorSettings> ParseProcessorSettings(const std::string& text) {
  ProcessorSettings parsed;
  const std::span<const char* const> names = ProcessorSettingNames();
  const Result<std::vector<bool>> seen = ParseNameValueLines(
      text, names, [&](std::size_t index, std::string_view value, int line_number) -> std::string {
        // Indexes from kFirstComPortName (3) up are COM1 to COM255. Their value is not stored in
        // ProcessorSettings.
        if (index >= kFirstComPortName) {
          // The dial-backup client's; only an empty one is refused here.
          if (value.empty()) return "line " + std::to_string(line_number) + ": " + names[index] + " is empty";
          return {};
        }
        if (index == kCaFile) {
          if (value.empty()) return "line " + std::to_string(line_number) + ": CA_FILE is empty";
          parsed.ca_file.assign(value);
          return {};
        }
        // ParseEndpoint assigns the endpoint only on success, so a refused line leaves it default.
        if (!ParseEndpoint(value, index == kHostA ? parsed.host_a : parsed.host_b)) {
          return "line " + std::to_string(line_number) + ": " + names[index] +
                 " must be name[:port] with a port from 1 to 65535";
        }
        return {};
      });
  // seen holds one flag per name. CA_FILE may be absent, which leaves ca_file empty, meaning the
  // system store.
  if (!seen.IsOk()) return seen.GetStatus();
  if (!seen.Value()[kHostA]) return Status::Error("HOST_A is missing");
  if (!seen.Value()[kHostB]) return Status::Error("HOST_B is missing");
  return parsed;
}

Status ConfigureHostLink() { return ConfigureHostLink(kProcessorSettingsFile); }

Result<ProcessorSettings> ReadProcessorSettings(const std::string& path) {
  if (!FileExists(path)) {
    return Status::Error("Processor settings file " + path + " is missing: it must name HOST_A and HOST_B");
  }
  std::string text;
  if (const Status read = ReadWholeFile(path, text); !read.IsOk()) {
    return Status::Error("Processor settings file " + path + " refused: " + read.ErrorText(),
                         read.ErrorNumber());
  }
  Result<ProcessorSettings> parsed = ParseProcessorSettings(text);
  if (!parsed.IsOk())
    return Status::Error("Processor settings file " + path + " refused: " + parsed.ErrorText());
  return parsed;
}

Status ConfigureHostLink(const std::string& path) {
  const Result<ProcessorSettings> read = ReadProcessorSettings(path);
  if (!read.IsOk()) return read.GetStatus();
  const ProcessorSettings& settings = read.Value();
  const Status anchored = g_securityProvider.SetTrustAnchors(settings.ca_file);
  if (!anchored.IsOk()) {
    return Status::Error("Processor settings file " + path + " refused: " + anchored.ErrorText(),
                         anchored.ErrorNumber());
  }
  g_hostList.SetEndpoints(settings.host_a, settings.host_b);
  // The warning does not change the result: the settings are already applied when it is logged.
  const CParamSet params = g_configStore.GetParamSettings().GetParamSet();
  if (params.GetValue(ParamIndex::kVerifySslCertificate) != "Y") {
    Log(GetLogger(),  // best effort, like every log line
        "WARNING: VERIFY SSL CERTIFICATE is N - the processor host's certificate is not checked");
  }
  return Status::Ok();
}

}  // namespace qel
