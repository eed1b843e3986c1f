#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The short texts a card shows beside its title: badge widths estimated without fonts, the day and month of
// its dates, and the assignee's initials.
namespace quillmere::plugins::task_card {

// The text without Unicode white space at either end; a text with printable ASCII at both ends is returned
// as it is without decoding anything.
std::string_view trim_card_text(std::string_view text);

// The number of characters (Unicode scalar values; a byte that starts no well-formed sequence counts as one).
std::size_t character_count(std::string_view text);

// font size × characters × 0.55: a one-line width that needs no font, so badges do not wait for one.
float estimate_text_width(std::string_view text, float font_size);

// "DD.MM" of a text that begins "YYYY-MM-DD" (ASCII digits and "-" at those ten places; anything may follow);
// none for any other form.
std::optional<std::string> format_card_date(std::string_view text);

// Both dates as "DD.MM–DD.MM" (an en dash, no blanks) when both read, else the one that reads; none when
// neither does.
std::optional<std::string> card_date_text(const std::optional<std::string>& start_date,
                                          const std::optional<std::string>& end_date);

// The upper-case form of one code point, appended as UTF-8: the full forms of several characters ("ß" gives
// "SS") where Unicode has one for every language, else the simple mapping.
void append_upper_case(std::string& out, char32_t code);

// The first character of each of the first two words (split at Unicode white space), in upper case.
std::string assignee_initials(std::string_view name);

}  // namespace quillmere::plugins::task_card
