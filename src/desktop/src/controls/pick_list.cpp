/*
 * A drop-down list that paints its own closed box from the theme and styles the open list through
 * a style sheet. Picks by the user are dispatched as the option's index; show_options updates
 * labels and selection without signals. The size hints and the painting use the same text margins,
 * so that a box at its hinted width shows its longest option uncut.
 */
#include "kavelo/desktop/controls/pick_list.hpp"

#include <algorithm>

#include <QAbstractItemView>
#include <QPainter>

#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"

namespace kavelo::desktop {
namespace {

namespace theme = app::theme;

QString color_css(const theme::Color& color) { return to_qcolor(color).name(QColor::HexArgb); }

QString solid_css(const theme::Background& background) {
  // A background that is not a plain colour has no form here and becomes transparent.
  if (const auto* color = std::get_if<theme::Color>(&background)) return color_css(*color);
  return QStringLiteral("transparent");
}

// The open list is a child window of the toolkit; its look comes through a style sheet of the menu style.
QString menu_style_sheet() {
  const theme::PickListMenuStyle menu = theme::pick_list_menu_style();
  return QStringLiteral("QAbstractItemView { background: %1; color: %2; border: %3px solid %4; border-radius: %5px;"
                        " selection-background-color: %6; selection-color: %7; outline: 0; }")
      .arg(solid_css(menu.background), color_css(menu.text_color), QString::number(menu.border.width),
           color_css(menu.border.color), QString::number(menu.border.radius.top_left),
           solid_css(menu.selected_background), color_css(menu.selected_text_color));
}

}  // namespace

PickList::PickList(std::string_view placeholder, ValueMessage on_pick, Dispatch dispatch, QWidget* parent)
    : QComboBox(parent), on_pick_(std::move(on_pick)), dispatch_(std::move(dispatch)) {
  setPlaceholderText(qt_text(placeholder));
  setCurrentIndex(-1);
  setCursor(Qt::PointingHandCursor);
  view()->setStyleSheet(menu_style_sheet());
  // Qt emits activated only for a choice by the user, even when the same entry is picked again,
  // and not for setCurrentIndex.
  connect(this, &QComboBox::activated, this,
          [this](int index) { send_value_message(dispatch_, on_pick_, static_cast<std::int32_t>(index)); });
}

void PickList::show_options(const std::vector<std::string>& labels, std::optional<std::size_t> selected) {
  const QSignalBlocker blocker(this);
  bool same = static_cast<std::size_t>(count()) == labels.size();
  for (std::size_t i = 0; same && i < labels.size(); ++i) same = itemText(static_cast<int>(i)) == qt_text(labels[i]);
  // Equal labels are left in place; rebuilding would reset the index and the list each time.
  if (!same) {
    clear();
    for (const std::string& label : labels) addItem(qt_text(label));
  }
  // No selection or one past the end gives -1, which shows the placeholder: with 3 labels, index 3
  // becomes -1.
  const int index = selected && *selected < labels.size() ? static_cast<int>(*selected) : -1;
  if (currentIndex() != index) setCurrentIndex(index);
}

namespace {

// The text's margins inside the box: 10 on the left, 26 on the right for the handle.
constexpr int text_margins = 10 + 26;

}  // namespace

QSize PickList::sizeHint() const {
  QSize size = QComboBox::sizeHint();
  // Placeholder and all options are measured, so the width does not depend on the current pick. A
  // widest text of 100 px asks for at least 100 + 36 + 2 = 138.
  int widest = fontMetrics().horizontalAdvance(placeholderText());
  for (int i = 0; i < count(); ++i) widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
  // A pixel or two over the advance: eliding measures with rounding of its own.
  size.setWidth(std::max(size.width(), widest + text_margins + 2));
  return size;
}

QSize PickList::minimumSizeHint() const {
  QSize size = QComboBox::minimumSizeHint();
  // Stops layouts from squeezing the box below its full text width.
  size.setWidth(std::max(size.width(), sizeHint().width()));
  return size;
}

void PickList::paintEvent(QPaintEvent* /*event*/) {
  const theme::PickListStyle style = theme::pick_list_style();
  QPainter painter(this);
  paint_box(painter, QRectF(rect()), style.background, style.border, true);
  const bool placeholder = currentIndex() < 0;
  painter.setPen(to_qcolor(placeholder ? style.placeholder_color : style.text_color));
  // The 10 and 26 must match text_margins, or the hinted width no longer fits the text.
  const QRect text_rect = rect().adjusted(10, 0, -26, 0);
  const QString text = placeholder ? placeholderText() : currentText();
  const QString shown = fontMetrics().elidedText(text, Qt::ElideRight, text_rect.width());
  painter.drawText(text_rect, Qt::AlignVCenter | Qt::AlignLeft, shown);
  // Cut only where the list is held narrower than its text: the whole text in the tooltip.
  const QString tip = shown == text ? QString() : text;
  // Compared first, so a repaint does not set the same tooltip again.
  if (toolTip() != tip) setToolTip(tip);
  painter.setPen(to_qcolor(style.handle_color));
  painter.drawText(rect().adjusted(0, 0, -10, 0), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("▾"));
}

}  // namespace kavelo::desktop
