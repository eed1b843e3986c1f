/*
 * Syncs a text box and checks the entities that draw it: runs, decorations, background, selection
 * bands and caret. A test spawns a box, changes its content or sends keys and pointer events,
 * syncs, then follows the ids in TextBoxLinks to the drawn components. The content carries the
 * shared state: editing leaves marks on it, such as layout_dirty or pending_click, and a following
 * sync consumes them, in some cases only the second one. Where a test must show that nothing was
 * written, it clears the change log before that sync. Expected positions follow from the synthetic
 * font's 6 units per glyph and lines of 12.
 */
#include "quillmere/plugins/text/system/text_box_sync.hpp"

#include <gtest/gtest.h>

#include "fonts/synthetic_font.hpp"
#include "plugins/text/editing/editing_fixture.hpp"
#include "plugins/text/layout/layout_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/fixed_screen_size.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/text_owner_mask.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/text/editing/text_box_editing.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"

namespace {

using namespace text_test;
namespace pt = quillmere::plugins::text;
namespace core = quillmere::core;

// Adds a font double and by-value readers to the editing world. The readers return copies, so a
// test can hold the state from before a sync and compare it with the state after.
class TextBoxSync : public TextBoxWorld {
 protected:
  // Gives the box a Transform before its first sync and returns it already drawn. The checks are
  // EXPECT because ASSERT returns without a value, which a function returning an entity can't do.
  core::Entity laid_out_box(TextBoxContent content) {
    const auto entity = spawn_box(std::move(content));
    EXPECT_TRUE(world.insert_component(entity, core::Transform{}));
    EXPECT_TRUE(pt::sync_text_box(entity, world, font));
    return entity;
  }
  core::Entity laid_out(const std::string& plain, float width = 100.0f) {
    return laid_out_box(kavelo::testing::plain_box(plain, width));
  }
  bool sync(core::Entity entity) { return pt::sync_text_box(entity, world, font); }
  // Dereferences without a check, so the box must have been synced or given links by hand first.
  // The copy keeps entity ids usable after a later sync or edit has changed the component.
  TextBoxLinks links(core::Entity entity) const { return *world.world.get<TextBoxLinks>(entity); }
  template <typename T>
  bool has(core::Entity entity) const {
    return world.world.has<T>(entity);
  }
  template <typename T>
  T get(core::Entity entity) const {
    // The component must be present: a missing one is dereferenced here and not reported as a
    // failed expectation. Absence is tested with has() instead.
    return *world.world.get<T>(entity);
  }
  // Sends one key press with only the shift modifier open to the test. The code names the key and
  // text is what it types, so Enter and the arrows pass an empty text.
  bool key(core::Entity entity, std::string_view code, std::string_view text = "", bool shift = false) {
    return pt::handle_text_box_key(world, entity, text, code, shift, false, false, false);
  }

