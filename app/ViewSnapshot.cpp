/*
 * Guards one PipeViewSnapshot with a mutex: the view's thread replaces its fields, and the pipe
 * query thread copies it or builds an answer from it under the same lock.
 */
#include "app/ViewSnapshot.h"

namespace qel {

void CViewSnapshot::SetCaption(const std::string& caption) {
  MutexLock lock(mutex_);
  view_.caption = caption;
}

void CViewSnapshot::SetLines(const std::vector<std::string>& lines) {
  MutexLock lock(mutex_);
  view_.lines = lines;
}

void CViewSnapshot::SetLogLocation(const std::string& location) {
  MutexLock lock(mutex_);
  view_.log_location = location;
}

PipeViewSnapshot CViewSnapshot::Get() const {
  MutexLock lock(mutex_);
  return view_;
}

void CViewSnapshot::Answer(const char* request, char* reply, std::size_t capacity) const {
  MutexLock lock(mutex_);
  BuildPipeAnswer(view_, request, reply, capacity);
}

void AnswerPipeQuery(void* user_data, const char* request, char* reply, std::size_t capacity) {
  // A null user_data leaves the reply buffer untouched.
  if (user_data == nullptr) return;
  static_cast<const CViewSnapshot*>(user_data)->Answer(request, reply, capacity);
}

}  // namespace qel
