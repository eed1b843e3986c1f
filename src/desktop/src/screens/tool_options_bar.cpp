/*
 * Builds the options panel for one tool and keeps its highlights, sliders and table label in step
 * with the tool presets. make_tool_options_bar finds the kind of panel, and the constructor runs
 * the build method for it. Most build methods register entries in choices_ or sliders_, each
 * pairing a way to read a preset with the widget that shows it; show_presets walks these lists and
 * updates what changed. Clicks, drags and hovers leave as messages, so a click highlights nothing
 * by itself: the highlight follows when show_presets gets the new presets.
 */
#include "kavelo/desktop/screens/tool_options_bar.hpp"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QLabel>

#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/board/hex_color.hpp"
#include "kavelo/app/state/tool_palettes.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/texts/tool_options_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"
#include "kavelo/desktop/controls/labelled_slider.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace tool_options_texts = app::texts::tool_options;
namespace theme = app::theme;
namespace palette = app::theme::palette;
using app::ToolPresets;

QColor content_color(bool active) { return to_qcolor(active ? palette::kAccentBlue : palette::kBodyText); }

// The active flag is fixed inside the returned function and just the button status varies later. A
// change of selection therefore needs a new function passed to set_style.
StyledButton::StyleFunction option_style(bool active) {
  return [active](theme::ButtonStatus s) { return theme::tool_option_button_style(active, s); };
}

// A button that also reports the pointer entering it.
class HoverReportingButton : public StyledButton {
 public:
  // The base class is initialised before the members, so it receives dispatch before that is moved
  // into dispatch_.
  HoverReportingButton(StyleFunction style, MessageFactory enter, Dispatch dispatch, QWidget* parent)
      : StyledButton(std::move(style), dispatch, parent), enter_(std::move(enter)), dispatch_(std::move(dispatch)) {}

 protected:
  void enterEvent(QEnterEvent* event) override {
    StyledButton::enterEvent(event);
    send_message(dispatch_, enter_);
  }

 private:
  MessageFactory enter_;
  Dispatch dispatch_;
};

// The parent layout takes ownership of the row. A layout is not a widget, so buttons placed in the
// row still need a widget as their parent.
QBoxLayout* bare_row(QBoxLayout* parent, int spacing) {
  auto* row = new QHBoxLayout;
  row->setSpacing(spacing);
  row->setContentsMargins(0, 0, 0, 0);
  parent->addLayout(row);
  return row;
}

// Registers nothing in choices_; a caller whose button has to show a selection adds the entry
// itself.
StyledButton* plain_button(StyledButton::StyleFunction style, MessageFactory message, const Dispatch& dispatch,
                           QWidget* parent) {
  auto* button = new StyledButton(std::move(style), dispatch, parent);
  button->set_message(std::move(message));
  return button;
}

}  // namespace

ToolOptionsBar::ToolOptionsBar(app::ToolOptions options, std::string tool, Dispatch dispatch, QWidget* parent)
    : QWidget(parent), options_(options), tool_(std::move(tool)), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("tool-options-bar"));
  switch (options_) {
    case app::ToolOptions::Select: build_select(); break;
    // These three kinds share one build method, and the tool's name decides which sliders and
    // colours it gets.
    case app::ToolOptions::Pen:
    case app::ToolOptions::Highlighter:
    case app::ToolOptions::Freedraw: build_drawing(tool_); break;
    case app::ToolOptions::Shape: build_shapes(); break;
    case app::ToolOptions::Line: build_lines(); break;
    case app::ToolOptions::Sticker: build_sticker(); break;
    case app::ToolOptions::Frame: build_frames(); break;
    case app::ToolOptions::Table: build_table(); break;
    case app::ToolOptions::Animation: build_animations(); break;
    case app::ToolOptions::Media: build_media(); break;
  }
}

// The pointers still belong to the bar's widget tree and must not be used after the bar is gone.
std::vector<ToolOptionsBar::SliderGroup> ToolOptionsBar::sliders() const {
  std::vector<SliderGroup> groups;
  for (const Slider& s : sliders_) groups.push_back({s.label, s.slider});
  return groups;
}

