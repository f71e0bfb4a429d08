#pragma once

#include <QTreeWidget>
#include <string>
#include <vector>

namespace qel {

// The traffic list of the main window: one left-aligned column "Internet Traffic" as wide
// as the list, the newest line on top, at most 50 lines falling back to the newest 25 (the
// traffic view's own rule). User-interface thread only.
class CTrafficList : public QTreeWidget {
 public:
  static constexpr char kColumnTitle[] = "Internet Traffic";

  explicit CTrafficList(QWidget* parent = nullptr);

  // One time-stamped traffic line, as the traffic view made it; it goes on top.
  void AddLine(const std::string& line);
  // The lines shown, newest first.
  std::vector<std::string> Lines() const;
};

}  // namespace qel
