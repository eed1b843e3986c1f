// The image renderer on the null back end: when loads start and items appear, the texture cache by URL,
// sizes, mip levels, GIF frames by the clock, the sweep, failures and what a draw records.

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "image_board.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "render/image_mips.hpp"
#include "support/log_capture.hpp"

namespace quillmere::plugins::image_element {
namespace {

using testing::ImageBoard;
using testing::solid_bitmap;
using ::testing::HasSubstr;
using ::testing::Not;

// This string is the cache key as well as the address: the board finds the texture entry, the
// decoded picture and the fetch count by it, so elements added with it meet in one entry.
const std::string picture_url = "https://media.example/boards/a.png";

// The delays add up to ends of 100, 200 and 400 ms, so a clock value taken modulo 400 picks the
// frame: 50 shows red, 150 green and 399 blue. The last frame's longer delay makes the ends
// uneven, which an even split of the loop would get wrong.
AnimatedImage three_frames() {
  AnimatedImage animation;
  animation.frames = {solid_bitmap(2, 2, {255, 0, 0, 255}), solid_bitmap(2, 2, {0, 255, 0, 255}),
                      solid_bitmap(2, 2, {0, 0, 255, 255})};
  animation.delays_ms = {100, 100, 200};
  return animation;
}

// The view bound at binding 1 of the instance's bind group.
const gpu::TextureView* bound_view(const ImageInstance& instance) {
  // The result is a borrowed pointer meant for comparing identity: equal pointers mean that two
  // instances sample the same texture view. It is null when the group has no entry 1 or when that
  // entry holds another kind of resource.
  const gpu::BindGroupEntry* entry = instance.bind_group->entry(1);
  if (entry == nullptr) return nullptr;
  const auto* view = std::get_if<std::shared_ptr<gpu::TextureView>>(&entry->resource);
  return view ? view->get() : nullptr;
}

// Follows one URL through its states. The first frame enters it as loading and yields no item, the
// second finds that entry and starts nothing new, and the frame after the decoded picture is
// queued both drains the queue and emits the item, with no further frame in between.
TEST(ImagePrepare, NewUrlLoadsOnceAndIsDrawnFromTheFrameThatDrainsIt) {
  ImageBoard board;
  const auto entity = board.add_image(picture_url, 0, 0);
  EXPECT_TRUE(board.frame().empty());
  ASSERT_NE(board.texture(picture_url), nullptr);
  EXPECT_TRUE(std::holds_alternative<LoadingImage>(*board.texture(picture_url)));
  // A load under way has to keep frames coming, because it is a frame that picks up the finished
  // picture. Once the picture is ready and still, the same query must turn false, or an idle board
  // would redraw for ever.
  EXPECT_TRUE(board.renderer->keep_animating());
  EXPECT_FALSE(board.renderer->media_ready());
  EXPECT_TRUE(board.frame().empty()) << "still loading";
  EXPECT_EQ(board.fetches_of(picture_url), 1u);

  board.still(picture_url);
  const auto items = board.frame();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].entity, entity);
  EXPECT_EQ(items[0].renderer, "image-element");
  // Bounds are left, top, right and bottom around the element's position, which is its centre: 100
  // × 80 at (0, 0) gives -50, -40, 50, 40.
  EXPECT_EQ(items[0].bounds, (std::array<float, 4>{-50.0f, -40.0f, 50.0f, 40.0f}));
  EXPECT_EQ(items[0].layer, 1);
  EXPECT_NE(board.instance(entity), nullptr);
  EXPECT_TRUE(board.renderer->media_ready());
  EXPECT_FALSE(board.renderer->keep_animating());
  EXPECT_EQ(board.fetches_of(picture_url), 1u);
}

