#include "quillmere/plugins/text/panel/text_box_properties.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/rich_text_json.hpp"
#include "quillmere/plugins/text/fonts/font_source.hpp"
#include "quillmere/utils/utf8.hpp"

namespace quillmere::plugins::text {

namespace {

using core::text::Color;
using core::text::TextBoxContent;
using nlohmann::json;
using namespace std::string_view_literals;

constexpr std::uint64_t low_bits = 0x0101010101010101ull;
constexpr std::uint64_t top_bits = 0x8080808080808080ull;

std::uint64_t load_word(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

std::uint32_t load_half(const char* at) {
  std::uint32_t half;
  std::memcpy(&half, at, 4);
  return half;
}

// The last n < 8 bytes of a text in one word, some of them twice and the rest zero: enough to ask whether
// a byte other than zero occurs, without a byte loop or a call.
std::uint64_t load_tail(const char* at, std::size_t n) {
  if (n >= 4) return load_half(at) | (std::uint64_t{load_half(at + n - 4)} << 32);
  if (n == 0) return 0;
  return std::uint64_t{static_cast<unsigned char>(at[0])} |
         (std::uint64_t{static_cast<unsigned char>(at[n / 2])} << 8) |
         (std::uint64_t{static_cast<unsigned char>(at[n - 1])} << 16);
}

// Whether the eight bytes hold the byte c (never zero): a byte equal to c becomes zero after the exclusive
// or, and only a zero byte can borrow into its own top bit.
constexpr bool word_has_byte(std::uint64_t word, unsigned char c) {
  const std::uint64_t x = word ^ (low_bits * c);
  return ((x - low_bits) & ~x & top_bits) != 0;
}

constexpr bool word_needs_escaping(std::uint64_t word) {
  return word_has_byte(word, '&') || word_has_byte(word, '<') || word_has_byte(word, '>');
}

// Whether the text holds none of the three characters markup must replace.
bool needs_no_escaping(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    if (word_needs_escaping(load_word(text.data() + i))) return false;
  }
  return !word_needs_escaping(load_tail(text.data() + i, text.size() - i));
}

json number(float value) { return core::text::f32_to_json(value); }

int rounded_channel(float channel) {
  // NaN fails both comparisons of the clamp, so it is caught first and reads as 0.
  if (std::isnan(channel)) return 0;
  return static_cast<int>(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f);
}

std::string_view alignment_name(core::text::TextAlign alignment) {
  switch (alignment) {
    case core::text::TextAlign::Center: return "center";
    case core::text::TextAlign::Right: return "right";
    case core::text::TextAlign::Left: break;
  }
  return "left";
}

std::string_view vertical_align_name(core::text::VerticalAlign alignment) {
  switch (alignment) {
    case core::text::VerticalAlign::Center: return "middle";
    case core::text::VerticalAlign::Bottom: return "bottom";
    case core::text::VerticalAlign::Top: break;
  }
  return "top";
}

json optional_hex(const std::optional<Color>& color) {
  if (!color) return nullptr;
  return color_to_rounded_hex(*color);
}

// The style the panels show: the typing style at a collapsed caret while editing, else the style of the
// text at the selection start (the focus when not editing).
core::text::SpanStyle shown_style(const TextBoxContent& content) {
  const bool collapsed = content.anchor.offset == content.focus.offset;
  if (content.is_editing && collapsed && content.typing_style) return *content.typing_style;
  const auto position =
      content.is_editing ? std::min(content.anchor.offset, content.focus.offset) : content.focus.offset;
  return core::text::style_at_position(content.blocks, static_cast<std::size_t>(position));
}

// Writes a span's tags and text straight into the output's storage: the room a span can need is claimed
// once and trimmed after, so that a span costs no append per tag or per stretch of text.
class SpanWriter {
 public:
  explicit SpanWriter(char* at) : at_(at) {}
  void put(std::string_view text) {
    const std::size_t n = text.size();
    const char* from = text.data();
    // Most runs are a word or two: two overlapping fixed-size copies cost less than a call to memcpy.
    if (n >= 8 && n <= 16) {
      std::memcpy(at_, from, 8);
      std::memcpy(at_ + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(at_, from, 4);
      std::memcpy(at_ + n - 4, from + n - 4, 4);
    } else {
      std::memcpy(at_, from, n);
    }
    at_ += n;
  }
  void put_hex(const Color& color) {
    static constexpr char digits[] = "0123456789ABCDEF";
    *at_++ = '#';
    for (float channel : {color.r, color.g, color.b}) {
      const int byte = rounded_channel(channel);
      *at_++ = digits[byte >> 4];
      *at_++ = digits[byte & 15];
    }
  }
  // The shortest decimal text that reads back as the same f32, laid out without an exponent.
  void put_size(float size) {
    const auto result = std::to_chars(at_, at_ + max_size_text, size, std::chars_format::fixed);
    if (result.ec != std::errc()) {
      put("0");
      return;
    }
    at_ = result.ptr;
  }
  // Plain stretches are copied whole; only the three special characters are replaced.
  void put_escaped(std::string_view text) {
    if (needs_no_escaping(text)) {
      put(text);
      return;
    }
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c != '&' && c != '<' && c != '>') continue;
      put(text.substr(from, i - from));
      put(c == '&' ? "&amp;"sv : c == '<' ? "&lt;"sv : "&gt;"sv);
      from = i + 1;
    }
    put(text.substr(from));
  }
  char* end() const { return at_; }

