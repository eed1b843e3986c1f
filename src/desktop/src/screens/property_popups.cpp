#include "kavelo/desktop/screens/property_popups.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>

#include <fmt/format.h>

#include "kavelo/app/board/hex_color.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/labels.hpp"
#include "kavelo/app/view/property_icons.hpp"
#include "kavelo/desktop/controls/labelled_slider.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "kavelo/desktop/screens/colour_picker.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"

namespace kavelo::desktop {
namespace {

namespace theme = app::theme;
namespace palette = app::theme::palette;
namespace ic = app::icons;
using Refresh = std::function<void(const PopupContext&)>;

// A popup under construction: its card, the column inside and the refreshers of its live controls.
struct Builder {
  const PopupContext& context;
  const Dispatch& dispatch;
  Card* card;
  QBoxLayout* column;
  BuiltPopup built;

  Builder(const PopupContext& c, const Dispatch& d, QWidget* parent, int padding, int spacing)
      : context(c), dispatch(d), card(new Card(theme::menu_card_style(), parent)) {
    card->setObjectName(QStringLiteral("property-popup"));
    card->set_padding(padding);
    auto* body = new QWidget(card);
    column = column_layout(body, spacing);
    card->content()->addWidget(body);
    built.content = card;
  }
  QWidget* body() const { return column->parentWidget(); }
  void title(std::string_view text) { column->addWidget(text_label(text, 12, palette::kBodyText, body())); }
  QBoxLayout* row(int spacing = 4) {
    auto* widget = new QWidget(body());
    QBoxLayout* layout = row_layout(widget, spacing);
    column->addWidget(widget);
    return layout;
  }
  void on_refresh(Refresh refresh) { built.refresh.push_back(std::move(refresh)); }
  // A slider that follows `value` of the context.
  void slider(std::string_view label, std::int32_t lowest, std::int32_t highest, ValueMessage message,
              std::function<std::int32_t(const PopupContext&)> value) {
    LabelledSlider* s = labelled_slider(label, value(context), lowest, highest, std::move(message), dispatch, body());
    column->addWidget(s);
    on_refresh([s, lowest, highest, value](const PopupContext& c) { s->show_value(value(c), lowest, highest); });
  }
  // The custom colours panel over `palette`, current colour by `current`.
  void colours(std::span<const std::string_view> palette, TextMessage pick,
               std::function<std::string(const PopupContext&)> current) {
    auto* panel = new CustomColorsPanel(palette, std::move(pick), dispatch, body());
    panel->show_state(context.state.colors, current(context));
    column->addWidget(panel);
    on_refresh([panel, current](const PopupContext& c) { panel->show_state(c.state.colors, current(c)); });
    built.busy = [panel]() { return panel->dragging(); };
  }
};

template <typename T>
ValueMessage value_of() {
  return value_message_of<T, std::int32_t>();
}

app::TextProps text_props(const PopupContext& c) { return app::read_text_props(c.items); }
app::ShapeProps shape_props(const PopupContext& c) { return app::read_shape_props(c.items); }
std::string tool_kind(const PopupContext& c) {
  const auto kinds = app::selected_drawing_kinds(c.items);
  return kinds ? kinds->tool_kind : std::string();
}
app::StrokeProps stroke_props(const PopupContext& c) { return app::read_stroke_props(c.items, tool_kind(c)); }

// A row of option buttons, the active one by value; each sends `message(value)`.
struct Option {
  std::string value;
  std::string_view icon;
};

void option_row(Builder& b, std::span<const Option> options, int w, int h, std::string_view current,
                const std::function<MessageFactory(const std::string&)>& message) {
  QBoxLayout* row = b.row();
  for (const Option& option : options) {
    StyledButton* button =
        option_icon_button(option.icon, w, h, option.value == current, message(option.value), b.dispatch, b.body());
    button->setObjectName(qt_text(option.value));
    row->addWidget(button);
  }
  row->addStretch(1);
}

// ---- Text ----

void font_popup(Builder& b) {
  const app::TextProps props = text_props(b.context);
  auto* scroll = new QScrollArea(b.body());
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setFixedHeight(320);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget(scroll);
  QBoxLayout* column = column_layout(list, 1);
  for (const std::string_view id : app::kFontIds) {
    const bool loading = std::find(b.context.inputs.loading_fonts.begin(), b.context.inputs.loading_fonts.end(), id) !=
                         b.context.inputs.loading_fonts.end();
    StyledButton* entry = menu_text_button(app::font_menu_label(id, id == props.font_id, loading),
                                           message_of(app::msg::TextFontPicked{std::string(id)}), b.dispatch, list);
    entry->setObjectName(qt_text(id));
    column->addWidget(entry);
  }
  scroll->setWidget(list);
  // The card's white shows through the scrolling area.
  scroll->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  b.column->addWidget(scroll);
  b.card->set_card_width(180);
}

void deco_popup(Builder& b) {
  const app::TextProps props = text_props(b.context);
  QBoxLayout* row = b.row();
  // The button shows a letter; the message names the format it toggles.
  const std::tuple<const char*, const char*, bool> flags[] = {{"B", "bold", props.bold.value_or(false)},
                                                              {"I", "italic", props.italic.value_or(false)},
                                                              {"U", "underline", props.underline.value_or(false)},
                                                              {"S", "strikethrough", props.strikethrough.value_or(false)},
                                                              {"~", "error", props.error.value_or(false)}};
  for (const auto& [label, format, on] : flags) {
    StyledButton* button =
        text_toggle_button(label, on, message_of(app::msg::TextStyleToggled{format}), b.dispatch, b.body());
    button->setObjectName(QString::fromLatin1(format));
    row->addWidget(button);
  }
  row->addStretch(1);
}

void halign_popup(Builder& b) {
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

void valign_popup(Builder& b) {
  const Option options[] = {{"top", ic::kVAlignTopIcon}, {"middle", ic::kVAlignMiddleIcon},
                            {"bottom", ic::kVAlignBottomIcon}};
  option_row(b, options, 20, 20, text_props(b.context).vertical_align,
             [](const std::string& v) { return message_of(app::msg::TextVerticalAlignPicked{v}); });
}

void rotation_popup(Builder& b) {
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

void line_height_popup(Builder& b) {
  QBoxLayout* row = b.row();
  std::vector<std::pair<StyledButton*, float>> presets;
  const std::optional<float> active = app::active_line_height(text_props(b.context).line_height);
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
  b.on_refresh([presets, field](const PopupContext& c) {
    const std::optional<float> now = app::active_line_height(text_props(c).line_height);
    for (const auto& [button, value] : presets) set_option_button_active(button, now == value);
    field->show_value(c.state.panel.line_height_input);
  });
}

// ---- Shape and frame ----

void stroke_style_row(Builder& b) {
  QBoxLayout* row = b.row();
  const Option options[] = {{"solid", ic::kPatternSolidIcon}, {"dashed", ic::kPatternDashedIcon},
                            {"dotted", ic::kPatternDottedIcon}};
  std::vector<std::pair<StyledButton*, std::string>> buttons;
  const std::string current = shape_props(b.context).stroke_style;
  for (const Option& o : options) {
    StyledButton* button = option_icon_button(o.icon, 28, 10, o.value == current,
                                              message_of(app::msg::ShapeStrokeStylePicked{o.value}), b.dispatch,
                                              b.body());
    // Padding 6 above and below and 8 at the sides around the 28 × 10 line.
    if (QLayout* inner = button->layout()) inner->setContentsMargins(8, 6, 8, 6);
    button->setFixedSize(44, 22);
    button->setObjectName(qt_text(o.value));
    buttons.emplace_back(button, o.value);
    row->addWidget(button);
  }
  row->addStretch(1);
  b.on_refresh([buttons](const PopupContext& c) {
    const std::string style = shape_props(c).stroke_style;
    for (const auto& [button, value] : buttons) set_option_button_active(button, value == style);
  });
}

void stroke_popup(Builder& b) {
  b.title("Обводка");
  stroke_style_row(b);
  b.slider("Толщина", 1, 20, value_of<app::msg::ShapeStrokeWidthSet>(),
           [](const PopupContext& c) { return shape_props(c).stroke_width; });
  b.slider("Прозрачность", 0, 100, value_of<app::msg::ShapeStrokeOpacitySet>(),
           [](const PopupContext& c) { return shape_props(c).stroke_opacity; });
  b.colours(app::kShapeStrokePalette, text_message_of<app::msg::ShapeStrokeColorPicked>(),
            [](const PopupContext& c) { return shape_props(c).stroke_color; });
}

void fill_popup(Builder& b) {
  b.title("Заливка");
  b.slider("Прозрачность", 0, 100, value_of<app::msg::ShapeFillOpacitySet>(),
           [](const PopupContext& c) { return shape_props(c).fill_opacity; });
  b.colours(app::kShapeFillPalette, text_message_of<app::msg::ShapeFillColorPicked>(),
            [](const PopupContext& c) { return shape_props(c).fill_color; });
}

void title_colour_popup(Builder& b) {
  b.title("Цвет заголовка");
  b.colours(app::kTitlePalette, text_message_of<app::msg::FrameTitleColorPicked>(),
            [](const PopupContext& c) { return shape_props(c).title_color; });
}

void title_fill_popup(Builder& b) {
  b.title("Заливка заголовка");
  b.slider("Прозрачность", 0, 100, value_of<app::msg::FrameTitleFillOpacitySet>(),
           [](const PopupContext& c) { return shape_props(c).title_fill_opacity; });
  b.colours(app::kShapeFillPalette, text_message_of<app::msg::FrameTitleFillColorPicked>(),
            [](const PopupContext& c) { return shape_props(c).title_fill_color; });
}

// ---- Lines and freehand strokes ----

void line_arrow_popup(Builder& b) {
  const app::StrokeProps props = stroke_props(b.context);
  QBoxLayout* first = b.row();
  StyledButton* none = text_toggle_button("None", props.arrow == "none",
                                          message_of(app::msg::LineArrowPicked{"none"}), b.dispatch, b.body());
  none->setObjectName(QStringLiteral("none"));
  first->addWidget(none);
  const Option ends[] = {{"start", ic::kArrowStartIcon}, {"end", ic::kArrowEndIcon}, {"both", ic::kArrowBothIcon}};
  for (const Option& o : ends) {
    StyledButton* button = option_icon_button(o.icon, 22, 20, props.arrow == o.value,
                                              message_of(app::msg::LineArrowPicked{o.value}), b.dispatch, b.body());
    button->setObjectName(qt_text(o.value));
    first->addWidget(button);
  }
  first->addStretch(1);
  if (props.arrow == "none") return;
  const Option styles[] = {{"triangle", ic::kArrowTriangleIcon}, {"angle", ic::kArrowAngleIcon},
                           {"stealth", ic::kArrowStealthIcon},   {"diamond", ic::kArrowDiamondIcon},
                           {"circle", ic::kArrowCircleIcon},     {"triangleThin", ic::kArrowThinIcon}};
  option_row(b, styles, 22, 20, props.arrow_style,
             [](const std::string& v) { return message_of(app::msg::LineArrowStylePicked{v}); });
}

void line_style_popup(Builder& b) {
  b.slider("Толщина", 1, 20, value_of<app::msg::StrokeThicknessSet>(),
           [](const PopupContext& c) { return stroke_props(c).thickness; });
  const app::StrokeProps props = stroke_props(b.context);
  std::vector<std::pair<StyledButton*, std::string>> types;
  std::vector<std::pair<StyledButton*, std::string>> patterns;
  std::vector<std::pair<StyledButton*, std::string>> joints;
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
  const Option type_options[] = {{"straight", ic::kLineStraightIcon}, {"elbow", ic::kLineElbowIcon},
                                 {"curved", ic::kLineCurvedIcon}};
  const Option pattern_options[] = {{"solid", ic::kPatternSolidIcon}, {"dashed", ic::kPatternDashedIcon},
                                    {"wavy", ic::kPatternWavyIcon}, {"dotted", ic::kPatternDottedIcon}};
  const Option joint_options[] = {{"sharp", ic::kJointSharpIcon}, {"rounded", ic::kJointRoundedIcon}};
  add_row(type_options, 20, props.line_type,
          [](const std::string& v) { return message_of(app::msg::LineTypePicked{v}); }, types);
  add_row(pattern_options, 10, props.pattern,
          [](const std::string& v) { return message_of(app::msg::LinePatternPicked{v}); }, patterns);
  add_row(joint_options, 20, props.joint,
          [](const std::string& v) { return message_of(app::msg::LineJointPicked{v}); }, joints);
  b.on_refresh([types, patterns, joints](const PopupContext& c) {
    const app::StrokeProps now = stroke_props(c);
    for (const auto& [button, value] : types) set_option_button_active(button, value == now.line_type);
    for (const auto& [button, value] : patterns) set_option_button_active(button, value == now.pattern);
    for (const auto& [button, value] : joints) set_option_button_active(button, value == now.joint);
  });
}

void line_colour_popup(Builder& b) {
  b.colours(app::kLinePalette, text_message_of<app::msg::StrokeColorPicked>(),
            [](const PopupContext& c) { return stroke_props(c).color; });
}

void drawing_popup(Builder& b, std::string_view kind) {
  b.title(kind == "pen" ? "Перо" : kind == "highlighter" ? "Маркер" : "Кисть");
  if (kind != "freedraw") {
    const std::int32_t lowest = kind == "highlighter" ? 4 : 1;
    const std::int32_t highest = kind == "highlighter" ? 40 : 20;
    LabelledSlider* s = thickness_slider(stroke_props(b.context).thickness, lowest, highest,
                                         value_of<app::msg::StrokeThicknessSet>(), b.dispatch, b.body());
    b.column->addWidget(s);
    b.on_refresh([s, lowest, highest](const PopupContext& c) { s->show_value(stroke_props(c).thickness, lowest, highest); });
  }
  if (kind == "highlighter") {
    b.slider("Прозрачность", 0, 100, value_of<app::msg::StrokeOpacitySet>(),
             [](const PopupContext& c) { return stroke_props(c).opacity; });
  }
  const std::span<const std::string_view> colours =
      kind == "highlighter" ? std::span<const std::string_view>(app::kHighlighterPalette)
                            : std::span<const std::string_view>(app::kPenPalette);
  b.colours(colours, text_message_of<app::msg::StrokeColorPicked>(),
            [](const PopupContext& c) { return stroke_props(c).color; });
}

// ---- Mind-map node ----

void mindmap_shape_popup(Builder& b) {
  const std::string current = app::read_mindmap_props(b.context.items).shape;
  b.title("Форма узла");
  const std::pair<const char*, const char*> shapes[] = {
      {"rounded", "Скруглённый"}, {"rect", "Прямоугольник"}, {"square", "Квадрат"}, {"none", "Без рамки"}};
  for (const auto& [value, label] : shapes) {
    const bool selected = current == value;
    auto* button = new StyledButton(
        [selected](theme::ButtonStatus s) { return theme::violet_option_style(selected, s); }, b.dispatch, b.body());
    button->setObjectName(QString::fromLatin1(value));
    button->setProperty("kavelo_selected", selected);
    button->set_message(message_of(app::msg::MindMapShapePicked{value}));
    row_layout(button, 0, 6, 8)->addWidget(text_label(label, 13, palette::kStrongText, button));
    button->setFixedWidth(160);
    b.column->addWidget(button);
  }
}

void mindmap_colour_popup(Builder& b) {
  const std::string current = app::read_mindmap_props(b.context.items).branch_color;
  b.title("Цвет ветви");
  auto* grid = new QWidget(b.body());
  QBoxLayout* rows = column_layout(grid, 4);
  for (const auto& entries : app::palette_rows(app::kBranchPalette, 5)) {
    auto* line = new QWidget(grid);
    QBoxLayout* row = row_layout(line, 4);
    for (const std::string_view colour : entries) {
      const bool selected = app::equal_ignoring_ascii_case(colour, current);
      const theme::Color fill = app::parse_hex_color(colour);
      auto* swatch = new StyledButton(
          [fill, selected](theme::ButtonStatus s) { return theme::swatch_ring_button_style(fill, selected, s); },
          b.dispatch, line);
      swatch->setObjectName(qt_text(colour));
      swatch->setProperty("kavelo_selected", selected);
      swatch->set_message(message_of(app::msg::MindMapBranchColorPicked{std::string(colour)}));
      swatch->setFixedSize(20, 20);
      row->addWidget(swatch);
    }
    row->addStretch(1);
    rows->addWidget(line);
  }
  b.column->addWidget(grid);
}

// ---- Task card ----

StyledButton* list_button(bool selected, MessageFactory message, const Dispatch& dispatch, QWidget* parent) {
  auto* button = new StyledButton([selected](theme::ButtonStatus s) { return theme::list_item_button_style(selected, s); },
                                  dispatch, parent);
  button->setProperty("kavelo_selected", selected);
  button->set_message(std::move(message));
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

// One status or tag row: its colour, its name, "✓" when chosen and the "•••" menu; the label menu under it
// while it is open.
void option_row_of_label(Builder& b, std::string_view kind, const app::TaskLabel& label, bool selected) {
  auto* line = new QWidget(b.body());
  line->setObjectName(qt_text(label.id));
  QBoxLayout* row = row_layout(line, 6);
  MessageFactory choose = kind == "status" ? message_of(app::msg::TaskCardStatusPicked{label.id})
                                           : message_of(app::msg::TaskCardTagToggled{label.id});
  StyledButton* pick = list_button(selected, std::move(choose), b.dispatch, line);
  pick->setObjectName(QStringLiteral("option-choose"));
  QBoxLayout* inner = row_layout(pick, 8, 5, 10);
  auto* dot = new Box(theme::rounded_fill_style(app::parse_hex_color(label.color), theme::CornerRadii{5, 5, 5, 5}), pick);
  dot->setFixedSize(10, 10);
  inner->addWidget(dot, 0, Qt::AlignVCenter);
  inner->addWidget(text_label(label.label, 13, palette::kStrongText, pick), 1);
  if (selected) inner->addWidget(text_label("✓", 13, palette::kAccentBlue, pick));
  row->addWidget(pick, 1);
  const std::string key = fmt::format("{}:{}", kind, label.id);
  StyledButton* more = menu_text_button("•••", message_of(app::msg::TaskLabelMenuToggled{key}), b.dispatch, line);
  more->setObjectName(QStringLiteral("option-menu"));
  more->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  row->addWidget(more);
  b.column->addWidget(line);
  const app::PropertyPanelState& panel = b.context.state.panel;
  if (panel.open_label_menu != key) return;
  auto* menu = new QWidget(b.body());
  menu->setObjectName(QStringLiteral("label-menu"));
  QBoxLayout* menu_column = column_layout(menu, 6, 4, 10);
  TextInput* name = text_input(TextInputOptions{.id = "label-name-input",
                                                .placeholder = "Название",
                                                .on_change = text_message_of<app::msg::TaskLabelNameEdited>(),
                                                .on_submit = message_of(app::msg::TaskLabelRenamed{})},
                               panel.label_name_text, b.dispatch, menu);
  menu_column->addWidget(name);
  menu_column->addWidget(view_color_swatches(label.color, text_message_of<app::msg::TaskLabelRecolored>(), b.dispatch, menu));
  menu_column->addWidget(menu_text_button("Удалить", message_of(app::msg::TaskLabelDeleted{}), b.dispatch, menu));
  b.column->addWidget(menu);
  b.on_refresh([name](const PopupContext& c) { name->show_value(c.state.panel.label_name_text); });
}

// "+ Добавить статус" or "+ Добавить тег", and the add form while a label of that kind is being added.
void option_editor_row(Builder& b, std::string_view kind) {
  const bool tag = kind == "tag";
  const app::PropertyPanelState& panel = b.context.state.panel;
  const bool adding = panel.adding_label_kind == kind;
  if (!adding) {
    StyledButton* add = menu_text_button(tag ? "+ Добавить тег" : "+ Добавить статус",
                                         message_of(app::msg::TaskLabelAddStarted{std::string(kind)}), b.dispatch,
                                         b.body());
    add->setObjectName(QStringLiteral("option-add"));
    b.column->addWidget(add);
    return;
  }
  auto* form = new QWidget(b.body());
  form->setObjectName(QStringLiteral("option-editor"));
  QBoxLayout* column = column_layout(form, 6, 4, 0);
  TextInput* name = text_input(TextInputOptions{.id = "new-label-input",
                                                .placeholder = tag ? "Название тега" : "Название статуса",
                                                .on_change = text_message_of<app::msg::NewTaskLabelNameEdited>(),
                                                .on_submit = message_of(app::msg::TaskLabelAddSubmitted{std::string(kind)})},
                               panel.new_label_name_text, b.dispatch, form);
  column->addWidget(name);
  column->addWidget(
      view_color_swatches(panel.new_label_color, text_message_of<app::msg::NewTaskLabelColorPicked>(), b.dispatch, form));
  auto* buttons = new QWidget(form);
  QBoxLayout* row = row_layout(buttons, 6);
  row->addWidget(menu_text_button("Добавить", message_of(app::msg::TaskLabelAddSubmitted{std::string(kind)}),
                                  b.dispatch, buttons));
  row->addWidget(menu_text_button("Отмена", message_of(app::msg::TaskLabelAddCancelled{}), b.dispatch, buttons));
  column->addWidget(buttons);
  b.column->addWidget(form);
  b.on_refresh([name](const PopupContext& c) { name->show_value(c.state.panel.new_label_name_text); });
}

void hint(Builder& b, std::string_view text) {
  QLabel* label = text_label(text, 12, palette::kHintText, b.body());
  label->setObjectName(QStringLiteral("hint"));
  b.column->addWidget(label);
}

void task_colour_popup(Builder& b) {
  b.title("Цвет");
  b.colours(app::kTaskCardPalette, text_message_of<app::msg::TaskCardColorPicked>(),
            [](const PopupContext& c) { return app::read_task_card_fields(c.items).color; });
}

void task_status_popup(Builder& b) {
  const app::TaskCardFields fields = app::read_task_card_fields(b.context.items);
  b.body()->setFixedWidth(230);
  for (const app::TaskLabel& status : b.context.state.panel.task_statuses) {
    option_row_of_label(b, "status", status, status.id == fields.status);
  }
  if (b.context.state.panel.task_statuses.empty()) hint(b, "Загрузка…");
  StyledButton* clear = list_button(fields.status.empty(), message_of(app::msg::TaskCardStatusCleared{}), b.dispatch,
                                    b.body());
  clear->setObjectName(QStringLiteral("no-status"));
  row_layout(clear, 0, 6, 10)->addWidget(text_label("Без статуса", 13, palette::kStrongText, clear));
  b.column->addWidget(clear);
  option_editor_row(b, "status");
}

void task_date_popup(Builder& b) {
  const app::PropertyPanelState& panel = b.context.state.panel;
  QWidget* from = date_field_row("С", panel.task_start_date_text, text_message_of<app::msg::TaskCardStartDateEdited>(),
                                 b.dispatch, b.body());
  from->setObjectName(QStringLiteral("date-from"));
  QWidget* to = date_field_row("По", panel.task_end_date_text, text_message_of<app::msg::TaskCardEndDateEdited>(),
                               b.dispatch, b.body());
  to->setObjectName(QStringLiteral("date-to"));
  b.column->addWidget(from);
  b.column->addWidget(to);
  QBoxLayout* row = b.row(8);
  for (const auto& [label, message] :
       {std::pair{"Применить", message_of(app::msg::TaskCardDatesApplied{})},
        std::pair{"Очистить", message_of(app::msg::TaskCardDatesCleared{})}}) {
    auto* button = new StyledButton([](theme::ButtonStatus s) { return theme::outline_button_style(s); }, b.dispatch,
                                    b.body());
    button->setObjectName(QString::fromUtf8(label));
    button->set_message(message);
    row_layout(button, 0, 5, 12)->addWidget(text_label(label, 12, palette::kBodyText, button));
    row->addWidget(button);
  }
  row->addStretch(1);
  b.on_refresh([from, to](const PopupContext& c) {
    date_field_input(from)->show_value(c.state.panel.task_start_date_text);
    date_field_input(to)->show_value(c.state.panel.task_end_date_text);
  });
}

// The member's avatar picture, or a circle of the member's colour with the initials.
QWidget* member_avatar(const app::AssigneeCandidate& member, const app::AppState& state, QWidget* parent) {
  if (member.avatar_url) {
    const auto found = state.board.avatar_images.find(*member.avatar_url);
    if (found != state.board.avatar_images.end() && found->second) return avatar_circle(found->second, member.name, 20, 10, parent);
  }
  auto* circle = new Box(theme::rounded_fill_style(app::parse_hex_color(member.color), theme::CornerRadii{10, 10, 10, 10}),
                         parent);
  circle->setObjectName(QStringLiteral("member-initials"));
  circle->setFixedSize(20, 20);
  QLabel* initials = text_label(app::member_initials(member.name), 10, palette::kWhite, circle);
  initials->setAlignment(Qt::AlignCenter);
  row_layout(circle, 0)->addWidget(initials, 1);
  return circle;
}

void task_assignee_popup(Builder& b) {
  const app::TaskCardFields fields = app::read_task_card_fields(b.context.items);
  b.body()->setFixedWidth(210);
  b.column->setSpacing(2);
  for (const app::AssigneeCandidate& member : b.context.state.panel.assignee_candidates) {
    StyledButton* button = list_button(member.user_id == fields.assignee,
                                       message_of(app::msg::TaskCardAssigneePicked{member.user_id}), b.dispatch, b.body());
    button->setObjectName(qt_text(member.user_id));
    QBoxLayout* row = row_layout(button, 8, 5, 10);
    row->addWidget(member_avatar(member, b.context.state, button));
    row->addWidget(text_label(member.name, 13, palette::kStrongText, button), 1);
    b.column->addWidget(button);
  }
  if (b.context.state.panel.assignee_candidates.empty()) hint(b, "Загрузка…");
  StyledButton* nobody = list_button(fields.assignee.empty(), message_of(app::msg::TaskCardAssigneeCleared{}),
                                     b.dispatch, b.body());
  nobody->setObjectName(QStringLiteral("no-assignee"));
  row_layout(nobody, 0, 5, 10)->addWidget(text_label("Не назначен", 13, palette::kStrongText, nobody));
  b.column->addWidget(nobody);
}

void task_tags_popup(Builder& b) {
  const app::TaskCardFields fields = app::read_task_card_fields(b.context.items);
  b.body()->setFixedWidth(230);
  for (const app::TaskLabel& tag : b.context.state.panel.task_tags) {
    const bool chosen = std::any_of(fields.tags.begin(), fields.tags.end(),
                                    [&](const app::TaskLabel& t) { return t.id == tag.id; });
    option_row_of_label(b, "tag", tag, chosen);
  }
  if (b.context.state.panel.task_tags.empty()) hint(b, "Нет тегов");
  option_editor_row(b, "tag");
}

// ---- Layout and alignment ----

void layout_sort_popup(Builder& b) {
  const app::LayoutProps props = app::read_layout_props(b.context.items);
  b.body()->setFixedWidth(168);
  b.column->setSpacing(1);
  for (const app::SortKeyOption& option : props.available_sort_keys) {
    const std::string label = option.key == props.sort_key ? "● " + option.label : option.label;
    StyledButton* button = menu_text_button(label, message_of(app::msg::LayoutSortKeyChosen{option.key}), b.dispatch,
                                            b.body());
    button->setObjectName(qt_text(option.key));
    b.column->addWidget(button);
  }
}

void layout_dir_popup(Builder& b) {
  const std::string direction = app::read_layout_props(b.context.items).sort_direction;
  b.body()->setFixedWidth(92);
  b.column->setSpacing(1);
  b.column->addWidget(sort_direction_button("Asc", "asc", direction == "asc", b.dispatch, b.body()));
  b.column->addWidget(sort_direction_button("Desc", "desc", direction == "desc", b.dispatch, b.body()));
}

void align_popup(Builder& b) {
  const auto add = [&b](std::span<const Option> options) {
    QBoxLayout* row = b.row();
    for (const Option& o : options) {
      StyledButton* button = arrange_button(o.icon, o.value, b.dispatch, b.body());
      button->setObjectName(qt_text(o.value));
      row->addWidget(button);
    }
    row->addStretch(1);
  };
  const Option horizontal[] = {{"left", ic::kAlignLeftIcon}, {"center-h", ic::kAlignCenterHIcon},
                               {"right", ic::kAlignRightIcon}};
  const Option vertical[] = {{"top", ic::kAlignTopIcon}, {"center-v", ic::kAlignCenterVIcon},
                             {"bottom", ic::kAlignBottomIcon}};
  const Option spread[] = {{"distribute-h", ic::kDistributeHIcon}, {"distribute-v", ic::kDistributeVIcon}};
  add(horizontal);
  add(vertical);
  if (b.context.items.size() >= 3) add(spread);
}

bool is_text_colour_popup(std::string_view id) { return id == "text-color" || id == "text-bg" || id == "text-fill"; }

void text_colour_popup(Builder& b, std::string_view id) {
  if (id == "text-color") {
    b.colours(app::kTextPalette, text_message_of<app::msg::TextColorPicked>(),
              [](const PopupContext& c) { return text_props(c).color; });
  } else if (id == "text-bg") {
    b.colours(app::kTextPalette, text_message_of<app::msg::TextHighlightPicked>(),
              [](const PopupContext& c) { return text_props(c).bg_color; });
  } else {
    b.colours(app::kTextPalette, text_message_of<app::msg::TextFillPicked>(),
              [](const PopupContext& c) { return text_props(c).fill_color; });
  }
}

}  // namespace

std::string popup_structure(std::string_view id, const PopupContext& c) {
  std::string key(id);
  for (const app::SelectionItem& item : c.items) key += fmt::format("|{}:{}", item.id, item.entity_type);
  const app::PropertyPanelState& panel = c.state.panel;
  const auto labels = [&key](const std::vector<app::TaskLabel>& list) {
    for (const app::TaskLabel& l : list) key += fmt::format("|{}\x1f{}\x1f{}", l.id, l.label, l.color);
  };
  if (id == "font") {
    const app::TextProps props = text_props(c);
    key += "|" + props.font_id;
    for (const std::string& f : c.inputs.loading_fonts) key += "|" + f;
  } else if (id == "text-deco") {
    const app::TextProps p = text_props(c);
    key += fmt::format("|{}{}{}{}{}", p.bold.value_or(false), p.italic.value_or(false), p.underline.value_or(false),
                       p.strikethrough.value_or(false), p.error.value_or(false));
  } else if (id == "text-halign") {
    key += "|" + text_props(c).alignment;
  } else if (id == "text-valign") {
    key += "|" + text_props(c).vertical_align;
  } else if (id == "text-rotation") {
    key += fmt::format("|{}", app::active_text_rotation(text_props(c).text_rotation).value_or(1));
  } else if (id == "line-arrow") {
    const app::StrokeProps p = stroke_props(c);
    key += "|" + p.arrow + "|" + p.arrow_style;
  } else if (id == "mm-shape") {
    key += "|" + app::read_mindmap_props(c.items).shape;
  } else if (id == "mm-color") {
    key += "|" + app::read_mindmap_props(c.items).branch_color;
  } else if (id == "tc-status" || id == "tc-tags") {
    const app::TaskCardFields f = app::read_task_card_fields(c.items);
    key += "|" + f.status;
    for (const app::TaskLabel& t : f.tags) key += "|" + t.id;
    labels(id == "tc-status" ? panel.task_statuses : panel.task_tags);
    key += "|" + panel.open_label_menu.value_or("") + "|" + panel.adding_label_kind.value_or("");
  } else if (id == "tc-assignee") {
    key += "|" + app::read_task_card_fields(c.items).assignee;
    for (const app::AssigneeCandidate& m : panel.assignee_candidates) {
      key += fmt::format("|{}\x1f{}\x1f{}\x1f{}", m.user_id, m.name, m.color, m.avatar_url.value_or(""));
      if (m.avatar_url) {
        const auto found = c.state.board.avatar_images.find(*m.avatar_url);
        key += found != c.state.board.avatar_images.end() && found->second ? "+" : "-";
      }
    }
  } else if (id == "layout-sort" || id == "layout-dir") {
    const app::LayoutProps p = app::read_layout_props(c.items);
    key += "|" + p.sort_key + "|" + p.sort_direction;
    for (const app::SortKeyOption& o : p.available_sort_keys) key += "|" + o.key + "\x1f" + o.label;
  }
  return key;
}

BuiltPopup build_property_popup(std::string_view id, const PopupContext& context, const Dispatch& dispatch,
                                QWidget* parent) {
  const bool padded6 = id == "tc-status" || id == "tc-assignee" || id == "tc-tags" || id == "layout-sort" ||
                       id == "layout-dir" || id == "font";
  const int spacing = id == "tc-status" || id == "tc-tags" || id == "tc-assignee" ? 2 : id == "mm-shape" || id == "align" ? 4 : 8;
  Builder b(context, dispatch, parent, padded6 ? 6 : 10, spacing);
  b.card->setObjectName(qt_text(std::string("popup-") + std::string(id)));
  const std::string tool = tool_kind(context);
  if (id == "font") font_popup(b);
  else if (id == "text-deco") deco_popup(b);
  else if (id == "text-halign") halign_popup(b);
  else if (id == "text-valign") valign_popup(b);
  else if (id == "text-rotation") rotation_popup(b);
  else if (id == "text-lh") line_height_popup(b);
  else if (is_text_colour_popup(id)) text_colour_popup(b, id);
  else if (id == "stroke") stroke_popup(b);
  else if (id == "fill") fill_popup(b);
  else if (id == "title-color") title_colour_popup(b);
  else if (id == "title-fill") title_fill_popup(b);
  else if (id == "line-arrow" && tool == "line") line_arrow_popup(b);
  else if (id == "line-style" && tool == "line") line_style_popup(b);
  else if (id == "line-color" && tool == "line") line_colour_popup(b);
  else if ((id == "pen" || id == "highlighter" || id == "freedraw") && tool == id) drawing_popup(b, id);
  else if (id == "mm-shape") mindmap_shape_popup(b);
  else if (id == "mm-color") mindmap_colour_popup(b);
  else if (id == "tc-color") task_colour_popup(b);
  else if (id == "tc-status") task_status_popup(b);
  else if (id == "tc-date") task_date_popup(b);
  else if (id == "tc-assignee") task_assignee_popup(b);
  else if (id == "tc-tags") task_tags_popup(b);
  else if (id == "layout-sort") layout_sort_popup(b);
  else if (id == "layout-dir") layout_dir_popup(b);
  else if (id == "align") align_popup(b);
  else {
    delete b.card;
    return {};
  }
  return std::move(b.built);
}

}  // namespace kavelo::desktop