// Separates what is shared from what is not. The load, the texture and its view belong to the URL,
// while each element has a uniform buffer of its own, since position and size differ between
// elements.
TEST(ImagePrepare, ElementsOfOneUrlShareOneLoadAndOneTexture) {
  ImageBoard board;
  const auto first = board.add_image(picture_url, 0, 0);
  const auto second = board.add_image(picture_url, 300, 0);
  board.frame();
  board.frame();
  EXPECT_EQ(board.fetches_of(picture_url), 1u);
  board.still(picture_url);
  EXPECT_EQ(board.frame().size(), 2u);
  EXPECT_EQ(board.device->count_calls("create_texture image_texture"), 1u);
  EXPECT_EQ(board.device->count_calls("create_buffer image_uniform_buffer"), 2u);
  ASSERT_NE(board.instance(first), nullptr);
  ASSERT_NE(board.instance(second), nullptr);
  EXPECT_EQ(bound_view(*board.instance(first)), bound_view(*board.instance(second)));
  EXPECT_EQ(board.renderer->counters(), (std::pair<std::uint32_t, std::uint32_t>{2, 2}));

  // A later frame writes nothing while the elements stay put, and only the moved element's uniform once
  // one moves; a parent's move reaches its child's uniform too.
  board.device->clear();
  // The call log was just cleared, so the counts below cover this one frame. Nothing moved, so it
  // must neither write a uniform nor create any resource.
  board.frame();
  EXPECT_EQ(board.device->count_calls("write_buffer image_uniform_buffer"), 0u);
  EXPECT_EQ(board.device->count_calls("create_"), 0u);
  // The uniform holds the top-left corner, not the centre: 320 less half the width of 100 is 270,
  // and 0 less half the height of 80 is -40.
  board.world.get_mut<core::Transform>(second)->position.x = 320.0f;
  board.frame();
  EXPECT_EQ(board.device->count_calls("write_buffer image_uniform_buffer"), 1u);
  ASSERT_TRUE(board.last_uniform());
  EXPECT_EQ(board.last_uniform()->world_pos, (std::array<float, 2>{270.0f, -40.0f}));

  const auto parent = board.world.spawn();
  ASSERT_TRUE(board.world.insert_component(parent, core::Transform{{1000.0f, 0.0f}, {1, 1}, 0, 0}));
  // The child's own Transform stays at x 0, and only its parent link changes. Its world centre
  // becomes 1000, so its left edge lands at 950. The single write shows that the renderer compares
  // world placement and not just the local component.
  ASSERT_TRUE(board.world.insert_component(first, core::Parent{parent}));
  board.device->clear();
  board.frame();
  ASSERT_EQ(board.device->count_calls("write_buffer image_uniform_buffer"), 1u);
  EXPECT_EQ(board.last_uniform()->world_pos, (std::array<float, 2>{950.0f, -40.0f}));
}

// The element's size counts only when both sides are above zero. Otherwise both sides come from
// the bitmap, even if one of them was given, and the scale is applied afterwards.
TEST(ImagePrepare, SizeIsTheElementsOrTheBitmapsTimesTheScale) {
  struct Case {
    const char* name;
    float width, height;
    core::Vec2 scale;
    std::array<float, 2> pos, size;
  };
  // The bitmap below is 40 × 20. In the second case the height of 80 is ignored along with the
  // zero width: 40 × 2 by 20 × 3 is 80 × 60, with its corner at (-40, -30). In the third the width
  // of 100 is dropped in the same way, leaving 40 × 20.
  const Case cases[] = {
      {"element size", 100, 80, {1, 1}, {-50, -40}, {100, 80}},
      {"width 0: natural size scaled", 0, 80, {2, 3}, {-40, -30}, {80, 60}},
      {"negative height: natural size", 100, -1, {1, 1}, {-20, -10}, {40, 20}},
  };
  for (const Case& c : cases) {
    ImageBoard board;
    board.add_image(picture_url, 0, 0, c.width, c.height, c.scale);
    board.frame();
    board.still(picture_url, 40, 20);
    board.frame();
    board.frame();
    const auto uniform = board.last_uniform();
    ASSERT_TRUE(uniform) << c.name;
    EXPECT_EQ(uniform->world_pos, c.pos) << c.name;
    EXPECT_EQ(uniform->world_size, c.size) << c.name;
    EXPECT_EQ(uniform->corner_radius, 0.0f) << c.name;
    EXPECT_EQ(uniform->padding, (std::array<float, 6>{})) << c.name;
  }
}

