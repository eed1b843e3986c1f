/*
 * Gives the popups their shared building blocks. The constructor makes the card and its inner
 * column, and the fill functions then append controls from top to bottom. Controls that follow the
 * state also leave a refresher in `built`, which holds raw widget pointers and so must not run
 * once the card is destroyed.
 */
#include "popup_builder.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/desktop/controls/labelled_slider.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "kavelo/desktop/screens/colour_picker.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"

namespace kavelo::desktop::popups {

namespace type_scale = app::theme::type_scale;

// `context` and `dispatch` are references, so both must outlive the builder. `column` is unset
// until column_layout below, and body() must not be called before then.
PopupBuilder::PopupBuilder(const PopupContext& c, const Dispatch& d, QWidget* parent, int padding, int spacing)
    : context(c), dispatch(d), card(new Card(app::theme::menu_card_style(), parent)) {
  card->setObjectName(QStringLiteral("property-popup"));
  card->set_padding(padding);
  auto* inner = new QWidget(card);
  column = column_layout(inner, spacing);
  card->content()->addWidget(inner);
  built.content = card;
}

// The column is installed on the inner widget, so its parent widget is that one and not the card.
QWidget* PopupBuilder::body() const { return column->parentWidget(); }

void PopupBuilder::title(std::string_view text) {
  column->addWidget(text_label(text, type_scale::kSmall, app::theme::palette::kBodyText, body()));
}

QBoxLayout* PopupBuilder::row(int spacing) {
  auto* widget = new QWidget(body());
  QBoxLayout* layout = row_layout(widget, spacing);
  column->addWidget(widget);
  return layout;
}

void PopupBuilder::on_refresh(Refresh refresh) { built.refresh.push_back(std::move(refresh)); }

void PopupBuilder::slider(std::string_view label, std::int32_t lowest, std::int32_t highest, ValueMessage message,
                          std::function<std::int32_t(const PopupContext&)> value) {
  LabelledSlider* s = labelled_slider(label, value(context), lowest, highest, std::move(message), dispatch, body());
  column->addWidget(s);
  // The getter is copied into the refresher and reads the context given there; the range stays as
  // it was at build time.
  on_refresh([s, lowest, highest, value](const PopupContext& c) { s->show_value(value(c), lowest, highest); });
}

void PopupBuilder::colours(std::span<const std::string_view> palette, TextMessage pick,
                           std::function<std::string(const PopupContext&)> current) {
  auto* panel = new CustomColorsPanel(palette, std::move(pick), dispatch, body());
  panel->show_state(context.state.colors, current(context));
  column->addWidget(panel);
  on_refresh([panel, current](const PopupContext& c) { panel->show_state(c.state.colors, current(c)); });
  // This assigns rather than appends: a second colours() call in one popup would replace the first
  // panel's dragging check.
  built.busy = [panel]() { return panel->dragging(); };
}

app::TextProps text_props(const PopupContext& c) { return app::read_text_props(c.items); }
app::ShapeProps shape_props(const PopupContext& c) { return app::read_shape_props(c.items); }
std::string tool_kind(const PopupContext& c) {
  const auto kinds = app::selected_drawing_kinds(c.items);
  // Without drawing kinds the result is an empty string, which stroke_props passes on as the tool
  // kind.
  return kinds ? kinds->tool_kind : std::string();
}
app::StrokeProps stroke_props(const PopupContext& c) { return app::read_stroke_props(c.items, tool_kind(c)); }

void option_row(PopupBuilder& b, std::span<const Option> options, int w, int h, std::string_view current,
                const std::function<MessageFactory(const std::string&)>& message) {
  // The active button is decided once, here. A row that must follow later changes has to keep its
  // buttons and add a refresher itself.
  QBoxLayout* row = b.row();
  for (const Option& option : options) {
    StyledButton* button =
        option_icon_button(option.icon, w, h, option.value == current, message(option.value), b.dispatch, b.body());
    button->setObjectName(qt_text(option.value));
    row->addWidget(button);
  }
  row->addStretch(1);
}

// emplace keeps an existing entry, so a second popup under the same id is silently ignored.
void PopupTable::add(std::string_view id, BuildPopup build) { builders_.emplace(std::string(id), build); }

BuildPopup PopupTable::find(std::string_view id) const {
  // The map's transparent comparison looks up the view without making a string. An unknown id
  // gives null, which the caller must check before calling.
  const auto found = builders_.find(id);
  return found == builders_.end() ? nullptr : found->second;
}

}  // namespace kavelo::desktop::popups
