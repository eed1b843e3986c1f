/*
 * Builds two narrow menus from the selection's layout props, with one button per choice and a
 * message of its own behind each. Neither registers a refresher, so the marked entry is the one
 * that held when the popup was built, and a later change shows only after another build.
 */
#include <QBoxLayout>

#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/view/property_popup_rules.hpp"
#include "kavelo/app/view/texts/property_popup_texts.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "popup_builder.hpp"

// The layout's popups: the key it sorts its items by and the direction.
namespace kavelo::desktop::popups {
namespace {

namespace spacing = app::theme::spacing;

void layout_sort_popup(PopupBuilder& b) {
  const app::LayoutProps props = app::read_layout_props(b.context.items);
  b.body()->setFixedWidth(168);
  b.column->setSpacing(spacing::kHairline);
  for (const app::SortKeyOption& option : props.available_sort_keys) {
    // The label is derived from the option and the current sort key together, so the entry in use
    // can read differently from the rest.
    StyledButton* button = menu_text_button(app::sort_key_entry_label(option, props.sort_key),
                                            message_of(app::msg::LayoutSortKeyChosen{option.key}), b.dispatch, b.body());
    button->setObjectName(qt_text(option.key));
    b.column->addWidget(button);
  }
}

void layout_dir_popup(PopupBuilder& b) {
  const std::string direction = app::read_layout_props(b.context.items).sort_direction;
  b.body()->setFixedWidth(92);
  b.column->setSpacing(spacing::kHairline);
  // With "desc" this comparison gives false and the next one true; a direction that is neither
  // text leaves both buttons unselected.
  b.column->addWidget(
      sort_direction_button(app::texts::popup::kAscending, "asc", direction == "asc", b.dispatch, b.body()));
  b.column->addWidget(
      sort_direction_button(app::texts::popup::kDescending, "desc", direction == "desc", b.dispatch, b.body()));
}

}  // namespace

void add_layout_popups(PopupTable& table) {
  table.add("layout-sort", layout_sort_popup);
  table.add("layout-dir", layout_dir_popup);
}

}  // namespace kavelo::desktop::popups