// The first radius is 5 times 3, the mean of the scales 2 and 4, and is well under the limit. The
// second asks for 50 on a 100 × 40 picture and is held to 20, half the shorter side.
TEST(ImageUniformRecord, CornerRadiusIsScaledAndClampedToHalfTheShorterSide) {
  EXPECT_FLOAT_EQ(image_uniform_for(0, 0, 2, 4, 0, 100, 100, 5).corner_radius, 15.0f);
  EXPECT_FLOAT_EQ(image_uniform_for(0, 0, 1, 1, 0, 100, 40, 50).corner_radius, 20.0f);
  // A radius that is not a number ends at the same limit instead of reaching the uniform as NaN.
  EXPECT_FLOAT_EQ(image_uniform_for(0, 0, 1, 1, 0, 100, 40, std::nanf("")).corner_radius, 20.0f);
  // Rotation is passed on as it is and does not shift the corner, which is that of the unturned
  // box: 10 - 15 is -5 and 20 - 20 is 0.
  const ImageUniform turned = image_uniform_for(10, 20, 1, 1, 0.5f, 30, 40, 0);
  EXPECT_EQ(turned.world_pos, (std::array<float, 2>{-5, 0}));
  EXPECT_EQ(turned.rotation, 0.5f);
}

// The longer side decides the count, one level for each halving down to 1 plus the base. So 3 × 1
// has two levels, and 1 × 4096, which would have thirteen, stops at three.
TEST(ImageMips, LevelCountIsCappedAtThree) {
  struct Case {
    std::uint32_t width, height, levels;
  };
  const Case cases[] = {{1, 1, 1}, {2, 2, 2}, {3, 1, 2}, {4, 4, 3}, {1, 4096, 3}, {20000, 100, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(image_mip_level_count(c.width, c.height), c.levels) << c.width << " x " << c.height;
  }
}

// Reads the upload order and sizes from the device's call log. Side 8 ends at 2 × 2 because the
// cap of three levels comes before the 1 × 1 level.
TEST(ImageMips, TexturesGetTheirLevelsWrittenFromTheCpu) {
  struct Case {
    std::uint32_t side;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {1, {"level=0 origin=0,0,0 size=1x1x1"}},
      {2, {"level=0 origin=0,0,0 size=2x2x1", "level=1 origin=0,0,0 size=1x1x1"}},
      {8, {"level=0 origin=0,0,0 size=8x8x1", "level=1 origin=0,0,0 size=4x4x1", "level=2 origin=0,0,0 size=2x2x1"}},
  };
  for (const Case& c : cases) {
    ImageBoard board;
    board.add_image(picture_url, 0, 0);
    board.frame();
    board.still(picture_url, c.side, c.side);
    board.frame();
    std::vector<std::string> writes;
    for (const std::string& call : board.device->calls()) {
      // Only uploads to the image texture count. From each the prefix and everything from the row
      // pitch on are cut, leaving the level, origin and size, so the expected strings do not
      // depend on how rows are laid out.
      if (!call.starts_with("write_texture image_texture ")) continue;
      const std::string rest = call.substr(std::string("write_texture image_texture ").size());
      writes.push_back(rest.substr(0, rest.find(" bytes_per_row")));
    }
    EXPECT_EQ(writes, c.writes) << c.side;
    ASSERT_NE(board.ready(picture_url), nullptr);
    EXPECT_EQ(board.ready(picture_url)->first_view->texture()->format(), gpu::TextureFormat::rgba8unorm);
  }
}

TEST(ImageMips, HalvingWeighsFourNeighboursOneThreeThreeOne) {
  RgbaBitmap row;
  row.width = 4;
  row.height = 1;
  // Each value is a grey RGBA pixel of four bytes, so in the halved row index 0 is the first
  // pixel's red, index 3 its alpha and index 4 the second pixel's red.
  for (std::uint8_t value : {0, 80, 160, 240}) row.pixels.insert(row.pixels.end(), {value, value, value, 255});
  const RgbaBitmap half = halve_bitmap(row);
  ASSERT_EQ(half.width, 2u);
  ASSERT_EQ(half.height, 1u);
  // (0 + 3·0 + 3·80 + 160 + 4) / 8 with the left edge clamped, then (80 + 3·160 + 3·240 + 240 + 4) / 8.
  EXPECT_EQ(half.pixels[0], 50);
  EXPECT_EQ(half.pixels[4], 190);
  EXPECT_EQ(half.pixels[3], 255) << "opaque stays opaque";

  // The same four pixels read as one column. Pixels lie row after row without gaps, so swapping
  // width and height is enough to transpose the picture, and equal results show that both
  // directions use the same weights while the side of 1 stays 1.
  RgbaBitmap column = row;
  column.width = 1;
  column.height = 4;
  const RgbaBitmap tall = halve_bitmap(column);
  ASSERT_EQ(tall.width, 1u);
  ASSERT_EQ(tall.height, 2u);
  EXPECT_EQ(tall.pixels[0], 50);
  EXPECT_EQ(tall.pixels[4], 190);
}

// Two halvings take 20000 × 100 through 10000 × 50 to 5000 × 25, the first size that this device
// accepts.
TEST(ImageMips, OversizedBitmapIsHalvedUntilTheDeviceTakesIt) {
  ImageBoard board;
  const auto entity = board.add_image(picture_url, 0, 0, 0, 0);
  board.frame();
  board.still(picture_url, 20000, 100);
  ASSERT_EQ(board.frame().size(), 1u);
  const ReadyImage* ready = board.ready(picture_url);
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->first_view->texture()->width(), 5000u);
  EXPECT_EQ(ready->first_view->texture()->height(), 25u);
  // The natural size stays that of the decoded bitmap, not of the reduced texture. This element
  // has no size of its own, so it would otherwise be drawn at a quarter of its proper width and
  // height.
  EXPECT_EQ(ready->natural_width, 20000.0f);
  EXPECT_EQ(ready->natural_height, 100.0f);
  EXPECT_NE(board.instance(entity), nullptr);
}

