/*
 * Checks the system that gives each file card its four children: badge text, badge shape, name
 * text and size text. A test creates or alters a card, runs a frame and then reads the children
 * through the references stored in the card's record. The system works from the world's change
 * tracker, so a change has to be recorded before the run, and a frame clears the tracker
 * afterwards. Later tests break references or edit the record to see which children are kept,
 * updated or made again.
 */
#include "system/file_card_system.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/file/file_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"

namespace quillmere::plugins::file {
namespace {

namespace ct = core::text;
using core::Entity;
using nlohmann::json;

class CardSystem : public testing::FileWorld {
 protected:
  // One frame of the system; the tracker is cleared afterwards as the end of a drawn frame does.
  void frame() {
    system.run(world, nullptr);
    world.changes.clear();
  }

  // Returns a card that has been through one frame, so its children exist. Tests that must alter
  // the card before its first run call create and frame themselves.
  Entity card(const char* component) {
    const Entity entity = create(component);
    frame();
    return entity;
  }

  // A copy: no borrow of the store outlives the call.
  ct::TextBoxContent box(std::optional<Entity> entity) {
    // The ASSERT macros work only in functions returning void, so a missing entity or content is
    // reported with EXPECT and an empty content is returned instead of a bad dereference.
    EXPECT_TRUE(entity.has_value());
    if (!entity) return {};
    const auto content = world.get<ct::TextBoxContent>(*entity);
    EXPECT_TRUE(static_cast<bool>(content));
    return content ? *content : ct::TextBoxContent{};
  }
  std::string text_of(std::optional<Entity> entity) { return ct::blocks_to_plain_text(box(entity).blocks); }
  // The entity must have a Transform, since the result is dereferenced unchecked.
  core::Vec2 position_of(Entity entity) { return world.get<core::Transform>(entity)->position; }

  std::size_t live_entities() {
    std::size_t count = 0;
    // Counts only entities that have a Transform; a bare spawned entity is not included.
    for (auto [entity, transform] : world.query<const core::Transform>()) {
      (void)entity, (void)transform;
      ++count;
    }
    return count;
  }

