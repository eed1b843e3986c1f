// An animated picture on the board engine host that the view comes to: prepared while out of view by a
// full rebuild, it plays once it is in view.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image_board.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::image_element {
namespace {

using kavelo::test::TestHost;
using kavelo::test::TestHostOptions;

constexpr const char* far_gif_url = "https://media.example/boards/far.gif";

// A board-wide resource whose replacement makes the host look at every element again, as the members'
// pictures do when they arrive.
struct PictureBoardMarker {
  int generation = 0;
};

AnimatedImage four_frames() {
  AnimatedImage animation;
  for (std::uint8_t i = 0; i < 4; ++i) {
    animation.frames.push_back(testing::solid_bitmap(2, 2, {static_cast<std::uint8_t>(60 * i), 0, 0, 255}));
    animation.delays_ms.push_back(200);
  }
  return animation;
}

class AnimatedPictureOutOfView : public ::testing::Test {
 protected:
  AnimatedPictureOutOfView() : host(options()) {}

  ~AnimatedPictureOutOfView() override {
    // Every download still awaited answers before the loads go.
    for (auto& done : *requests) done(std::unexpected(std::string("Fetch error: test ended")));
    requests->clear();
    images->loads().poll();
  }

  TestHostOptions options() {
    TestHostOptions made;
    auto fetch = [requests = requests](std::string, std::function<void(utils::FetchResult)> done) {
      requests->push_back(std::move(done));
    };
    auto renderer = std::make_unique<ImageRenderer>(std::make_unique<ImageLoads>(fetch), picture_clock);
    images = renderer.get();
    made.renderers.push_back(std::move(renderer));
    return made;
  }

  // A 100 × 80 picture far to the right of the view the host starts with (centred on the origin).
  core::Entity add_far_picture() {
    core::WorldContext& world = host->world;
    const core::Entity entity = world.spawn();
    EXPECT_TRUE(world.insert_component(entity, core::Transform{{6000.0f, 0.0f}, {1.0f, 1.0f}, 0.0f, 0.0f}));
    ImageSource source;
    source.url = far_gif_url;
    source.width = 100.0f;
    source.height = 80.0f;
    EXPECT_TRUE(world.insert_component(entity, source));
    EXPECT_TRUE(world.insert_component(entity, core::BoundingBox{{-50.0f, -40.0f}, {50.0f, 40.0f}}));
    world.changes.mark_created(entity);
    return entity;
  }

  void frames(int count) {
    for (int i = 0; i < count; ++i) {
      picture_clock.advance(std::chrono::milliseconds(50));
      host.frame_after(std::chrono::milliseconds(50));
    }
  }

  std::shared_ptr<std::vector<std::function<void(utils::FetchResult)>>> requests =
      std::make_shared<std::vector<std::function<void(utils::FetchResult)>>>();
  utils::ManualClock picture_clock{4'000'000};
  ImageRenderer* images = nullptr;
  TestHost host;
};

TEST_F(AnimatedPictureOutOfView, AGifPreparedOutOfViewByAFullRebuildPlaysWhenTheViewComesToIt) {
  const core::Entity gif = add_far_picture();
  frames(2);
  images->loads().decoded_queue().borrow_mut()->push_back(DecodedImage{far_gif_url, four_frames()});
  frames(3);
  // Every element is prepared again, the picture among them although it is out of view.
  host->set_board_resource(PictureBoardMarker{1});
  frames(3);
  ASSERT_NE(images->instances().find(gif), nullptr) << "the picture was prepared";
  ASSERT_FALSE(images->keep_animating()) << "a picture out of view does not keep the board drawing";

  host->place_view(6000.0f, 0.0f, 1.0f);
  host->request_render();
  frames(1);
  EXPECT_TRUE(images->keep_animating()) << "the picture in view plays";
  EXPECT_EQ(images->live_entities(), std::vector<core::Entity>{gif});
  const std::uint32_t shown = images->instances().find(gif)->frame;
  frames(4);
  EXPECT_NE(images->instances().find(gif)->frame, shown) << "its frames move on";
}

}  // namespace
}  // namespace quillmere::plugins::image_element
