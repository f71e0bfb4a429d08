#pragma once

#include "app/AppOptions.h"

namespace qel {

// The service-mode run of the server, without a window: enters the working
// directory, loads the merchant configuration and the key material, starts the crypto
// service and the point-of-sale listener, prints "listening on port N" to stdout, and
// on SIGTERM or SIGINT stops the listener (clients are told the system goes off line),
// the crypto service and the logger. Returns the process exit code: 0 after a clean
// stop, 1 when the start failed (the reason is printed to stderr and logged).
// Called once, from main, before any other thread exists.
int RunServiceMode(const AppOptions& options);

}  // namespace qel
