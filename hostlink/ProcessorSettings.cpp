#include "hostlink/ProcessorSettings.h"

namespace qel {

bool ParseProcessorSettings(const std::string&, ProcessorSettings&, std::string& error_text) {
  error_text = "not yet";
  return false;
}
bool ConfigureHostLink(std::string& error_text) {
  return ConfigureHostLink(kProcessorSettingsFile, error_text);
}
bool ConfigureHostLink(const std::string&, std::string& error_text) {
  error_text = "not yet";
  return false;
}

}  // namespace qel
