/*
 * Assembles the outline and fill popups from controls that all follow the selection: each one
 * registers a refresher that reads the shape props again. The sliders and colour panels get theirs
 * from the builder, while the stroke style row collects its own buttons for that purpose. The
 * order of the calls is the order on the card from top to bottom.
 */
#include <QBoxLayout>
#include <QLayout>

#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/view/property_icons.hpp"
#include "kavelo/app/view/property_popup_rules.hpp"
#include "kavelo/app/view/texts/property_popup_texts.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "popup_builder.hpp"

// The shape's popups: its outline (style, width, opacity, colour) and its fill.
namespace kavelo::desktop::popups {
namespace {

namespace spacing = app::theme::spacing;
namespace shape_texts = app::texts::popup;

// The shared option_row does not fit here, because these buttons need their own padding and have
// to be marked again when the style changes.
void stroke_style_row(PopupBuilder& b) {
  QBoxLayout* row = b.row();
  const Option options[] = {{"solid", app::icons::kPatternSolidIcon}, {"dashed", app::icons::kPatternDashedIcon},
                            {"dotted", app::icons::kPatternDottedIcon}};
  std::vector<std::pair<StyledButton*, std::string>> buttons;
  const std::string current = shape_props(b.context).stroke_style;
  for (const Option& o : options) {
    StyledButton* button = option_icon_button(o.icon, 28, 10, o.value == current,
                                              message_of(app::msg::ShapeStrokeStylePicked{o.value}), b.dispatch,
                                              b.body());
    // Padding 6 above and below and 8 at the sides around the 28 × 10 line.
    if (QLayout* inner = button->layout()) {
      inner->setContentsMargins(spacing::kMd, spacing::kSm, spacing::kMd, spacing::kSm);
    }
    // The size is the icon plus its padding: 28 + 2 × 8 = 44 wide and 10 + 2 × 6 = 22 high. A
    // change to the icon size or the margins has to be carried over to these numbers.
    button->setFixedSize(44, 22);
    button->setObjectName(qt_text(o.value));
    buttons.emplace_back(button, o.value);
    row->addWidget(button);
  }
  row->addStretch(1);
  // The list is captured by value because the local one ends with this function. A style of
  // "dotted" leaves only the third button active, and a style outside the three leaves none.
  b.on_refresh([buttons](const PopupContext& c) {
    const std::string style = shape_props(c).stroke_style;
    for (const auto& [button, value] : buttons) set_option_button_active(button, value == style);
  });
}

void stroke_popup(PopupBuilder& b) {
  stroke_style_row(b);
  b.slider(shape_texts::kWidthSlider, app::kStrokeWidthRange.lowest, app::kStrokeWidthRange.highest,
           value_of<app::msg::ShapeStrokeWidthSet>(), [](const PopupContext& c) { return shape_props(c).stroke_width; });
  b.slider(shape_texts::kOpacitySlider, app::kOpacityRange.lowest, app::kOpacityRange.highest,
           value_of<app::msg::ShapeStrokeOpacitySet>(),
           [](const PopupContext& c) { return shape_props(c).stroke_opacity; });
  // One colour panel per popup keeps the card's busy check tied to the panel being dragged, since
  // the builder holds a single such check.
  b.colours(app::kShapeStrokePalette, text_message_of<app::msg::ShapeStrokeColorPicked>(),
            [](const PopupContext& c) { return shape_props(c).stroke_color; });
}

void fill_popup(PopupBuilder& b) {
  b.slider(shape_texts::kOpacitySlider, app::kOpacityRange.lowest, app::kOpacityRange.highest,
           value_of<app::msg::ShapeFillOpacitySet>(), [](const PopupContext& c) { return shape_props(c).fill_opacity; });
  b.colours(app::kShapeFillPalette, text_message_of<app::msg::ShapeFillColorPicked>(),
            [](const PopupContext& c) { return shape_props(c).fill_color; });
}

}  // namespace

void add_shape_popups(PopupTable& table) {
  table.add("stroke", stroke_popup);
  table.add("fill", fill_popup);
}

}  // namespace kavelo::desktop::popups