// Brings the widgets in line with the presets. Each entry remembers what it last showed, so
// repeated calls with equal presets restyle nothing.
void ToolOptionsBar::show_presets(const ToolPresets& presets) {
  for (Choice& choice : choices_) {
    const bool selected = choice.selected(presets);
    if (choice.shown == selected) continue;
    choice.shown = selected;
    choice.button->setProperty("kavelo_selected", selected);
    choice.apply(selected);
  }
  // setValue emits valueChanged at once, and the flag keeps the handler from sending that as a
  // user's change. For a stored 50 in a range of 1 to 40 the knob goes to 40; without the flag, 40
  // would be dispatched as if the user had picked it.
  setting_ = true;
  for (Slider& s : sliders_) {
    const std::int32_t stored = s.value(presets);
    // The comparison is with the stored value last shown, not with the knob, which may be clamped.
    // shown starts out empty, so the first call fills the label even for a stored 0.
    if (s.shown == stored) continue;
    s.shown = stored;
    // The knob stays inside the range; the label tells the value as it is stored.
    s.slider->setValue(std::clamp(stored, s.lowest, s.highest));
    s.label->setText(qt_text(app::slider_label(s.title, stored)));
  }
  setting_ = false;
  // Just the table panel creates this label; in the other panels the pointer is expected to be
  // null.
  if (table_label_ != nullptr) {
    const std::pair wanted{presets.table_rows, presets.table_cols};
    if (table_shown_ != wanted) {
      table_shown_ = wanted;
      table_label_->setText(qt_text(app::table_size_label(presets)));
    }
  }
}

// Creates and registers the button but puts it in no layout: the caller places it. It starts in
// the unselected look, and show_presets corrects that.
StyledButton* ToolOptionsBar::add_icon_choice(QWidget* owner, std::string_view icon, MessageFactory message,
                                              std::function<bool(const ToolPresets&)> selected) {
  StyledButton* button = plain_button(option_style(false), std::move(message), dispatch_, owner);
  button->setFixedSize(36, 36);
  auto* view = new IconView(icon, QSize(20, 20), content_color(false), button);
  row_layout(button, 0, spacing::kMd, spacing::kMd)->addWidget(view);
  // The function holds plain pointers to the button and its icon. Both live in the bar's widget
  // tree, so the entry must not be used beyond the bar's life.
  choices_.push_back({button, std::move(selected), [button, view](bool active) {
                        button->set_style(option_style(active));
                        // The icon view hands back its own document, so the icon is redrawn in the
                        // new colour without keeping a copy here.
                        view->set_icon(view->document(), content_color(active));
                      }});
  return button;
}

// The owner must already have a layout, because the group is added to it. The title and the first
// value are written later by show_presets.
void ToolOptionsBar::add_slider(QWidget* owner, std::string title, std::int32_t lowest, std::int32_t highest,
                                std::function<std::int32_t(const ToolPresets&)> value, ValueMessage message) {
  auto* group = new QWidget(owner);
  QBoxLayout* column = column_layout(group, spacing::kXs);
  auto* label = text_label("", type_scale::kSmall, palette::kBodyText, group);
  auto* slider = new StepSlider(group);
  slider->setFixedSize(180, 16);
  // Set before the signal is connected: a range of 1 to 40 moves the slider's initial 0 to 1, and
  // that change must not be sent as a message.
  slider->setRange(lowest, highest);
  column->addWidget(label);
  column->addWidget(slider);
  owner->layout()->addWidget(group);
  // Passing this as the context object ends the connection when the bar is destroyed.
  connect(slider, &QSlider::valueChanged, this, [this, message = std::move(message)](int v) {
    if (!setting_) send_value_message(dispatch_, message, v);
  });
  sliders_.push_back({label, slider, std::move(title), lowest, highest, std::move(value), std::nullopt});
}

// Like add_slider, needs an owner that already has a layout. The current function reads the chosen
// colour from the presets, and message turns a clicked colour into what is dispatched.
QWidget* ToolOptionsBar::add_swatches(QWidget* owner, std::span<const std::string_view> colors, std::size_t per_row,
                                      std::function<std::string_view(const ToolPresets&)> current,
                                      std::function<app::Message(std::string)> message) {
  auto* rows = new QWidget(owner);
  rows->setObjectName(QStringLiteral("swatches"));
  QBoxLayout* column = column_layout(rows, spacing::kSm);
  for (std::span<const std::string_view> colour_row : app::rows_of(colors, per_row)) {
    QBoxLayout* row = bare_row(column, 6);
    for (std::string_view colour : colour_row) {
      const theme::Color fill = app::parse_hex_color(colour);
      // Works in two steps: the outer function takes the selected flag, and the one it returns
      // answers for each button status. The fill is captured by value, since the loop variable is
      // gone by the time the button is drawn.
      auto style = [fill](bool selected) -> StyledButton::StyleFunction {
        return [fill, selected](theme::ButtonStatus s) { return theme::swatch_button_style(fill, selected, 4, s); };
      };
      // The click handler keeps its own copy of the colour text, because it runs long after this
      // loop.
      StyledButton* swatch = plain_button(style(false), [message, c = std::string(colour)]() { return message(c); },
                                          dispatch_, rows);
      swatch->setObjectName(QStringLiteral("swatch"));
      swatch->setProperty("kavelo_color", qt_text(colour));
      swatch->setFixedSize(22, 22);
      row->addWidget(swatch);
      // The selection test keeps a string_view, not a copy, so the text of the palette has to
      // outlive the bar.
      choices_.push_back({swatch,
                          [current, colour](const ToolPresets& p) { return app::swatch_selected(colour, current(p)); },
                          [swatch, style](bool selected) {
                            swatch->setProperty("kavelo_selected", selected);
                            swatch->set_style(style(selected));
                          }});
    }
    // The stretch takes the spare width, so a short last row stays on the left under the others.
    row->addStretch(1);
  }
  owner->layout()->addWidget(rows);
  return rows;
}

