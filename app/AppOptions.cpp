/*
 * Parses the server's command line into AppOptions. Two tables tie each option name to a member
 * pointer: the number options also carry their range and error prefix, and the text options take
 * their value as given. The service switch is searched for in the whole command line joined into
 * one string, so it can sit inside any argument. Each argument is then matched against both
 * tables, and the mode switches count only where no option matched. Parsing stops at the first
 * error, and fields assigned before it keep their new values.
 */
#include "app/AppOptions.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>

#include "clients/ClientConnection.h"
#include "clients/ClientListener.h"
#include "hostlink/HostInterface.h"

namespace qel {
namespace {

// The whole text as a decimal number in [low, high].
bool ParseNumber(const std::string& text, int low, int high, int& number) {
  int value = 0;
  // from_chars rejects a leading '+' or space, and reports an out-of-range error when the number
  // overflows int; it stops early at a text such as "80x", which the end check then rejects.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
  // The field is written only on success, so a rejected value leaves it as it was.
  number = value;
  return true;
}

bool HoldsServiceSwitch(const std::string& argument) {
  // A substring match, so an argument such as "--workdir=/x/started_as_service" also counts.
  return argument.find(kServiceModeSwitch) != std::string::npos;
}

}  // namespace

bool ParseAppOptions(int argc, const char* const* argv, AppOptions& options, std::string& error_text) {
  std::string command_line;
  // The arguments are joined with single spaces, so the switch is found even inside an option's
  // value, as in "--workdir /tmp/started_as_service".
  for (int i = 1; i < argc; ++i) command_line += std::string(i > 1 ? " " : "") + argv[i];
  options.service_mode = HoldsServiceSwitch(command_line);
  // Reset here and set only by a whole argument in the loop below.
  options.launcher_mode = false;
  const struct {
    const char* name;
    int AppOptions::*field;
    int low;
    int high;
    const char* invalid;
  } numbers[] = {
      {"--port", &AppOptions::port, 0, 65535, "invalid port "},
      {"--max-connections", &AppOptions::max_connections, 1, CClientListener::kMaxConnections, "invalid limit "},
      {"--max-login-connections", &AppOptions::max_login_connections, 1, CClientListener::kMaxLoginConnections,
       "invalid limit "},
      {"--max-pending", &AppOptions::max_pending, 1, static_cast<int>(ClientSessionLimits{}.max_pending),
       "invalid limit "},
      {"--drain-s", &AppOptions::drain_seconds, 1, static_cast<int>(ClientSessionLimits{}.drain.count()),
       "invalid limit "},
      {"--max-workers", &AppOptions::max_workers, 1, HostLinkLimits{}.max_workers, "invalid limit "},
  };
  const struct {
    const char* name;
    std::string AppOptions::*field;
  } texts[] = {{"--workdir", &AppOptions::work_dir}, {"--lock-dir", &AppOptions::lock_dir}};
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // Names must match exactly, so "--port=80" is an unknown option.
    const auto number = std::find_if(std::begin(numbers), std::end(numbers),
                                     [&](const auto& option) { return name == option.name; });
    const auto text = std::find_if(std::begin(texts), std::end(texts),
                                   [&](const auto& option) { return name == option.name; });
    if (number == std::end(numbers) && text == std::end(texts)) {
      if (name == kLauncherModeSwitch) {
        options.launcher_mode = true;
        continue;
      }
      if (HoldsServiceSwitch(name)) continue;
      error_text = "unknown option " + name;
      return false;
    }
    // An option given as the last argument has no value to take.
    if (i + 1 >= argc) {
      error_text = "missing value for " + name;
      return false;
    }
    // The value is consumed here, so a value such as "/launcher" after --lock-dir is never seen as
    // a switch.
    const std::string value = argv[++i];
    if (text != std::end(texts)) {
      options.*(text->field) = value;
    } else if (!ParseNumber(value, number->low, number->high, options.*(number->field))) {
      error_text = number->invalid + value + " for " + name + " (" + std::to_string(number->low) + " to " +
                   std::to_string(number->high) + ")";
      return false;
    }
  }
  // An option given twice keeps its last value.
  return true;
}

}  // namespace qel
