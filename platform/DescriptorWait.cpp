/*
 * Marks which watched descriptors poll reports readable, hung up or in error, after one wait.
 */
#include "platform/DescriptorWait.h"

#include <poll.h>

#include <cerrno>
#include <vector>

namespace qel {

int WaitForReady(std::span<DescriptorWatch> watches, int timeout_ms) {
  std::vector<pollfd> entries;
  entries.reserve(watches.size());
  for (DescriptorWatch& watch : watches) {
    watch.ready = false;
    // poll ignores a negative descriptor, so an unwatched slot keeps the entries and watches
    // aligned by index.
    entries.push_back(pollfd{watch.descriptor, POLLIN, 0});
  }
  int result;
  do {
    result = ::poll(entries.data(), entries.size(), timeout_ms);
  } while (result < 0 && errno == EINTR);
  if (result <= 0) return result;
  for (std::size_t i = 0; i < watches.size(); ++i) {
    watches[i].ready =
        watches[i].descriptor >= 0 && (entries[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
  return result;
}

}  // namespace qel
