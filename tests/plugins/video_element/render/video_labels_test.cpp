// The card's labels and click payload: texts, placements, and what a label entity carries after the world
// update, and when its text content is rewritten.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "render/video_labels.hpp"
#include "video_board.hpp"

namespace quillmere::plugins::video_element {
namespace {

using nlohmann::json;
using testing::VideoBoard;

// A name counts as blank when it holds only spaces, but one that is used keeps its outer spaces.
// For an address, the last slash is looked for before the query is cut off: in "a/c.mp4?x=a/b" it
// lies inside the query, so the title is "b", while "a/c.mp4?x=1" gives "c.mp4".
TEST(VideoTitle, FileNameElseTheAddressesLastSegment) {
  struct Case {
    const char* name;
    const char* filename;
    const char* url;
    const char* title;
  };
  const Case cases[] = {
      {"file name kept as stored", " Отпуск.mp4 ", "https://x/a/clip.mp4", " Отпуск.mp4 "},
      {"blank name: last segment without the query", "  ", "https://x/a/clip.mp4?sig=1", "clip.mp4"},
      {"no slash: up to the query", "", "clip.mov?X=1", "clip.mov"},
      {"trailing slash: empty", "", "https://x/a/", ""},
      {"a slash inside the query is the last one", "", "https://x/a/clip.mp4?next=/b/c", "c"},
      {"a relative path", "", "a/b/c.mp4", "c.mp4"},
      {"a relative path with a query", "", "a/c.mp4?x=1", "c.mp4"},
      {"a query holding a slash", "", "a/c.mp4?x=a/b", "b"},
      {"no slash, no query", "", "clip.mp4", "clip.mp4"},
      {"empty address", "", "", ""},
      {"empty address beside a blank name", " ", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoSource source;
    source.filename = c.filename;
    source.url = c.url;
    EXPECT_EQ(video_title(source), c.title);
  }
}

TEST(VideoDurationText, MinutesAndSecondsOfWholeSeconds) {
  struct Case {
    float seconds;
    const char* text;
  };
  // Fractions are dropped, not rounded, so 59.999 stays at 00:59. Minutes don't roll over into
  // hours: 3725 = 62 × 60 + 5 gives 62:05. Negative and NaN durations read as zero, and a huge one
  // is held at 4294967295 seconds, the largest 32-bit unsigned value, which is 71582788 × 60 + 15.
  const Case cases[] = {{0.0f, "00:00"},         {-4.0f, "00:00"},     {187.0f, "03:07"},
                        {3725.9f, "62:05"},      {7507.0f, "125:07"},  {59.999f, "00:59"},
                        {std::nanf(""), "00:00"}, {1e12f, "71582788:15"}};
  for (const Case& c : cases) EXPECT_EQ(video_duration_text(c.seconds), c.text) << c.seconds;
}

TEST(VideoLabelLayout, DefaultCardPlacesTitleUnderAndDurationInThePill) {
  // Positions are relative to the card's centre, with y growing downwards. The font is 0.04 × 320
  // = 12.8, the text starts at the left edge, -160, and y = 102.16 lies 12.16 below the bottom
  // edge at 90. The z and layer passed in come back unchanged.
  const VideoLabelLayout title = title_label_layout(320, 180, 4, 1);
  EXPECT_FLOAT_EQ(title.font_size, 12.8f);
  EXPECT_FLOAT_EQ(title.position.x, -160.0f);
  EXPECT_FLOAT_EQ(title.position.y, 102.16f);
  EXPECT_FLOAT_EQ(title.width, 320.0f);
  EXPECT_EQ(title.z, 4);
  EXPECT_EQ(title.layer, 1);

  // The pill is 0.11 × 180 = 19.8 high and the font is half of that. The pill's centre is at x =
  // 160 - 9 - 22.77 = 128.23 and y = 90 - 9 - 9.9 = 71.1; the text starts 1.5 font sizes left of
  // it, at 113.38, and 0.32 font sizes below it, at 74.268.
  const VideoLabelLayout duration = duration_label_layout(320, 180, 4);
  EXPECT_FLOAT_EQ(duration.font_size, 9.9f);
  EXPECT_FLOAT_EQ(duration.position.x, 113.38f);
  EXPECT_NEAR(duration.position.y, 74.268f, 1e-4);
  EXPECT_FLOAT_EQ(duration.width, 45.54f);  // 2.3 × the pill's 19.8
  // The duration goes 200 above the z passed in. A card at z 3 has its title at 4, so its duration
  // lands on 204.
  EXPECT_EQ(duration.z, 204);
  EXPECT_EQ(duration.layer, 2);
}

TEST(VideoLabelLayout, FontSizesAndPillHeightStayInTheirRanges) {
  struct Case {
    const char* name;
    float width, height;
    float title_font, duration_font, pill_width;
  };
  // Both fonts are kept between 11 or 8 and 18, but the pill has only a lower limit. At height
  // 1000 it is 110 high and 2.3 × 110 = 253 wide although the font stops at 18. At height 40 the
  // computed 4.4 is raised to 8, giving 18.4; at height 5 the pill is cut to the card, giving
  // 11.5.
  const Case cases[] = {
      {"small card: title 11, pill 8 high", 100, 40, 11, 8, 18.4f},
      {"large card: both fonts 18", 2000, 1000, 18, 18, 253},
      {"card lower than 8: pill as high as the card", 20, 5, 11, 8, 11.5f},
      {"card without height: no pill", 20, 0, 11, 8, 0},
      {"negative height: no pill", 20, -10, 11, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(title_label_layout(c.width, c.height, 0, 1).font_size, c.title_font);
    const VideoLabelLayout duration = duration_label_layout(c.width, c.height, 0);
    EXPECT_FLOAT_EQ(duration.font_size, c.duration_font);
    EXPECT_NEAR(duration.width, c.pill_width, 1e-4);
  }
}

class VideoLabels : public ::testing::Test {
 protected:
  // Goes through all marks instead of stopping at the first match, so a duplicate label fails the
  // test as well as a missing one. The failure doesn't stop the test: with no match the caller
  // gets a default entity.
  core::Entity label_of(core::Entity owner, std::uint8_t role) {
    core::Entity found{};
    int count = 0;
    for (auto [entity, mark] : board.world.query<const VideoOwned>()) {
      if (mark.owner == owner && mark.role == role) {
        found = entity;
        ++count;
      }
    }
    EXPECT_EQ(count, 1) << "role " << int(role);
    return found;
  }
  // Counts marks whatever their owner or role, so labels left behind by a despawned card show up
  // too.
  std::size_t label_count() {
    std::size_t count = 0;
    for (auto [entity, mark] : board.world.query<const VideoOwned>()) {
      (void)entity, (void)mark;
      ++count;
    }
    return count;
  }
  // The size is left at the source's default, which the expected numbers take as 320 × 180. With
  // no file name set, the title has to come from the address, without its query.
  core::Entity default_card(std::optional<core::ZIndex> z = core::ZIndex{3, 1}) {
    VideoSource source;
    source.url = "https://x/a/clip.mp4?sig=1";
    source.duration = 3725.9f;
    return board.add_card(source, {10, 20}, {1, 1}, z);
  }

  VideoBoard board;
};

TEST_F(VideoLabels, EveryCardGetsATitleAndADurationLabelUnderIt) {
  const core::Entity card = default_card();
  board.update();
  ASSERT_EQ(label_count(), 2u);

  const core::Entity title = label_of(card, VideoOwned::title_role);
  EXPECT_EQ(board.world.get<core::Parent>(title)->entity, card);
  EXPECT_TRUE(board.world.world.has<core::NonSelectable>(title));
  EXPECT_EQ(board.world.get<core::LocalZ>(title)->value, 1);
  // The card stands at (10, 20), yet the label's position is the bare layout value: it is relative
  // to the parent, so moving a card needs no new label position.
  const core::Transform placed = *board.world.get<core::Transform>(title);
  EXPECT_FLOAT_EQ(placed.position.x, -160.0f);
  EXPECT_FLOAT_EQ(placed.position.y, 102.16f);
  EXPECT_EQ(placed.scale, (core::Vec2{1, 1}));
  EXPECT_EQ(placed.rotation, 0.0f);
  EXPECT_EQ(*board.world.get<core::ZIndex>(title), (core::ZIndex{4, 1}));
  const auto title_text = board.world.get<core::text::TextContent>(title);
  EXPECT_EQ(title_text->text, "clip.mp4");
  EXPECT_FLOAT_EQ(title_text->font_size, 12.8f);
  EXPECT_EQ(title_text->color, (std::array<float, 4>{0.13f, 0.14f, 0.18f, 1.0f}));
  EXPECT_EQ(title_text->font_id, "roboto");
  const auto title_box = board.world.get<core::BoundingBox>(title);
  EXPECT_FLOAT_EQ(title_box->min.x, -160.0f);
  // The box is in the label's own coordinates and reaches half the label's width to each side, so
  // 320 gives -160 here and 45.54 gives 22.77 for the duration below.
  EXPECT_FLOAT_EQ(title_box->max.y, 0.7f * 12.8f);

  const core::Entity duration = label_of(card, VideoOwned::duration_role);
  EXPECT_EQ(board.world.get<core::Parent>(duration)->entity, card);
  EXPECT_EQ(*board.world.get<core::ZIndex>(duration), (core::ZIndex{204, 2})) << "z + 201, overlay";
  EXPECT_EQ(board.world.get<core::text::TextContent>(duration)->text, "62:05");
  EXPECT_EQ(board.world.get<core::text::TextContent>(duration)->color, (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_FLOAT_EQ(board.world.get<core::BoundingBox>(duration)->max.x, 45.54f / 2.0f);
}

TEST_F(VideoLabels, ACardWithoutZIndexStacksAtZeroInTheNormalLayer) {
  // A missing ZIndex counts as z 0 in layer 1: the title gets 0 + 1 and the duration 0 + 201,
  // which still goes into layer 2.
  const core::Entity card = default_card(std::nullopt);
  board.update();
  EXPECT_EQ(*board.world.get<core::ZIndex>(label_of(card, VideoOwned::title_role)), (core::ZIndex{1, 1}));
  EXPECT_EQ(*board.world.get<core::ZIndex>(label_of(card, VideoOwned::duration_role)), (core::ZIndex{201, 2}));
}

TEST_F(VideoLabels, ASecondUpdateKeepsTheLabelsAndRecordsNoChange) {
  const core::Entity card = default_card();
  board.update();
  const core::Entity title = label_of(card, VideoOwned::title_role);
  // Spawning the labels was itself recorded, so the record is emptied first. The second update
  // must then find the same title entity and write nothing, not even equal values.
  board.world.changes.clear();
  board.update();
  EXPECT_EQ(label_count(), 2u);
  EXPECT_EQ(label_of(card, VideoOwned::title_role), title);
  EXPECT_TRUE(board.world.changes.is_clean()) << "a settled card changes nothing";
}

TEST_F(VideoLabels, TextContentIsRewrittenOnlyForANewTextOrAFontSizeBeyondTheTolerance) {
  struct Case {
    const char* name;
    float width;
    const char* filename;
    bool rewritten;
  };
  // The default card's title has font size 12.8 = 0.04 × 320.
  const Case cases[] = {
      {"same card", 320.0f, "", false},
      {"font 12.84: within 0.05", 321.0f, "", false},
      {"font 13.2: beyond", 330.0f, "", true},
      {"new text", 320.0f, "Отпуск.mp4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own board, so neither labels nor change records carry over from the case
    // before.
    VideoBoard local;
    VideoSource source;
    source.url = "https://x/a/clip.mp4";
    const core::Entity card = local.add_card(source);
    local.update();
    core::Entity title{};
    // There is only one card here, so the role alone is enough to find its title.
    for (auto [entity, mark] : local.world.query<const VideoOwned>()) {
      if (mark.role == VideoOwned::title_role) title = entity;
    }
    // A colour of its own, as if someone had restyled it: kept unless the content is rewritten.
    local.world.get_mut<core::text::TextContent>(title)->color = {0, 0, 1, 1};
    // Emptied after the recolouring, so that only what the second update writes can count as a
    // change.
    local.world.changes.clear();
    source.width = c.width;
    source.filename = c.filename;
    (void)local.world.insert_component(card, source);
    local.update();
    // Two signs have to agree. The blue survives only if the content was left alone, and the
    // change record must name the title exactly when it was rewritten.
    EXPECT_EQ(local.world.get<core::text::TextContent>(title)->color == (std::array<float, 4>{0, 0, 1, 1}),
              !c.rewritten);
    EXPECT_EQ(local.world.changes.changed_entities({core::TypeId::of<core::text::TextContent>()}).contains(title),
              c.rewritten);
  }
}

TEST_F(VideoLabels, LabelsOfAVanishedCardGoWithTheNextUpdate) {
  const core::Entity card = default_card();
  // The second card shows that the clean-up goes by owner: only the two labels of the despawned
  // card may go, and the other card's title must still be there.
  const core::Entity other = default_card();
  board.update();
  ASSERT_EQ(label_count(), 4u);
  (void)board.world.despawn(card);
  board.update();
  EXPECT_EQ(label_count(), 2u);
  (void)label_of(other, VideoOwned::title_role);
}

TEST_F(VideoLabels, ACardWithoutTransformGetsNoLabelsAndNoAction) {
  // Built by hand because the board's add_card always adds a Transform.
  const core::Entity card = board.world.spawn();
  VideoSource source;
  source.url = "v";
  (void)board.world.insert_component(card, source);
  board.update();
  EXPECT_EQ(label_count(), 0u);
  EXPECT_FALSE(board.world.world.has<core::ClickAction>(card));
}

TEST_F(VideoLabels, TheClickActionCarriesThePayloadKeys) {
  VideoSource source;
  source.url = "https://x/clip.mp4";
  source.poster_url = "posters/clip.png";
  source.object_key = "uploads/clip.mp4";
  source.duration = 61.5f;
  source.width = 640;
  source.height = 360;
  // The payload's size is the source's size times the magnitude of the scale: 640 × 1 = 640 and
  // 360 × 0.5 = 180. The mirroring remains visible only in scaleX, which keeps its sign.
  const core::Entity card = board.add_card(source, {100.0f, -50.5f}, {-1.0f, 0.5f});
  // Set after add_card, which writes a rotation of 0, and before the update that builds the
  // payload.
  board.world.get_mut<core::Transform>(card)->rotation = 0.25f;
  board.update();
  const auto action = board.world.get<core::ClickAction>(card);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->action, "video_play");
  ASSERT_TRUE(action->payload);
  // Compared as a whole, so an extra key fails as much as a missing one. The fractions used are
  // exact in binary, so going from float to double doesn't upset the comparison.
  const json expected = {{"entity", card.to_bits()},      {"url", "https://x/clip.mp4"},
                         {"poster_url", "posters/clip.png"}, {"object_key", "uploads/clip.mp4"},
                         {"duration", 61.5},              {"centerX", 100.0},
                         {"centerY", -50.5},              {"width", 640.0},
                         {"height", 180.0},               {"scaleX", -1.0},
                         {"scaleY", 0.5},                 {"rotation", double(0.25f)}};
  EXPECT_EQ(*action->payload, expected);
}

TEST_F(VideoLabels, ThePayloadNamesTheWireIdOfAMappedCard) {
  // Both halves of the id are non-zero, so an id cut down to 32 bits, which would be 42, can't
  // pass. The payload must carry this id and not the bits of the local entity.
  const core::Entity card = board.world.local_entity_for_wire_id((std::uint64_t{7} << 32) | 42);
  VideoSource source;
  source.url = "v";
  (void)board.world.insert_component(card, core::Transform{});
  (void)board.world.insert_component(card, source);
  board.update();
  EXPECT_EQ(board.world.get<core::ClickAction>(card)->payload->at("entity"), (std::uint64_t{7} << 32) | 42);
}

}  // namespace
}  // namespace quillmere::plugins::video_element
