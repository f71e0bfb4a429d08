/*
 * Measures RSA-2048 private-key throughput: a fresh key wraps 16 bytes with PKCS#1 v1.5, one
 * unwrap checks the round trip, then worker threads repeat Unwrap until a shared end time. The
 * total count is divided by the elapsed seconds; the threads share only the key and the wrapped
 * bytes.
 */
#include "bench/RsaRate.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <atomic>
#include <cstdint>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace qel::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_PKEY_CTX, ContextFree>;

std::vector<std::uint8_t> Wrap(EVP_PKEY* key, const std::vector<std::uint8_t>& plain) {
  const Context context(EVP_PKEY_CTX_new(key, nullptr));
  std::size_t size = 0;
  std::vector<std::uint8_t> wrapped;
  if (context && EVP_PKEY_encrypt_init(context.get()) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_encrypt(context.get(), nullptr, &size, plain.data(), plain.size()) == 1) {
    wrapped.resize(size);
    // An empty result is what the caller treats as failure.
    if (EVP_PKEY_encrypt(context.get(), wrapped.data(), &size, plain.data(), plain.size()) != 1)
      wrapped.clear();
  }
  return wrapped;
}

// One unwrap, as the server's key container does it; true when it gave the 16 bytes.
bool Unwrap(EVP_PKEY* key, const std::vector<std::uint8_t>& wrapped) {
  // The buffer is as large as the wrapped input, an upper bound for the plaintext; size then holds
  // the actual length, which must be 16.
  std::vector<std::uint8_t> plain(wrapped.size());
  std::size_t size = plain.size();
  const Context context(EVP_PKEY_CTX_new(key, nullptr));
  return context && EVP_PKEY_decrypt_init(context.get()) == 1 &&
         EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) == 1 &&
         EVP_PKEY_decrypt(context.get(), plain.data(), &size, wrapped.data(), wrapped.size()) == 1 &&
         size == 16;
}

}  // namespace

double MeasureRsaPrivateOpsPerSecond(int threads, std::chrono::milliseconds duration) {
  const std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", std::size_t{2048}));
  std::vector<std::uint8_t> wrapped;
  if (key) wrapped = Wrap(key.get(), std::vector<std::uint8_t>(16, 0x5A));
  // Checking the round trip before timing makes a broken key or padding give 0 instead of a rate
  // of failures.
  if (wrapped.empty() || !Unwrap(key.get(), wrapped)) {
    ERR_clear_error();
    return 0;
  }
  std::atomic<long> operations{0};
  std::atomic<bool> failed{false};
  // The latch counts every worker plus this thread, so workers read end only after it is set
  // below.
  std::latch start(threads + 1);
  Clock::time_point end;
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      start.arrive_and_wait();
      long done = 0;
      while (Clock::now() < end) {
        if (!Unwrap(key.get(), wrapped)) failed.store(true);
        ++done;
      }
      operations.fetch_add(done);
    });
  }
  const Clock::time_point begin = Clock::now();
  end = begin + duration;
  start.arrive_and_wait();
  for (std::thread& worker : workers) worker.join();
  // Time is taken after the joins, so it covers each worker's last unwrap; e.g. 3000 unwraps over
  // 2.05 s give about 1463 per second.
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  // One failed unwrap on any thread makes the whole result 0.
  return failed.load() ? 0 : static_cast<double>(operations.load()) / seconds;
}

}  // namespace qel::bench
