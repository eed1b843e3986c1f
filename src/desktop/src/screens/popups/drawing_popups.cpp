#include <QBoxLayout>

#include "kavelo/app/view/property_popup_rules.hpp"
#include "kavelo/app/view/texts/property_popup_texts.hpp"
#include "kavelo/desktop/controls/labelled_slider.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "popup_builder.hpp"

// The freehand tools' popup (pen, highlighter, brush): what each offers is the app's drawing popup rule.
namespace kavelo::desktop::popups {
namespace {

void drawing_popup(PopupBuilder& b) {
  const app::DrawingPopupRule rule = app::drawing_popup_rule(tool_kind(b.context));
  if (rule.thickness) {
    const app::SliderRange range = *rule.thickness;
    LabelledSlider* s = thickness_slider(stroke_props(b.context).thickness, range.lowest, range.highest,
                                         value_of<app::msg::StrokeThicknessSet>(), b.dispatch, b.body());
    b.column->addWidget(s);
    b.on_refresh([s, range](const PopupContext& c) { s->show_value(stroke_props(c).thickness, range.lowest, range.highest); });
  }
  if (rule.opacity) {
    b.slider(app::texts::popup::kOpacitySlider, app::kOpacityRange.lowest, app::kOpacityRange.highest,
             value_of<app::msg::StrokeOpacitySet>(), [](const PopupContext& c) { return stroke_props(c).opacity; });
  }
  b.colours(rule.palette, text_message_of<app::msg::StrokeColorPicked>(),
            [](const PopupContext& c) { return stroke_props(c).color; });
}

}  // namespace

void add_drawing_popups(PopupTable& table) {
  // One popup for the three tools; the selection's tool (which the popup id must match) picks its controls.
  for (const std::string_view id : {"pen", "highlighter", "freedraw"}) table.add(id, drawing_popup);
}

}  // namespace kavelo::desktop::popups
