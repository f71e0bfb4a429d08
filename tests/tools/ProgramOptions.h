#pragma once

#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

// The command lines of the programs on the test doubles: "--name value" pairs.
namespace qel::test {

using ProgramOptions = std::map<std::string, std::string>;

// The pairs of argv; none when a name is not one of names or has no value.
inline std::optional<ProgramOptions> ReadProgramOptions(int argc, char** argv,
                                                        std::initializer_list<std::string> names) {
  ProgramOptions options;
  for (int i = 1; i < argc; i += 2) {
    bool known = false;
    for (const std::string& name : names) known = known || name == argv[i];
    if (!known || i + 1 >= argc) return std::nullopt;
    options[argv[i]] = argv[i + 1];
  }
  return options;
}

// The number given for name, when one was given (else value stays as it is). False when
// it is no decimal number from minimum to maximum.
inline bool ReadNumberOption(const ProgramOptions& options, const std::string& name, unsigned minimum,
                             unsigned maximum, unsigned& value) {
  const auto found = options.find(name);
  if (found == options.end()) return true;
  const std::string& text = found->second;
  unsigned number = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || stop != text.data() + text.size() || number < minimum || number > maximum) {
    return false;
  }
  value = number;
  return true;
}

// The text given for name, or fallback.
inline std::string TextOption(const ProgramOptions& options, const std::string& name,
                              const std::string& fallback) {
  const auto found = options.find(name);
  return found != options.end() ? found->second : fallback;
}

// Writes "program: text" to stderr; returns the exit status 1.
inline int ProgramFailed(const char* program, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", program, text.c_str());
  return 1;
}

}  // namespace qel::test