  // A fixed f32 is at most 39 integer digits, a point and 112 fraction digits.
  static constexpr std::size_t max_size_text = 160;
  // Every tag a span can carry, with the longest size text.
  static constexpr std::size_t max_tags = 128 + max_size_text;

 private:
  char* at_;
};

void append_hex(std::string& out, const Color& color) {
  char text[7];
  SpanWriter writer(text);
  writer.put_hex(color);
  out.append(text, writer.end());
}

// Returns the end of what it wrote. The writer is a local here, never seen from outside, so its position
// stays in a register: writes through the char pointer could otherwise alias a writer passed by reference
// and force a reload after every tag.
char* write_span_html(char* at, const core::text::TextSpan& span) {
  SpanWriter out(at);
  const auto& style = span.style;
  const bool styled = style.color || style.bg_color || style.font_size;
  if (styled) {
    out.put("<span style=\""sv);
    bool first = true;
    const auto separate = [&out, &first] {
      if (!first) out.put(";"sv);
      first = false;
    };
    if (style.color) {
      separate();
      out.put("color:"sv);
      out.put_hex(*style.color);
    }
    if (style.bg_color) {
      separate();
      out.put("background-color:"sv);
      out.put_hex(*style.bg_color);
    }
    if (style.font_size) {
      separate();
      out.put("font-size:"sv);
      out.put_size(*style.font_size);
      out.put("px"sv);
    }
    out.put("\">"sv);
  }
  if (style.bold) out.put("<b>"sv);
  if (style.italic) out.put("<i>"sv);
  if (style.underline) out.put("<u>"sv);
  if (style.strikethrough) out.put("<s>"sv);
  out.put_escaped(span.text);
  if (style.strikethrough) out.put("</s>"sv);
  if (style.underline) out.put("</u>"sv);
  if (style.italic) out.put("</i>"sv);
  if (style.bold) out.put("</b>"sv);
  if (styled) out.put("</span>"sv);
  return out.end();
}

// Writes the span in place: the style wrapper first, then the flag tags outermost first, so that the text
// is never copied into a fragment that is then wrapped again.
void append_span_html(std::string& out, const core::text::TextSpan& span) {
  const std::size_t used = out.size();
  // "&amp;" is the longest replacement of one byte.
  out.resize_and_overwrite(used + SpanWriter::max_tags + 5 * span.text.size(), [&](char* data, std::size_t) {
    return static_cast<std::size_t>(write_span_html(data + used, span) - data);
  });
}

void append_spans_html(std::string& out, const std::vector<core::text::TextSpan>& spans) {
  for (const auto& span : spans) append_span_html(out, span);
}

void append_list_html(std::string& out, std::string_view tag, const std::vector<core::text::ListItem>& items) {
  out.append("<"sv);
  out.append(tag);
  out.append(" style=\"margin:0;padding:0;line-height:inherit\">"sv);
  for (const auto& item : items) {
    out.append("<li style=\"margin:0;padding:0;line-height:inherit\">"sv);
    append_spans_html(out, item.spans);
    out.append("</li>"sv);
  }
  out.append("</"sv);
  out.append(tag);
  out.append(">"sv);
}

void add_font_metric_keys(json& object, const TextBoxContent& content, const FontSource& fonts) {
  const auto metrics = fonts.font_metrics_for(content.font_id, false, false);
  const float ratio = fonts.atlas_metric_ratio(content.font_id, false, false);
  const float size = content.effective_font_size;
  // Atlas units per em: the cap height, which is what a font size is divided by to scale the atlas.
  const float units_per_em = metrics.cap_height;
  object["modelLineHeight"] = number(content.line_height);
  object["renderedFontSize"] = number(ratio * size);
  object["ascentRatio"] = number(((ratio * (size / units_per_em)) * metrics.ascent) / size);
  if (content.auto_fit == core::text::AutoFit::ShrinkToFit) {
    object["capRatio"] = number(units_per_em / (metrics.ascent + metrics.descent));
  }
}

void add_layout_keys(json& object, const TextBoxContent& content, const core::text::CachedTextLayout& layout) {
  const float offset = text_block_vertical_offset(content);
  const auto& lines = layout.lines;
  const float advance = lines.size() >= 2 ? lines[1].baseline - lines[0].baseline
                                          : content.effective_font_size * content.line_height;
  object["lineAdvance"] = number(advance);
  object["contentTop"] = number(content.padding + offset);
  if (!lines.empty()) object["firstBaseline"] = number(lines.front().baseline + offset);
  if (content.highlights.empty()) return;
  json rects = json::array();
  for (const auto& highlight : content.highlights) {
    const auto& c = highlight.color;
    rects.push_back(json::array({number(highlight.x + highlight.width * 0.5f),
                                 number(highlight.y + highlight.height * 0.5f + offset), number(highlight.width),
                                 number(highlight.height), json::array({number(c.r), number(c.g), number(c.b), number(c.a)})}));
  }
  object["bgRects"] = std::move(rects);
}

void add_editing_keys(json& object, const TextBoxContent& content, const FontSource* fonts) {
  auto plain = core::text::blocks_to_plain_text(content.blocks);
  const auto low = static_cast<std::size_t>(std::min(content.anchor.offset, content.focus.offset));
  const auto high = static_cast<std::size_t>(std::max(content.anchor.offset, content.focus.offset));
  // The end is counted on from the start rather than from the beginning of the text again.
  const std::string_view text = plain;
  const std::size_t low_byte = utils::utf8_character_start(text, low);
  const std::size_t high_byte = utils::utf8_character_start(text, high);
  const std::size_t start_index = utils::utf8_code_point_count(text.substr(0, low_byte));
  object["selectionStart"] = start_index;
  object["selectionEnd"] = start_index + utils::utf8_code_point_count(text.substr(low_byte, high_byte - low_byte));
  object["plainText"] = std::move(plain);
  object["richHtml"] = blocks_to_rich_html(content.blocks);
  object["boxWidth"] = number(content.width);
  if (content.height) object["boxHeight"] = number(*content.height);
  object["reservedBottom"] = number(content.reserved_bottom);
  object["padding"] = number(content.padding);
  if (content.auto_fit_wrap_width) object["autoFitWrapWidth"] = number(*content.auto_fit_wrap_width);
  object["overflowClip"] = content.overflow_clip;
  if (content.auto_fit == core::text::AutoFit::ShrinkToFit) {
    object["autoFit"] = true;
    object["minFontSize"] = number(content.min_font_size);
    object["maxFontSize"] = number(content.max_font_size);
  }
  if (fonts) add_font_metric_keys(object, content, *fonts);
  if (content.layout) add_layout_keys(object, content, *content.layout);
}

}  // namespace