void ToolOptionsBar::build_select() {
  QBoxLayout* row = row_layout(this, spacing::kXs);
  for (const app::SelectMode& mode : app::select_modes()) {
    StyledButton* button =
        add_icon_choice(this, mode.icon, message_of(app::msg::SelectionModelPicked{std::string(mode.mode)}),
                        [m = mode.mode](const ToolPresets& p) { return p.selection_model == m; });
    button->setObjectName(QStringLiteral("select-mode"));
    row->addWidget(button);
  }
  // The laser is a tool of its own and not a selection mode: it sends ToolSelected and is not in
  // choices_, so show_presets never highlights it.
  StyledButton* laser = plain_button(option_style(false), message_of(app::msg::ToolSelected{"laser"}), dispatch_, this);
  laser->setObjectName(QStringLiteral("laser-button"));
  laser->setFixedSize(36, 36);
  row_layout(laser, 0, spacing::kMd, spacing::kMd)
      ->addWidget(new IconView(app::tool_icons::kLaser, QSize(20, 20), content_color(false), laser));
  row->addWidget(laser);
}

void ToolOptionsBar::build_drawing(std::string_view tool) {
  // The layout comes first because add_slider and add_swatches add to it. A tool that is not found
  // leaves the bar with an empty column.
  column_layout(this, spacing::kLg);
  const app::KindTool* kind_tool = app::kind_tool(tool);
  if (kind_tool == nullptr) return;
  const app::ToolOptionsLayout& layout = kind_tool->layout;
  for (const app::ToolSlider& slider : layout.sliders) {
    add_slider(this, std::string(slider.title), slider.lowest, slider.highest, slider.value,
               [message = slider.message](std::int32_t value) { return message(value); });
  }
  // An empty current function means that the tool offers no colours, and the swatches are left
  // out.
  if (layout.swatches.current) {
    add_swatches(this, layout.swatches.colors, layout.swatches.per_row, layout.swatches.current,
                 value_message_of<app::msg::ToolColorPicked, std::string>());
  }
}

void ToolOptionsBar::build_shapes() {
  QBoxLayout* column = column_layout(this, spacing::kXs);
  QBoxLayout* row = nullptr;
  std::size_t index = 0;
  for (const app::ShapeKind& shape : app::shape_kinds()) {
    // A new row starts at index 0, 5, 10 and so on: 12 shapes would give rows of 5, 5 and 2. The
    // test is true for the first shape, so row is set before it is used.
    if (index++ % 5 == 0) row = bare_row(column, 4);
    StyledButton* button =
        add_icon_choice(this, shape.icon, message_of(app::msg::ShapeTypePicked{std::string(shape.kind)}),
                        [k = shape.kind](const ToolPresets& p) { return p.shape_type == k; });
    button->setObjectName(QStringLiteral("shape-button"));
    row->addWidget(button);
  }
}

void ToolOptionsBar::build_lines() {
  QBoxLayout* row = row_layout(this, spacing::kXs);
  for (const app::LineKind& kind : app::line_kinds()) {
    // add_icon_choice does not fit here, because the button shows a text glyph whose colour is
    // changed through the label's palette.
    StyledButton* button = plain_button(
        option_style(false), message_of(app::msg::LineToolTypePicked{std::string(kind.kind), kind.arrow}), dispatch_,
        this);
    button->setObjectName(QStringLiteral("line-button"));
    button->setFixedSize(36, 36);
    QLabel* glyph = text_label(kind.glyph, type_scale::kHeading, palette::kBodyText, button);
    glyph->setAlignment(Qt::AlignCenter);
    row_layout(button, 0)->addWidget(glyph);
    row->addWidget(button);
    // The whole kind is captured by value, as the selection test takes all of it and not just its
    // name.
    choices_.push_back({button, [kind](const ToolPresets& p) { return app::line_button_selected(kind, p); },
                        [button, glyph](bool active) {
                          button->setProperty("kavelo_selected", active);
                          button->set_style(option_style(active));
                          // The palette is copied, changed and set back; changing the copy alone
                          // would leave the label as it was.
                          QPalette pal = glyph->palette();
                          pal.setColor(QPalette::WindowText, content_color(active));
                          glyph->setPalette(pal);
                        }});
  }
}