// In 32 bits 0xfffffff0 + 0x20 would wrap to 0x10, below the end before it. Saturating keeps the
// ends in ascending order, so that each frame's end is never earlier than its predecessor's.
TEST(ImageAnimation, CumulativeEndsSaturate) {
  EXPECT_EQ(cumulative_frame_ends(std::vector<std::uint32_t>{100, 100, 200}), (std::vector<std::uint32_t>{100, 200, 400}));
  EXPECT_EQ(cumulative_frame_ends(std::vector<std::uint32_t>{0xfffffff0u, 0x20u}),
            (std::vector<std::uint32_t>{0xfffffff0u, 0xffffffffu}));
}

// An end belongs to the next frame: 99 is still frame 0 and 100 is already frame 1. At 400 the
// loop starts again, and 1,000,150 modulo 400 is 150, which is frame 1.
TEST(ImageAnimation, FrameFollowsTheClockModuloTheLoop) {
  const std::vector<std::uint32_t> ends{100, 200, 400};
  struct Case {
    std::uint64_t now;
    std::uint32_t frame;
  };
  const Case cases[] = {{0, 0}, {99, 0}, {100, 1}, {199, 1}, {200, 2}, {399, 2}, {400, 0}, {1'000'150, 1}};
  for (const Case& c : cases) EXPECT_EQ(animation_frame_at(ends, c.now), c.frame) << c.now;
  // With a loop length of 0 there is nothing to take the modulo by, so the first frame is the
  // answer. An empty list gives 0 as well, which therefore does not prove that a frame 0 exists.
  EXPECT_EQ(animation_frame_at(std::vector<std::uint32_t>{0, 0}, 57), 0u) << "delays summing to 0";
  EXPECT_EQ(animation_frame_at({}, 57), 0u);
}