std::string color_to_rounded_hex(const Color& color) {
  std::string out;
  append_hex(out, color);
  return out;
}

std::optional<std::string> opt_color_to_hex(const std::optional<Color>& color) {
  if (!color) return std::nullopt;
  return color_to_rounded_hex(*color);
}

std::size_t char_index_at_byte(std::string_view text, std::size_t byte_offset) {
  return utils::utf8_code_point_count(text.substr(0, utils::utf8_character_start(text, byte_offset)));
}

std::string span_to_html(const core::text::TextSpan& span) {
  std::string out;
  append_span_html(out, span);
  return out;
}

std::string blocks_to_rich_html(const core::text::Blocks& blocks) {
  // Reserved once for the text and a tag set per span, so long boxes are not copied as the output grows.
  std::size_t text_bytes = 0;
  std::size_t spans = 0;
  const auto count = [&](const std::vector<core::text::TextSpan>& list) {
    spans += list.size();
    for (const auto& span : list) text_bytes += span.text.size();
  };
  for (const auto& block : blocks) {
    if (const auto* paragraph = std::get_if<core::text::Paragraph>(&block)) {
      count(paragraph->spans);
    } else if (const auto* bullets = std::get_if<core::text::BulletList>(&block)) {
      for (const auto& item : bullets->items) count(item.spans);
    } else if (const auto* numbered = std::get_if<core::text::NumberedList>(&block)) {
      for (const auto& item : numbered->items) count(item.spans);
    }
  }
  std::string out;
  out.reserve(text_bytes + text_bytes / 8 + spans * 24 + blocks.size() * 80 + SpanWriter::max_tags + 64);
  for (const auto& block : blocks) {
    if (const auto* paragraph = std::get_if<core::text::Paragraph>(&block)) {
      out.append("<p style=\"margin:0;padding:0;line-height:inherit;min-height:0\">"sv);
      append_spans_html(out, paragraph->spans);
      out.append("</p>"sv);
    } else if (const auto* bullets = std::get_if<core::text::BulletList>(&block)) {
      append_list_html(out, "ul", bullets->items);
    } else if (const auto* numbered = std::get_if<core::text::NumberedList>(&block)) {
      append_list_html(out, "ol", numbered->items);
    }
  }
  return out;
}