// The swatches and the stack toggle are independent: each colour is tested against sticker_color,
// the toggle against sticker_stack_mode.
void ToolOptionsBar::build_sticker() {
  column_layout(this, spacing::kLg);
  add_swatches(this, app::tool_palettes::sticky_note, 7,
               [](const ToolPresets& p) -> std::string_view { return p.sticker_color; },
               value_message_of<app::msg::StickerColorPicked, std::string>());
  auto style = [](bool on) -> StyledButton::StyleFunction {
    return [on](theme::ButtonStatus s) { return theme::segment_button_style(on, s); };
  };
  StyledButton* toggle = plain_button(style(false), message_of(app::msg::StickerStackToggled{}), dispatch_, this);
  toggle->setObjectName(QStringLiteral("stack-toggle"));
  QBoxLayout* row = row_layout(toggle, spacing::kMd, spacing::kLg, spacing::kXl);
  QLabel* mark = text_label("⧉", type_scale::kHeading, palette::kBodyText, toggle);
  QLabel* word = text_label(tool_options_texts::kStack, type_scale::kBodyLarge, palette::kBodyText, toggle);
  row->addWidget(mark);
  row->addWidget(word);
  layout()->addWidget(toggle);
  // Without the alignment the column would stretch the toggle to the full width of the swatches.
  layout()->setAlignment(toggle, Qt::AlignLeft);
  choices_.push_back({toggle, [](const ToolPresets& p) { return p.sticker_stack_mode; },
                      [toggle, mark, word, style](bool on) {
                        toggle->setProperty("kavelo_selected", on);
                        toggle->set_style(style(on));
                        // The mark and the word are separate labels, so both have to be recoloured
                        // to match the button.
                        for (QLabel* label : {mark, word}) {
                          QPalette pal = label->palette();
                          pal.setColor(QPalette::WindowText, content_color(on));
                          label->setPalette(pal);
                        }
                      }});
}

void ToolOptionsBar::build_frames() {
  QBoxLayout* column = column_layout(this, spacing::kSm);
  QBoxLayout* row = nullptr;
  std::size_t index = 0;
  for (const app::FramePreset& preset : app::frame_presets()) {
    // Three presets to a row: indexes 0, 3 and 6 each start a new one.
    if (index++ % 3 == 0) row = bare_row(column, 6);
    StyledButton* button = plain_button(
        option_style(false), message_of(app::msg::FramePresetPicked{std::string(preset.name)}), dispatch_, this);
    button->setObjectName(QStringLiteral("frame-preset"));
    button->setFixedWidth(64);
    QBoxLayout* inner = column_layout(button, spacing::kXs, spacing::kSm, spacing::kXs);
    // The holder has the same height for each preset, so captions line up although the outlines
    // inside differ in height.
    auto* holder = new QWidget(button);
    holder->setFixedHeight(30);
    // Lets a press on the outline reach the button; the attribute covers the holder's children
    // too.
    holder->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    auto* box = new Box(theme::outline_box_style(palette::kBodyText), holder);
    box->setFixedSize(preset.icon_width, preset.icon_height);
    QBoxLayout* centring = row_layout(holder, 0);
    centring->addWidget(box, 0, Qt::AlignCenter);
    inner->addWidget(holder);
    QLabel* label = text_label(preset.label, type_scale::kCaption, palette::kBodyText, button);
    label->setAlignment(Qt::AlignHCenter);
    inner->addWidget(label, 0, Qt::AlignHCenter);
    row->addWidget(button);
    choices_.push_back({button, [n = preset.name](const ToolPresets& p) { return p.frame_preset == n; },
                        [button, box](bool active) {
                          button->setProperty("kavelo_selected", active);
                          button->set_style(option_style(active));
                          // The outline is a widget of its own and does not follow the button's
                          // style, so it is restyled separately.
                          box->set_style(theme::outline_box_style(active ? palette::kAccentBlue : palette::kBodyText));
                        }});
  }
  // row refers to the last row begun, so the stretch keeps that row's buttons to the left when it
  // is not full.
  row->addStretch(1);
}