// Each frame of the GIF gets a texture once, when the decoded picture is drained. From then on the
// clock only chooses which view the instance's bind group refers to.
TEST(ImageAnimation, VisibleGifSwitchesItsBindGroupAsTheClockMoves) {
  ImageBoard board;
  const auto entity = board.add_image(picture_url, 0, 0);
  board.frame();
  board.decoded(picture_url, three_frames());
  board.clock.set_unix_ms(4'000'050);  // 50 into the loop of 400
  board.frame();
  const ReadyImage* ready = board.ready(picture_url);
  ASSERT_NE(ready, nullptr);
  ASSERT_TRUE(ready->animated);
  // Three frames but two entries: the first frame's view is kept apart in first_view, so frame n
  // above 0 is found at frame_views[n - 1]. Indexing frame_views by the frame number itself would
  // be off by one.
  ASSERT_EQ(ready->frame_views.size(), 2u);
  EXPECT_EQ(board.device->count_calls("create_texture image_texture"), 3u);
  ASSERT_NE(board.instance(entity), nullptr);
  EXPECT_EQ(board.instance(entity)->frame, 0u);
  EXPECT_EQ(bound_view(*board.instance(entity)), ready->first_view.get());
  EXPECT_TRUE(board.renderer->keep_animating());
  EXPECT_EQ(board.renderer->live_entities(), std::vector<core::Entity>{entity});

  // The runtime hands over nothing, yet the visible animation is prepared and moves on.
  board.clock.set_unix_ms(4'000'150);
  EXPECT_EQ(board.frame_of({}).size(), 1u);
  EXPECT_EQ(board.instance(entity)->frame, 1u);
  EXPECT_EQ(bound_view(*board.instance(entity)), ready->frame_views[0].get());
  board.clock.set_unix_ms(4'000'399);
  board.frame_of({});
  EXPECT_EQ(board.instance(entity)->frame, 2u);
  EXPECT_EQ(bound_view(*board.instance(entity)), ready->frame_views[1].get());
  EXPECT_EQ(board.device->count_calls("create_texture"), 3u) << "frames never rewrite textures";
}

// The time left is the end of the shown frame less the clock modulo the loop of 400. At 4,000,050
// that is 100 - 50, and at 4,000,399 it is 400 - 399.
TEST(ImageAnimation, FrameLeftIsTheTimeUntilTheShownFrameChanges) {
  const std::vector<std::uint32_t> ends = cumulative_frame_ends(std::vector<std::uint32_t>{100, 100, 200});
  EXPECT_EQ(animation_frame_left_ms(ends, 0), 100u);
  EXPECT_EQ(animation_frame_left_ms(ends, 4'000'050), 50u);
  EXPECT_EQ(animation_frame_left_ms(ends, 4'000'100), 100u) << "the second frame starts";
  EXPECT_EQ(animation_frame_left_ms(ends, 4'000'399), 1u);
  // The ends are 0 and 100. At time 0 the first frame is already over, so the second is the one
  // shown and its 100 ms count. Answering 0 here would ask for a redraw with no wait at all.
  EXPECT_EQ(animation_frame_left_ms(cumulative_frame_ends(std::vector<std::uint32_t>{0, 100}), 0), 100u)
      << "a frame of no time is skipped";
  // A loop of no length and an empty one have no next change, so no time is given and nothing gets
  // scheduled.
  EXPECT_EQ(animation_frame_left_ms(std::vector<std::uint32_t>{0, 0}, 57), std::nullopt);
  EXPECT_EQ(animation_frame_left_ms({}, 57), std::nullopt);
}

