/*
 * Checks how a mind-map node's data becomes a title box, a fitted size and a drawn outline. The
 * sync step copies title and font settings from the node into its text box, the refresh step lays
 * the box out and writes the fitted width and height back to both, and the styling step derives
 * geometry, fill, stroke and bounds. Sizes scale with s, the font size divided by 18. Many tests
 * clear the world's change sets just before a call, so that what is recorded afterwards comes from
 * that call alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "fonts/published_store.hpp"
#include "mind_map_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

using nlohmann::json;
namespace ct = core::text;

// The readers return copies, so a value taken before a write can still be compared with the state
// after it.
class MindMapRefresh : public testing::MindMapWorld {
 protected:
  MindMapNode node_of(core::Entity entity) const { return *get_mind_map_node(world, entity); }
  ct::TextBoxContent box_of(core::Entity entity) const { return *world.get<ct::TextBoxContent>(entity); }
  std::string box_text(core::Entity entity) const { return ct::blocks_to_plain_text(box_of(entity).blocks); }

  // A root node with the given keys and its title box.
  core::Entity titled(json keys) {
    // A node made by node() alone has no text box; the sync creates it. Tests that need the case
    // without a box call node() directly.
    const core::Entity entity = node(std::nullopt, std::nullopt, std::move(keys));
    sync_node_title_text_box(world, entity);
    return entity;
  }

  void set_editing(core::Entity entity, bool editing) { world.get_mut<ct::TextBoxContent>(entity)->is_editing = editing; }
};

// ---- Title box ----

TEST_F(MindMapRefresh, TitleBoxTakesItsSizesFromTheNode) {
  struct Case {
    const char* name;
    json keys;
    float font, width, height, padding;
  };
  // The box is the node less 44 s in width and 20 s in height, and the padding is 0.08 of the font
  // size. At font 18 that gives 60 - 44 = 16, 42 - 20 = 22 and 1.44. At font 36 the width would be
  // 60 - 88 = -28 and is raised to 1. Font 500 is cut to 144, so s is 8 and the width 600 - 352 =
  // 248. At font 6 the padding would be 0.48 and is raised to 1. Font 0 takes the default 18, not
  // the lower bound 6.
  const Case cases[] = {
      {"font 18", {{"width", 60}, {"height", 42}, {"fontSize", 18}}, 18.0f, 16.0f, 22.0f, 1.44f},
      {"font 36", {{"width", 60}, {"height", 42}, {"fontSize", 36}}, 36.0f, 1.0f, 2.0f, 2.88f},
      {"font 0 counts as 18", {{"width", 60}, {"height", 42}, {"fontSize", 0}}, 18.0f, 16.0f, 22.0f, 1.44f},
      {"font 500 counts as 144", {{"width", 600}, {"height", 400}, {"fontSize", 500}}, 144.0f, 248.0f, 240.0f,
       11.52f},
      {"font 3 counts as 6", {{"width", 60}, {"height", 42}, {"fontSize", 3}}, 6.0f, 60.0f - 44.0f / 3.0f,
       42.0f - 20.0f / 3.0f, 1.0f},
  };
  for (const auto& c : cases) {
    const core::Entity entity = titled(c.keys);
    const auto box = box_of(entity);
    EXPECT_FLOAT_EQ(box.font_size, c.font) << c.name;
    EXPECT_FLOAT_EQ(box.effective_font_size, c.font) << c.name;
    EXPECT_NEAR(box.width, c.width, 1e-4) << c.name;
    ASSERT_TRUE(box.height) << c.name;
    EXPECT_NEAR(*box.height, c.height, 1e-4) << c.name;
    EXPECT_NEAR(box.padding, c.padding, 1e-5) << c.name;
    EXPECT_TRUE(box.centered) << c.name;
    EXPECT_EQ(box.alignment, ct::TextAlign::Center) << c.name;
    EXPECT_EQ(box.vertical_align, ct::VerticalAlign::Center) << c.name;
  }
}

TEST_F(MindMapRefresh, ANewTitleBoxIsDirtyMarkedAndHoldsTheTitle) {
  const core::Entity entity = node(std::nullopt, std::nullopt, {{"title", "Идеи\nПлан"}});
  // Drops the records left by making the node, so the check at the end can only be met by the sync
  // inserting the box.
  world.changes.clear();
  sync_node_title_text_box(world, entity);
  const auto box = box_of(entity);
  EXPECT_EQ(box_text(entity), "Идеи\nПлан");
  EXPECT_EQ(box.blocks.size(), 2u) << "one paragraph per line";
  EXPECT_TRUE(box.layout_dirty);
  EXPECT_FLOAT_EQ(box.color.r, 0.10f);
  EXPECT_FLOAT_EQ(box.color.a, 1.0f);
  EXPECT_TRUE(world.changes.changed_entities_of<ct::TextBoxContent>().contains(entity));
}

TEST_F(MindMapRefresh, AnUnchangedNodeSetsNothingOnItsBox) {
  const core::Entity entity = titled({{"title", "Root"}});
  // The flag is lowered by hand because a new box starts dirty; if it is up afterwards, the sync
  // raised it.
  world.get_mut<ct::TextBoxContent>(entity)->layout_dirty = false;
  world.changes.clear();
  sync_node_title_text_box(world, entity);
  EXPECT_FALSE(box_of(entity).layout_dirty);
  EXPECT_TRUE(world.changes.is_clean());
}

TEST_F(MindMapRefresh, ABoxChangedInPlaceIsDirtyButNotMarked) {
  const core::Entity entity = titled({{"title", "Root"}});
  world.get_mut<ct::TextBoxContent>(entity)->layout_dirty = false;
  // Only the width differs now, and the box must follow it to 100 - 44 = 56. An in-place update
  // raises the layout flag but stays out of the change sets, unlike the insertion of a new box.
  world.get_mut<MindMapNode>(entity)->width = 100.0f;
  world.changes.clear();
  sync_node_title_text_box(world, entity);
  EXPECT_FLOAT_EQ(box_of(entity).width, 56.0f);
  EXPECT_TRUE(box_of(entity).layout_dirty);
  EXPECT_TRUE(world.changes.is_clean());

  world.get_mut<ct::TextBoxContent>(entity)->layout_dirty = false;
  world.get_mut<MindMapNode>(entity)->title = "Корень";
  sync_node_title_text_box(world, entity);
  EXPECT_EQ(box_text(entity), "Корень");
  EXPECT_TRUE(box_of(entity).layout_dirty);
}

TEST_F(MindMapRefresh, ABoxBeingEditedKeepsItsTypedText) {
  const core::Entity entity = titled({{"title", "Root"}});
  {
    // The node's title stays \"Root\" while the box says \"Typed\", so a sync that ignored
    // is_editing would overwrite the text being typed.
    auto box = world.get_mut<ct::TextBoxContent>(entity);
    box->is_editing = true;
    box->blocks = ct::blocks_from_plain_text("Typed");
    box->layout_dirty = false;
  }
  sync_node_title_text_box(world, entity);
  EXPECT_EQ(box_text(entity), "Typed");
  EXPECT_FALSE(box_of(entity).layout_dirty) << "nothing else changed";

  // Editing protects the text only: sizes still flow from the node to the box, and the new font
  // size calls for a new layout.
  world.get_mut<MindMapNode>(entity)->font_size = 36.0f;
  sync_node_title_text_box(world, entity);
  EXPECT_EQ(box_text(entity), "Typed");
  EXPECT_FLOAT_EQ(box_of(entity).font_size, 36.0f);
  EXPECT_TRUE(box_of(entity).layout_dirty);

  // The opposite direction of the sync: the typed text goes from the box into the node's title.
  take_title_from_text_box(world, entity);
  EXPECT_EQ(node_of(entity).title, "Typed");
}

TEST_F(MindMapRefresh, TakingTheTitleNeedsABoxAndMarksNothing) {
  const core::Entity bare = node(std::nullopt, std::nullopt, {{"title", "Kept"}});
  take_title_from_text_box(world, bare);
  EXPECT_EQ(node_of(bare).title, "Kept");

  const core::Entity entity = titled({{"title", "Old"}});
  // The box is not being edited here, so taking the title does not depend on that flag. As nothing
  // is marked, a caller that wants the new title recorded as a change has to mark the node itself.
  world.get_mut<ct::TextBoxContent>(entity)->blocks = ct::blocks_from_plain_text("New");
  world.changes.clear();
  take_title_from_text_box(world, entity);
  EXPECT_EQ(node_of(entity).title, "New");
  EXPECT_TRUE(world.changes.is_clean());
}

// ---- Fitting ----

class MindMapFit : public MindMapRefresh {
 protected:
  // Widths are measured with these fonts; without a published store the refresh fits only the
  // height.
  void SetUp() override { kavelo::testing::publish_synthetic_store(world); }

  // The order matters: the sync creates the box that the refresh measures. Refreshing a node
  // without a box would size it from the font alone.
  core::Entity fitted(json keys) {
    const core::Entity entity = titled(std::move(keys));
    refresh_mind_map_node(world, entity);
    return entity;
  }

  // Reads the layout without checking it, so it may be called only after a refresh that had fonts
  // to lay the title out with.
  float widest_line(core::Entity entity) const {
    const auto box = box_of(entity);
    float widest = 0.0f;
    for (const auto& line : box.layout->lines) widest = std::fmax(widest, line.trimmed_width);
    return widest;
  }
};

TEST_F(MindMapFit, AnEmptyTitleGivesTheNarrowestNode) {
  // The narrowest width is 60 s. An empty line would need only 2 + 2.88 + 44 = 48.88 at font 18,
  // so the minimum decides; at font 36 it doubles to 120.
  EXPECT_FLOAT_EQ(node_of(fitted({{"title", ""}})).width, 60.0f);
  EXPECT_FLOAT_EQ(node_of(fitted({{"title", ""}, {"fontSize", 36}})).width, 120.0f);
}

TEST_F(MindMapFit, TheWidthFollowsTheWidestLine) {
  // The synthetic font advances letters by 0.6 of the font size: five letters at 18 are 54 wide.
  const core::Entity entity = fitted({{"title", "Hello\nAb"}});
  ASSERT_TRUE(box_of(entity).layout);
  EXPECT_NEAR(widest_line(entity), 54.0f, 1e-3);
  // Twice the padding, the widest line, the 44 between node and box and 2 units of slack: 2 + 2.88
  // + 54 + 44 = 102.88. The second line, \"Ab\", is only 21.6 wide and has no say. The box then
  // gets 102.88 - 44 = 58.88.
  EXPECT_NEAR(node_of(entity).width, 2.0f + 2.0f * 1.44f + 54.0f + 44.0f, 1e-3);
  EXPECT_NEAR(box_of(entity).width, node_of(entity).width - 44.0f, 1e-3);
}

TEST_F(MindMapFit, NoNodeIsWiderThan360sAndItsBoxWrapsAt316s) {
  struct Case {
    const char* name;
    std::string title;
    float font;
  };
  // Sixty letters need 648 units at font 18 and 1296 at font 36, about twice the widest box of 316
  // s, and there is no space to break at, so the word itself has to be split.
  const Case cases[] = {
      {"a word longer than the widest box", std::string(60, 'a'), 18.0f},
      {"the same at font 36", std::string(60, 'a'), 36.0f},
  };
  for (const auto& c : cases) {
    const float s = c.font / 18.0f;
    const core::Entity entity = fitted({{"title", c.title}, {"fontSize", c.font}});
    const auto box = box_of(entity);
    ASSERT_TRUE(box.layout) << c.name;
    EXPECT_GT(box.layout->lines.size(), 1u) << c.name;
    // The layout's own rounding lets a line reach a hair past the inner width.
    EXPECT_LE(widest_line(entity), 316.0f * s - 2.0f * box.padding + 0.1f * s) << c.name;
    EXPECT_FLOAT_EQ(node_of(entity).width, 360.0f * s) << c.name;
    EXPECT_FLOAT_EQ(box.width, 316.0f * s) << c.name;
    ASSERT_TRUE(box.height) << c.name;
    // Box height is node height less 20 s, and node height is 20 s plus the content, so the box
    // ends up as high as its laid-out text.
    EXPECT_NEAR(*box.height, node_of(entity).height - 20.0f * s, 1e-3) << c.name;
    EXPECT_NEAR(node_of(entity).height, 20.0f * s + box.layout->content_height, 1e-3) << c.name;
  }
}

TEST_F(MindMapFit, HeightIsOneLineWithPaddingAtLeast) {
  struct Case {
    const char* name;
    float content_height;
    float start_height;
    float expected;
  };
  // The lowest height at font 18: 20 around the box, one line of 18 and the padding twice, 40.88
  // in total.
  const float line = 20.0f + 18.0f + 2.0f * 1.44f;
  // The height wanted is 20 plus the content, but at least one line: content 5 gives 40.88,
  // content 50 gives 70. A start of 40.48 is 0.4 away and stays; a start of 40.28 is 0.6 away and
  // is replaced. This dead band keeps tiny differences from being written.
  const Case cases[] = {
      {"low layout", 5.0f, 42.0f, line},
      {"tall layout", 50.0f, 42.0f, 70.0f},
      {"within half a unit is kept", 5.0f, line - 0.4f, line - 0.4f},
      {"beyond half a unit is written", 5.0f, line - 0.6f, line},
  };
  for (const auto& c : cases) {
    // The helpers work on the fixture's own world, so the bare one is swapped in for them and
    // swapped out again at the end of each round.
    core::WorldContext bare;
    std::swap(world, bare);  // no font store here
    const core::Entity entity = titled({{"height", c.start_height}});
    {
      auto box = world.get_mut<ct::TextBoxContent>(entity);
      // A handmade layout fixes the content height to the number in the case, independent of fonts
      // and text.
      box->layout = ct::CachedTextLayout{};
      box->layout->content_height = c.content_height;
    }
    fit_mind_map_node_height(world, entity);
    EXPECT_NEAR(node_of(entity).height, c.expected, 1e-4) << c.name;
    std::swap(world, bare);
  }
}

TEST_F(MindMapFit, WithoutABoxTheSizeComesFromTheFontAlone) {
  // The stored width of 200 must not survive. With s = 2 the node falls back to the narrowest
  // width, 120, and to one line's height, 40 + 36 + 5.76 = 81.76.
  const core::Entity entity = node(std::nullopt, std::nullopt, {{"width", 200}, {"fontSize", 36}});
  refresh_mind_map_node(world, entity);
  EXPECT_FLOAT_EQ(node_of(entity).width, 120.0f);
  EXPECT_NEAR(node_of(entity).height, 40.0f + 36.0f + 2.0f * 2.88f, 1e-4);
}

TEST_F(MindMapFit, WithoutAFontStoreOnlyTheHeightIsFitted) {
  core::WorldContext bare;
  std::swap(world, bare);
  const core::Entity entity = titled({{"title", "Hello"}, {"width", 200}});
  refresh_mind_map_node(world, entity);
  // With no way to measure the title, the stored width is kept instead of being replaced by a
  // guess; the height needs no measuring and drops to the one-line value of 40.88.
  EXPECT_FLOAT_EQ(node_of(entity).width, 200.0f);
  EXPECT_NEAR(node_of(entity).height, 20.0f + 18.0f + 2.0f * 1.44f, 1e-4);
  std::swap(world, bare);
}

TEST_F(MindMapFit, WhileEditingASmallShrinkIsNotTaken) {
  struct Case {
    const char* name;
    const char* direction;
    const char* side;
    float extra_width;  // how much wider the node is than its title needs
    bool shrinks;
    float moved_x;
  };
  // The position is the node's centre, so losing 4 units of width moves each edge in by 2. A left
  // node shifts by +2 to hold its right edge and a right node by -2 to hold its left one. The
  // cases place the threshold for shrinking between 2 and 4 units at font 18 without pinning it
  // down.
  const Case cases[] = {
      {"2 units kept", "horizontal", "left", 2.0f, false, 0.0f},
      {"4 units shrink, left keeps its right edge", "horizontal", "left", 4.0f, true, 2.0f},
      {"4 units shrink, right keeps its left edge", "horizontal", "right", 4.0f, true, -2.0f},
      {"a vertical map moves nothing", "vertical", "left", 4.0f, true, 0.0f},
  };
  for (const auto& c : cases) {
    const core::Entity root = titled({{"title", "Root"}, {"direction", c.direction}});
    const core::Entity child = node(root, root, {{"title", "Hello"}, {"side", c.side}, {"x", 100}, {"y", 0}});
    sync_node_title_text_box(world, child);
    refresh_mind_map_node(world, child);
    // This first fit, made outside editing, supplies the width the title needs. The expected
    // positions count from x = 100, so it must not shift the node.
    const float fitted_width = node_of(child).width;

    world.get_mut<MindMapNode>(child)->width = fitted_width + c.extra_width;
    set_editing(child, true);
    world.get_mut<ct::TextBoxContent>(child)->layout_dirty = true;
    refresh_mind_map_node(world, child);
    EXPECT_NEAR(node_of(child).width, c.shrinks ? fitted_width : fitted_width + c.extra_width, 1e-3) << c.name;
    EXPECT_NEAR(position(child).x, 100.0f + c.moved_x, 1e-3) << c.name;
  }
}

TEST_F(MindMapFit, ANodeGrowsAsItsTitleIsTyped) {
  const core::Entity entity = fitted({{"title", "Ab"}});
  const float before = node_of(entity).width;
  set_editing(entity, true);
  {
    auto box = world.get_mut<ct::TextBoxContent>(entity);
    // Only the box gets the new text; the node's title is still \"Ab\". The fit therefore has to
    // measure the box, not the title.
    box->blocks = ct::blocks_from_plain_text("Abcdef");
    box->layout_dirty = true;
  }
  refresh_mind_map_node(world, entity);
  // Four more letters of 10.8 each add 43.2, taking the width from 70.48 to 113.68. Both are above
  // the minimum of 60, so the whole growth shows.
  EXPECT_NEAR(node_of(entity).width, before + 4.0f * 10.8f, 1e-3);
}

TEST_F(MindMapFit, AChangedTitleIsMeasuredAgain) {
  const core::Entity entity = fitted({{"title", "Ab"}});
  refresh_mind_map_node(world, entity);
  world.get_mut<MindMapNode>(entity)->title = "Abcdef";
  // The refresh measures the box, so a title written to the node has to be synced into it first.
  sync_node_title_text_box(world, entity);
  refresh_mind_map_node(world, entity);
  EXPECT_NEAR(widest_line(entity), 6.0f * 10.8f, 1e-3);
  EXPECT_NEAR(node_of(entity).width, 2.0f + 2.88f + 6.0f * 10.8f + 44.0f, 1e-3);

  world.get_mut<MindMapNode>(entity)->font_size = 36.0f;
  sync_node_title_text_box(world, entity);
  refresh_mind_map_node(world, entity);
  // Every part of the sum scales with the font, so doubling it doubles the width from 113.68 to
  // 227.36.
  EXPECT_NEAR(node_of(entity).width, 2.0f * (2.0f + 2.88f + 6.0f * 10.8f + 44.0f), 1e-2) << "a new font size";
}

TEST_F(MindMapFit, ASecondRefreshRecordsNothing) {
  for (const char* shape : {"rounded", "rect", "square", "none"}) {
    const core::Entity entity = fitted({{"title", "Settled\nnode"}, {"shape", shape}});
    world.changes.clear();
    // Refresh and sync both write sizes to the box. Running them in turn on a settled node shows
    // that they agree; if they did not, each frame would undo the last and the map would never
    // come to rest.
    refresh_mind_map_node(world, entity);
    sync_node_title_text_box(world, entity);
    EXPECT_TRUE(world.changes.is_clean()) << shape;
    EXPECT_FALSE(box_of(entity).layout_dirty) << shape;
  }
}

TEST_F(MindMapFit, ARefreshAfterOtherInsertsStillRecordsNothing) {
  const core::Entity entity = fitted({{"title", "Settled"}, {"shape", "rect"}});
  refresh_mind_map_node(world, entity);
  // Any insert anywhere makes the next refresh look at everything again; it must still find nothing to do.
  (void)world.insert_component(world.spawn(), core::Transform{});
  world.changes.clear();
  refresh_mind_map_node(world, entity);
  EXPECT_TRUE(world.changes.is_clean());
}

TEST_F(MindMapFit, AnOutlineReplacedFromOutsideIsPutBack) {
  const core::Entity entity = fitted({{"title", "Settled"}, {"branchColor", "#22C55E"}});
  refresh_mind_map_node(world, entity);
  // Copies of the settled outline. The node's own data does not change below, so the refresh can
  // notice the replaced components only by looking at them, not at the node.
  const core::Fill fill = *world.get<core::Fill>(entity);
  const core::Geometry geometry = *world.get<core::Geometry>(entity);
  (void)world.insert_component(entity, core::Fill::solid_color({1, 0, 0, 1}));
  (void)world.insert_component(entity, core::Geometry{});
  refresh_mind_map_node(world, entity);
  EXPECT_EQ(*world.get<core::Fill>(entity), fill);
  EXPECT_EQ(*world.get<core::Geometry>(entity), geometry);
}

TEST_F(MindMapFit, ATitleLaidOutByTheTextSystemFirstIsMeasuredAgain) {
  const core::Entity entity = fitted({{"title", "Ab"}});
  refresh_mind_map_node(world, entity);
  world.get_mut<MindMapNode>(entity)->title = "Abcdef";
  sync_node_title_text_box(world, entity);
  {
    // The text pass of the frame may lay the box out before the mind-map refresh comes round.
    const auto* shared = world.resource<text::SharedFontLoader>();
    // The inner scope ends the borrow of the shared fonts before the refresh below runs.
    auto fonts = shared->borrow_mut();
    ASSERT_TRUE(text::sync_text_box(entity, world, *fonts));
  }
  // The text system has already lowered the flag, so the refresh cannot rely on it to learn that
  // the title was laid out anew and needs fitting.
  ASSERT_FALSE(box_of(entity).layout_dirty);
  refresh_mind_map_node(world, entity);
  EXPECT_NEAR(node_of(entity).width, 2.0f + 2.88f + 6.0f * 10.8f + 44.0f, 1e-3);
}

TEST_F(MindMapFit, TheExternalEditorTakingTheBoxHidesTheOutlineOfANodeAtRest) {
  const core::Entity entity = fitted({{"title", "Settled"}});
  refresh_mind_map_node(world, entity);
  // Neither the node nor its text changes, only this flag, and the refresh must still restyle the
  // outline, both when the flag goes up and when it goes down.
  world.get_mut<ct::TextBoxContent>(entity)->js_editing = true;
  refresh_mind_map_node(world, entity);
  EXPECT_EQ(world.get<core::Stroke>(entity)->width, 0.0f);
  world.get_mut<ct::TextBoxContent>(entity)->js_editing = false;
  refresh_mind_map_node(world, entity);
  EXPECT_GT(world.get<core::Stroke>(entity)->width, 0.0f);
}

TEST_F(MindMapFit, ASizeWrittenFromOutsideIsFittedAgain) {
  const core::Entity entity = fitted({{"title", "Hello"}});
  // A copy, so it keeps the fitted size while the node is overwritten with 300 x 90.
  const MindMapNode settled = node_of(entity);
  world.get_mut<MindMapNode>(entity)->width = 300.0f;
  world.get_mut<MindMapNode>(entity)->height = 90.0f;
  refresh_mind_map_node(world, entity);
  EXPECT_NEAR(node_of(entity).width, settled.width, 1e-4);
  EXPECT_NEAR(node_of(entity).height, settled.height, 1e-4);
  EXPECT_NEAR(box_of(entity).width, settled.width - 44.0f, 1e-4);
}

// ---- Outline ----

struct OutlineCase {
  const char* name;
  json keys;
  float radius;
  float stroke_width;
};

TEST_F(MindMapRefresh, OutlineRadiusAndStrokeFollowShapeAndSize) {
  // The stroke is 0.045 of the height, held between 2 s and 4 s: height 40 gives 1.8 and is raised
  // to 2, 60 gives 2.7, and 200 gives 9 and is cut to 4. A rounded corner is 18 but at most half
  // the height, so 15 for a height of 30. A square's corner is 2 s, which makes 4 at font 36.
  const OutlineCase cases[] = {
      {"rect 100 x 40", {{"shape", "rect"}, {"width", 100}, {"height", 40}}, 5.6f, 2.0f},
      {"square at font 18", {{"shape", "square"}, {"width", 100}, {"height", 40}}, 2.0f, 2.0f},
      {"square at font 36", {{"shape", "square"}, {"width", 100}, {"height", 40}, {"fontSize", 36}}, 4.0f, 4.0f},
      {"rounded 100 x 40 at font 18", {{"shape", "rounded"}, {"width", 100}, {"height", 40}}, 18.0f, 2.0f},
      {"rounded 100 x 30", {{"shape", "rounded"}, {"width", 100}, {"height", 30}}, 15.0f, 2.0f},
      {"stroke between the bounds", {{"shape", "rounded"}, {"width", 100}, {"height", 60}}, 18.0f, 2.7f},
      {"stroke at most 4 s", {{"shape", "rounded"}, {"width", 200}, {"height", 200}}, 18.0f, 4.0f},
  };
  for (const auto& c : cases) {
    const core::Entity entity = node(std::nullopt, std::nullopt, c.keys);
    style_mind_map_node_outline(world, entity);
    const auto geometry = world.get<core::Geometry>(entity);
    ASSERT_TRUE(geometry) << c.name;
    EXPECT_EQ(geometry->kind, core::Geometry::rounded_rect) << c.name;
    const MindMapNode n = node_of(entity);
    EXPECT_FLOAT_EQ(geometry->values[0], n.width) << c.name;
    EXPECT_FLOAT_EQ(geometry->values[1], n.height) << c.name;
    EXPECT_NEAR(geometry->values[2], c.radius, 1e-5) << c.name;
    EXPECT_NEAR(world.get<core::Stroke>(entity)->width, c.stroke_width, 1e-5) << c.name;
    const auto bounds = world.get<core::BoundingBox>(entity);
    // Bounds are local and centred on the origin: a 100 x 40 node runs from -50 to 50 and from -20
    // to 20.
    EXPECT_FLOAT_EQ(bounds->min.x, -n.width / 2.0f) << c.name;
    EXPECT_FLOAT_EQ(bounds->max.y, n.height / 2.0f) << c.name;
  }
}

TEST_F(MindMapRefresh, OutlineIsTintedByTheBranchColour) {
  const core::Entity entity = node(std::nullopt, std::nullopt, {{"branchColor", "#7C5CFF"}});
  style_mind_map_node_outline(world, entity);
  const auto stroke = *world.get<core::Stroke>(entity);
  EXPECT_FLOAT_EQ(stroke.color.r, 124.0f / 255.0f);
  EXPECT_FLOAT_EQ(stroke.color.g, 92.0f / 255.0f);
  EXPECT_FLOAT_EQ(stroke.color.b, 1.0f);
  EXPECT_FLOAT_EQ(stroke.color.a, 1.0f);
  const auto fill = *world.get<core::Fill>(entity);
  EXPECT_EQ(fill.gradient_kind, core::Fill::solid);
  // The fill is the branch colour mixed into white, 16 parts to 84. Red 124 / 255 is about 0.486
  // and becomes about 0.918, while a full channel stays at 1. The stroke above takes the colour
  // unmixed.
  EXPECT_FLOAT_EQ(fill.start.r, 0.84f + 0.16f * 124.0f / 255.0f);
  EXPECT_FLOAT_EQ(fill.start.g, 0.84f + 0.16f * 92.0f / 255.0f);
  EXPECT_FLOAT_EQ(fill.start.b, 1.0f);
  EXPECT_FLOAT_EQ(fill.start.a, 1.0f);
}

TEST_F(MindMapRefresh, NoOutlineIsDrawnForShapeNoneOrWhileTheExternalEditorHoldsTheBox) {
  const core::Entity none = node(std::nullopt, std::nullopt, {{"shape", "none"}, {"width", 100}, {"height", 40}});
  const core::Entity held = titled({{"shape", "rect"}});
  world.get_mut<ct::TextBoxContent>(held)->js_editing = true;
  // Two separate reasons lead to the same invisible style: the first node has the shape but no
  // text box, the second an ordinary shape whose box is held by the external editor.
  for (const core::Entity entity : {none, held}) {
    style_mind_map_node_outline(world, entity);
    EXPECT_EQ(*world.get<core::Fill>(entity), core::Fill::solid_color({0, 0, 0, 0}));
    EXPECT_EQ(world.get<core::Stroke>(entity)->width, 0.0f);
    EXPECT_EQ(world.get<core::Stroke>(entity)->color, (utils::Color{0, 0, 0, 0}));
    ASSERT_TRUE(world.get<core::Geometry>(entity)) << "the geometry stays for bounds and hit tests";
  }
  // Without an outline the geometry is still that of a rounded node, with the same corner of 18 as
  // in the 100 x 40 case above.
  EXPECT_FLOAT_EQ(world.get<core::Geometry>(none)->values[2], 18.0f);

  world.get_mut<ct::TextBoxContent>(held)->js_editing = false;
  style_mind_map_node_outline(world, held);
  EXPECT_GT(world.get<core::Stroke>(held)->width, 0.0f) << "the outline is back once the editor lets go";
}

TEST_F(MindMapRefresh, AnUnchangedOutlineRecordsNothing) {
  const core::Entity entity = node(std::nullopt, std::nullopt, {{"shape", "rect"}, {"branchColor", "#22C55E"}});
  style_mind_map_node_outline(world, entity);
  world.changes.clear();
  style_mind_map_node_outline(world, entity);
  EXPECT_TRUE(world.changes.is_clean());
}

TEST(ParseHexColorText, ReadsThreeOrSixDigitsElseTheFallback) {
  struct Case {
    const char* name;
    const char* text;
    std::array<float, 3> rgb;
  };
  // Close to #7C5CFF but not equal to it: red is 0.49 here and about 0.486 there, so the
  // comparison can tell a parsed colour from the fallback.
  constexpr std::array<float, 3> fallback = {0.49f, 0.36f, 1.0f};
  // Three digits are doubled, so 0F8 reads as 00 FF 88 and blue is 136. The count is taken after
  // trimming. The sign case has six characters left after the hash, so it can be refused only by
  // checking each character; a number parser that accepts a sign would let it through.
  const Case cases[] = {
      {"six digits", "#7C5CFF", {124.0f / 255.0f, 92.0f / 255.0f, 1.0f}},
      {"lower case, no hash", "7c5cff", {124.0f / 255.0f, 92.0f / 255.0f, 1.0f}},
      {"three digits read twice", "#0F8", {0.0f, 1.0f, 136.0f / 255.0f}},
      {"white space and hashes trimmed", "  ##22C55E\t", {34.0f / 255.0f, 197.0f / 255.0f, 94.0f / 255.0f}},
      {"five digits", "#7C5CF", fallback},
      {"eight digits", "#7C5CFF80", fallback},
      {"not a hex digit", "#7C5CFG", fallback},
      {"a sign inside", "#+C5CFF", fallback},
      {"empty", "", fallback},
      {"a colour name", "red", fallback},
  };
  for (const auto& c : cases) {
    const auto rgb = parse_hex_color_text(c.text);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(rgb[i], c.rgb[i]) << c.name << " channel " << i;
  }
}

}  // namespace
}  // namespace quillmere::plugins::mindmap_node
