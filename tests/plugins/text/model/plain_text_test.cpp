/*
 * Checks that plain text turns into one unstyled paragraph per line and replaces whatever blocks a
 * text box had. The tests set the text, in place or on a box passed by value, then flatten the
 * blocks back to strings for comparison. The flattening helper also fails the running test on
 * lists and styled spans, so a matching string list proves the structure too.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/model/plain_text.hpp"

namespace {

namespace core_text = quillmere::core::text;
using quillmere::plugins::text::set_plain_text;
using quillmere::plugins::text::with_plain_text;

// Each block's text when every block is a paragraph of unstyled spans; a list or a styled span fails.
std::vector<std::string> paragraph_texts(const core_text::Blocks& blocks) {
  std::vector<std::string> texts;
  for (const core_text::TextBlock& block : blocks) {
    const auto* paragraph = std::get_if<core_text::Paragraph>(&block);
    if (paragraph == nullptr) {
      // A non-fatal failure is used because gtest's fatal assertions cannot return from a function
      // with a result; the skipped block also leaves the list one entry short.
      ADD_FAILURE() << "a block that is not a paragraph";
      continue;
    }
    std::string text;
    for (const core_text::TextSpan& span : paragraph->spans) {
      EXPECT_EQ(span.style, core_text::SpanStyle{}) << "a styled span in " << text;
      text += span.text;
    }
    texts.push_back(text);
  }
  return texts;
}

// Only the line feed separates, so n line feeds give n + 1 paragraphs: "a\n\nb" has two and gives
// three, and an empty text still gives one.
TEST(SetPlainText, OneParagraphPerLine) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> paragraphs;
  } cases[] = {
      {"an empty line in the middle is kept", "a\n\nb", {"a", "", "b"}},
      {"a trailing newline gives an empty last paragraph", "a\n", {"a", ""}},
      {"an empty text is one empty paragraph", "", {""}},
      {"a bullet marker is text, not a list", "\u2022 item", {"\u2022 item"}},
      {"a carriage return stays in its line", "a\r\nb", {"a\r", "b"}},
  };
  for (const Case& c : cases) {
    core_text::TextBoxContent box(100.0f);
    set_plain_text(box, c.text);
    EXPECT_EQ(paragraph_texts(box.blocks), c.paragraphs) << c.name;
  }
}

TEST(SetPlainText, ReplacesStyledListBlocksAndMarksTheLayoutDirty) {
  core_text::TextBoxContent box(100.0f);
  core_text::SpanStyle bold;
  bold.bold = true;
  // A styled list item and a second block make sure that both the old structure and the old style
  // disappear, not just the old words.
  box.blocks.push_back(core_text::BulletList{{core_text::ListItem{{core_text::TextSpan::with_style("old", bold)}}}});
  box.blocks.push_back(core_text::Paragraph{{core_text::TextSpan::plain("older")}});
  // Cleared first so that the flag found set at the end can only come from set_plain_text.
  box.layout_dirty = false;

  set_plain_text(box, "new");

  EXPECT_EQ(paragraph_texts(box.blocks), std::vector<std::string>{"new"});
  EXPECT_EQ(core_text::blocks_to_plain_text(box.blocks), "new");
  EXPECT_TRUE(box.layout_dirty);
}

TEST(WithPlainText, BuildsTheBoxAndKeepsItsOtherSettings) {
  // Width 42 and the font id differ from the defaults, so a box rebuilt from scratch would be
  // noticed.
  core_text::TextBoxContent built = with_plain_text(core_text::TextBoxContent(42.0f).with_font_id("inter"), "x\ny");
  EXPECT_EQ(paragraph_texts(built.blocks), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(built.width, 42.0f);
  EXPECT_EQ(built.font_id, "inter");
  EXPECT_TRUE(built.layout_dirty);
}

}  // namespace