// A 10 frames/s GIF in view asks for the next frame when its frame changes, never sooner; the frame between
// changes neither rebinds nor uploads anything, and a change rebinds only its own picture.
TEST(ImageAnimation, AVisibleGifAsksForItsNextFrameAtItsOwnDelay) {
  ImageBoard board;
  const auto entity = board.add_image(picture_url, 0, 0);
  const auto still = board.add_image("https://media.example/boards/still.png", 40, 0);
  board.frame();
  AnimatedImage ten_a_second;
  // Ten delays of 100 make a loop of 1000 ms. At 4,000,030 the clock is 30 into the first frame,
  // hence the wait of 70 checked below.
  for (int i = 0; i < 10; ++i) {
    ten_a_second.frames.push_back(solid_bitmap(2, 2, {static_cast<std::uint8_t>(20 * i), 0, 0, 255}));
    ten_a_second.delays_ms.push_back(100);
  }
  board.decoded(picture_url, ten_a_second);
  board.decoded("https://media.example/boards/still.png", StillImage{solid_bitmap(2, 2, {0, 0, 255, 255})});
  board.clock.set_unix_ms(4'000'030);
  board.frame();
  EXPECT_TRUE(board.renderer->keep_animating());
  EXPECT_EQ(board.renderer->redraw_delay_ms(), 70.0);
  // The group and both counts are noted before the frame changes, so the checks after it compare
  // against the state in which everything had already been uploaded and bound.
  const auto still_group = board.instance(still)->bind_group;
  const auto textures = board.device->count_calls("create_texture");
  const auto writes = board.device->count_calls("write_texture");
  // Exactly on the boundary the second frame is shown and has its whole 100 ms to go. An end
  // counted as part of the old frame would leave a wait of 0 here.
  board.clock.set_unix_ms(4'000'100);
  board.frame_of({});
  EXPECT_EQ(board.instance(entity)->frame, 1u);
  EXPECT_EQ(board.renderer->redraw_delay_ms(), 100.0);
  EXPECT_EQ(board.instance(still)->bind_group, still_group) << "the still picture is left alone";
  EXPECT_EQ(board.device->count_calls("create_texture"), textures);
  EXPECT_EQ(board.device->count_calls("write_texture"), writes);
  // Scrolled away, the picture paces nothing.
  board.camera.x = 5000.0f;
  board.frame();
  EXPECT_EQ(board.renderer->redraw_delay_ms(), std::nullopt);
}

// Being out of view ends the animation's claim on frames, though the element is still prepared and
// its item still handed out.
TEST(ImageAnimation, ScrolledAwayAnimationStopsAnimating) {
  ImageBoard board;
  const auto entity = board.add_image(picture_url, 0, 0);
  board.frame();
  board.decoded(picture_url, three_frames());
  board.frame();
  EXPECT_TRUE(board.renderer->keep_animating());
  board.camera.x = 5000.0f;
  // At 150 into the loop the second frame would be due, so the frame number still being 0 at the
  // end shows that the hidden GIF was passed over.
  board.clock.set_unix_ms(4'000'150);
  EXPECT_EQ(board.frame().size(), 1u) << "still handed to the board pass, which culls";
  EXPECT_FALSE(board.renderer->animating());
  EXPECT_FALSE(board.renderer->keep_animating());
  EXPECT_TRUE(board.renderer->live_entities().empty());
  EXPECT_EQ(board.instance(entity)->frame, 0u) << "a hidden animation does not advance";
}

// An instance belongs to the URL it was made for, so a new URL drops it at once and the element
// vanishes until the new picture arrives. The old texture outlives it until a frame that rebuilds
// everything.
TEST(ImageCache, ChangedUrlDropsTheInstanceAndTheOldTextureWaitsForASweep) {
  ImageBoard board;
  const auto entity = board.add_image(picture_url, 0, 0);
  board.frame();
  board.still(picture_url);
  board.frame();
  ASSERT_NE(board.instance(entity), nullptr);

  const std::string other = "https://media.example/boards/b.png";
  // The component is copied, changed and inserted again, so the size and the other fields carry
  // over and the URL is the only difference the renderer sees.
  ImageSource source = *board.world.get<ImageSource>(entity);
  source.url = other;
  ASSERT_TRUE(board.world.insert_component(entity, source));
  EXPECT_TRUE(board.frame().empty());
  EXPECT_EQ(board.instance(entity), nullptr);
  EXPECT_NE(board.ready(picture_url), nullptr) << "kept until a sweep";
  EXPECT_NE(board.texture(other), nullptr);

  board.frame(/*rebuild_all=*/true);
  EXPECT_EQ(board.texture(picture_url), nullptr);
  board.still(other);
  EXPECT_EQ(board.frame().size(), 1u);
  ASSERT_NE(board.instance(entity), nullptr);
  EXPECT_EQ(board.instance(entity)->url, other);
}

