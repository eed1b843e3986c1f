#include "layout/audio_card_layout.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "layout/audio_card_metrics.hpp"
#include "quillmere/utils/text.hpp"
#include "quillmere/utils/utf8.hpp"

namespace quillmere::plugins::audio_element {

namespace {

constexpr float text_gap_ratio = 0.04f;    // between the button and the text column
constexpr float title_size_ratio = 0.052f;
constexpr float time_size_ratio = 0.038f;
constexpr float char_width_ratio = 0.55f;  // an average glyph's advance over the font size
constexpr float title_line_height = 1.3f;
constexpr float title_time_gap_ratio = 0.08f;
constexpr float time_line_height = 1.25f;
constexpr float baseline_ratio = 0.78f;     // from a line's top to its baseline, over the font size
constexpr std::string_view ellipsis = "\u2026";
// More characters a line than any title has; keeps the count inside size_t for absurd widths.
constexpr float most_chars_per_line = 1.0e9f;

// Whether the text has a white space character at `at`, and that character's byte length. A byte that
// starts no well-formed sequence is a character of its own that is not white space.
bool white_at(std::string_view text, std::size_t at, std::size_t& length) {
  const auto decoded = utils::decode_utf8_at(text.substr(at));
  length = decoded ? decoded->length : 1;
  return decoded && utils::is_unicode_white_space(decoded->code);
}

// A word of the title: its bytes and its length in code points.
struct Word {
  std::string_view bytes;
  std::size_t length = 0;
};

// The byte length of the word's first `count` code points.
std::size_t prefix_bytes(std::string_view word, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && at < word.size(); ++i) {
    const std::size_t length = utils::utf8_sequence_length(word.substr(at));
    at += length == 0 ? 1 : length;
  }
  return at;
}

// Collects the lines: at most six are written into `text`; a seventh only records that there are more.
class TitleLines {
 public:
  explicit TitleLines(std::string& text) : text_(text) { text_.clear(); }

  void push(std::string_view line) {
    if (count_ == max_title_lines) {
      overflow_ = true;
      return;
    }
    if (count_ > 0) text_.push_back('\n');
    text_.append(line);
    ++count_;
  }
  bool full() const { return overflow_; }
  std::size_t finish() {
    if (overflow_) text_.append(ellipsis);
    return count_ == 0 ? 1 : count_;
  }

 private:
  std::string& text_;
  std::size_t count_ = 0;
  bool overflow_ = false;
};

}  // namespace

core::Vec2 AudioCardLayout::button_centre() const {
  return {pad + radius - width / 2.0f, pad + content_height / 2.0f - height / 2.0f};
}

float AudioCardLayout::bar_centre_y() const { return height / 2.0f - pad - bar_half; }

float AudioCardLayout::bar_start_x() const { return pad - width / 2.0f; }

float AudioCardLayout::bar_length() const { return std::fmax(width - 2.0f * pad, 1.0f); }

core::Vec2 AudioCardLayout::title_origin() const {
  return {left - width / 2.0f, text_top + baseline_ratio * title_font_size - height / 2.0f};
}

core::Vec2 AudioCardLayout::time_origin() const {
  return {left - width / 2.0f,
          text_top + title_block_height + title_time_gap + baseline_ratio * time_font_size - height / 2.0f};
}

std::size_t title_chars_per_line(float width) {
  const float pad = PAD * width;
  const float left = text_gap_ratio * width + 2.0f * R_RATIO * width + pad;
  const float text_width = std::fmax(width - pad - left, 1.0f);
  const float char_width = std::fmax(char_width_ratio * title_size_ratio * width, 1.0f);
  const float chars = std::floor(text_width / char_width);
  if (!(chars >= 1.0f)) return 1;  // NaN too
  return static_cast<std::size_t>(std::min(chars, most_chars_per_line));
}

