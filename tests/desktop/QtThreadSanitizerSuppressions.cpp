// Qt's libraries, and the GLib its threads' event dispatchers use, are not built for
// ThreadSanitizer: their locks (futexes) are invisible to it, so the thread pool Qt's raster
// paint engine fills large areas with looks racy. The memory calls made inside those
// libraries are left unchecked; the accesses of our own code still are.
#if defined(__SANITIZE_THREAD__)
#define QEL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QEL_THREAD_SANITIZER 1
#endif
#endif

#ifdef QEL_THREAD_SANITIZER
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n"
         "called_from_lib:libglib-2.0.so.0\n";
}
#endif
