/*
 * Checks how a sticky note's JSON record becomes components on an entity, and how those components
 * turn back into JSON. Most tests create a note through the shared fixture, then compare its
 * components or its written record with exact values, including the defaults that replace unusable
 * input. Others update or remove a note, or change its text and let the factory react, to pin down
 * which components survive. Each test gets a new world, but notes made within one test share it,
 * so world-wide state such as the list of requested atlases builds up there.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/connectable.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/interaction/icon_atlas_requests.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "sticker_fixture.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;
using core::text::TextAlign;
using core::text::VerticalAlign;
using nlohmann::json;

using StickerCodec = testing::StickerWorld;

// A world without the resource reads as an empty list, so callers cannot tell "nothing requested"
// from "never set up". The test for a gone entity asks has_resource for that reason.
std::vector<std::string> atlas_requests(const core::WorldContext& world) {
  const auto* requests = world.resource<core::IconAtlasRequests>();
  return requests ? requests->urls : std::vector<std::string>{};
}

// The smallest rich text the tests need: one paragraph block holding one span. It lets a test tell
// text that came from "blocks" apart from text that came from "text".
json paragraph(const std::string& text) {
  return json::array({json{{"type", "paragraph"}, {"spans", json::array({json{{"text", text}}})}}});
}

TEST_F(StickerCodec, AnEmptyObjectMakesTheDefaultNote) {
  const Entity note = create(json::object());

  EXPECT_EQ(*world.get<core::Transform>(note), core::Transform{});
  EXPECT_EQ(*world.get<core::Geometry>(note), (core::Geometry{core::Geometry::rect, {160.0f, 180.0f, 0.0f}}));
  EXPECT_EQ(*world.get<core::Fill>(note), core::Fill::solid_color({1.0f, 0.969f, 0.682f, 1.0f}));
  EXPECT_EQ(*world.get<core::Shadow>(note), (core::Shadow{{0.0f, 0.0f, 0.0f, 0.15f}, -4.0f, 2.0f, 24.0f, 0.8f, 1.3f}));
  // The position is the note's centre, so the default 160 × 180 at the origin reaches 80 to each
  // side and 90 up and down.
  EXPECT_EQ(*world.get<core::BoundingBox>(note), (core::BoundingBox{{-80.0f, -90.0f}, {80.0f, 90.0f}}));
  EXPECT_EQ(*world.get<core::ZIndex>(note), (core::ZIndex{1, core::ZIndex::normal_layer}));
  EXPECT_EQ(world.get<core::EntityType>(note)->name, "sticker");
  EXPECT_TRUE(world.world.has<core::Connectable>(note));
  EXPECT_TRUE(world.world.has<core::NoRotation>(note));
  EXPECT_TRUE(world.world.has<core::SkipTextScaleBake>(note));
  EXPECT_TRUE(world.world.has<core::ElementMarker>(note));
  EXPECT_TRUE(world.world.has<StickerMarker>(note));
  EXPECT_TRUE(world.world.has<core::text::TextBoxLinks>(note));
  EXPECT_EQ(*world.get<StickerAuthor>(note), StickerAuthor{});
  // The author component exists even when empty, while an owner is added only when the record
  // names a user.
  EXPECT_FALSE(world.world.has<core::EntityOwner>(note));
  EXPECT_EQ(*world.get<StickerAuthorLink>(note), StickerAuthorLink{});
  EXPECT_EQ(*world.get<StickerReactionLink>(note), StickerReactionLink{});
  EXPECT_TRUE(world.get<StickerReactions>(note)->reactions.empty());

  const auto text = box(note);
  EXPECT_FLOAT_EQ(text.width, 137.6f) << "padding 11.2 on each side";
  ASSERT_TRUE(text.height);
  EXPECT_FLOAT_EQ(*text.height, 157.6f);
  // The note's padding is already taken off the box's width and height, so a padding here would
  // inset the text twice.
  EXPECT_EQ(text.padding, 0.0f);
  EXPECT_EQ(text.font_size, 16.0f);
  // The inner height is 180 - 22.4 = 157.6, and 0.7 × 157.6 = 110.32. The nominal font size stays
  // 16; only the size that fitting starts from is this large.
  EXPECT_FLOAT_EQ(text.effective_font_size, 110.32f) << "a blank note starts fitting from 0.7 x the inner height";
  EXPECT_EQ(text.color, (utils::Color{0.1f, 0.1f, 0.1f, 1.0f}));
  EXPECT_EQ(text.font_id, "roboto");
  EXPECT_EQ(text.auto_fit, core::text::AutoFit::ShrinkToFit);
  EXPECT_EQ(text.min_font_size, 1.0f);
  EXPECT_EQ(text.max_font_size, 4000.0f);
  EXPECT_TRUE(text.centered);
  EXPECT_TRUE(text.sticky_fit);
  EXPECT_TRUE(text.layout_dirty);
  EXPECT_EQ(text.alignment, TextAlign::Center);
  EXPECT_EQ(text.vertical_align, VerticalAlign::Center);
  EXPECT_EQ(atlas_requests(world), std::vector<std::string>{"/assets/svg/icons.atlas"});
}

// A padding is used only when it is a number strictly above 0.1, and then as a length in board
// units, not as a share of the side. Anything else falls back to 0.07 of the shorter side with a
// minimum of 8.
TEST_F(StickerCodec, PaddingTakesTheDefaultRuleUnlessAboveATenth) {
  struct Case {
    const char* name;
    json record;
    float inner_width;
    float inner_height;
  };
  // For 100 × 60 the rule gives 0.07 × 60 = 4.2, raised to 8, so the box is 100 - 16 = 84 by 60 -
  // 16 = 44. A padding of 500 would make both sides negative, so each stops at 1.
  const std::vector<Case> cases = {
      {"0.07 of the short side", json::object(), 160.0f - 22.4f, 180.0f - 22.4f},
      {"at least 8", {{"width", 100}, {"height", 60}}, 84.0f, 44.0f},
      {"0.1 is the default", {{"padding", 0.1}}, 160.0f - 22.4f, 180.0f - 22.4f},
      {"0.11 is used", {{"padding", 0.11}}, 160.0f - 0.22f, 180.0f - 0.22f},
      {"text is the default", {{"padding", "20"}}, 160.0f - 22.4f, 180.0f - 22.4f},
      {"the inner box is at least 1", {{"padding", 500}}, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const auto text = box(create(c.record));
    EXPECT_FLOAT_EQ(text.width, c.inner_width) << c.name;
    // No expected height is negative, so a box without a height fails here instead of reading an
    // empty optional.
    EXPECT_FLOAT_EQ(text.height.value_or(-1.0f), c.inner_height) << c.name;
  }
}

TEST_F(StickerCodec, UnusableSizesTakeTheirDefaults) {
  // Each field falls back by itself: a negative width, text for a font size, and numbers too large
  // for a float (about 3.4e38) take defaults, while the valid y of 7 in the same record is kept.
  const Entity note = create({{"width", -5}, {"height", 1e39}, {"fontSize", "big"}, {"x", 1e40}, {"y", 7}});
  EXPECT_EQ(*world.get<core::Geometry>(note), (core::Geometry{core::Geometry::rect, {160.0f, 180.0f, 0.0f}}));
  EXPECT_EQ(world.get<core::Transform>(note)->position, (core::Vec2{0.0f, 7.0f}));
  EXPECT_EQ(box(note).font_size, 16.0f);
}

// A channel is written as value × 255 with the fraction cut off, not rounded. For the default text
// colour 0.1 × 255 = 25.5 becomes 25, which is hex 19.
TEST_F(StickerCodec, ColoursAreWrittenAsTruncatedHexBytes) {
  const json defaults = written(create(json::object()));
  EXPECT_EQ(defaults["color"], "#FFF7AD") << "0.682 x 255 = 173.9 truncates";
  EXPECT_EQ(defaults["textColor"], "#191919");
  // A byte read from hex survives the cut: AE is 174, stored as 174/255 and written as AE again.
  // Only the default colour, which is not an exact byte, comes out as AD.
  EXPECT_EQ(written(create({{"color", "#FFF7AE"}}))["color"], "#FFF7AE");
  EXPECT_EQ(written(create({{"textColor", "#ABCDEF12"}}))["textColor"], "#CDEF12");

  // Eight digits in "color" run red, green, blue, alpha, so 80 is the red and the last 00 the
  // alpha. "textColor" differs: above, its first pair AB is the one dropped and CDEF12 remains.
  const Entity transparent = create({{"color", "#80FF0000"}});
  EXPECT_EQ(world.get<core::Fill>(transparent)->start, (utils::Color{128.0f / 255.0f, 1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(written(transparent)["color"], "#80FF00") << "alpha is never written";
  EXPECT_EQ(world.get<core::Fill>(create({{"color", "red"}}))->start, (utils::Color{1.0f, 0.969f, 0.682f, 1.0f}));
}

// The value is cut toward zero, so -7.5 gives -7 and not -8, and is then held within the 32-bit
// range. Converting an out-of-range double straight to an integer would be undefined behaviour in
// C++.
TEST_F(StickerCodec, StackingValueIsTruncatedAndSaturated) {
  struct Case {
    const char* name;
    json record;
    std::int32_t expected;
  };
  // Presence of the key decides, not its value: a null "zIndex" still hides "z" and yields the
  // default 1. The unsigned case is 2^63, one more than a signed 64-bit integer can hold, so a
  // reader going through that type would see it wrongly.
  const std::vector<Case> cases = {
      {"fraction", {{"zIndex", 2.9}}, 2},
      {"negative fraction", {{"zIndex", -7.5}}, -7},
      {"beyond 32 bits", {{"zIndex", 1e12}}, std::numeric_limits<std::int32_t>::max()},
      {"below 32 bits", {{"zIndex", -1e12}}, std::numeric_limits<std::int32_t>::min()},
      {"large unsigned", {{"zIndex", std::uint64_t{1} << 63}}, std::numeric_limits<std::int32_t>::max()},
      {"text", {{"zIndex", "5"}}, 1},
      {"z alone", {{"z", 4}}, 4},
      {"a present zIndex hides z", {{"zIndex", nullptr}, {"z", 4}}, 1},
      {"zIndex wins", {{"zIndex", 3}, {"z", 4}}, 3},
      {"neither", json::object(), 1},
  };
  for (const Case& c : cases) {
    // The reader is called directly and again through create, so a note cannot end up with a
    // different value from the one the reader reports.
    EXPECT_EQ(read_sticker_z_index(c.record), c.expected) << c.name;
    EXPECT_EQ(world.get<core::ZIndex>(create(c.record))->value, c.expected) << c.name;
  }
}

TEST_F(StickerCodec, AlignmentsReadByNameAndWriteBack) {
  struct Case {
    json value;
    TextAlign alignment;
    const char* name;
  };
  // Names must match exactly, including case. Unknown names and other JSON types become centred,
  // and the writer then puts out "center", not the original value.
  const std::vector<Case> horizontal = {{"left", TextAlign::Left, "left"},       {"right", TextAlign::Right, "right"},
                                        {"center", TextAlign::Center, "center"}, {"justify", TextAlign::Center, "center"},
                                        {7, TextAlign::Center, "center"},        {"LEFT", TextAlign::Center, "center"}};
  for (const Case& c : horizontal) {
    const Entity note = create({{"alignment", c.value}});
    EXPECT_EQ(box(note).alignment, c.alignment) << c.value;
    EXPECT_EQ(written(note)["alignment"], c.name) << c.value;
  }
  struct VerticalCase {
    json value;
    VerticalAlign alignment;
    const char* name;
  };
  // The vertical centre is written as "middle", so "center" and values of the wrong type all come
  // back under that one name.
  const std::vector<VerticalCase> vertical = {{"top", VerticalAlign::Top, "top"},
                                              {"bottom", VerticalAlign::Bottom, "bottom"},
                                              {"middle", VerticalAlign::Center, "middle"},
                                              {"center", VerticalAlign::Center, "middle"},
                                              {true, VerticalAlign::Center, "middle"}};
  for (const VerticalCase& c : vertical) {
    const Entity note = create({{"verticalAlign", c.value}});
    EXPECT_EQ(box(note).vertical_align, c.alignment) << c.value;
    EXPECT_EQ(written(note)["verticalAlign"], c.name) << c.value;
  }
}

// An array in "blocks" wins over "text". When "blocks" is not an array, the plain text is used as
// if the key were absent.
TEST_F(StickerCodec, TextComesFromBlocksElseFromPlainText) {
  EXPECT_EQ(box(create({{"text", "one\ntwo"}})).blocks, core::text::blocks_from_plain_text("one\ntwo"));
  EXPECT_EQ(core::text::blocks_to_plain_text(box(create({{"blocks", paragraph("rich")}, {"text", "plain"}})).blocks),
            "rich");
  EXPECT_EQ(box(create({{"blocks", "not an array"}, {"text", "plain"}})).blocks,
            core::text::blocks_from_plain_text("plain"));
  // A blank note would start from 0.7 of its inner height, 110.32 at this size; having text makes
  // it start from the given 24.
  EXPECT_EQ(box(create({{"text", "Hi"}, {"fontSize", 24}})).effective_font_size, 24.0f)
      << "a note with text starts fitting from its font size";
}

TEST_F(StickerCodec, ReactionsDropEntriesWithoutEmojiYetAskForTheEmojiAtlas) {
  // Six entries become three: an empty emoji, a missing emoji and a bare string are dropped. The
  // numeric user id reads as empty, but its entry stays because it has an emoji.
  const Entity note = create({{"reactions", json::array({json{{"emoji", "👍"}, {"userId", "u1"}},
                                                         json{{"emoji", ""}, {"userId", "u2"}},
                                                         json{{"userId", "u3"}},
                                                         "👍",
                                                         json{{"emoji", "🎉"}, {"userId", 5}, {"displayName", "Боб"}},
                                                         json{{"emoji", "👍"}, {"userId", "u1"}}})}});
  EXPECT_EQ(world.get<StickerReactions>(note)->reactions,
            (std::vector<StickerReaction>{{"👍", "u1", "u1"}, {"🎉", "", "Боб"}, {"👍", "u1", "u1"}}))
      << "a missing display name shows the user id; duplicates stay";

  // Atlas requests gather per world, and the note above has already asked for the emoji atlas in
  // the fixture's world. Separate worlds keep the three cases from affecting each other.
  core::WorldContext other;
  (void)factory.create(other, other.spawn(), {{"reactions", json::array({json{{"emoji", ""}}})}});
  EXPECT_EQ(atlas_requests(other), (std::vector<std::string>{"/assets/svg/icons.atlas", "/assets/emoji/smiles/emoji.atlas"}))
      << "a non-empty array asks for the emoji atlas whatever its entries";
  (void)factory.create(other, other.spawn(), {{"reactions", json::array({json{{"emoji", "🔥"}}})}});
  EXPECT_EQ(atlas_requests(other).size(), 2u) << "an atlas is listed once";

  // An empty array counts as having no reactions, so only the icon atlas is requested.
  core::WorldContext empty;
  (void)factory.create(empty, empty.spawn(), {{"reactions", json::array()}});
  EXPECT_EQ(atlas_requests(empty), std::vector<std::string>{"/assets/svg/icons.atlas"});
}

TEST_F(StickerCodec, AuthorDisplayNameIsTrimmedAndTheUserIdKeptAsGiven) {
  // Trimming the display name also removes the no-break space U+00A0 and the tab, not just plain
  // spaces. The user id keeps its spaces, since it is matched as an identifier and copied
  // unchanged to the owner.
  const Entity note = create({{"authorUserId", " u1 "}, {"authorDisplayName", "\u00A0 Аня \t"}});
  EXPECT_EQ(*world.get<StickerAuthor>(note), (StickerAuthor{" u1 ", "Аня"}));
  EXPECT_EQ(world.get<core::EntityOwner>(note)->user_id, " u1 ");

  // The update carries no user id, so the author component is replaced with an empty one while the
  // owner set at creation stays. The two can therefore differ after an update.
  ASSERT_TRUE(factory.replace(world, note, {{"authorDisplayName", "Аня"}}));
  EXPECT_EQ(*world.get<StickerAuthor>(note), (StickerAuthor{"", "Аня"}));
  EXPECT_EQ(world.get<core::EntityOwner>(note)->user_id, " u1 ") << "an empty user id keeps the owner";
}

TEST_F(StickerCodec, FillTypesOtherThanLinearAndRadialAreSolid) {
  struct Case {
    const char* name;
    json fill_type;
  };
  // "conic" comes from newer clients: the note must stay, drawn in its start colour.
  for (const Case& c : std::vector<Case>{{"a number", 3}, {"conic", "conic"}, {"upper case", "LINEAR"}}) {
    const Entity note = create({{"color", "#336699"}, {"fillType", c.fill_type}, {"fillColorEnd", "#000000"}});
    EXPECT_TRUE(world.world.has<StickerMarker>(note)) << c.name;
    // Comparing with a solid fill built from the note's own start colour also shows that the black
    // end colour in the record was ignored.
    EXPECT_EQ(*world.get<core::Fill>(note), core::Fill::solid_color(world.get<core::Fill>(note)->start)) << c.name;
    const json out = written(note);
    EXPECT_EQ(out["color"], "#336699") << c.name;
    // A solid fill is written without a type, so the unrecognised value does not appear in the
    // saved record.
    EXPECT_FALSE(out.contains("fillType")) << c.name;
  }
}

TEST_F(StickerCodec, GradientsKeepTheirKindEndColourAndAngle) {
  const Entity linear = create({{"color", "#FF0000"}, {"fillType", "linear"}, {"fillColorEnd", "#0000FF"}, {"fillAngle", 0.5}});
  EXPECT_EQ(*world.get<core::Fill>(linear),
            (core::Fill{{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, 0.5f, core::Fill::linear_gradient}));
  const json out = written(linear);
  EXPECT_EQ(out["fillType"], "linear");
  EXPECT_EQ(out["fillColorEnd"], "#0000FF");
  // 0.5 is exact in binary, so the stored float and the double in the JSON compare equal without a
  // tolerance.
  EXPECT_EQ(out["fillAngle"], 0.5);

  // With no end colour the end equals the start and the angle is 0. The gradient shows a single
  // colour, yet its kind is kept and written back.
  const Entity radial = create({{"fillType", "radial"}});
  EXPECT_EQ(*world.get<core::Fill>(radial),
            (core::Fill{{1.0f, 0.969f, 0.682f, 1.0f}, {1.0f, 0.969f, 0.682f, 1.0f}, 0.0f, core::Fill::radial_gradient}));
  EXPECT_EQ(written(radial)["fillType"], "radial");
}

// An update leaves position, font size and the results of fitting alone. The other fields are
// rebuilt from the new record, so a key it lacks goes back to its default: the stacking value
// drops from 5 to 1.
TEST_F(StickerCodec, UpdateKeepsPositionAndFittedTextButReplacesTheRest) {
  const Entity note = create({{"x", 10}, {"y", 20}, {"text", "old"}, {"fontSize", 16}, {"zIndex", 5}});
  {
    // These values imitate a note that has already been fitted. 42 differs from both the old font
    // size 16 and the update's 50, so the later checks show which of the three was kept.
    auto text = world.get_mut<core::text::TextBoxContent>(note);
    text->effective_font_size = 42.0f;  // what fitting chose
    text->reserved_bottom = 30.0f;
  }
  ASSERT_TRUE(factory.replace(world, note, {{"x", 99}, {"y", 99}, {"fontSize", 50}, {"blocks", paragraph("new")},
                                            {"color", "#00FF00"}}));

  EXPECT_EQ(world.get<core::Transform>(note)->position, (core::Vec2{10.0f, 20.0f}));
  const auto text = box(note);
  EXPECT_EQ(text.font_size, 16.0f);
  EXPECT_EQ(text.effective_font_size, 42.0f);
  EXPECT_EQ(text.reserved_bottom, 30.0f);
  EXPECT_EQ(core::text::blocks_to_plain_text(text.blocks), "new");
  EXPECT_EQ(world.get<core::Fill>(note)->start, (utils::Color{0.0f, 1.0f, 0.0f, 1.0f}));
  EXPECT_EQ(world.get<core::ZIndex>(note)->value, 1) << "no zIndex in the update";
}

TEST_F(StickerCodec, ANonRectangleWritesTheDefaultSize) {
  const Entity note = create({{"width", 300}, {"height", 200}});
  (void)world.insert_component(note, core::Geometry{core::Geometry::ellipse, {150.0f, 100.0f, 0.0f}});
  // The ellipse's 150 and 100 are neither copied nor doubled into 300 × 200. Any shape other than
  // a rectangle is written with the default 160 × 180.
  const json out = written(note);
  EXPECT_EQ(out["width"], 160.0);
  EXPECT_EQ(out["height"], 180.0);
}

TEST_F(StickerCodec, SerializeNeedsTheNotesCoreComponents) {
  // The fixture gives the string "none" when there is nothing to write. A bare entity gets it, and
  // so does a note that has lost just its fill, since a partial record is never produced.
  EXPECT_EQ(written(world.spawn()), "none");
  const Entity note = create(json::object());
  (void)world.remove_component<core::Fill>(note);
  EXPECT_EQ(written(note), "none");
}

// A button entity with one child, as the reaction system makes them.
Entity spawn_button(core::WorldContext& world, std::vector<Entity>& made) {
  const Entity button = world.spawn();
  const Entity child = world.spawn();
  (void)world.insert_component(child, core::Parent{button});
  // Both the button and its child are recorded, although a reaction link names only the button.
  // The tests can then see whether removal also follows the Parent link down to the child.
  made.push_back(button);
  made.push_back(child);
  return button;
}

TEST_F(StickerCodec, RemoveTakesTheButtonsAlongAndLeavesTheAuthor) {
  const Entity note = create({{"authorUserId", "u1"}, {"reactions", json::array({json{{"emoji", "👍"}}})}});
  std::vector<Entity> buttons;
  // Two badges and the add button, each with a child, make six entities that must disappear with
  // the note.
  StickerReactionLink link;
  link.badges.push_back({"👍", spawn_button(world, buttons)});
  link.badges.push_back({"🎉", spawn_button(world, buttons)});
  link.add_button = spawn_button(world, buttons);
  (void)world.insert_component(note, link);
  // Unrelated to the note, so it would reveal a removal that reaches too far.
  const Entity bystander = world.spawn();

  ASSERT_TRUE(factory.remove(world, note));

  for (const Entity button : buttons) EXPECT_FALSE(world.world.contains(button));
  EXPECT_TRUE(world.world.contains(bystander));
  // The entity itself is still alive and keeps its author, type, owner and connectable components.
  // Losing the others is enough for it to no longer be written as a note.
  EXPECT_EQ(written(note), "none");
  EXPECT_TRUE(world.world.has<StickerAuthor>(note));
  EXPECT_TRUE(world.world.has<core::EntityType>(note));
  EXPECT_TRUE(world.world.has<core::EntityOwner>(note));
  EXPECT_TRUE(world.world.has<core::Connectable>(note));
  EXPECT_FALSE(world.world.has<StickerMarker>(note));
  EXPECT_FALSE(world.world.has<StickerReactionLink>(note));
  EXPECT_FALSE(world.world.has<StickerReactions>(note));
  EXPECT_FALSE(world.world.has<core::Geometry>(note));
  EXPECT_FALSE(world.world.has<core::text::TextBoxContent>(note));
  EXPECT_FALSE(world.world.has<core::Transform>(note));
  EXPECT_FALSE(world.world.has<core::ZIndex>(note));
  EXPECT_TRUE(factory.remove(world, note)) << "a second remove finds nothing and still succeeds";
}

// The layout counts as current when it is not dirty, a cached layout exists and the stored
// signature matches the text box. The first half sets up all three and expects no work; the second
// breaks the match.
TEST_F(StickerCodec, AfterACommandNothingHappensWhileTheLayoutIsCurrent) {
  const Entity note = create({{"text", "hello"}});
  std::vector<Entity> buttons;
  StickerReactionLink link;
  link.badges.push_back({"👍", spawn_button(world, buttons)});
  link.reaction_reserve = 24.0f;
  (void)world.insert_component(note, link);
  {
    auto text = world.get_mut<core::text::TextBoxContent>(note);
    text->layout_dirty = false;
    text->layout = core::text::CachedTextLayout{};
  }
  (void)world.insert_component(note, text::text_layout_signature(box(note)));
  // Creation and setup have marked changes too. Clearing them means the marker's entry checked
  // below can come only from after_command.
  world.changes.clear();

  factory.after_command(world, note);
  EXPECT_TRUE(world.world.contains(buttons[0]));
  EXPECT_FALSE(box(note).layout_dirty);
  EXPECT_FALSE(world.changes.changed_entities_of<StickerMarker>().contains(note));

  // Only the blocks change; the dirty flag stays false and the old layout stays in place. The
  // difference therefore has to be found by comparing signatures.
  world.get_mut<core::text::TextBoxContent>(note)->blocks = core::text::blocks_from_plain_text("changed");
  factory.after_command(world, note);
  // A stale layout drops the buttons together with their children and empties the link, so no
  // badge points at a despawned entity. The reserve of 24 is the one part of the link that is
  // kept.
  for (const Entity button : buttons) EXPECT_FALSE(world.world.contains(button));
  const auto after = *world.get<StickerReactionLink>(note);
  EXPECT_TRUE(after.badges.empty());
  EXPECT_FALSE(after.add_button);
  EXPECT_EQ(after.reaction_reserve, 24.0f) << "reserved space stays";
  EXPECT_TRUE(box(note).layout_dirty);
  EXPECT_FALSE(box(note).layout);
  EXPECT_TRUE(world.changes.changed_entities_of<StickerMarker>().contains(note));
  EXPECT_TRUE(world.changes.changed_entities_of<core::text::TextBoxContent>().contains(note));
}

// Inserting the transform is the first step that can fail, and its error ends creation. The
// message includes the generation as well as the index, because an index alone does not tell a
// despawned entity from a later one in the same slot.
TEST_F(StickerCodec, AGoneEntityReportsTheTransformFailure) {
  const Entity gone = world.spawn();
  (void)world.despawn(gone);
  const auto created = factory.create(world, gone, json::object());
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().text, fmt::format("Failed to insert transform: EntityNotFound(Entity({}v{}))", gone.index,
                                              gone.generation));
  // The failure comes before any atlas is requested, so not even an empty request list is left in
  // the world.
  EXPECT_FALSE(world.has_resource<core::IconAtlasRequests>());
}

// The two written forms are compared, not the written form with the input. The first write may
// normalise a record, as "red" becomes #FFF7AD and 1e12 becomes 2147483647; after that, reading
// and writing must change nothing.
TEST_F(StickerCodec, EveryNoteRoundTripsThroughItsJson) {
  const std::vector<json> records = {
      json::object(),
      {{"width", 100}, {"height", 60}},
      {{"padding", 0.11}, {"text", "padded"}},
      {{"color", "#FFF7AE"}, {"textColor", "#ABCDEF12"}},
      {{"color", "#80FF0000"}},
      {{"color", {{"r", 0.5}}}},
      {{"color", "red"}, {"zIndex", -7.5}},
      {{"zIndex", 1e12}},
      {{"z", 4}},
      {{"alignment", "left"}, {"verticalAlign", "bottom"}},
      {{"alignment", "justify"}, {"verticalAlign", "top"}},
      {{"reactions", json::array({json{{"emoji", "👍"}, {"userId", "u1"}}, json{{"emoji", ""}}})}},
      {{"authorUserId", " u1 "}, {"authorDisplayName", "  Аня "}},
      {{"fillType", 3}},
      {{"fillType", "conic"}},
      {{"fillType", "linear"}, {"fillColorEnd", "#112233"}, {"fillAngle", 1.25}},
      {{"fillType", "radial"}, {"color", "#FF00FF"}},
      {{"x", 12.5}, {"y", -3}, {"fontSize", 22}, {"text", "two\nlines"}},
      {{"blocks", paragraph("rich")}},
  };
  for (const json& record : records) {
    const json first = written(create(record));
    // Stops on a "none" result, which would otherwise be passed to create as if it were a record.
    ASSERT_TRUE(first.is_object()) << record;
    const json second = written(create(first));
    EXPECT_EQ(second, first) << record;
  }
}

TEST_F(StickerCodec, AnElementOfTheKindCarriesTheNoteAndALayoutItem) {
  const auto names = factory.kind_component_types();
  ASSERT_TRUE(names);
  // Vectors compare element by element, so the order is checked as well: "sticker" first, then
  // "layout-item".
  EXPECT_EQ(std::vector<std::string_view>(names->begin(), names->end()), (std::vector<std::string_view>{"sticker", "layout-item"}));
}

}  // namespace
}  // namespace quillmere::plugins::sticker
