/*
 * Checks what a text content holds when only its text and size are given, and how its bold and
 * italic flags combine into one style number.
 */
#include "quillmere/core/text/text_content.hpp"

#include <gtest/gtest.h>

namespace {

using quillmere::core::text::TextContent;

TEST(TextContent, BuildersFillTheDefaults) {
  const TextContent content = TextContent("Привет", 18.0f).with_font_id("inter");
  EXPECT_EQ(content.text, "Привет");
  EXPECT_EQ(content.font_size, 18.0f);
  EXPECT_EQ(content.font_id, "inter");
  EXPECT_EQ(content.color, (std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_FALSE(content.z || content.extra_color || content.pivot);
  EXPECT_EQ(content.extra_line_spacing, 0.0f);
  EXPECT_FALSE(content.bold || content.italic || content.fixed_screen_size);
  // The constructor and default_font_id() are each compared with the literal, so changing one
  // without the other fails here.
  EXPECT_EQ(TextContent("x", 1.0f).font_id, "roboto");
  EXPECT_EQ(TextContent::default_font_id(), "roboto");
}

TEST(TextContent, StyleIsItalicTimesTwoPlusBold) {
  TextContent content("a", 10.0f);
  EXPECT_EQ(content.style(), 0u);
  content.bold = true;
  EXPECT_EQ(content.style(), 1u);
  // Bold is still set, so this is 2 + 1 = 3.
  content.italic = true;
  EXPECT_EQ(content.style(), 3u);
  content.bold = false;
  EXPECT_EQ(content.style(), 2u);
}

}  // namespace
