#pragma once

#include <sys/resource.h>

#include <vector>

namespace qel::test {

// Uses up every descriptor below a lowered limit (at most 512) by duplicating source,
// until End or destruction, which close them and restore the limit (also when a test
// ends early). For the test thread; the whole process is starved meanwhile.
class DescriptorStarvation {
 public:
  explicit DescriptorStarvation(int source);
  ~DescriptorStarvation() { End(); }
  DescriptorStarvation(const DescriptorStarvation&) = delete;
  DescriptorStarvation& operator=(const DescriptorStarvation&) = delete;

  // True while no descriptor can be had.
  bool Starved() const;
  void End();

 private:
  rlimit original_{};
  std::vector<int> fillers_;
};

}  // namespace qel::test
