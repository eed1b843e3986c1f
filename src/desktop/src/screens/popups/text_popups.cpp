/*
 * Builds the contents of the text property popups and registers each builder under the id it is
 * opened by. A builder reads the current text properties from the context, adds its controls to
 * the card held by the PopupBuilder, and marks the control that matches the current value. The
 * controls do not change properties themselves: each one carries a message that goes out through
 * the builder's dispatch, and the result comes back later as new state. The line height popup also
 * registers a refresh, so its controls can follow new state without being rebuilt.
 */
#include <QBoxLayout>
#include <QScrollArea>

#include <algorithm>
#include <tuple>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/view/labels.hpp"
#include "kavelo/app/view/property_icons.hpp"
#include "kavelo/app/view/texts/property_popup_texts.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "popup_builder.hpp"

// The text popups: font, formats, alignments, rotation, line height and the three text colours.
namespace kavelo::desktop::popups {
namespace {

namespace spacing = app::theme::spacing;
namespace ic = app::icons;
namespace text_texts = app::texts::popup;

// Puts one button per entry of kFontIds into a scroll area 320 pixels high, so the card keeps its
// height however many fonts there are. The button for the current font is marked through its
// label, not through a separate active flag.
void font_popup(PopupBuilder& b) {
  const app::TextProps props = text_props(b.context);
  auto* scroll = new QScrollArea(b.body());
  scroll->setFrameShape(QFrame::NoFrame);
  // The list is stretched to the viewport's width. With the horizontal bar switched off, a list
  // wider than the viewport could not be scrolled sideways.
  scroll->setWidgetResizable(true);
  scroll->setFixedHeight(320);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget(scroll);
  QBoxLayout* column = column_layout(list, spacing::kHairline);
  for (const std::string_view id : app::kFontIds) {
    // A font counts as loading while its id is in the inputs' loading list. The label gets this
    // together with the selected mark, so one font can be both.
    const bool loading = std::find(b.context.inputs.loading_fonts.begin(), b.context.inputs.loading_fonts.end(), id) !=
                         b.context.inputs.loading_fonts.end();
    StyledButton* entry = menu_text_button(app::font_menu_label(id, id == props.font_id, loading),
                                           message_of(app::msg::TextFontPicked{std::string(id)}), b.dispatch, list);
    entry->setObjectName(qt_text(id));
    column->addWidget(entry);
  }
  // The scroll area takes ownership of the list here. The list already has its layout and buttons,
  // which QScrollArea needs in order to size and show it.
  scroll->setWidget(list);
  // The card's white shows through the scrolling area.
  scroll->viewport()->setAutoFillBackground(false);
  // This has to follow setWidget, which switches the list's background filling on; set earlier, it
  // would be undone.
  list->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  b.column->addWidget(scroll);
  b.card->set_card_width(180);
}

// Lays out one toggle per format. A format without a value counts as off, so its button is unlit
// just like one that is explicitly false.
void deco_popup(PopupBuilder& b) {
  const app::TextProps props = text_props(b.context);
  QBoxLayout* row = b.row();
  // The button shows a letter; the message names the format it toggles.
  const std::tuple<std::string_view, const char*, bool> flags[] = {
      {text_texts::kBoldGlyph, "bold", props.bold.value_or(false)},
      {text_texts::kItalicGlyph, "italic", props.italic.value_or(false)},
      {text_texts::kUnderlineGlyph, "underline", props.underline.value_or(false)},
      {text_texts::kStrikethroughGlyph, "strikethrough", props.strikethrough.value_or(false)},
      {text_texts::kErrorGlyph, "error", props.error.value_or(false)}};
  for (const auto& [label, format, on] : flags) {
    StyledButton* button =
        text_toggle_button(label, on, message_of(app::msg::TextStyleToggled{format}), b.dispatch, b.body());
    // The object name is the format word and not the glyph, so the button is found as "bold"
    // whatever letter it shows.
    button->setObjectName(QString::fromLatin1(format));
    row->addWidget(button);
  }
  row->addStretch(1);
}

// Compares the current alignment with each option's value, so a value other than these three
// leaves the whole row unlit. Unlike the other rows here, the button is handed the value itself
// rather than a ready message.
void halign_popup(PopupBuilder& b) {
  const app::TextProps props = text_props(b.context);
  QBoxLayout* row = b.row();
  const Option options[] = {{"left", ic::kHAlignLeftIcon}, {"center", ic::kHAlignCenterIcon},
                            {"right", ic::kHAlignRightIcon}};
  for (const Option& o : options) {
    StyledButton* button = text_align_button(o.value, o.icon, props.alignment == o.value, b.dispatch, b.body());
    button->setObjectName(qt_text(o.value));
    row->addWidget(button);
  }
  row->addStretch(1);
}

// Leaves the row to option_row, which gets the current value to compare with and a function that
// turns an option's value into its message.
void valign_popup(PopupBuilder& b) {
  const Option options[] = {{"top", ic::kVAlignTopIcon}, {"middle", ic::kVAlignMiddleIcon},
                            {"bottom", ic::kVAlignBottomIcon}};
  option_row(b, options, 20, 20, text_props(b.context).vertical_align,
             [](const std::string& v) { return message_of(app::msg::TextVerticalAlignPicked{v}); });
}

// Lights the button whose degrees equal the active rotation: at -90 only the "up" icon is lit. An
// empty optional equals none of the numbers, so then no button is lit.
void rotation_popup(PopupBuilder& b) {
  const std::optional<std::int32_t> active = app::active_text_rotation(text_props(b.context).text_rotation);
  QBoxLayout* row = b.row();
  const std::pair<std::int32_t, std::string_view> options[] = {
      {0, ic::kRotateNoneIcon}, {-90, ic::kRotateUpIcon}, {90, ic::kRotateDownIcon}};
  for (const auto& [degrees, icon] : options) {
    StyledButton* button = option_icon_button(icon, 20, 20, active == degrees,
                                              message_of(app::msg::TextRotationPicked{degrees}), b.dispatch, b.body());
    button->setObjectName(QString::number(degrees));
    row->addWidget(button);
  }
  row->addStretch(1);
}

// Offers three presets beside a free text field. The presets send their number at once; the field
// sends each edit as text and a separate message on submit.
void line_height_popup(PopupBuilder& b) {
  QBoxLayout* row = b.row();
  std::vector<std::pair<StyledButton*, float>> presets;
  const std::optional<float> active = app::active_line_height(text_props(b.context).line_height);
  // The comparison is exact between floats, so a preset lights only if active_line_height gives
  // the very same float: 1.5F lights the second button, and an empty result lights none.
  for (const auto& [label, value] : {std::pair{"1.2", 1.2F}, std::pair{"1.5", 1.5F}, std::pair{"2.0", 2.0F}}) {
    StyledButton* button =
        text_toggle_button(label, active == value, message_of(app::msg::LineHeightSet{value}), b.dispatch, b.body());
    button->setObjectName(QString::fromLatin1(label));
    presets.emplace_back(button, value);
    row->addWidget(button);
  }
  TextInput* field = text_input(TextInputOptions{.id = "line-height-input",
                                                 .placeholder = "",
                                                 .on_change = text_message_of<app::msg::LineHeightTextEdited>(),
                                                 .on_submit = message_of(app::msg::LineHeightTextSubmitted{})},
                                b.context.state.panel.line_height_input, b.dispatch, b.body());
  field->setStyleSheet(QStringLiteral("QLineEdit { padding: 5px 6px; font-size: 13px; }"));
  field->setFixedWidth(56);
  row->addWidget(field);
  row->addStretch(1);
  // The refresh captures plain pointers to the buttons and the field, so it may run only while
  // this popup exists. The toolbar replaces its refresh list whenever it replaces the popup.
  b.on_refresh([presets, field](const PopupContext& c) {
    const std::optional<float> now = app::active_line_height(text_props(c).line_height);
    for (const auto& [button, value] : presets) set_option_button_active(button, now == value);
    // The text comes from the panel's input state and not from the line height, so the two may
    // differ while an entry is typed but not yet submitted.
    field->show_value(c.state.panel.line_height_input);
  });
}

// The current colour is passed as a function of the context rather than as a value, so it can be
// read again from a later context.
void text_colour_popup(PopupBuilder& b) {
  b.colours(app::kTextPalette, text_message_of<app::msg::TextColorPicked>(),
            [](const PopupContext& c) { return text_props(c).color; });
}

// Highlight and fill share the palette but are separate properties: this popup reads bg_color, the
// next one fill_color, and each sends its own message.
void text_highlight_popup(PopupBuilder& b) {
  b.colours(app::kTextPalette, text_message_of<app::msg::TextHighlightPicked>(),
            [](const PopupContext& c) { return text_props(c).bg_color; });
}

void text_fill_popup(PopupBuilder& b) {
  b.colours(app::kTextPalette, text_message_of<app::msg::TextFillPicked>(),
            [](const PopupContext& c) { return text_props(c).fill_color; });
}

}  // namespace

// These ids are the keys that build_property_popup looks up. Renaming one here alone makes that
// popup come back empty.
void add_text_popups(PopupTable& table) {
  table.add("font", font_popup);
  table.add("text-deco", deco_popup);
  table.add("text-halign", halign_popup);
  table.add("text-valign", valign_popup);
  table.add("text-rotation", rotation_popup);
  table.add("text-lh", line_height_popup);
  table.add("text-color", text_colour_popup);
  table.add("text-bg", text_highlight_popup);
  table.add("text-fill", text_fill_popup);
}

}  // namespace kavelo::desktop::popups
