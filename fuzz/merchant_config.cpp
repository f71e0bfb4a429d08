// Feeds arbitrary text to the merchant configuration parser; whatever it keeps must
// write back to a compact text that parses to the same table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/ParamSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qel::CParamSettings settings;
  // Whether it parses or falls back to the defaults, the result must survive a round trip.
  (void)settings.Parse(std::string(reinterpret_cast<const char*>(data), size));
  qel::CParamSettings again;
  if (!again.Parse(settings.ToCompactString()) || !again.GetParamSet().IsEqual(settings.GetParamSet())) {
    std::abort();
  }
  settings.Dump();
  return 0;
}