  kavelo::testing::SyntheticFont font;
};

TEST_F(TextBoxSync, TypingThenSyncDrawsLinesRunsAndOneCaret) {
  const auto entity = laid_out("");
  pt::text_box_begin_editing(world, entity, std::nullopt);
  // Enter carries no text, so its line break has to come from the key code. The result is "ab" and
  // "c" on two lines.
  for (const auto& [code, text] : {std::pair{"KeyA", "a"}, {"KeyB", "b"}, {"Enter", ""}, {"KeyC", "c"}}) {
    ASSERT_TRUE(key(entity, code, text));
  }
  ASSERT_TRUE(sync(entity));
  ASSERT_EQ(box(entity).layout->lines.size(), 2u);
  const auto drawn = links(entity);
  // Each of the two lines has one style throughout, hence one run entity per line.
  ASSERT_EQ(drawn.run_entities.size(), 2u);
  EXPECT_EQ(get<quillmere::core::text::TextContent>(drawn.run_entities[0]).text, "ab");
  EXPECT_EQ(get<quillmere::core::text::TextContent>(drawn.run_entities[1]).text, "c");
  ASSERT_TRUE(drawn.caret_entity);
  EXPECT_TRUE(drawn.selection_entities.empty());
  // The caret stands after "c", on the second line.
  const auto caret = get<core::LineGeometry>(*drawn.caret_entity);
  // One glyph, "c", stands before the caret on its line: 1 × 6 = 6.
  EXPECT_FLOAT_EQ(caret.start.x, 6.0f);
  EXPECT_GT(caret.start.y, 5.0f);  // the first line's caret band starts above 0

  // Shift keeps the anchor after "c" while the focus steps to before it, which selects one glyph
  // on one line and so needs a single band.
  ASSERT_TRUE(key(entity, "ArrowLeft", "", true));
  ASSERT_TRUE(sync(entity));
  const auto selected = links(entity);
  ASSERT_EQ(selected.selection_entities.size(), 1u);
  EXPECT_EQ(get<core::Fill>(selected.selection_entities[0]).start, pt::selection_fill);
  // Selecting leaves the text alone, so the same run entities must still be linked, in the same
  // order.
  EXPECT_EQ(selected.run_entities, drawn.run_entities);

  // Ending the edit despawns the caret and selection entities at once, with no sync in between.
  // Their ids come from the copy taken earlier.
  pt::text_box_end_editing(world, entity);
  EXPECT_FALSE(world.world.contains(selected.selection_entities[0]));
  EXPECT_FALSE(world.world.contains(*selected.caret_entity));
}

TEST_F(TextBoxSync, DirtyMarkWithoutChangeLaysNothingOut) {
  const auto entity = laid_out("one two");
  const auto before = links(entity);
  // Drops the changes logged by the first layout, so that what the log holds below comes from the
  // second sync alone.
  world.changes.clear();
  world.world.get_mut<TextBoxContent>(entity)->layout_dirty = true;
  // Whether a layout is current is decided by its signature and not by the dirty flag, so a box
  // can be marked dirty and still be current.
  EXPECT_TRUE(pt::text_layout_is_current(world, entity));
  std::uint64_t skipped = 0;
  ASSERT_TRUE(pt::sync_text_box(entity, world, font, &skipped));
  // A skipped layout still counts as a successful sync: the call returns true, adds one to the
  // counter and clears the mark.
  EXPECT_EQ(skipped, 1u);
  EXPECT_FALSE(box(entity).layout_dirty);
  EXPECT_EQ(links(entity), before);
  EXPECT_TRUE(world.changes.changed_entities_of<quillmere::core::text::TextContent>().empty());
  EXPECT_TRUE(world.changes.changed_entities_of<TextBoxLinks>().empty());
  EXPECT_TRUE(world.changes.changed_entities_of<pt::TextLayoutSignature>().empty());
}

TEST_F(TextBoxSync, EqualRunEntitiesAreNotWritten) {
  const auto entity = laid_out("one two");
  world.changes.clear();
  // A new fill colour changes the signature, so the box is laid out again; its runs come out the same.
  world.world.get_mut<TextBoxContent>(entity)->fill_color = core::text::Color{1, 1, 1, 1};
  world.world.get_mut<TextBoxContent>(entity)->layout_dirty = true;
  EXPECT_FALSE(pt::text_layout_is_current(world, entity));
  ASSERT_TRUE(sync(entity));
  EXPECT_TRUE(world.changes.changed_entities_of<quillmere::core::text::TextContent>().empty());
  // The layout did run again, since the new fill needs an entity of its own. The empty change set
  // above therefore means the runs were compared and found equal, not that the sync stopped early.
  EXPECT_TRUE(links(entity).background_entity);
  EXPECT_TRUE(pt::text_layout_is_current(world, entity));
}

TEST_F(TextBoxSync, ClickMovesTheCaretWithoutALayout) {
  const auto entity = laid_out("abcd efgh");
  pt::text_box_begin_editing(world, entity, std::nullopt);
  ASSERT_TRUE(sync(entity));
  world.changes.clear();
  pt::text_box_pointer_down(world, entity, 13.0f, 5.0f);  // between "b" and "c"
  pt::text_box_pointer_up(world, entity);
  // The pointer calls only record the click; this sync resolves it against the layout that already
  // exists, and so leaves run content and signature unwritten.
  ASSERT_TRUE(sync(entity));
  EXPECT_EQ(box(entity).focus, (TextPosition{2, true}));
  EXPECT_FALSE(box(entity).pending_click);
  EXPECT_FALSE(box(entity).selection_dirty);
  EXPECT_TRUE(world.changes.changed_entities_of<quillmere::core::text::TextContent>().empty());
  EXPECT_TRUE(world.changes.changed_entities_of<pt::TextLayoutSignature>().empty());
  // At 6 per glyph the offsets lie at 0, 6, 12, 18, and the click at 13 is nearest to 12, which is
  // offset 2.
  EXPECT_FLOAT_EQ(get<core::LineGeometry>(*links(entity).caret_entity).start.x, 12.0f);
}

TEST_F(TextBoxSync, DragSelectsAndAVerticalMoveWaitsForTheNextSync) {
  const auto entity = laid_out("abcd\nefgh");
  pt::text_box_begin_editing(world, entity, std::nullopt);
  ASSERT_TRUE(sync(entity));
  pt::text_box_pointer_down(world, entity, 1.0f, 5.0f);
  // x = 1 is nearest to offset 0 and x = 13 to offset 2, so one sync turns press and drag into a
  // selection of "ab".
  pt::text_box_pointer_drag(world, entity, 13.0f, 5.0f);
  ASSERT_TRUE(sync(entity));
  EXPECT_EQ(box(entity).anchor.offset, 0u);
  EXPECT_EQ(box(entity).focus.offset, 2u);
  EXPECT_EQ(links(entity).selection_entities.size(), 1u);
  pt::text_box_pointer_up(world, entity);

  // Typed text drops the layout, so the line move waits for the layout the next sync makes.
  ASSERT_TRUE(key(entity, "KeyX", "x"));
  ASSERT_TRUE(key(entity, "ArrowDown"));
  // The key is accepted although the line positions aren't known yet; 1 stands for one line down
  // and is kept until a layout can answer it.
  EXPECT_EQ(box(entity).pending_vertical_move, 1);
  ASSERT_TRUE(sync(entity));  // lays out
  ASSERT_TRUE(sync(entity));  // moves
  EXPECT_FALSE(box(entity).pending_vertical_move);
  // The second line begins at offset 4, after "xcd" and the line break, and one column into it is
  // 5.
  EXPECT_EQ(box(entity).focus.offset, 5u);  // from after "x" in "xcd" to after "e" in "efgh"
}

TEST_F(TextBoxSync, ScrollChangeDefersTheClickToALayout) {
  TextBoxContent content = kavelo::testing::plain_box("a\nb\nc\nd\ne\nf");
  // A height of 25 shows two of the six lines, so a caret on the last line can't be displayed
  // without scrolling.
  content.height = 25.0f;
  content.overflow_clip = true;
  const auto entity = laid_out_box(content);
  pt::text_box_begin_editing(world, entity, std::nullopt);
  ASSERT_TRUE(sync(entity));
  // The caret goes to the end, below the visible band; the light path would have to scroll.
  {
    auto edited = world.world.get_mut<TextBoxContent>(entity);
    // Six letters and five line breaks put the end of the text at offset 11. Anchor and focus are
    // equal, so nothing is selected.
    edited->anchor = edited->focus = {11, false};
  }
  pt::text_box_pointer_down(world, entity, 1.0f, 1.0f);
  ASSERT_TRUE(sync(entity));
  // The first sync gives up the light path: it asks for a layout, clears the selection mark and
  // keeps the click. Only the second sync, which has the new layout, consumes it.
  EXPECT_TRUE(box(entity).layout_dirty);
  EXPECT_FALSE(box(entity).selection_dirty);
  EXPECT_TRUE(box(entity).pending_click);
  ASSERT_TRUE(sync(entity));
  EXPECT_FALSE(box(entity).pending_click);
}

// A sync moves the transform's scale of 2 into the content and resets the scale to 1. Width goes
// from 50 to 100 and height from 30 to 60 in both modes; the font size goes from 10 to 20 only
// with ScaleFont. Without the reset, the next sync would apply the scale a second time.
TEST_F(TextBoxSync, ScaleIsBakedIntoTheText) {
  struct Case {
    ResizeMode mode;
    float font_size;
  };
  for (const Case c : {Case{ResizeMode::ScaleFont, 20.0f}, Case{ResizeMode::FixedFont, 10.0f}}) {
    TextBoxContent content = kavelo::testing::plain_box("ab", 50.0f);
    content.resize_mode = c.mode;
    content.height = 30.0f;
    const auto entity = laid_out_box(content);
    world.world.get_mut<core::Transform>(entity)->scale = {2.0f, 2.0f};
    ASSERT_TRUE(sync(entity));
    EXPECT_EQ(box(entity).font_size, c.font_size);
    EXPECT_EQ(box(entity).width, 100.0f);
    EXPECT_EQ(box(entity).height, 60.0f);
    EXPECT_EQ(get<core::Transform>(entity).scale, (core::Vec2{1, 1}));
    // The bounds are in the box's own units and must follow the new size, as the scale no longer
    // enlarges them.
    EXPECT_EQ(get<core::BoundingBox>(entity).max, (core::Vec2{100, 60}));
  }
}

// Three components exempt a box from the scale bake. Each box must keep both its scale of 2 and
// its width of 100, because changing just one of them would change its size on screen.
TEST_F(TextBoxSync, MarkedElementsKeepTheirScale) {
  const auto skip = laid_out("ab");
  ASSERT_TRUE(world.insert_component(skip, core::SkipTextScaleBake{}));
  const auto fixed = laid_out("ab");
  ASSERT_TRUE(world.insert_component(fixed, core::FixedScreenSize{}));
  // A shape's label: the scale is the shape's own resize.
  const auto shape = laid_out("ab");
  ASSERT_TRUE(world.insert_component(shape, core::Geometry{core::Geometry::rect, {80.0f, 48.0f, 0.0f}}));
  for (const auto entity : {skip, fixed, shape}) {
    world.world.get_mut<core::Transform>(entity)->scale = {2.0f, 2.0f};
    ASSERT_TRUE(sync(entity));
    EXPECT_EQ(get<core::Transform>(entity).scale, (core::Vec2{2, 2}));
    EXPECT_EQ(box(entity).width, 100.0f);
  }
  // The sync also copies the FixedScreenSize marker into the content as a flag.
  EXPECT_TRUE(box(fixed).fixed_screen_size);
}

TEST_F(TextBoxSync, PendingFontWaitsUntilReady) {
  const auto entity = laid_out("ab");
  const auto before = links(entity);
  // A font change is first only a wish on the content; font_id keeps the old name until the new
  // font can be used.
  world.world.get_mut<TextBoxContent>(entity)->pending_font_id = "serif";
  font.ready = false;
  // False means the box isn't done and has to be synced again. The font is requested, while the
  // links and the old font stay, so the text remains on screen in the meantime.
  EXPECT_FALSE(sync(entity));
  EXPECT_EQ(font.requests, (std::vector<std::string>{"serif"}));
  EXPECT_EQ(links(entity), before);
  EXPECT_EQ(box(entity).font_id, "roboto");
  font.ready = true;
  EXPECT_TRUE(sync(entity));
  // Once the font is ready, the same call swaps it in, clears the pending name and carries it into
  // the drawn run.
  EXPECT_EQ(box(entity).font_id, "serif");
  EXPECT_FALSE(box(entity).pending_font_id);
  EXPECT_EQ(get<quillmere::core::text::TextContent>(links(entity).run_entities[0]).font_id, "serif");
}

TEST_F(TextBoxSync, MaskedTextShowsGreyBarsAndKeepsItsBackground) {
  TextBoxContent content = kavelo::testing::plain_box("abcd\n\nef", 100.0f);
  content.line_height = 1.0f;  // the first bar's top then lies at the padding, inside the inner area
  content.fill_color = core::text::Color{1, 0, 0, 1};
  // The mask must be in place before the first sync. The box belongs to "someone" and the local
  // user is "me", so its text is replaced by bars.
  world.insert_resource(core::TextOwnerMask{"me", true});
  const auto entity = spawn_box(content);
  ASSERT_TRUE(world.insert_component(entity, core::EntityOwner{"someone"}));
  ASSERT_TRUE(sync(entity));
  const auto drawn = links(entity);
  ASSERT_EQ(drawn.run_entities.size(), 2u);  // the empty line has no bar
  for (const auto bar : drawn.run_entities) {
    EXPECT_FALSE(has<quillmere::core::text::TextContent>(bar));
    EXPECT_EQ(get<core::Geometry>(bar).kind, core::Geometry::rounded_rect);
    EXPECT_EQ(get<core::Fill>(bar).start, pt::placeholder_fill);
  }
  // A bar is as wide as the line it stands for: four glyphs of 6 make 24.
  EXPECT_FLOAT_EQ(get<core::Geometry>(drawn.run_entities[0]).values[0], 24.0f);
  ASSERT_TRUE(drawn.background_entity);

  // The owner's own view draws the text in the same entities.
  world.resource_mut<core::TextOwnerMask>()->local_user_id = "someone";
  world.world.get_mut<TextBoxContent>(entity)->layout_dirty = true;
  // A dirty mark alone is skipped when the signature still matches, so a visible property changes
  // along with it.
  world.world.get_mut<TextBoxContent>(entity)->color = core::text::Color{0, 0, 1, 1};
  ASSERT_TRUE(sync(entity));
  const auto shown = links(entity);
  ASSERT_EQ(shown.run_entities.size(), 2u);
  EXPECT_EQ(shown.run_entities[0], drawn.run_entities[0]);
  // The entity is reused, so its bar shape has to be taken off when text is put on; otherwise both
  // would be drawn.
  EXPECT_FALSE(has<core::Geometry>(shown.run_entities[0]));
  EXPECT_EQ(get<quillmere::core::text::TextContent>(shown.run_entities[0]).text, "abcd");
}

TEST_F(TextBoxSync, ExternalEditorLeavesOnlyTheBackgroundAndRemovedFillDropsIt) {
  TextBoxContent content = kavelo::testing::plain_box("ab", 100.0f);
  content.fill_color = core::text::Color{1, 0, 0, 1};
  // With js_editing set, something else shows the text and caret. The sync then draws neither, but
  // keeps the background behind them.
  content.is_editing = content.js_editing = true;
  const auto entity = spawn_box(content);
  ASSERT_TRUE(sync(entity));
  auto drawn = links(entity);
  EXPECT_TRUE(drawn.run_entities.empty());
  EXPECT_FALSE(drawn.caret_entity);
  ASSERT_TRUE(drawn.background_entity);
  // Kept by value because the next sync clears the link, and the test still has to ask whether the
  // entity itself is gone.
  const auto background = *drawn.background_entity;

  {
    auto edited = world.world.get_mut<TextBoxContent>(entity);
    edited->js_editing = edited->is_editing = false;
    edited->fill_color.reset();
    edited->layout_dirty = true;
  }
  ASSERT_TRUE(sync(entity));
  EXPECT_FALSE(links(entity).background_entity);
  EXPECT_FALSE(world.world.contains(background));
  EXPECT_EQ(links(entity).run_entities.size(), 1u);
}

// Checks the stacking of all five kinds of drawn entity at once. The underline, fill, editing flag
// and selection from 0 to 2 are set so that a single sync creates one of each.
TEST_F(TextBoxSync, StackingOffsetsPerKind) {
  TextBoxContent content = kavelo::testing::box({TextSpan::with_style("ab", [] {
    SpanStyle style;
    style.underline = true;
    return style;
  }())});
  content.fill_color = core::text::Color{1, 1, 1, 1};
  content.is_editing = true;
  content.anchor = {0, true};
  content.focus = {2, true};
  const auto entity = spawn_box(content);
  ASSERT_TRUE(world.insert_component(entity, core::LocalZ{3}));
  ASSERT_TRUE(world.insert_component(entity, core::ZIndex{10, core::ZIndex::overlay_layer}));
  ASSERT_TRUE(sync(entity));
  const auto drawn = links(entity);
  // Expects the entity to be a child of the box in the box's own layer. Only runs may be
  // selectable; the others carry NonSelectable.
  auto expect_order = [&](core::Entity aux, std::int32_t local, std::int32_t z, bool selectable) {
    EXPECT_EQ(get<core::LocalZ>(aux).value, local);
    EXPECT_EQ(get<core::ZIndex>(aux), (core::ZIndex{z, core::ZIndex::overlay_layer}));
    EXPECT_EQ(get<core::Parent>(aux).entity, entity);
    EXPECT_EQ(has<core::NonSelectable>(aux), !selectable);
  };
  // From the box's local 3 and z 10, the local values rise by 1 to 5 in this order, while z moves
  // by -2, +1, 0, +1 and +2. Run and selection share z 11, and there the local value, 5 against 7,
  // is what differs.
  expect_order(*drawn.background_entity, 4, 8, false);
  expect_order(drawn.run_entities.at(0), 5, 11, true);
  expect_order(drawn.decoration_entities.at(0), 6, 10, false);
  expect_order(drawn.selection_entities.at(0), 7, 11, false);
  expect_order(*drawn.caret_entity, 8, 12, false);

  // A shape's label draws its background at the shape's own level; a box without ZIndex gets 2.
  ASSERT_TRUE(world.insert_component(entity, core::Geometry{}));
  ASSERT_TRUE(world.insert_component(entity, core::Fill{}));
  world.world.get_mut<TextBoxContent>(entity)->layout_dirty = true;
  ASSERT_TRUE(sync(entity));
  // The shape's own z is 10, so the offset of -2 used for a plain box must not apply here.
  EXPECT_EQ(get<core::ZIndex>(*links(entity).background_entity).value, 10);
  const auto plain = laid_out("x");
  EXPECT_EQ(get<core::ZIndex>(plain), (core::ZIndex{2, core::ZIndex::normal_layer}));
  EXPECT_EQ(get<core::ZIndex>(links(plain).run_entities.at(0)).value, 3);
}

TEST_F(TextBoxSync, ClipBandDropsRunsBelowTheBox) {
  TextBoxContent content = kavelo::testing::plain_box("a\nb\nc\nd");
  content.height = 25.0f;
  content.overflow_clip = true;
  const auto entity = laid_out_box(content);
  // Lines of 12 with baselines near 10, 22, 34, 46: two fit in 25.
  EXPECT_EQ(links(entity).run_entities.size(), 2u);
  // Four lines of 12 would take 48, but a clipped box keeps its given height instead of growing
  // with the text.
  EXPECT_EQ(box(entity).height, 25.0f);
}

TEST_F(TextBoxSync, SingleLineWidthThatFitsTheSameGlyphsKeepsTheSignature) {
  TextBoxContent content = kavelo::testing::plain_box("abcdefghij", 40.0f);  // 6 per glyph: 6 fit
  content.single_line = true;
  const auto entity = laid_out_box(content);
  const auto signature = get<pt::TextLayoutSignature>(entity);
  world.world.get_mut<TextBoxContent>(entity)->width = 41.0f;
  // 41 / 6 still gives six whole glyphs, so the layout would be the same and the signature must be
  // too. At 43 a seventh fits, 7 × 6 = 42, and the signature has to change.
  EXPECT_EQ(pt::text_layout_signature(box(entity)), signature);
  world.world.get_mut<TextBoxContent>(entity)->width = 43.0f;
  EXPECT_NE(pt::text_layout_signature(box(entity)), signature);
  // Any other box hashes its width itself.
  TextBoxContent wrapped = kavelo::testing::plain_box("abcdefghij", 40.0f);
  const auto other = pt::text_layout_signature(wrapped);
  wrapped.width = 41.0f;
  EXPECT_NE(pt::text_layout_signature(wrapped), other);
}

TEST_F(TextBoxSync, Visibility) {
  quillmere::renderer::ViewResource view{0, 0, 500, 300, 1.0f};
  // Spawns an entity with only a transform and bounds, which is all the visibility check needs; no
  // text box is involved.
  auto at = [&](float x, float y, float height) {
    const auto entity = world.spawn();
    EXPECT_TRUE(world.insert_component(entity, core::Transform{{x, y}, {1, 1}, 0, 0}));
    EXPECT_TRUE(world.insert_component(entity, core::BoundingBox{{0, 0}, {100, height}}));
    return entity;
  };
  const auto near = at(0, 0, 20);
  EXPECT_TRUE(pt::text_box_visible(world, near, &view));
  // Without a view there is nothing to cull against, so the box counts as visible.
  EXPECT_TRUE(pt::text_box_visible(world, near, nullptr));
  EXPECT_FALSE(pt::text_box_visible(world, at(0, 0, 9), &view));  // under 10 pixels tall
  // Margin 400 past the half width of 500, plus the box's own half width of 50.
  EXPECT_TRUE(pt::text_box_visible(world, at(899, 0, 20), &view));
  EXPECT_FALSE(pt::text_box_visible(world, at(902, 0, 20), &view));
  const auto child = at(5000, 0, 1);
  ASSERT_TRUE(world.insert_component(child, core::Parent{near}));
  // A child is judged by its parent: its own place at 5000 and height of 1 would both hide it.
  EXPECT_TRUE(pt::text_box_visible(world, child, &view));
  view.zoom = 0.4f;
  EXPECT_FALSE(pt::text_box_visible(world, near, &view));  // 20 units are 8 pixels
}

}  // namespace
