#include <cstdio>
#include <string>

#include "app/AppOptions.h"
#include "app/ServiceMode.h"

int main(int argc, char** argv) {
  qel::AppOptions options;
  std::string error_text;
  if (!qel::ParseAppOptions(argc, argv, options, error_text)) {
    std::fprintf(stderr, "qel-server: %s\n%s\n", error_text.c_str(), qel::kUsageText);
    return 2;
  }
  return qel::RunServiceMode(options);
}
