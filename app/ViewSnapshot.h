#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "clients/PipeQuery.h"
#include "platform/Mutex.h"

namespace qel {

// What the traffic view shows, published for the query server's thread: the title, the
// traffic lines and the log folder's path. The view's thread writes it after every change;
// the query thread answers from it and never reaches the view itself. Safe to share between
// threads: every operation takes the snapshot's lock for its own duration and calls out to
// nothing but the answer builder.
class CViewSnapshot {
 public:
  void SetCaption(const std::string& caption) EXCLUDES(mutex_);
  void SetLines(const std::vector<std::string>& lines) EXCLUDES(mutex_);
  void SetLogLocation(const std::string& location) EXCLUDES(mutex_);
  PipeViewSnapshot Get() const EXCLUDES(mutex_);
  // The answer to a query, built from the published state (BuildPipeAnswer).
  void Answer(const char* request, char* reply, std::size_t capacity) const EXCLUDES(mutex_);

 private:
  mutable Mutex mutex_;
  PipeViewSnapshot view_ GUARDED_BY(mutex_);
};

// The query callback of the pipe query server; user_data is the view's CViewSnapshot.
void AnswerPipeQuery(void* user_data, const char* request, char* reply, std::size_t capacity);

}  // namespace qel
