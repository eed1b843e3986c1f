// An animation beside a shape on a board engine built from the built-in plug-in list and drawn on headless
// GL, as the program's window draws the board: through the runtime's board pass with its shared camera,
// while a shape is dragged out with the shape tool too.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "render/animation_renderer.hpp"
#include "support/gpu_context.hpp"
#include "support/host_harness.hpp"
#include "support/snapshot_elements.hpp"

namespace quillmere::plugins::animation {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;
using nlohmann::json;

constexpr std::uint32_t board_width = 256;
constexpr std::uint32_t board_height = 160;

std::string shapes_document() {
  std::ifstream file(std::string(KAVELO_FIXTURES_DIR) + "/animation/shapes.json");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool near(Rgba8 actual, Rgba8 expected) {
  constexpr int tolerance = 6;
  return std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
         std::abs(actual.b - expected.b) <= tolerance;
}

class AnimationBoardGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    auto state = renderer::headless_gpu_state(device_);
    state.config.format = gpu::TextureFormat::rgba8unorm;
    state.config.width = board_width;
    state.config.height = board_height;
    host_ = scene::build_host(builtin::builtin_plugin_constructors(), scene::HostBuildOptions{{}, &clock_, std::move(state)});
    host_->resize(board_width, board_height, 1.0f, board_width, board_height);
    host_->place_view(0.0f, 0.0f, 1.0f);
    host_->set_id_ordinal(3);
    target_ = make_target(board_width, board_height, gpu::TextureFormat::rgba8unorm);
    animations_ = dynamic_cast<AnimationElementRenderer*>(host_->runtime.find_renderer("animation"));
  }

  void TearDown() override {
    host_.reset();  // GL objects go while the context is still current
    target_.reset();
    GlDeviceTest::TearDown();
  }

  gpu::TextureReadback frame() {
    clock_.advance(std::chrono::milliseconds(16));
    auto view = target_->create_view();
    EXPECT_TRUE(view);
    if (!view) return {};
    host_->update(*view, board_width, board_height);
    return read(target_);
  }

  kavelo::test::ManualClock clock_{1'700'000'000'000};
  std::unique_ptr<renderer::Host> host_;
  std::shared_ptr<gpu::Texture> target_;
  AnimationElementRenderer* animations_ = nullptr;
};

TEST_F(AnimationBoardGl, AnAnimationIsDrawnWithTheBoardsSharedCameraBesideAShapeBeingDrawn) {
  ASSERT_NE(animations_, nullptr);
  // The view is centred on the origin. The animation (the 256-unit test document at half its size) covers
  // (−128, −64)–(0, 64); the yellow square (−20 … 20 about (80, 0)) lies to its right.
  const json animation{{"type", "animation"}, {"filePath", "shapes.json"}, {"x", -64.0}, {"y", 0.0},
                       {"size", 128.0},       {"playing", false}};
  const json square{{"type", "shape"}, {"shape", "rect"}, {"position", json::array({80.0, 0.0})},
                    {"size", json::array({40.0, 40.0})}, {"fillColor", "#FFC107"}, {"fillOpacity", 1.0}};
  ASSERT_EQ(kavelo::test::load_snapshot_elements(*host_, {animation, square}).size(), 2u);
  const Rgba8 background = pixel_at(frame(), 230, 20);

  animations_->loads().fetched().borrow_mut()->push_back({"shapes.json", shapes_document()});
  gpu::TextureReadback image;
  for (int i = 0; i < 3; ++i) image = frame();
  ASSERT_TRUE(animations_->loaded_animations().contains("shapes.json"));
  ASSERT_EQ(animations_->loaded_animations().at("shapes.json").frame_count, 60u);

  const Rgba8 star_red{217, 51, 51, 255};
  const Rgba8 yellow{0xFF, 0xC1, 0x07, 255};
  const auto check = [&](const gpu::TextureReadback& shown, const char* when) {
    SCOPED_TRACE(when);
    ASSERT_FALSE(shown.bytes.empty());
    // The nonzero star's inside, at (64, 66) of the document.
    EXPECT_PRED2(near, pixel_at(shown, 32, 49), star_red);
    EXPECT_PRED2(near, pixel_at(shown, 208, 80), yellow);
    EXPECT_EQ(pixel_at(shown, 230, 20), background);
  };
  check(image, "the animation loaded");

  // A rectangle dragged out with the shape tool below the square: its preview is drawn in the same pass.
  host_->activate_tool("shape", json{{"shapeType", "rect"}});
  kavelo::test::InputDriver driver(*host_);
  driver.press(150, 110);
  driver.move_to(170, 130);
  driver.move_to(190, 150);
  check(frame(), "while the rectangle is dragged");
  driver.release(190, 150);
  check(frame(), "after the release");
}

}  // namespace
}  // namespace quillmere::plugins::animation
