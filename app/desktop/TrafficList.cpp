/*
 * Shows traffic lines in a single-column, read-only, unsorted list where each new line goes in at
 * row 0, so rows run newest first; Lines reads them back in that order, and AddLine trims the
 * oldest rows once the traffic view's limit is passed.
 */
#include "app/desktop/TrafficList.h"

#include <QHeaderView>

#include "app/TrafficLines.h"

namespace qel {

CTrafficList::CTrafficList(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(1);
  setHeaderLabels({QString::fromLatin1(kColumnTitle)});
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header()->setStretchLastSection(true);
  header()->setSectionsClickable(false);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSortingEnabled(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void CTrafficList::AddLine(const std::string& line) {
  insertTopLevelItem(0, new QTreeWidgetItem(QStringList{QString::fromStdString(line)}));
  // Trimming waits until the count exceeds kMaxLines and then cuts back to kKeptLines in one
  // batch, so most additions delete nothing; repainting is off meanwhile so the batch repaints
  // once.
  if (static_cast<std::size_t>(topLevelItemCount()) <= CTrafficLines::kMaxLines) return;
  setUpdatesEnabled(false);
  while (static_cast<std::size_t>(topLevelItemCount()) > CTrafficLines::kKeptLines) {
    delete takeTopLevelItem(topLevelItemCount() - 1);  // the oldest
  }
  setUpdatesEnabled(true);
}

std::vector<std::string> CTrafficList::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(topLevelItemCount()));
  for (int i = 0; i < topLevelItemCount(); ++i) lines.push_back(topLevelItem(i)->text(0).toStdString());
  return lines;
}

}  // namespace qel