AudioCardLayout audio_card_layout(float width, std::size_t lines) {
  AudioCardLayout layout;
  const float w = width;
  layout.width = w;
  layout.pad = PAD * w;
  layout.radius = R_RATIO * w;
  layout.bar_half = BAR_HALF * w;
  layout.gap_bar = GAP_BAR * w;
  layout.left = text_gap_ratio * w + 2.0f * layout.radius + layout.pad;
  layout.text_width = std::fmax(w - layout.pad - layout.left, 1.0f);
  layout.title_font_size = title_size_ratio * w;
  layout.time_font_size = time_size_ratio * w;
  layout.lines = std::clamp<std::size_t>(lines, 1, max_title_lines);
  layout.title_block_height = static_cast<float>(layout.lines) * layout.title_font_size * title_line_height;
  layout.title_time_gap = title_time_gap_ratio * layout.title_font_size;
  layout.text_column_height =
      time_line_height * layout.time_font_size + layout.title_time_gap + layout.title_block_height;
  // fmax takes the button's height when the column's is not a number.
  layout.content_height = std::fmax(2.0f * layout.radius, layout.text_column_height);
  layout.height = 2.0f * layout.bar_half + layout.content_height + layout.pad + layout.gap_bar + layout.pad;
  layout.text_top = layout.pad + (layout.content_height - layout.text_column_height) / 2.0f;
  return layout;
}

std::string_view audio_card_title(std::string_view filename, std::string_view url) {
  if (!utils::is_blank(filename)) return filename;
  const std::size_t slash = url.rfind('/');
  std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
  const std::size_t query = last.find('?');
  if (query != std::string_view::npos) last = last.substr(0, query);
  return last;
}

std::size_t wrap_title(std::string_view title, std::size_t per_line, std::string& text) {
  const std::size_t n = std::max<std::size_t>(per_line, 1);
  TitleLines lines(text);
  // The line being filled: its words joined by one space each, which is not always how they stood in the
  // title, so it is built apart from the title's bytes.
  thread_local std::string current;
  current.clear();
  std::size_t current_length = 0;

  std::size_t at = 0;
  std::size_t length = 0;
  while (at < title.size() && !lines.full()) {
    if (white_at(title, at, length)) {
      at += length;
      continue;
    }
    Word word;
    std::size_t end = at;
    while (end < title.size() && !white_at(title, end, length)) {
      end += length;
      ++word.length;
    }
    word.bytes = title.substr(at, end - at);
    at = end;

    while (word.length > n && !lines.full()) {
      if (current_length > 0) {
        lines.push(current);
        current.clear();
        current_length = 0;
      }
      const std::size_t head = prefix_bytes(word.bytes, n);
      lines.push(word.bytes.substr(0, head));
      word.bytes.remove_prefix(head);
      word.length -= n;
    }
    if (lines.full()) break;
    const std::size_t needed = word.length + (current_length > 0 ? current_length + 1 : 0);
    if (needed > n) {
      if (current_length > 0) lines.push(current);
      current.assign(word.bytes);
      current_length = word.length;
    } else {
      if (current_length > 0) {
        current.push_back(' ');
        ++current_length;
      }
      current.append(word.bytes);
      current_length += word.length;
    }
  }
  if (current_length > 0 && !lines.full()) lines.push(current);
  return lines.finish();
}

namespace {

void append_duration(std::string& text, float seconds) {
  // fmax answers 0 for NaN; truncation saturates at the largest 32-bit count.
  const float clamped = std::fmax(seconds, 0.0f);
  std::uint32_t whole = std::numeric_limits<std::uint32_t>::max();
  if (clamped < 4294967296.0f) whole = static_cast<std::uint32_t>(clamped);
  fmt::format_to(std::back_inserter(text), "{:02}:{:02}", whole / 60, whole % 60);
}

}  // namespace

std::string format_duration(float seconds) {
  std::string text;
  append_duration(text, seconds);
  return text;
}

void format_time_text(float position, float duration, std::string& text) {
  text.clear();
  append_duration(text, position);
  text.append(" / ");
  append_duration(text, duration);
}

core::Vec2 card_world_point(const core::Transform& card, core::Vec2 local) {
  const float c = std::cos(card.rotation);
  const float s = std::sin(card.rotation);
  const float u = local.x * card.scale.x;
  const float v = local.y * card.scale.y;
  return {card.position.x + u * c - v * s, card.position.y + u * s + v * c};
}

}  // namespace quillmere::plugins::audio_element
