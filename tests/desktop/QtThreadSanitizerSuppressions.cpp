// The window tests paint on Qt's offscreen platform: under ThreadSanitizer they take the
// suppressions for Qt's uninstrumented libraries.
#include "tests/support/QtThreadSanitizer.h"

#if defined(__SANITIZE_THREAD__)
#define QEL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QEL_THREAD_SANITIZER 1
#endif
#endif

#ifdef QEL_THREAD_SANITIZER
extern "C" const char* __tsan_default_suppressions() { return qel::test::kQtThreadSanitizerSuppressions; }
#endif
