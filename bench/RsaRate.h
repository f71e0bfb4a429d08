#pragma once

#include <chrono>

namespace qel::bench {

// The machine's rate of RSA-2048 private-key operations as the server does them for a
// session-key blob: a PKCS#1 v1.5 decryption of a wrapped 16-byte key with a fresh
// library context per call, on `threads` threads at once for about `duration`.
// Operations per second; 0 when the key could not be made or an operation failed.
double MeasureRsaPrivateOpsPerSecond(int threads, std::chrono::milliseconds duration);

}  // namespace qel::bench
