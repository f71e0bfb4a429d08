/*
 * Offers two ways to take SIGTERM and SIGINT once they are blocked: sigwait in a dedicated wait,
 * or a signalfd descriptor that an event loop polls and drains with TakeStopSignal.
 */
#include "platform/StopSignals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace qel {
namespace {

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

bool BlockStopSignals() {
  const sigset_t set = StopSignalSet();
  return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

int WaitForStopSignal() {
  const sigset_t set = StopSignalSet();
  int signal_number = 0;
  // sigwait returns an error number rather than setting errno, and any failure simply retries the
  // wait.
  while (sigwait(&set, &signal_number) != 0) {
  }
  return signal_number;
}

int OpenStopSignalDescriptor() {
  const sigset_t set = StopSignalSet();
  // SFD_NONBLOCK is what lets TakeStopSignal answer 0 instead of blocking when no signal is
  // waiting.
  return ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

int TakeStopSignal(int descriptor) {
  signalfd_siginfo info{};
  ssize_t got;
  do {
    got = ::read(descriptor, &info, sizeof info);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

void CloseStopSignalDescriptor(int descriptor) {
  if (descriptor >= 0) ::close(descriptor);
}

}  // namespace qel