  FileCardSystem system;
};

TEST_F(CardSystem, ADefaultCardGetsItsFourChildrenOnTheNextRun) {
  const Entity entity = card("{}");
  const FileElement file = file_of(entity);
  // Everything below dereferences these references, so the test stops here if one is unset.
  ASSERT_TRUE(file.badge_text && file.badge_shape && file.name_text && file.size_text);

  EXPECT_EQ(text_of(file.badge_text), "DOC");
  EXPECT_EQ(box(file.badge_text).color, (utils::Color{1, 1, 1, 1}));
  EXPECT_FLOAT_EQ(box(file.badge_text).font_size, 21);
  EXPECT_EQ(position_of(*file.badge_text), (core::Vec2{-30, -28}));
  // The text has local z 2 and the shape 1, which keeps the letters above their background. The
  // text's z index of 3 matches the card's 1 plus this 2.
  EXPECT_EQ(world.get<core::LocalZ>(*file.badge_text)->value, 2);
  EXPECT_EQ(*world.get<core::ZIndex>(*file.badge_text), (core::ZIndex{3, core::ZIndex::normal_layer}));

  // On a 120 by 140 card the badge takes three quarters of the width and one quarter of the
  // height: 90 by 35.
  EXPECT_EQ(*world.get<core::Geometry>(*file.badge_shape), (core::Geometry{core::Geometry::rounded_rect, {90, 35, 7}}));
  EXPECT_EQ(world.get<core::Fill>(*file.badge_shape)->start, (utils::Color{0, 0, 0, 1}));
  EXPECT_EQ(position_of(*file.badge_shape), (core::Vec2{-30, -28}));
  // Half of 90 by 35, with no allowance for a stroke.
  EXPECT_EQ(*world.get<core::BoundingBox>(*file.badge_shape), (core::BoundingBox{{-45, -17.5f}, {45, 17.5f}}));
  EXPECT_EQ(world.get<core::LocalZ>(*file.badge_shape)->value, 1);

  EXPECT_EQ(text_of(file.name_text), "DOC") << "a blank name shows the label";
  EXPECT_EQ(box(file.name_text).color, (utils::Color{0, 0, 0, 1}));
  // The name's font is 0.325 of its box height: 50.4 * 0.325 = 16.38.
  EXPECT_FLOAT_EQ(box(file.name_text).font_size, 16.38f);
  EXPECT_FLOAT_EQ(*box(file.name_text).height, 50.4f);
  EXPECT_EQ(text_of(file.size_text), "") << "size 0";
  EXPECT_EQ(box(file.size_text).color, (utils::Color{0.45f, 0.45f, 0.45f, 1}));

  for (const auto& child : {file.badge_text, file.badge_shape, file.name_text, file.size_text}) {
    EXPECT_EQ(world.get<core::Parent>(*child)->entity, entity);
    EXPECT_TRUE(world.world.has<core::NonSelectable>(*child));
    EXPECT_TRUE(world.world.has<core::NoRotation>(*child));
  }
  for (const auto& text : {file.badge_text, file.name_text, file.size_text}) {
    const ct::TextBoxContent content = box(text);
    EXPECT_EQ(content.padding, 0.0f);
    EXPECT_TRUE(content.centered);
    EXPECT_EQ(content.alignment, ct::TextAlign::Center);
    EXPECT_EQ(content.vertical_align, ct::VerticalAlign::Center);
    EXPECT_EQ(content.font_id, "roboto");
    EXPECT_TRUE(content.layout_dirty);
  }
  EXPECT_EQ(*world.get<core::BoundingBox>(entity), (core::BoundingBox{{-61, -71}, {61, 71}}));
}

TEST_F(CardSystem, NameAndSizeOfAnUploadedFile) {
  const FileElement file = file_of(card(R"({"fileName": "Quarterly report.pdf", "sizeBytes": 1536})"));
  EXPECT_EQ(text_of(file.badge_text), "PDF");
  EXPECT_EQ(text_of(file.name_text), "Quarterly report.pdf");
  EXPECT_EQ(text_of(file.size_text), "1.50 KB");
}

TEST_F(CardSystem, LongNamesAreCutToTwoLines) {
  const std::string fifty_three(53, 'n');
  // The string from dump() lives until the end of the full expression, so the pointer stays valid
  // during the call.
  EXPECT_EQ(text_of(file_of(card(json{{"fileName", fifty_three}}.dump().c_str())).name_text),
            std::string(51, 'n') + "\u2026");
}

TEST_F(CardSystem, ALargerCardLaysItsChildrenOutForItsSize) {
  const Entity entity = card(R"({"width": 240, "height": 280})");
  const FileElement file = file_of(entity);
  // At twice the default size the badge's size, corner radius and position all double.
  EXPECT_EQ(*world.get<core::Geometry>(*file.badge_shape), (core::Geometry{core::Geometry::rounded_rect, {180, 70, 14}}));
  EXPECT_EQ(position_of(*file.badge_shape), (core::Vec2{-60, -56}));
  // Fonts do not simply double: the badge goes from 21 to 40 and the name only from 16.38 to 16.9,
  // which is again 0.325 of its box height, now 52.
  EXPECT_FLOAT_EQ(box(file.badge_text).font_size, 40);
  EXPECT_FLOAT_EQ(box(file.name_text).font_size, 16.9f);
  EXPECT_FLOAT_EQ(*box(file.name_text).height, 52);
  EXPECT_FLOAT_EQ(box(file.size_text).font_size, 13.65f);
  EXPECT_FLOAT_EQ(*box(file.size_text).height, 19.5f);
}

TEST_F(CardSystem, TheCardsBoundsFollowItsOutline) {
  const Entity entity = create("{}");
  (void)world.insert_component(entity, core::Stroke{{0, 0, 0, 1}, 4});
  frame();
  // The codec computed the box for a stroke of 2, and the system redoes it for 4: 60 + 2 = 62 and
  // 70 + 2 = 72.
  EXPECT_EQ(*world.get<core::BoundingBox>(entity), (core::BoundingBox{{-62, -72}, {62, 72}}));
}

TEST_F(CardSystem, ABlankLabelIsDerivedFromTheName) {
  for (const char* label : {"", "  "}) {
    SCOPED_TRACE(label);
    const Entity entity = card(json{{"fileName", "x.zip"}, {"label", label}}.dump().c_str());
    // The codec stores a blank label as given; the system writes the derived one back into the
    // record, not just into the badge.
    EXPECT_EQ(file_of(entity).label, "ZIP");
    EXPECT_EQ(text_of(file_of(entity).badge_text), "ZIP");
  }
}

TEST_F(CardSystem, AnIdleRunVisitsNothingAndRecordsNothing) {
  (void)card(R"({"fileName": "a.pdf"})");
  const std::size_t entities = live_entities();
  // Runs the system directly, because frame() would clear the very changes that are checked next.
  system.run(world, nullptr);
  EXPECT_TRUE(world.changes.is_clean());
  EXPECT_EQ(live_entities(), entities);
}

TEST_F(CardSystem, AGeometryChangeAloneDoesNotBringTheCard) {
  const Entity entity = card("{}");
  (void)world.insert_component(entity, core::Geometry{core::Geometry::document, {240, 280, 120}});
  frame();
  // The badge still has the layout of the 120 by 140 card. The frame has also cleared the record
  // of the geometry change, so something else must bring the card back.
  EXPECT_EQ(*world.get<core::Geometry>(*file_of(entity).badge_shape),
            (core::Geometry{core::Geometry::rounded_rect, {90, 35, 7}}));
  // A move in the same frame brings it, and the new size is laid out.
  (void)world.insert_component(entity, core::Transform{{5, 5}, {1, 1}, 0, 0});
  frame();
  EXPECT_EQ(*world.get<core::Geometry>(*file_of(entity).badge_shape),
            (core::Geometry{core::Geometry::rounded_rect, {180, 70, 14}}));
  // The new size with the default stroke: (240 + 2) / 2 = 121 and (280 + 2) / 2 = 141.
  EXPECT_EQ(*world.get<core::BoundingBox>(entity), (core::BoundingBox{{-121, -141}, {121, 141}}));
}

TEST_F(CardSystem, ADespawnedBadgeTextRemakesBothBadgeEntities) {
  const Entity entity = card("{}");
  const FileElement before = file_of(entity);
  ASSERT_TRUE(world.despawn(*before.badge_text));
  // The card is marked as changed by hand so that the next run visits it.
  world.changes.mark_changed<FileElement>(entity);
  frame();
  const FileElement after = file_of(entity);
  EXPECT_NE(after.badge_text, before.badge_text);
  // The two badge entities are replaced as a pair: losing the text costs the shape its place too,
  // while the name and size texts stay.
  EXPECT_NE(after.badge_shape, before.badge_shape);
  EXPECT_FALSE(world.world.contains(*before.badge_shape)) << "the old shape goes with its text";
  EXPECT_EQ(after.name_text, before.name_text);
  EXPECT_EQ(after.size_text, before.size_text);
  EXPECT_EQ(text_of(after.badge_text), "DOC");
}

TEST_F(CardSystem, ADespawnedNameTextRemakesOnlyItself) {
  const Entity entity = card(R"({"fileName": "a.pdf"})");
  const FileElement before = file_of(entity);
  ASSERT_TRUE(world.despawn(*before.name_text));
  world.changes.mark_changed<FileElement>(entity);
  // Counted after the despawn, so exactly one more entity at the end means that the name text was
  // remade and nothing was left over.
  const std::size_t entities = live_entities();
  frame();
  const FileElement after = file_of(entity);
  EXPECT_NE(after.name_text, before.name_text);
  EXPECT_EQ(text_of(after.name_text), "a.pdf");
  EXPECT_EQ(after.badge_text, before.badge_text);
  EXPECT_EQ(after.badge_shape, before.badge_shape);
  EXPECT_EQ(after.size_text, before.size_text);
  EXPECT_EQ(live_entities(), entities + 1);
}

TEST_F(CardSystem, AForeignEntityInAReferenceIsReplaced) {
  const Entity entity = card("{}");
  const Entity foreign = world.spawn();
  // The spawned entity exists but has no text content, so being alive is not enough for a
  // reference to be accepted. The system despawns it and makes a proper size text.
  world.get_mut<FileElement>(entity)->size_text = foreign;
  world.changes.mark_changed<FileElement>(entity);
  frame();
  EXPECT_FALSE(world.world.contains(foreign));
  EXPECT_NE(file_of(entity).size_text, foreign);
  EXPECT_TRUE(world.world.has<ct::TextBoxContent>(*file_of(entity).size_text));
}

TEST_F(CardSystem, AnUpdateRecoloursTheBadgeAndRemakesTheChildren) {
  const Entity entity = card("{}");
  const FileElement before = file_of(entity);
  ASSERT_TRUE(codec().replace(world, entity, json::parse(R"({"labelFillColor": "#FF0000", "labelTextColor": "#00FF00"})")));
  EXPECT_FALSE(world.world.contains(*before.badge_shape)) << "remove takes the children";
  // After the replace the card has no children until this run builds them from the new record.
  frame();
  const FileElement after = file_of(entity);
  EXPECT_EQ(world.get<core::Fill>(*after.badge_shape)->start, (utils::Color{1, 0, 0, 1}));
  EXPECT_EQ(box(after.badge_text).color, (utils::Color{0, 1, 0, 1}));
}

TEST_F(CardSystem, ARecolourInPlaceReachesTheExistingBadge) {
  const Entity entity = card("{}");
  const FileElement before = file_of(entity);
  world.get_mut<FileElement>(entity)->label_fill_color = {0, 0, 1, 1};
  world.changes.mark_changed<FileElement>(entity);
  frame();
  // With its references intact the badge keeps its entity and only its fill is rewritten, unlike
  // after a replace.
  EXPECT_EQ(file_of(entity).badge_shape, before.badge_shape);
  EXPECT_EQ(world.get<core::Fill>(*before.badge_shape)->start, (utils::Color{0, 0, 1, 1}));
}

TEST_F(CardSystem, ACardWithoutGeometryOrBoundsIsLeftAlone) {
  const Entity bare = world.spawn();
  (void)world.insert_component(bare, FileElement{.label = "DOC"});
  frame();
  EXPECT_FALSE(file_of(bare).badge_text.has_value());
}

}  // namespace
}  // namespace quillmere::plugins::file
