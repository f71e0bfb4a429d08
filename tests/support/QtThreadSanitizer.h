#pragma once

// Qt's libraries, and the GLib its threads' event dispatchers use, are not built for
// ThreadSanitizer: their locks (futexes) are invisible to it, so the thread pool Qt's raster
// paint engine fills large areas with looks racy. These suppressions leave the memory calls
// made inside those libraries unchecked; the accesses of our own code still are.
namespace qel::test {

inline constexpr char kQtThreadSanitizerSuppressions[] =
    "called_from_lib:libQt6Core.so.6\n"
    "called_from_lib:libQt6Gui.so.6\n"
    "called_from_lib:libQt6Widgets.so.6\n"
    "called_from_lib:libglib-2.0.so.0\n";

}  // namespace qel::test
