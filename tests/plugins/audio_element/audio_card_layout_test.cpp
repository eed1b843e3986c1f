// The card layout as pure functions: proportions, the title and its wrapping, the time text.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "layout/audio_card_layout.hpp"

namespace quillmere::plugins::audio_element {
namespace {

constexpr float near = 1e-3f;

// The values fit together: the text width is 300 - 64.8 - 18 = 217.2, and the content height
// equals the text column's 35.778, which is more than the button's diameter of 34.8.
TEST(AudioCardLayout, AWidthOf300GivesTheCardsProportions) {
  const AudioCardLayout one = audio_card_layout(300.0f, 1);
  EXPECT_NEAR(one.pad, 18.0f, near);
  EXPECT_NEAR(one.radius, 17.4f, near);
  EXPECT_NEAR(one.bar_half, 4.2f, near);
  EXPECT_NEAR(one.gap_bar, 15.0f, near);
  EXPECT_NEAR(one.left, 64.8f, near);
  EXPECT_NEAR(one.text_width, 217.2f, near);
  EXPECT_NEAR(one.title_font_size, 15.6f, near);
  EXPECT_NEAR(one.time_font_size, 11.4f, near);
  EXPECT_NEAR(one.title_block_height, 20.28f, near);
  EXPECT_NEAR(one.title_time_gap, 1.248f, near);
  EXPECT_NEAR(one.text_column_height, 35.778f, near);
  EXPECT_NEAR(one.content_height, 35.778f, near);
  EXPECT_EQ(title_chars_per_line(300.0f), 25u);

  struct Case {
    std::size_t lines;
    float height;
  };
  // Each further title line adds 20.28: 95.178 + 20.28 = 115.458, and five more than one give
  // 196.578. Seven lines give the same height as six, because the count is capped there.
  for (const Case c : {Case{1, 95.178f}, Case{2, 115.458f}, Case{6, 196.578f}, Case{7, 196.578f}}) {
    SCOPED_TRACE(c.lines);
    EXPECT_NEAR(audio_card_layout(300.0f, c.lines).height, c.height, near);
  }
}

// The local frame has its origin at the card's centre with y pointing down, so the edges are at x
// = ±150 and y = ±47.589. The bar starts at -150 + 18 = -132, its centre is at 47.589 - 18 - 4.2 =
// 25.389, and the texts start at -150 + 64.8 = -85.2.
TEST(AudioCardLayout, PlacesTheButtonBarAndTextsInTheLocalFrame) {
  const AudioCardLayout layout = audio_card_layout(300.0f, 1);
  EXPECT_NEAR(layout.button_centre().x, -114.6f, near);
  EXPECT_NEAR(layout.button_centre().y, -11.7f, near);
  EXPECT_NEAR(layout.bar_start_x(), -132.0f, near);
  EXPECT_NEAR(layout.bar_centre_y(), 25.389f, near);
  EXPECT_NEAR(layout.bar_length(), 264.0f, near);
  EXPECT_NEAR(layout.title_origin().x, -85.2f, near);
  EXPECT_NEAR(layout.title_origin().y, -17.421f, near);
  EXPECT_NEAR(layout.time_origin().x, -85.2f, near);
  EXPECT_NEAR(layout.time_origin().y, 0.831f, near);
}

// Lengths that would come out zero, negative or not a number are held at 1, so a later division by
// the bar's length stays defined. The comparisons can be exact because 1 is the floor itself and
// not a computed value.
TEST(AudioCardLayout, NarrowAndUnusableWidthsStillGiveAUsableLayout) {
  struct Case {
    const char* name;
    float width;
  };
  for (const Case c : {Case{"zero", 0.0f}, Case{"negative", -50.0f}, Case{"not a number", std::nanf("")}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(title_chars_per_line(c.width), 1u);
    const AudioCardLayout layout = audio_card_layout(c.width, 1);
    EXPECT_EQ(layout.bar_length(), 1.0f);
    EXPECT_EQ(layout.text_width, 1.0f);
  }
  EXPECT_EQ(title_chars_per_line(1.0e30f), 25u) << "the count depends on proportions only";
}

TEST(AudioCardTitle, FileNameElseTheAddressesLastSegment) {
  struct Case {
    const char* name;
    const char* filename;
    const char* url;
    const char* title;
  };
  // A file name with any visible character is used exactly as given, spaces included. A blank one,
  // Unicode spaces counted, gives way to the part of the address after the last slash and before
  // the query. An address ending in a slash leaves an empty title.
  const Case cases[] = {
      {"file name", "Колокольчик.wav", "https://x/y.mp3", "Колокольчик.wav"},
      {"file name kept untrimmed", " a.mp3 ", "u", " a.mp3 "},
      {"blank file name", "  ", "https://files/a/track01.mp3?sig=x", "track01.mp3"},
      {"ideographic space is blank", "\u3000", "https://files/b.ogg", "b.ogg"},
      {"address without slash", "", "song.mp3?x=1", "song.mp3"},
      {"address ending in a slash", "", "https://files/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(audio_card_title(c.filename, c.url), c.title);
  }
}

// Keeps empty pieces, so an empty string gives one empty line. That matches wrap_title, which
// counts one line for a title without words.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

TEST(AudioCardTitle, WrapsWholeWordsAndCutsLongOnes) {
  const std::string word60(60, 'a');
  const std::string fill(25, 'b');
  // Eight words of 25 characters, each filling a line by itself, which is two lines more than a
  // title may keep.
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += (i ? " " : "") + fill;
  struct Case {
    const char* name;
    std::string title;
    std::vector<std::string> lines;
    std::string text;
  };
  // An empty text field means that the lines alone are compared. In the long-word cases 60
  // characters split into 25, 25 and 10, and the word after "hi" starts on a line of its own. "Ж"
  // takes two bytes, so its 25-character word has 26 bytes and must still stay whole.
  const std::vector<Case> cases = {
      {"one line", "track01.mp3", {"track01.mp3"}, "track01.mp3"},
      {"words joined by one space", "  my \t first\nsong ", {"my first song"}, "my first song"},
      {"words moved to the next line", "aaaaaaaaaa bbbbbbbbbb cccccccccc", {"aaaaaaaaaa bbbbbbbbbb", "cccccccccc"}, ""},
      {"exactly a line", std::string(25, 'x'), {std::string(25, 'x')}, ""},
      {"a long word in three", word60, {std::string(25, 'a'), std::string(25, 'a'), std::string(10, 'a')}, ""},
      {"a long word after a short one", "hi " + std::string(30, 'z'), {"hi", std::string(25, 'z'), "zzzzz"}, ""},
      {"no words", "   ", {""}, ""},
      {"empty", "", {""}, ""},
      {"characters, not bytes", std::string(12, ' ') + "Ж" + std::string(24, 'x'), {"Ж" + std::string(24, 'x')}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts non-empty to show that wrap_title replaces the string and doesn't append to it.
    std::string text = "left over";
    const std::size_t count = wrap_title(c.title, 25, text);
    EXPECT_EQ(lines_of(text), c.lines);
    EXPECT_EQ(count, c.lines.size());
    if (!c.text.empty()) {
      EXPECT_EQ(text, c.text);
    }
  }

  std::string text;
  EXPECT_EQ(wrap_title(eight, 25, text), 6u) << "eight full lines keep six";
  std::string six_lines;
  for (int i = 0; i < 6; ++i) six_lines += (i ? "\n" : "") + fill;
  // The ellipsis is added after the sixth line's 25 characters, not put in place of the last one.
  EXPECT_EQ(text, six_lines + "\u2026");
  EXPECT_EQ(wrap_title(std::string(100000, 'q'), 1, text), 6u) << "a line a character stops after six";
  EXPECT_EQ(text, "q\nq\nq\nq\nq\nq\u2026");
}

TEST(AudioCardTime, MinutesAndSecondsOfWholeSeconds) {
  struct Case {
    float seconds;
    const char* text;
  };
  // Fractions are cut, not rounded, so 65.9 shows second 5. Minutes don't roll over into hours:
  // 3725 = 62 * 60 + 5. Negative and NaN values count as zero, and infinity is held at 4294967295
  // seconds, which is 71582788 * 60 + 15.
  const Case cases[] = {
      {0.0f, "00:00"},     {65.9f, "01:05"},  {3725.0f, "62:05"},
      {-4.0f, "00:00"},    {std::nanf(""), "00:00"},
      {6000.0f, "100:00"}, {std::numeric_limits<float>::infinity(), "71582788:15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(format_duration(c.seconds), c.text);
  }
  std::string text;
  format_time_text(65.9f, 3725.0f, text);
  EXPECT_EQ(text, "01:05 / 62:05");
}

// Shows the order scale, turn, move. (10, 1) scaled by (2, 3) is (20, 3), a quarter turn makes it
// (-3, 20), and the card's place brings it to (97, 70). Turning before scaling would give a
// different point.
TEST(AudioCardGeometry, LocalPointsGoThroughTheCardsScaleTurnAndPlace) {
  const core::Transform card{{100, 50}, {2, 3}, static_cast<float>(M_PI / 2), 0};
  const core::Vec2 point = card_world_point(card, {10, 1});
  EXPECT_NEAR(point.x, 100 - 3, 1e-4f);
  EXPECT_NEAR(point.y, 50 + 20, 1e-4f);
}

}  // namespace
}  // namespace quillmere::plugins::audio_element
