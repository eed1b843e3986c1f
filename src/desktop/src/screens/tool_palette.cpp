/*
 * Builds two vertical tool pickers whose buttons send messages through a dispatch callback;
 * nothing here changes the highlight on a click. The highlight moves when the owner passes the
 * current tool to show_tool or show_state, which compare it with what is on display and restyle
 * only the buttons that differ. Both classes keep buttons and icons in vectors that share one
 * index with the tool list they were built from. The second picker also places an options bar
 * under its list when the current tool has options.
 */
#include "kavelo/desktop/screens/tool_palette.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/tool_options_rules.hpp"
#include "kavelo/app/view/tool_palette_rules.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/screens/tool_options_bar.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"
#include "kavelo/desktop/widgets/tooltip.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace theme = app::theme;
namespace palette = app::theme::palette;

QColor tool_content_color(bool active) { return to_qcolor(active ? palette::kAccentBlue : palette::kBodyText); }

StyledButton::StyleFunction palette_button_style(bool active) {
  return [active](theme::ButtonStatus s) { return theme::control_button_style(active, 8, s); };
}

StyledButton::StyleFunction drawing_button_style(bool active) {
  return [active](theme::ButtonStatus s) { return theme::tool_option_button_style(active, s); };
}

QWidget* palette_separator(QWidget* parent) {
  QWidget* line = solid_bar(22, 1, palette::kSurfaceE3E3E3, parent);
  line->setObjectName(QStringLiteral("palette-separator"));
  return line;
}

}  // namespace

ToolPalette::ToolPalette(Dispatch dispatch, QWidget* parent)
    : ToolPalette(std::move(dispatch), app::palette_entries(), parent) {}

// The loop adds exactly one item per entry to buttons_, icons_ and active_, while separators go
// into the layout alone. Index i therefore means the same tool in all of these vectors and in
// entries_, which show_tool and button_of rely on.
ToolPalette::ToolPalette(Dispatch dispatch, std::vector<app::PaletteEntry> entries, QWidget* parent)
    : Card(theme::menu_card_style(), parent), entries_(std::move(entries)) {
  setObjectName(QStringLiteral("tool-palette"));
  set_padding(static_cast<int>(app::kPalettePadding));
  QVBoxLayout* column = content();
  column->setSpacing(static_cast<int>(app::kPaletteSpacing));
  for (const app::PaletteEntry& entry : entries_) {
    auto* button = new StyledButton(palette_button_style(false), dispatch, this);
    button->setObjectName(QStringLiteral("palette-") + qt_text(entry.tool));
    button->set_message(message_of(app::msg::ToolSelected{entry.tool}));
    button->setFixedSize(38, 38);
    auto* icon = new IconView(entry.icon, QSize(22, 22), tool_content_color(false), button);
    row_layout(button, 0, spacing::kMd, spacing::kMd)->addWidget(icon);
    with_tooltip(button, qt_text(entry.tooltip), app::TooltipSide::Right);
    column->addWidget(button, 0, Qt::AlignHCenter);
    if (entry.separator_after) column->addWidget(palette_separator(this), 0, Qt::AlignHCenter);
    buttons_.push_back(button);
    icons_.push_back(icon);
    // Must agree with the inactive style and tint given above: show_tool skips an entry whose flag
    // is unchanged, so a different start value would leave the button drawn wrongly.
    active_.push_back(false);
  }
}

void ToolPalette::show_tool(std::string_view current_tool) {
  // shown_ tells the first call from a repeat, so a first tool that happens to equal the initial
  // shown_tool_ still reaches the loop.
  if (shown_ && shown_tool_ == current_tool) return;
  shown_ = true;
  shown_tool_ = std::string(current_tool);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const bool active = app::palette_entry_active(entries_[i].tool, current_tool);
    if (active == active_[i]) continue;
    active_[i] = active;
    buttons_[i]->setProperty("kavelo_active", active);
    buttons_[i]->set_style(palette_button_style(active));
    icons_[i]->set_icon(icons_[i]->document(), tool_content_color(active));
  }
}

// Linear search by tool id; the result is null when no entry has that id, so callers have to check
// it.
StyledButton* ToolPalette::button_of(std::string_view tool) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].tool == tool) return buttons_[i];
  }
  return nullptr;
}

DrawingToolsPanel::DrawingToolsPanel(std::string_view current_tool, Dispatch dispatch, QWidget* parent)
    : QWidget(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("drawing-tools"));
  QBoxLayout* outer = column_layout(this, spacing::kLg);
  auto* list = new QWidget(this);
  QBoxLayout* column = column_layout(list, spacing::k2xs);
  for (const app::FlyoutRow& tool : app::drawing_tools()) {
    auto* button = new StyledButton(drawing_button_style(false), dispatch_, list);
    button->setObjectName(QStringLiteral("drawing-") + qt_text(tool.id));
    button->set_message(message_of(app::msg::DrawingToolSelected{tool.id}));
    button->setFixedWidth(150);
    QBoxLayout* row = row_layout(button, spacing::kLg, spacing::kSm, spacing::kMd);
    auto* icon = new IconView(tool.icon, QSize(18, 18), tool_content_color(false), button);
    row->addWidget(icon);
    row->addWidget(text_label(tool.label, type_scale::kBodyLarge, palette::kBodyText, button), 1);
    column->addWidget(button);
    buttons_.push_back(button);
    icons_.push_back(icon);
  }
  outer->addWidget(list);
  separator_ = palette_separator(this);
  outer->addWidget(separator_);
  separator_->hide();
  // Has to come last, because show_state indexes buttons_ and icons_ and uses separator_. Default
  // presets stand in until the owner's next call.
  show_state(current_tool, app::ToolPresets{});
}

void DrawingToolsPanel::show_state(std::string_view current_tool, const app::ToolPresets& presets) {
  const auto& tools = app::drawing_tools();
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const bool active = tools[i].id == current_tool;
    // An unset property also reads as false through toBool, so isValid lets the first pass
    // through: even an inactive button gets its property and style written once.
    if (buttons_[i]->property("kavelo_active").toBool() == active && buttons_[i]->property("kavelo_active").isValid()) {
      continue;
    }
    buttons_[i]->setProperty("kavelo_active", active);
    buttons_[i]->set_style(drawing_button_style(active));
    icons_[i]->set_icon(icons_[i]->document(), tool_content_color(active));
  }
  if (shown_tool_ != current_tool) {
    shown_tool_ = std::string(current_tool);
    // Deleting the bar also takes it out of the layout. The pointer is cleared before the branch
    // so that a tool without options ends with null, which hides the separator and skips
    // show_presets below.
    delete options_;
    options_ = nullptr;
    // A drawing tool without options (the eraser) leaves the list standing alone.
    if (app::is_drawing_tool(current_tool) && app::tool_options_of(current_tool)) {
      options_ = make_tool_options_bar(current_tool, presets, dispatch_, this);
      if (options_ != nullptr) layout()->addWidget(options_);
    }
    separator_->setVisible(options_ != nullptr);
  }
  // Runs on repeat calls for the same tool too, so changed presets reach the existing bar without
  // rebuilding it.
  if (options_ != nullptr) options_->show_presets(presets);
}

}  // namespace kavelo::desktop
