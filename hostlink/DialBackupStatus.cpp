/*
 * Counts live CDialBackupServing objects in one process-wide atomic; serving is reported while the
 * count is above zero.
 */
#include "hostlink/DialBackupStatus.h"

#include <atomic>

namespace qel {
namespace {

std::atomic<int> serving_threads{0};

}  // namespace

bool IsDialBackupServing() { return serving_threads.load() > 0; }

CDialBackupServing::CDialBackupServing() { ++serving_threads; }

CDialBackupServing::~CDialBackupServing() { --serving_threads; }

}  // namespace qel
