/*
 * Builds two pickers from the selection's mind-map props: a column of labelled shape buttons and a
 * grid of colour swatches. Both compare each option with the current value once, while building,
 * and store the result in the button's style function and in its kavelo_selected property. No
 * refresher is registered, so a new choice is marked only by building the popup again.
 */
#include <QBoxLayout>
#include <QLabel>

#include "kavelo/app/board/hex_color.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/property_popup_rules.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "popup_builder.hpp"

// The mind-map node's popups: the node's shape and its branch colour.
namespace kavelo::desktop::popups {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;

void mindmap_shape_popup(PopupBuilder& b) {
  const std::string current = app::read_mindmap_props(b.context.items).shape;
  for (const app::LabelledOption& shape : app::mindmap_shape_options()) {
    const bool selected = current == shape.value;
    // The style function runs later with the button's status, so it captures `selected` by value;
    // a reference would dangle after this pass of the loop.
    auto* button = new StyledButton(
        [selected](app::theme::ButtonStatus s) { return app::theme::violet_option_style(selected, s); }, b.dispatch,
        b.body());
    button->setObjectName(qt_text(shape.value));
    button->setProperty("kavelo_selected", selected);
    button->set_message(message_of(app::msg::MindMapShapePicked{std::string(shape.value)}));
    row_layout(button, 0, spacing::kSm, spacing::kMd)
        ->addWidget(text_label(shape.label, type_scale::kBody, app::theme::palette::kStrongText, button));
    button->setFixedWidth(160);
    b.column->addWidget(button);
  }
}

void mindmap_colour_popup(PopupBuilder& b) {
  const std::string current = app::read_mindmap_props(b.context.items).branch_color;
  auto* grid = new QWidget(b.body());
  QBoxLayout* rows = column_layout(grid, spacing::kXs);
  // Each group of the palette becomes its own row widget inside the grid, and the stretch at the
  // end keeps a short row's swatches to the left.
  for (const auto& entries : app::palette_rows(app::kBranchPalette, 5)) {
    auto* line = new QWidget(grid);
    QBoxLayout* row = row_layout(line, spacing::kXs);
    for (const std::string_view colour : entries) {
      // Letter case in a hex colour carries no meaning: "#FFAA00" and "#ffaa00" must mark the same
      // swatch. A branch colour outside the palette marks none.
      const bool selected = app::equal_ignoring_ascii_case(colour, current);
      const app::theme::Color fill = app::parse_hex_color(colour);
      auto* swatch = new StyledButton(
          [fill, selected](app::theme::ButtonStatus s) { return app::theme::swatch_ring_button_style(fill, selected, s); },
          b.dispatch, line);
      swatch->setObjectName(qt_text(colour));
      swatch->setProperty("kavelo_selected", selected);
      // The message gets its own string, since `colour` is only a view.
      swatch->set_message(message_of(app::msg::MindMapBranchColorPicked{std::string(colour)}));
      swatch->setFixedSize(20, 20);
      row->addWidget(swatch);
    }
    row->addStretch(1);
    rows->addWidget(line);
  }
  b.column->addWidget(grid);
}

}  // namespace

void add_mindmap_popups(PopupTable& table) {
  table.add("mm-shape", mindmap_shape_popup);
  table.add("mm-color", mindmap_colour_popup);
}

}  // namespace kavelo::desktop::popups
