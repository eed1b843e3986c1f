/*
 * A Qt layout that sets its items left to right at their preferred size and continues on further
 * lines when they do not fit. The line breaks come from lines(), which both the size calculation
 * and the placement use, so the reported size and the actual positions agree. The breaks depend on
 * the maximum width set beforehand, not on the rectangle Qt passes in. The layout owns its items,
 * and each change to them or to the width invalidates it.
 */
#include "kavelo/desktop/controls/wrapping_row_layout.hpp"

#include <algorithm>

#include <QVariant>
#include <QWidget>

#include "kavelo/app/view/property_toolbar_rules.hpp"

namespace kavelo::desktop {

WrappingRowLayout::WrappingRowLayout(QWidget* parent) : QLayout(parent) {}

// QLayout leaves the deletion of items to its subclasses. Deleting a widget's item does not delete
// the widget, which belongs to its parent.
WrappingRowLayout::~WrappingRowLayout() {
  for (QLayoutItem* item : items_) delete item;
}

void WrappingRowLayout::set_max_width(int width) {
  if (width == max_width_) return;
  max_width_ = width;
  invalidate();
}

// The caller owns the returned item and decides what becomes of its widget. With an index out of
// range the result is null and the new widget is left untouched.
QLayoutItem* WrappingRowLayout::replace_at(int index, QWidget* widget) {
  if (index < 0 || index >= count()) return nullptr;
  addChildWidget(widget);
  QLayoutItem* old = items_[static_cast<std::size_t>(index)];
  items_[static_cast<std::size_t>(index)] = new QWidgetItem(widget);
  invalidate();
  return old;
}

void WrappingRowLayout::addItem(QLayoutItem* item) {
  items_.push_back(item);
  invalidate();
}

int WrappingRowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* WrappingRowLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// Ownership passes to the caller. Null past the end is what the usual Qt loop of takeAt(0) relies
// on to stop.
QLayoutItem* WrappingRowLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  invalidate();
  return item;
}

Qt::Orientations WrappingRowLayout::expandingDirections() const { return {}; }

// Each line holds indices into items_. Empty items, such as those of hidden widgets, are left out:
// with item 1 of three hidden, shown is {0, 2}.
std::vector<std::vector<int>> WrappingRowLayout::lines() const {
  std::vector<int> shown;
  std::vector<app::ToolbarItemWidth> widths;
  for (int i = 0; i < count(); ++i) {
    QLayoutItem* item = items_[static_cast<std::size_t>(i)];
    if (item->isEmpty()) continue;
    shown.push_back(i);
    const QWidget* widget = item->widget();
    const bool group_end = widget != nullptr && widget->property(kGroupEnd).toBool();
    widths.push_back({static_cast<float>(item->sizeHint().width()), group_end});
  }
  std::vector<std::vector<int>> out;
  if (shown.empty()) return out;
  const QMargins m = contentsMargins();
  // For a maximum of 400 and side margins of 10 the room is 400 - 20 + 12 = 392. A maximum of zero
  // or less means practically no limit.
  const float room = max_width_ > 0 ? static_cast<float>(max_width_ - m.left() - m.right()) + 12.0F : 1e9F;
  const std::vector<std::size_t> starts = app::toolbar_line_starts(widths, room);
  // The starts are positions in shown, not in items_. With starts {0, 3} and five shown items the
  // lines are positions 0 to 2 and 3 to 4.
  for (std::size_t line = 0; line < starts.size(); ++line) {
    const std::size_t to = line + 1 < starts.size() ? starts[line + 1] : shown.size();
    out.emplace_back(shown.begin() + static_cast<std::ptrdiff_t>(starts[line]),
                     shown.begin() + static_cast<std::ptrdiff_t>(to));
  }
  return out;
}

std::vector<std::size_t> WrappingRowLayout::line_starts() const {
  std::vector<std::size_t> starts;
  for (const std::vector<int>& line : lines()) starts.push_back(static_cast<std::size_t>(line.front()));
  return starts;
}

QSize WrappingRowLayout::size_of(const std::vector<std::vector<int>>& lines) const {
  const int gap = spacing();
  int width = 0;
  int height = 0;
  for (const std::vector<int>& line : lines) {
    int line_width = 0;
    int line_height = 0;
    for (const int i : line) {
      const QSize hint = items_[static_cast<std::size_t>(i)]->sizeHint();
      // The gap goes only between items: widths 30 and 40 with a gap of 4 make 74.
      line_width += (line_width == 0 ? 0 : gap) + hint.width();
      line_height = std::max(line_height, hint.height());
    }
    width = std::max(width, line_width);
    height += (height == 0 ? 0 : gap) + line_height;
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize WrappingRowLayout::sizeHint() const { return size_of(lines()); }

QSize WrappingRowLayout::minimumSize() const { return sizeHint(); }

void WrappingRowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect inner = rect.marginsRemoved(contentsMargins());
  const int gap = spacing();
  int y = inner.top();
  for (const std::vector<int>& line : lines()) {
    int line_height = 0;
    for (const int i : line) line_height = std::max(line_height, items_[static_cast<std::size_t>(i)]->sizeHint().height());
    int x = inner.left();
    for (const int i : line) {
      QLayoutItem* item = items_[static_cast<std::size_t>(i)];
      const QSize hint = item->sizeHint();
      // Lower items are centred in their line: a height of 20 in a line of 30 starts 5 further
      // down.
      item->setGeometry(QRect(x, y + (line_height - hint.height()) / 2, hint.width(), hint.height()));
      x += hint.width() + gap;
    }
    y += line_height + gap;
  }
}

}  // namespace kavelo::desktop
