/*
 * Lowers the open-file soft limit and then fills every free descriptor slot with duplicates of the
 * source, so that later opens fail with EMFILE. Starved probes with one more dup, and End closes
 * the duplicates and restores the saved limit.
 */
#include "tests/support/DescriptorStarvation.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qel::test {

DescriptorStarvation::DescriptorStarvation(int source) {
  getrlimit(RLIMIT_NOFILE, &original_);
  rlimit lowered = original_;
  lowered.rlim_cur = std::min<rlim_t>(original_.rlim_cur, 512);
  setrlimit(RLIMIT_NOFILE, &lowered);
  // The loop ends on the first failed dup, which is normally EMFILE once the lowered limit is
  // reached.
  for (int fd = dup(source); fd >= 0; fd = dup(source)) fillers_.push_back(fd);
}

bool DescriptorStarvation::Starved() const {
  const int fd = dup(0);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  return errno == EMFILE && !fillers_.empty();
}

void DescriptorStarvation::End() {
  for (int fd : fillers_) close(fd);
  fillers_.clear();
  setrlimit(RLIMIT_NOFILE, &original_);
}

}  // namespace qel::test
