#pragma once

#include <cstddef>
#include <vector>

#include <QLayout>

namespace kavelo::desktop {

// A row of widgets that wraps onto further lines when it would be wider than the width it is given: the
// lines break where the application's toolbar rule says (`app::toolbar_line_starts`, from the widgets'
// own widths), each line as high as its tallest widget, its widgets centred on it. Without a width it is
// one row, as a horizontal box. A widget whose `kGroupEnd` property is true ends a group (the toolbar's
// separators): a line rather breaks after it.
class WrappingRowLayout : public QLayout {
 public:
  static constexpr const char* kGroupEnd = "wrapping_row_group_end";

  explicit WrappingRowLayout(QWidget* parent = nullptr);
  ~WrappingRowLayout() override;

  // The widest the row may be, its margins included; 0: no limit.
  void set_max_width(int width);
  // The widget that lies at `index` now takes its place; the old one's item is returned, the widget left
  // alone. Null for an index out of range.
  QLayoutItem* replace_at(int index, QWidget* widget);
  // The first item of each line, as last laid out.
  std::vector<std::size_t> line_starts() const;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  Qt::Orientations expandingDirections() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // The lines of the shown items: for each line its items (by index) in order.
  std::vector<std::vector<int>> lines() const;
  QSize size_of(const std::vector<std::vector<int>>& lines) const;

  std::vector<QLayoutItem*> items_;
  int max_width_ = 0;
};

}  // namespace kavelo::desktop
