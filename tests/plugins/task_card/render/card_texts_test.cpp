/*
 * Checks the text helpers behind the card's badges: the estimated width of a label, the short form
 * of its dates and the initials of its assignee. Many cases feed multi-byte UTF-8, stray bytes or
 * malformed dates, because these functions work on text that need not be well formed. The date
 * join builds on the format of a single date, and the rest stand alone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "render/card_texts.hpp"

namespace quillmere::plugins::task_card {
namespace {

TEST(EstimateTextWidth, CountsCharactersNotBytes) {
  struct Case {
    const char* text;
    float font_size;
    float expected;
  } cases[] = {
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 10.0f, 33.0f},  // "Привет": six characters, 12 bytes
      {"Done", 9.35f, 20.57f},
      {"", 12.0f, 0.0f},
      {"\xF0\x9F\x98\x80", 10.0f, 5.5f},   // one emoji of four bytes
      {"a\xFF" "b", 10.0f, 16.5f},         // a stray byte counts as one character
  };
  // A character counts 0.55 of the font size whatever its byte length: six Cyrillic letters at 10
  // give 6 · 5.5 = 33, and "Done" at 9.35 gives 20.57, the width used for the status badge.
  for (const Case& c : cases) EXPECT_NEAR(estimate_text_width(c.text, c.font_size), c.expected, 1e-4) << c.text;
}

// Ten characters in year-month-day form are needed, and what follows them is ignored, as the time
// in the second case shows. The last case is ten bytes long, so its length passes and the missing
// digits of the day are what refuse it.
TEST(FormatCardDate, ShowsDayAndMonthOfIsoDatesOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
  } cases[] = {
      {"an ISO date", "2024-03-05", "05.03"},
      {"a date with a time after it", "2024-04-10T08:00:00Z", "10.04"},
      {"day first", "05.03.2024", std::nullopt},
      {"letters in the month", "2024-0a-05", std::nullopt},
      {"letters everywhere but the dashes", "20x4-0a-bc", std::nullopt},
      {"letters in the year", "abcd-03-05", std::nullopt},
      {"too short", "2024-03-5", std::nullopt},
      {"empty", "", std::nullopt},
      {"a character split at the day", "2024-03-\xC3\xA9", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(format_card_date(c.text), c.expected) << c.name;
}

TEST(CardDateText, JoinsBothDatesWithAnEnDash) {
  struct Case {
    const char* name;
    std::optional<std::string> start;
    std::optional<std::string> end;
    std::optional<std::string> expected;
  } cases[] = {
      {"both", "2024-03-05", "2024-04-10", "05.03\xE2\x80\x93" "10.04"},
      {"start only", "2024-03-05", std::nullopt, "05.03"},
      {"end only", std::nullopt, "2024-04-10", "10.04"},
      {"an unreadable start leaves the end", "05.03.2024", "2024-04-10", "10.04"},
      {"neither reads", "05.03.2024", "soon", std::nullopt},
      {"none", std::nullopt, std::nullopt, std::nullopt},
  };
  // A date that cannot be read is treated like an absent one, so the other date stands alone
  // without a dash.
  for (const Case& c : cases) EXPECT_EQ(card_date_text(c.start, c.end), c.expected) << c.name;
}

// Upper-casing can lengthen a letter: a sharp s becomes "SS" and the fi ligature "FI", so one word
// may yield two letters and the result is not limited to two characters.
TEST(AssigneeInitials, FirstLettersOfTheFirstTwoWordsInUpperCase) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"extra blanks around and between", "  anna  maria lee ", "AM"},
      {"one word", "anna", "A"},
      {"sharp s gives two letters", "\xC3\x9F" "a", "SS"},
      {"a ligature gives its letters", "\xEF\xAC\x81sh", "FI"},  // "ﬁsh"
      {"Cyrillic", "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD \xD0\xBF\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2",
       "\xD0\x98\xD0\x9F"},  // "иван петров" → "ИП"
      {"a no-break space separates words", "anna\xC2\xA0" "bell", "AB"},
      {"tabs and new lines separate words", "anna\t\nbell", "AB"},
      {"digits stay", "7 up", "7U"},
      {"only blanks", "   ", ""},
      {"a stray byte reads as the replacement character", "\xFF" "x", "\xEF\xBF\xBD"},
  };
  // Only blanks give an empty string instead of a placeholder, whereas a byte that is not valid
  // UTF-8 does count as a letter and shows as U+FFFD.
  for (const Case& c : cases) EXPECT_EQ(assignee_initials(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace quillmere::plugins::task_card
