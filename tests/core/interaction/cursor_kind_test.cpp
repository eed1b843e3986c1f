/*
 * Checks the CSS names of cursor kinds, the equality of custom and named cursors, and the numeric
 * tags of preview items.
 */
#include "quillmere/core/interaction/cursor_kind.hpp"

#include <gtest/gtest.h>

#include "quillmere/core/interaction/preview_item.hpp"

namespace {

using quillmere::core::CursorKind;

TEST(CursorKind, NamedKindsHaveTheirCssNames) {
  struct Case {
    CursorKind::Named kind;
    const char* css;
  };
  const Case cases[] = {
      {CursorKind::Named::Default, "default"},        {CursorKind::Named::Pointer, "pointer"},
      {CursorKind::Named::Crosshair, "crosshair"},    {CursorKind::Named::Move, "move"},
      {CursorKind::Named::Grab, "grab"},              {CursorKind::Named::Grabbing, "grabbing"},
      {CursorKind::Named::EwResize, "ew-resize"},     {CursorKind::Named::NsResize, "ns-resize"},
      {CursorKind::Named::NeswResize, "nesw-resize"}, {CursorKind::Named::NwseResize, "nwse-resize"},
      {CursorKind::Named::Text, "text"},              {CursorKind::Named::NotAllowed, "not-allowed"},
  };
  for (const auto& c : cases) EXPECT_EQ(CursorKind(c.kind).css_name(), c.css) << c.css;
  // A cursor made without arguments has the same CSS name as the named default kind.
  EXPECT_EQ(CursorKind().css_name(), "default");
}

TEST(CursorKind, CustomNeverEqualsNamedOfTheSameCssName) {
  const auto custom = CursorKind::custom("pointer");
  EXPECT_EQ(custom.css_name(), "pointer");
  // Both sides give the CSS name pointer, so comparing names would call them equal; the comparison
  // also has to consider which form the cursor has.
  EXPECT_NE(custom, CursorKind(CursorKind::Named::Pointer));
  EXPECT_EQ(custom, CursorKind::custom("pointer"));
  // Custom text is compared exactly, so a trailing space makes a different cursor.
  EXPECT_NE(custom, CursorKind::custom("pointer "));
}

TEST(PreviewItem, TagsFollowKindOrder) {
  using namespace quillmere::core;
  // The expected tags are 0, 6, 10 and 15, spread over the kinds, so inserting or moving a kind
  // ahead of one of these shifts its number and fails here.
  EXPECT_EQ(preview_tag(PreviewItem{preview::Marquee{}}), 0);
  EXPECT_EQ(preview_tag(PreviewItem{preview::SelectionFrame{}}), 6);
  EXPECT_EQ(preview_tag(PreviewItem{preview::EntityOutline{}}), 10);
  EXPECT_EQ(preview_tag(PreviewItem{preview::Dot{}}), 15);
}

}  // namespace