// A despawned element takes its instance along, and its texture too when no other element uses the
// URL. Unlike a changed URL this needs no rebuild of everything: the next frame does it, and the
// picture still in use stays ready.
TEST(ImageCache, DespawnedElementsLoseTheirInstanceAndTheirUnusedTexture) {
  ImageBoard board;
  const auto kept = board.add_image(picture_url, 0, 0);
  const std::string other = "https://media.example/boards/b.png";
  const auto gone = board.add_image(other, 200, 0);
  board.frame();
  board.still(picture_url);
  board.still(other);
  board.frame();
  ASSERT_EQ(board.renderer->instances().size(), 2u);
  ASSERT_TRUE(board.world.despawn(gone));
  board.frame_of({kept});
  EXPECT_EQ(board.instance(gone), nullptr);
  EXPECT_EQ(board.texture(other), nullptr);
  EXPECT_NE(board.ready(picture_url), nullptr);
}

TEST(ImageFailure, IsLoggedOnceWithoutItsQueryAndStaysFailedUntilSwept) {
  // Declared before the board so that it is already capturing when the board logs and is destroyed
  // after it.
  kavelo::testing::LogCapture log;
  ImageBoard board;
  // The cache and the fetch count use the whole address with its query, while the log line must
  // leave the query out, since a signature there grants access to the picture.
  const std::string signed_url = "https://media.example/boards/a.png?signature=secret";
  const auto entity = board.add_image(signed_url, 0, 0);
  board.frame();
  board.frame();
  board.failed(signed_url, "HTTP error: 404 Not Found");
  EXPECT_TRUE(board.frame().empty());
  EXPECT_TRUE(board.frame().empty());
  ASSERT_NE(board.texture(signed_url), nullptr);
  // The failure stays in the cache as an entry of its own. That entry is what stops the following
  // frames from fetching again and logging a second line.
  EXPECT_TRUE(std::holds_alternative<FailedImage>(*board.texture(signed_url)));
  EXPECT_EQ(board.fetches_of(signed_url), 1u) << "not retried";
  EXPECT_EQ(board.instance(entity), nullptr);
  EXPECT_TRUE(board.renderer->media_ready()) << "a failure is settled";
  EXPECT_FALSE(board.renderer->keep_animating());

  std::vector<std::string> failures;
  for (const std::string& line : log.lines()) {
    if (line.find("Image load failed: ") != std::string::npos) failures.push_back(line);
  }
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0], HasSubstr("quillmere_plugin_image_element::renderer"));
  EXPECT_THAT(failures[0],
              HasSubstr("Image load failed: https://media.example/boards/a.png (HTTP error: 404 Not Found)"));
  EXPECT_THAT(failures[0], Not(HasSubstr("secret")));

  // Once no element uses it, a sweep forgets the failure; the next element asking loads it afresh.
  ASSERT_TRUE(board.world.despawn(entity));
  board.frame_of({});
  EXPECT_EQ(board.texture(signed_url), nullptr);
  // The board's own list still names the despawned element, so it is emptied before a new one asks
  // for the same URL. The count of 2 below includes the first, failed load.
  board.entities.clear();
  board.add_image(signed_url, 0, 0);
  board.frame();
  board.frame();
  EXPECT_EQ(board.fetches_of(signed_url), 2u);
}

// Loading and texture creation do not depend on set_up, but instances and items do. The decoded
// picture therefore becomes ready while the element has no instance and nothing is drawn.
TEST(ImagePrepare, WithoutSetUpTexturesAreMadeButNoInstancesOrItems) {
  ImageBoard board(/*set_up=*/false);
  const auto entity = board.add_image(picture_url, 0, 0);
  board.frame();
  board.frame();
  EXPECT_EQ(board.fetches_of(picture_url), 1u);
  board.still(picture_url);
  EXPECT_TRUE(board.frame().empty());
  EXPECT_NE(board.ready(picture_url), nullptr);
  EXPECT_EQ(board.instance(entity), nullptr);
}

TEST(ImagePrepare, ElementWithoutTransformOrSourceLosesItsInstance) {
  ImageBoard board;
  const auto entity = board.add_image(picture_url, 0, 0);
  board.frame();
  board.still(picture_url);
  board.frame();
  ASSERT_NE(board.instance(entity), nullptr);
  // Only the Transform goes. The picture is still loaded, but without a placement the element must
  // yield no item, and its earlier instance must not linger.
  ASSERT_TRUE(board.world.remove_component<core::Transform>(entity));
  EXPECT_TRUE(board.frame().empty());
  EXPECT_EQ(board.instance(entity), nullptr);
}

