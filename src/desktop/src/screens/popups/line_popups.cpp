/*
 * Turns the selection's stroke props into rows of option buttons, a width slider and a colour
 * panel. The buttons carry plain string values that serve three purposes: compared with the props
 * they decide which one is active, they go into the message sent on a click, and they name the
 * widget. The arrow popup is fixed once built, while the style popup keeps its buttons and
 * re-marks them on refresh.
 */
#include <QBoxLayout>

#include "kavelo/app/view/property_icons.hpp"
#include "kavelo/app/view/property_popup_rules.hpp"
#include "kavelo/app/view/texts/property_popup_texts.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "popup_builder.hpp"

// The line's popups: its ends, its style (width, type, pattern, joints) and its colour.
namespace kavelo::desktop::popups {
namespace {

namespace line_icons = app::icons;

void line_arrow_popup(PopupBuilder& b) {
  const app::StrokeProps props = stroke_props(b.context);
  QBoxLayout* first = b.row();
  // "none" is a text button outside the icon table, but its value, its message type and its object
  // name follow the same scheme as the icons after it.
  StyledButton* none = text_toggle_button(app::texts::popup::kNoArrow, props.arrow == "none",
                                          message_of(app::msg::LineArrowPicked{"none"}), b.dispatch, b.body());
  none->setObjectName(QStringLiteral("none"));
  first->addWidget(none);
  const Option ends[] = {{"start", line_icons::kArrowStartIcon},
                         {"end", line_icons::kArrowEndIcon},
                         {"both", line_icons::kArrowBothIcon}};
  for (const Option& o : ends) {
    StyledButton* button = option_icon_button(o.icon, 22, 20, props.arrow == o.value,
                                              message_of(app::msg::LineArrowPicked{o.value}), b.dispatch, b.body());
    button->setObjectName(qt_text(o.value));
    first->addWidget(button);
  }
  first->addStretch(1);
  // The second row depends on the arrow held at build time. Nothing here adds or removes it later,
  // so going from no arrow to one that offers styles needs the popup built again.
  if (!app::offers_arrow_styles(props.arrow)) return;
  const Option styles[] = {{"triangle", line_icons::kArrowTriangleIcon}, {"angle", line_icons::kArrowAngleIcon},
                           {"stealth", line_icons::kArrowStealthIcon},   {"diamond", line_icons::kArrowDiamondIcon},
                           {"circle", line_icons::kArrowCircleIcon},     {"triangleThin", line_icons::kArrowThinIcon}};
  // option_row registers no refresher, so the active arrow style is also settled at this point.
  option_row(b, styles, 22, 20, props.arrow_style,
             [](const std::string& v) { return message_of(app::msg::LineArrowStylePicked{v}); });
}

void line_style_popup(PopupBuilder& b) {
  b.slider(app::texts::popup::kWidthSlider, app::kStrokeWidthRange.lowest, app::kStrokeWidthRange.highest,
           value_of<app::msg::StrokeThicknessSet>(), [](const PopupContext& c) { return stroke_props(c).thickness; });
  const app::StrokeProps props = stroke_props(b.context);
  // Each list pairs a button with the value it stands for. The refresher needs both to decide
  // again which button is active.
  std::vector<std::pair<StyledButton*, std::string>> types;
  std::vector<std::pair<StyledButton*, std::string>> patterns;
  std::vector<std::pair<StyledButton*, std::string>> joints;
  // `make` is auto because each call passes a lambda of a different type. It is called once per
  // option during the build, so each button owns a finished message. Capturing `b` by reference is
  // fine as add_row runs only inside this function.
  const auto add_row = [&b](std::span<const Option> options, int h, const std::string& current, auto make,
                            std::vector<std::pair<StyledButton*, std::string>>& out) {
    QBoxLayout* row = b.row();
    for (const Option& o : options) {
      StyledButton* button = option_icon_button(o.icon, 30, h, o.value == current, make(o.value), b.dispatch, b.body());
      button->setObjectName(qt_text(o.value));
      out.emplace_back(button, o.value);
      row->addWidget(button);
    }
    row->addStretch(1);
  };
  const Option type_options[] = {{"straight", line_icons::kLineStraightIcon}, {"elbow", line_icons::kLineElbowIcon},
                                 {"curved", line_icons::kLineCurvedIcon}};
  const Option pattern_options[] = {{"solid", line_icons::kPatternSolidIcon}, {"dashed", line_icons::kPatternDashedIcon},
                                    {"wavy", line_icons::kPatternWavyIcon}, {"dotted", line_icons::kPatternDottedIcon}};
  const Option joint_options[] = {{"sharp", line_icons::kJointSharpIcon}, {"rounded", line_icons::kJointRoundedIcon}};
  add_row(type_options, 20, props.line_type,
          [](const std::string& v) { return message_of(app::msg::LineTypePicked{v}); }, types);
  add_row(pattern_options, 10, props.pattern,
          [](const std::string& v) { return message_of(app::msg::LinePatternPicked{v}); }, patterns);
  add_row(joint_options, 20, props.joint,
          [](const std::string& v) { return message_of(app::msg::LineJointPicked{v}); }, joints);
  // This must come after the three add_row calls, because the lists are copied into the lambda
  // here and buttons added later would be missed. The copies also let the refresher outlive this
  // function's locals.
  b.on_refresh([types, patterns, joints](const PopupContext& c) {
    const app::StrokeProps now = stroke_props(c);
    for (const auto& [button, value] : types) set_option_button_active(button, value == now.line_type);
    // If the pattern changes from "solid" to "dashed", the solid button gets false and the dashed
    // one true; a value outside the options turns the whole row off.
    for (const auto& [button, value] : patterns) set_option_button_active(button, value == now.pattern);
    for (const auto& [button, value] : joints) set_option_button_active(button, value == now.joint);
  });
}

void line_colour_popup(PopupBuilder& b) {
  b.colours(app::kLinePalette, text_message_of<app::msg::StrokeColorPicked>(),
            [](const PopupContext& c) { return stroke_props(c).color; });
}

}  // namespace

void add_line_popups(PopupTable& table) {
  table.add("line-arrow", line_arrow_popup);
  table.add("line-style", line_style_popup);
  table.add("line-color", line_colour_popup);
}

}  // namespace kavelo::desktop::popups