void ToolOptionsBar::build_table() {
  QBoxLayout* column = column_layout(this, spacing::kSm);
  auto* grid = new QWidget(this);
  grid->setObjectName(QStringLiteral("table-grid"));
  QBoxLayout* rows = column_layout(grid, spacing::k2xsPlus);
  auto style = [](bool inside) -> StyledButton::StyleFunction {
    return [inside](theme::ButtonStatus s) { return theme::chip_button_style(inside, s); };
  };
  // Rows and columns count from 1 because they are sent as sizes, not as indexes: the first cell
  // stands for a 1 by 1 table.
  for (int r = 1; r <= app::kTableGridSize; ++r) {
    QBoxLayout* row = bare_row(rows, 3);
    for (int c = 1; c <= app::kTableGridSize; ++c) {
      // A cell sends two messages: TableSizeHovered when the pointer enters it and TableSizePicked
      // when it is clicked.
      auto* cell = new HoverReportingButton(style(false), message_of(app::msg::TableSizeHovered{r, c}), dispatch_, grid);
      cell->set_message(message_of(app::msg::TableSizePicked{r, c}));
      cell->setObjectName(QStringLiteral("tableSizeCell"));
      cell->setProperty("kavelo_row", r);
      cell->setProperty("kavelo_col", c);
      cell->setFixedSize(16, 16);
      row->addWidget(cell);
      // The test asks whether the cell lies inside the current size, so several cells can be
      // highlighted together, unlike a choice that is compared with one name.
      choices_.push_back({cell, [r, c](const ToolPresets& p) { return app::table_cell_inside(r, c, p); },
                          [cell, style](bool inside) {
                            cell->setProperty("kavelo_selected", inside);
                            cell->set_style(style(inside));
                          }});
    }
  }
  column->addWidget(grid);
  // Left empty here; show_presets writes the size.
  table_label_ = text_label("", type_scale::kSmall, palette::kBodyText, this);
  table_label_->setObjectName(QStringLiteral("table-size"));
  column->addWidget(table_label_);
}

void ToolOptionsBar::build_animations() {
  QBoxLayout* column = column_layout(this, spacing::k2xs);
  for (const app::BuiltInAnimation& animation : app::built_in_animations()) {
    // The entries are not in choices_, so they stay in the unselected look whatever the presets
    // hold.
    StyledButton* button = plain_button(
        option_style(false), message_of(app::msg::AnimationPicked{std::string(animation.file)}), dispatch_, this);
    button->setObjectName(QStringLiteral("animation-entry"));
    button->setFixedWidth(190);
    QBoxLayout* row = row_layout(button, spacing::kMd, spacing::kSm, spacing::kMd);
    row->addWidget(text_label(animation.emoji, type_scale::kSubheading, palette::kBodyText, button));
    // The stretch of 1 gives the caption the rest of the 190 pixels, which keeps the emoji at the
    // left edge.
    row->addWidget(text_label(animation.label, type_scale::kBody, palette::kBodyText, button), 1);
    column->addWidget(button);
  }
}

void ToolOptionsBar::build_media() {
  QBoxLayout* column = column_layout(this, spacing::k2xs);
  // Relies on dark_text_style setting a colour. It is read once, since the icons do not change
  // with a selection.
  const QColor icon_colour = to_qcolor(*theme::dark_text_style().color);
  for (const app::FlyoutRow& kind : app::media_kinds()) {
    StyledButton* button =
        plain_button(option_style(false), message_of(app::msg::MediaKindPicked{kind.id}), dispatch_, this);
    button->setObjectName(QStringLiteral("media-entry"));
    button->setFixedWidth(170);
    QBoxLayout* row = row_layout(button, spacing::kLg, spacing::kSm, spacing::kMd);
    row->addWidget(new IconView(kind.icon, QSize(18, 18), icon_colour, button));
    row->addWidget(text_label(kind.label, type_scale::kBodyLarge, palette::kBodyText, button), 1);
    column->addWidget(button);
  }
}

// Returns null for a tool without options, so the caller has to test the result before using it.
// Otherwise the bar belongs to parent in the usual Qt way.
ToolOptionsBar* make_tool_options_bar(std::string_view tool, const app::ToolPresets& presets, const Dispatch& dispatch,
                                      QWidget* parent) {
  const std::optional<app::ToolOptions> options = app::tool_options_of(tool);
  if (!options) return nullptr;
  auto* bar = new ToolOptionsBar(*options, std::string(tool), dispatch, parent);
  // Done before the bar is handed out, because the build methods leave slider labels empty and
  // choices unselected.
  bar->show_presets(presets);
  return bar;
}

}  // namespace kavelo::desktop