float text_block_vertical_offset(const TextBoxContent& content) {
  if (!content.layout) return 0.0f;
  float offset = 0.0f;
  if (content.vertical_align != core::text::VerticalAlign::Top) {
    const float content_height = content.layout->content_height;
    const float box_height = content.height ? *content.height : content_height;
    const float available = std::max(0.0f, box_height - 2.0f * content.padding - content.reserved_bottom);
    const float used = std::max(0.0f, content_height - 2.0f * content.padding);
    const float free = std::max(0.0f, available - used);
    offset = content.vertical_align == core::text::VerticalAlign::Center ? free * 0.5f : free;
  }
  return offset - content.scroll_y;
}

json text_box_properties_json(const TextBoxContent& content, const FontSource* fonts) {
  const auto style = shown_style(content);
  json object = json::object();
  object["fontId"] = content.pending_font_id ? *content.pending_font_id : style.font_id.value_or(content.font_id);
  object["fontSize"] = number(content.is_editing && style.font_size ? *style.font_size : content.effective_font_size);
  object["baseFontSize"] = number(content.effective_font_size);
  object["lineHeight"] = number(content.line_height);
  object["alignment"] = alignment_name(content.alignment);
  object["verticalAlign"] = vertical_align_name(content.vertical_align);
  object["isEditing"] = content.is_editing;
  object["jsEditing"] = content.js_editing;
  object["baseColor"] = color_to_rounded_hex(content.color);
  object["color"] = color_to_rounded_hex(style.color.value_or(content.color));
  object["bgColor"] = optional_hex(style.bg_color);
  object["fillColor"] = optional_hex(content.fill_color);
  object["bold"] = style.bold;
  object["italic"] = style.italic;
  object["underline"] = style.underline;
  object["strikethrough"] = style.strikethrough;
  object["error"] = style.error;
  object["singleLine"] = content.single_line;
  object["fixedScreenSize"] = content.fixed_screen_size;
  object["textRotation"] = number(content.text_rotation);
  if (content.is_editing) add_editing_keys(object, content, fonts);
  return object;
}

}  // namespace quillmere::plugins::text