TEST(ImageDraw, BindsTheQuadOnceAndDrawsEachItemWithAnInstance) {
  ImageBoard board;
  board.add_image(picture_url, 0, 0);
  board.add_image(picture_url, 300, 0);
  const auto loading = board.add_image("https://media.example/boards/slow.png", 600, 0);
  board.frame();
  board.still(picture_url);
  auto items = board.frame();
  ASSERT_EQ(items.size(), 2u);
  // The third element's picture never arrives, so it has no instance. An item for it is added by
  // hand, because prepare would not emit one, to show that draw skips such an item instead of
  // failing on it.
  renderer::DrawItem stray;
  stray.entity = loading;
  stray.renderer = "image-element";
  items.push_back(stray);

  renderer::HeadlessRenderContext context;
  context.attach_gpu(board.state);
  auto target = board.device->create_texture({"target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                              gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
  auto depth = board.device->create_texture({"depth", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                             gpu::TextureFormat::depth24plus_stencil8,
                                             gpu::TextureUsage::render_attachment});
  ASSERT_TRUE(target && depth);
  // Clears the calls made by loading and by creating the targets, so that the log holds only what
  // the encoder and the draw produce.
  board.device->clear();
  auto encoder = board.device->create_command_encoder("image_test_encoder");
  std::uint32_t counter = 0;
  {
    gpu::RenderPassDescriptor descriptor;
    descriptor.label = "board_pass";
    descriptor.color_attachments.push_back({*(*target)->create_view(), nullptr, gpu::LoadOp::clear,
                                            gpu::StoreOp::store, {}});
    gpu::RenderPassDepthStencilAttachment depth_attachment;
    depth_attachment.view = *(*depth)->create_view();
    descriptor.depth_stencil_attachment = depth_attachment;
    auto pass = encoder->begin_render_pass(descriptor);
    renderer::DrawContext draw_context;
    draw_context.pass = &pass;
    draw_context.draw_counter = &counter;
    renderer::DrawGroup group;
    group.items = items;
    group.renderer = "image-element";
    board.renderer->draw(context, group, draw_context);
    pass.end();
  }
  auto commands = encoder->finish();
  ASSERT_TRUE(commands) << commands.error().message;
  std::vector<gpu::CommandBuffer> submission;
  submission.push_back(std::move(*commands));
  ASSERT_TRUE(board.device->queue()->submit(std::move(submission)));
  // Three items went in and two were drawn: the stray one does not raise the counter either.
  EXPECT_EQ(counter, 2u);
  std::vector<std::string> recorded;
  bool in_pass = false;
  for (const std::string& call : board.device->calls()) {
    // Keeps the calls between the start and the end of the pass, each cut at its second space to
    // leave the command and its first argument. The rest, such as offsets, is not part of the
    // comparison.
    if (call.starts_with("begin_render_pass")) in_pass = true;
    else if (call.starts_with("end_render_pass")) in_pass = false;
    else if (in_pass) recorded.push_back(call.substr(0, call.find(' ', call.find(' ') + 1)));
  }
  // Pipeline, group 0 and the quad's buffers are set once for the whole group. Each item then adds
  // only its own group 1 and one draw of six indices, the two triangles of the quad.
  EXPECT_EQ(recorded, (std::vector<std::string>{"set_pipeline image_pipeline", "set_bind_group 0",
                                                "set_vertex_buffer 0", "set_index_buffer image_index_buffer",
                                                "set_bind_group 1", "draw_indexed 6", "set_bind_group 1",
                                                "draw_indexed 6"}));
}

// The context has no GPU attached and the draw context no pass, so draw has to return before it
// touches either, even though the group does hold an item.
TEST(ImageDraw, NothingIsRecordedWithoutItemsOrPass) {
  ImageBoard board;
  renderer::HeadlessRenderContext context;
  renderer::DrawContext no_pass;
  renderer::DrawGroup group;
  group.items.push_back({});
  board.renderer->draw(context, group, no_pass);
  EXPECT_TRUE(board.device->calls().empty());
}

}  // namespace
}  // namespace quillmere::plugins::image_element
