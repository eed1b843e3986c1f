/*
 * Applies one named property change from the editor to a text box. For character styling, the
 * editing state picks the target: the whole box when nobody is editing, the style for the next
 * typed text when the caret is collapsed, or the selected range. Values are validated before the
 * box is written to, so a false result means that nothing changed. A true result normally marks
 * the layout stale at the entry point, while starting an editing session sets its own flags. Rich
 * content takes a separate path, because it replaces all blocks and also opens or closes editing.
 */
#include "quillmere/plugins/text/panel/apply_text_property.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/rich_text_json.hpp"
#include "quillmere/utils/utf8.hpp"

namespace quillmere::plugins::text {

namespace {

using core::text::Blocks;
using core::text::Color;
using core::text::SpanStyle;
using core::text::TextBoxContent;
using core::text::TextSpan;
using nlohmann::json;

// Both routes to a new line height, the single property and the rich content, clamp to these
// limits.
constexpr float min_line_height = 0.8f;
constexpr float max_line_height = 3.0f;
// Pi divided by 180, so 90 degrees becomes about 1.5708.
constexpr float degrees_to_radians = 0.017453292f;
// In radians, about 0.006 degrees; a smaller turn counts as no change.
constexpr float rotation_epsilon = 0.0001f;

// Which of the three targets a change acts on.
enum class Target { WholeBox, TypingStyle, Selection };

// Offsets into the plain text with `start` not after `end`; the end itself is excluded.
struct SelectedRange {
  std::size_t start = 0;
  std::size_t end = 0;
};

// Outside editing the caret offsets are ignored, so a selection left over from earlier cannot
// narrow a change.
Target target_of(const TextBoxContent& content) {
  if (!content.is_editing) return Target::WholeBox;
  return content.anchor.offset == content.focus.offset ? Target::TypingStyle : Target::Selection;
}

// Puts the two ends in order, since a selection dragged backwards has its anchor after its focus:
// anchor 9 and focus 4 give 4 to 9.
SelectedRange selected_range(const TextBoxContent& content) {
  return {static_cast<std::size_t>(std::min(content.anchor.offset, content.focus.offset)),
          static_cast<std::size_t>(std::max(content.anchor.offset, content.focus.offset))};
}

// A typing style already chosen wins over the style found at the caret, so successive changes add
// up: bold followed by italic gives both.
SpanStyle base_style(const TextBoxContent& content) {
  if (content.typing_style) return *content.typing_style;
  return core::text::style_at_position(content.blocks, static_cast<std::size_t>(content.focus.offset));
}

// Edits a copy and stores it as the pending style; the existing blocks are not touched.
template <typename Change>
void change_typing_style(TextBoxContent& content, Change&& change) {
  auto style = base_style(content);
  change(style);
  content.typing_style = std::move(style);
}

// Calls `visit` on every span of every block, list items included.
template <typename Visit>
void for_each_span(Blocks& blocks, Visit&& visit) {
  const auto visit_spans = [&visit](std::vector<TextSpan>& spans) {
    for (auto& span : spans) visit(span);
  };
  for (auto& block : blocks) {
    if (auto* paragraph = std::get_if<core::text::Paragraph>(&block)) {
      visit_spans(paragraph->spans);
    } else if (auto* bullets = std::get_if<core::text::BulletList>(&block)) {
      for (auto& item : bullets->items) visit_spans(item.spans);
    } else if (auto* numbered = std::get_if<core::text::NumberedList>(&block)) {
      for (auto& item : numbered->items) visit_spans(item.spans);
    }
  }
}

// Any name not listed falls through to the error flag, so callers must pass one of the five names
// that `apply_named` lets through.
bool span_flag(const SpanStyle& style, std::string_view name) {
  if (name == "bold") return style.bold;
  if (name == "italic") return style.italic;
  if (name == "underline") return style.underline;
  if (name == "strikethrough") return style.strikethrough;
  return style.error;
}

// A finite f32 read from a JSON number; none for anything else. A double past the f32 range is as unusable
// as a non-number: it would become an infinity and every position laid out from it NaN.
std::optional<float> finite_number(const json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  const float number = core::text::json_number_to_f32(value->get<double>());
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

// A font size is usable when finite and positive: layout divides by it.
std::optional<float> usable_font_size(const json* value) {
  const auto size = finite_number(value);
  if (!size || *size <= 0.0f) return std::nullopt;
  return size;
}

// The colour of a change: absent (cleared) when there is no value, a null value or a null "color"; an array
// of at least four elements, red, green and blue reading 0 and alpha 1 where not numbers (or beyond the f32
// range). Anything else is unusable (the outer optional empty).
std::optional<std::optional<Color>> colour_change(const json* value) {
  if (!value || value->is_null()) return std::optional<Color>{};
  const json* colour = core::json_fields::member(value, "color");
  if (!colour) return std::nullopt;
  if (colour->is_null()) return std::optional<Color>{};
  if (!colour->is_array() || colour->size() < 4) return std::nullopt;
  const auto channel = [&colour](std::size_t index, float fallback) {
    const auto& element = (*colour)[index];
    return finite_number(&element).value_or(fallback);
  };
  // With [1, "x", 0.5, null] the channels become 1, 0, 0.5 and 1.
  return std::optional<Color>{Color{channel(0, 0.0f), channel(1, 0.0f), channel(2, 0.0f), channel(3, 1.0f)}};
}

// An explicit size ends automatic fitting; were it left on, the fitting could pick a different
// effective size again. The wrap width kept for the fitting goes with it.
void use_box_font_size(TextBoxContent& content, float size) {
  content.font_size = size;
  content.effective_font_size = size;
  content.auto_fit = core::text::AutoFit::None;
  content.auto_fit_wrap_width.reset();
}

// Pulls the caret back to the start of a character in `text`, so that it cannot point into the
// middle of a multi-byte sequence, and drops any selection by giving both ends the same offset.
// `text` must be the plain text of the current blocks.
void collapse_caret_within(TextBoxContent& content, std::string_view text) {
  const auto offset = utils::utf8_character_start(text, static_cast<std::size_t>(content.focus.offset));
  content.anchor = {offset, true};
  content.focus = {offset, true};
}

// Clears the flag only when all the affected text already has it, and otherwise sets it
// everywhere. A bold span beside a plain one makes both bold, and the next toggle makes both
// plain. It takes no value from the change and reports success even when there was no text to
// alter.
bool toggle_flag(TextBoxContent& content, std::string_view name) {
  switch (target_of(content)) {
    case Target::WholeBox: {
      bool all_set = true;
      // The first pass must finish before the second writes, or spans already changed would sway
      // the decision.
      for_each_span(content.blocks, [&](TextSpan& span) { all_set = all_set && span_flag(span.style, name); });
      for_each_span(content.blocks, [&](TextSpan& span) { core::text::set_span_flag_by_name(span.style, name, !all_set); });
      break;
    }
    case Target::TypingStyle:
      change_typing_style(content, [name](SpanStyle& style) {
        core::text::set_span_flag_by_name(style, name, !span_flag(style, name));
      });
      break;
    case Target::Selection: {
      const auto range = selected_range(content);
      // The runs that decide the new value are the ones the restyle cuts, so they are flattened once.
      const auto runs = core::text::flatten_text_runs(content.blocks);
      bool all_set = true;
      bool any = false;
      for (const auto& run : runs) {
        // Runs that merely touch the range do not count: for a range of 3 to 6, a run of 0 to 3 is
        // skipped while one of 5 to 9 takes part.
        if (run.end <= range.start || run.start >= range.end) continue;
        any = true;
        all_set = all_set && span_flag(run.style, name);
      }
      // With no run inside the range there is nothing to clear, so the value is true.
      const bool value = !(any && all_set);
      std::vector<std::size_t> inner;
      // `inner` receives the indexes of the pieces whose flag is to change; the other pieces keep
      // their style.
      auto cut = core::text::detail::cut_runs_at_range(runs, range.start, range.end, inner);
      for (std::size_t index : inner) core::text::set_span_flag_by_name(cut[index].style, name, value);
      // Only styles changed, so the text is taken from the old blocks, and it is read before they
      // are replaced.
      content.blocks = core::text::blocks_from_text_runs(core::text::blocks_to_plain_text(content.blocks), cut);
      break;
    }
  }
  return true;
}

bool apply_font(TextBoxContent& content, const json* value) {
  const auto* id = core::json_fields::string_member(value, "fontId");
  if (!id) return false;
  switch (target_of(content)) {
    case Target::WholeBox:
      // Removes the fonts set on single spans so that the box font assigned below applies to all
      // of the text.
      for_each_span(content.blocks, [](TextSpan& span) { span.style.font_id.reset(); });
      break;
    case Target::TypingStyle:
      change_typing_style(content, [id](SpanStyle& style) { style.font_id = *id; });
      break;
    case Target::Selection: {
      const auto range = selected_range(content);
      core::text::restyle_range(content.blocks, range.start, range.end, [id](SpanStyle& style) { style.font_id = *id; });
      break;
    }
  }
  // Reached for all three targets: the box font follows the latest choice even when only a
  // selection was restyled. A font still pending is dropped in favour of this one.
  content.font_id = *id;
  content.pending_font_id.reset();
  return true;
}

// The scope "base" sets the box size and removes every size set on a span, whatever is selected.
// Otherwise a selection gets a size of its own, while a collapsed caret or a box not being edited
// changes the box size and leaves the span sizes in place.
bool apply_font_size(TextBoxContent& content, const json* value) {
  const auto size = usable_font_size(core::json_fields::member(value, "size"));
  if (!size) return false;
  const auto* scope = core::json_fields::string_member(value, "scope");
  if (scope && *scope == "base") {
    use_box_font_size(content, *size);
    for_each_span(content.blocks, [](TextSpan& span) { span.style.font_size.reset(); });
  } else if (target_of(content) == Target::Selection) {
    const auto range = selected_range(content);
    core::text::restyle_range(content.blocks, range.start, range.end,
                              [size](SpanStyle& style) { style.font_size = *size; });
  } else {
    use_box_font_size(content, *size);
  }
  return true;
}

// Serves text and background colour alike; an empty `chosen` clears the colour rather than
// failing.
bool apply_text_colour(TextBoxContent& content, const json* value, bool background) {
  const auto colour = colour_change(value);
  if (!colour) return false;
  const auto& chosen = *colour;
  switch (target_of(content)) {
    case Target::WholeBox:
      for_each_span(content.blocks, [&](TextSpan& span) { (background ? span.style.bg_color : span.style.color) = chosen; });
      // The box colour cannot be empty, so clearing falls back to the default. The background has
      // no counterpart on the box and lives on the spans alone.
      if (!background) content.color = chosen.value_or(core::text::default_text_color);
      break;
    case Target::TypingStyle:
      change_typing_style(content, [&](SpanStyle& style) { (background ? style.bg_color : style.color) = chosen; });
      break;
    case Target::Selection: {
      const auto range = selected_range(content);
      if (background) {
        core::text::restyle_text_range(content.blocks, range.start, range.end, chosen);
      } else {
        core::text::set_range_color(content.blocks, range.start, range.end, chosen);
      }
      break;
    }
  }
  return true;
}

// With a selection, only the blocks it touches are toggled. Otherwise the whole content is: if
// every block is already this kind of list, all return to paragraphs, and if not, they all become
// items of one list. A paragraph followed by a bullet list thus turns into a single bullet list.
bool apply_list(TextBoxContent& content, bool bullet) {
  // Measured before the blocks change, to tell afterwards whether the text length moved.
  const auto old_length = core::text::blocks_to_plain_text(content.blocks).size();
  const auto is_kind = [bullet](const core::text::TextBlock& block) {
    return bullet ? std::holds_alternative<core::text::BulletList>(block)
                  : std::holds_alternative<core::text::NumberedList>(block);
  };
  if (target_of(content) == Target::Selection) {
    const auto range = selected_range(content);
    const auto [first, last] = core::text::blocks_touching_range(content.blocks, range.start, range.end);
    if (!content.blocks.empty()) core::text::toggle_list_blocks(content.blocks, first, last, bullet);
  } else if (!content.blocks.empty() && std::all_of(content.blocks.begin(), content.blocks.end(), is_kind)) {
    content.blocks = bullet ? core::text::bullet_lists_to_paragraphs(content.blocks)
                            : core::text::numbered_lists_to_paragraphs(content.blocks);
  } else if (!content.blocks.empty()) {
    auto items = core::text::blocks_to_list_items(content.blocks);
    content.blocks.clear();
    if (bullet) {
      content.blocks.emplace_back(core::text::BulletList{std::move(items)});
    } else {
      content.blocks.emplace_back(core::text::NumberedList{std::move(items)});
    }
  }
  const auto text = core::text::blocks_to_plain_text(content.blocks);
  // Markers came or went: the old offsets may now fall inside a marker or a character.
  if (text.size() != old_length) collapse_caret_within(content, text);
  return true;
}

// Repeating the call during a session succeeds without resetting the replaced flag or raising the
// dirty flags again.
bool start_js_editing(TextBoxContent& content) {
  if (content.js_editing) return true;
  content.js_editing = true;
  content.rich_content_replaced = false;
  content.selection_dirty = true;
  content.layout_dirty = true;
  return true;
}

std::vector<TextSpan> editor_spans(const json& element) {
  // Stands in for missing spans, so the span reader gets a null value to interpret instead of a
  // null pointer to follow.
  static const json none;
  const json* spans = element.is_object() ? core::json_fields::member(&element, "spans") : nullptr;
  return core::text::spans_from_editor_json(spans ? *spans : none);
}

// A missing type and an unknown one both read as a paragraph.
core::text::TextBlock block_from_editor(const json& element) {
  const auto* type = core::json_fields::string_member(&element, "type");
  const std::string_view kind = type ? std::string_view(*type) : std::string_view("paragraph");
  if (kind == "bulletList" || kind == "numberedList") {
    std::vector<core::text::ListItem> items;
    const json* listed = core::json_fields::member(&element, "items");
    if (listed && listed->is_array()) {
      for (const auto& item : *listed) items.push_back({editor_spans(item), 0});
    } else {
      // A list without an `items` array gets one empty item; an array that is present but empty
      // gives a list with no items.
      items.push_back({{TextSpan::plain("")}, 0});
    }
    if (kind == "bulletList") return core::text::BulletList{std::move(items)};
    return core::text::NumberedList{std::move(items)};
  }
  return core::text::Paragraph{editor_spans(element)};
}

// Replaces all blocks with the editor's. `commit` separates the final content, which ends the
// session, from an update during one, which keeps it open.
bool apply_rich_content(TextBoxContent& content, const json* value, bool commit) {
  if (!value) return false;
  // Everything is read before anything is written, so an unusable value leaves the box as it was.
  const json* blocks = core::json_fields::member(value, "blocks");
  if (!blocks || !blocks->is_array()) return false;
  const json* model_line_height = core::json_fields::member(value, "modelLineHeight");
  const auto line_height = finite_number(model_line_height);
  // A number that cannot be used rejects the whole change, while a value of another type is
  // treated as absent. The size below follows the same rule: 0 is refused, but the string "12" is
  // ignored.
  if (model_line_height && model_line_height->is_number() && !line_height) return false;
  const json* font_size_value = core::json_fields::member(value, "fontSize");
  const auto font_size = usable_font_size(font_size_value);
  if (font_size_value && font_size_value->is_number() && !font_size) return false;

  const json* disable_auto_fit = core::json_fields::member(value, "disableAutoFit");
  if (disable_auto_fit && disable_auto_fit->is_boolean() && disable_auto_fit->get<bool>()) {
    content.auto_fit = core::text::AutoFit::None;
    content.auto_fit_wrap_width.reset();
  }
  if (line_height) content.line_height = std::clamp(*line_height, min_line_height, max_line_height);

  Blocks fresh;
  for (const auto& element : *blocks) fresh.push_back(block_from_editor(element));
  // Leaves at least one paragraph, so the box is never without a block.
  if (fresh.empty()) fresh.emplace_back(core::text::Paragraph{{TextSpan::plain("")}});
  content.blocks = std::move(fresh);
  // Giving a size also ends automatic fitting, even when `disableAutoFit` was not set.
  if (font_size) use_box_font_size(content, *font_size);

  if (commit) {
    content.is_editing = false;
    content.js_editing = false;
    content.rich_content_replaced = true;
    // The session is over, so the caret returns to the start and the pending typing style is
    // dropped.
    content.anchor = {0, true};
    content.focus = {0, true};
    content.typing_style.reset();
  } else {
    content.is_editing = true;
    content.js_editing = true;
    // Must follow the block replacement, because the old caret offset has to be checked against
    // the new text.
    collapse_caret_within(content, core::text::blocks_to_plain_text(content.blocks));
    content.selection_dirty = true;
  }
  return true;
}

// Returns false for an unknown name, an unusable value or a rotation that is already in place; the
// caller then leaves the layout as it is.
bool apply_named(TextBoxContent& content, std::string_view name, const json* value) {
  if (name == "bold" || name == "italic" || name == "underline" || name == "strikethrough" || name == "error") {
    return toggle_flag(content, name);
  }
  if (name == "font") return apply_font(content, value);
  if (name == "fontSize") return apply_font_size(content, value);
  if (name == "lineHeight") {
    const auto height = finite_number(core::json_fields::member(value, "value"));
    if (!height) return false;
    content.line_height = std::clamp(*height, min_line_height, max_line_height);
    return true;
  }
  if (name == "textColor") return apply_text_colour(content, value, false);
  if (name == "bgColor") return apply_text_colour(content, value, true);
  if (name == "fillColor") {
    const auto colour = colour_change(value);
    if (!colour) return false;
    // A null colour succeeds and removes the fill.
    content.fill_color = *colour;
    return true;
  }
  if (name == "alignment") {
    const auto* text = core::json_fields::string_member(value, "value");
    if (!text) return false;
    // Any other word means left, so an unknown alignment is accepted rather than refused.
    content.alignment = *text == "center"  ? core::text::TextAlign::Center
                        : *text == "right" ? core::text::TextAlign::Right
                                           : core::text::TextAlign::Left;
    return true;
  }
  if (name == "verticalAlign") {
    const auto* text = core::json_fields::string_member(value, "value");
    if (!text) return false;
    // Takes both "middle" and "center"; other words than these and "bottom" mean top.
    content.vertical_align = (*text == "middle" || *text == "center") ? core::text::VerticalAlign::Center
                             : *text == "bottom"                      ? core::text::VerticalAlign::Bottom
                                                                      : core::text::VerticalAlign::Top;
    return true;
  }
  if (name == "textRotation") {
    const auto degrees = finite_number(core::json_fields::member(value, "value"));
    if (!degrees) return false;
    // The change arrives in degrees but the box stores radians, so the comparison with the current
    // rotation comes after the conversion.
    const float radians = *degrees * degrees_to_radians;
    if (!std::isfinite(radians) || std::fabs(radians - content.text_rotation) <= rotation_epsilon) return false;
    content.text_rotation = radians;
    return true;
  }
  if (name == "bulletList") return apply_list(content, true);
  if (name == "numberedList") return apply_list(content, false);
  return false;
}

}  // namespace

// Returns whether the change was accepted, which is not proof of a visible difference: toggling a
// list in an empty box also returns true.
bool apply_text_property(TextBoxContent& content, std::string_view name, const json* value) {
  // Returns directly, because a repeated start must not mark the layout stale.
  if (name == "startJsEditing") return start_js_editing(content);
  if (name == "setRichContent" || name == "updateJsRichContent") {
    if (!apply_rich_content(content, value, name == "setRichContent")) return false;
    content.layout_dirty = true;
    return true;
  }
  if (!apply_named(content, name, value)) return false;
  content.layout_dirty = true;
  return true;
}

// Sets the background from the start of the text up to `end`, excluded; an `end` of 0 covers no
// text and is skipped.
void restyle_text_from_start(Blocks& blocks, std::size_t end, std::optional<Color> bg_color) {
  if (end == 0) return;
  core::text::restyle_text_range(blocks, 0, end, bg_color);
}

}  // namespace quillmere::plugins::text
