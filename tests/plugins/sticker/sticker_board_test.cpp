// Sticky notes on a board engine built from the built-in plug-in list: a seeded note opened by a double click
// through pointer routing and typed into, and resized by dragging a corner of its selection frame.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "fonts/published_store.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;
using core::text::TextBoxContent;
using nlohmann::json;

// The demo board's first sticky note: 160 × 180 at (-210, 200), "Идеи на неделю".
json first_seeded_note() {
  // A path that cannot be opened gives the parser no input, and json::parse then throws, so a
  // wrong seed path stops the fixture's constructor before a test body runs.
  std::ifstream file(KAVELO_DEMO_SEED);
  const json seed = json::parse(file);
  for (const json& board : seed.at("boards")) {
    if (board.at("id") != "demo-welcome") continue;
    for (const json& entity : board.at("snapshot").at("state").at("entities")) {
      // Just the first component's type is compared, so an entity that lists "sticker" later is
      // passed over. An entity with an empty component list would throw here, because at(0) checks
      // its range.
      if (entity.at("components").at(0).at("type") == "sticker") return entity;
    }
  }
  // With no match the caller gets an empty object, and the constructor's record.at("id") then
  // throws instead of letting the tests run without a note.
  return json::object();
}

// Builds a host on a null GPU device with a 64 × 64 target, then loads the seeded note through the
// same snapshot and remote-command calls a board uses. Both tests therefore start from a note
// already in the world, with the view set to its position.
class SeededStickerBoard : public ::testing::Test {
 protected:
  SeededStickerBoard() {
    auto state = renderer::headless_gpu_state(device);
    // Must agree with the format of the target texture created below, since the host draws into
    // that texture's view.
    state.config.format = gpu::TextureFormat::rgba8unorm;
    host = scene::build_host(builtin::builtin_plugin_constructors(), scene::HostBuildOptions{{}, &clock, std::move(state)});
    host->set_event_sink(recorder.sink());
    using namespace gpu;
    auto texture = device->create_texture({"sticker_board_target", {64, 64, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    target = *(*texture)->create_view();
    host->set_id_ordinal(3);
    frame();
    kavelo::testing::publish_synthetic_store(host->world);

    const json record = first_seeded_note();
    auto commands = scene::snapshot_to_commands(json{{"entities", json::array({record})}}, *host->component_registry);
    EXPECT_TRUE(commands.has_value());
    if (commands) (void)core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
    // An id the world does not know leaves a default Entity here; the marker assertion at the
    // start of the double-click test would then stop it.
    note = host->world.entity_for_wire_id(record.at("id").get<std::uint64_t>()).value_or(Entity{});
    host->set_view(-210.0f, 200.0f, 1.0f);
    frame();
    frame();
  }

  // Time moves 16 ms per call, before the update, so input sent between two calls is handled
  // without the clock advancing.
  void frame() {
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 64, 64);
  }

  std::pair<float, float> on_screen(float world_x, float world_y) const {
    const auto point = host->camera().world_to_screen(world_x, world_y);
    return {point.x, point.y};
  }

  std::string note_text() const {
    return core::text::blocks_to_plain_text(host->world.get<TextBoxContent>(note)->blocks);
  }

  // The host's build options take this clock's address. It is declared before host, and members
  // are destroyed in reverse order, so it outlives the host.
  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
  kavelo::test::EventRecorder recorder;
  std::shared_ptr<gpu::TextureView> target;
  Entity note;
};

TEST_F(SeededStickerBoard, ADoubleClickOpensTheNoteAndTypedTextShowsInIt) {
  ASSERT_TRUE(host->world.world.has<StickerMarker>(note));
  kavelo::test::InputDriver driver(*host);
  const auto [x, y] = on_screen(-210.0f, 200.0f);
  driver.press(x, y);
  driver.release(x, y);
  // Only the trailing 0 and 2 set this press apart from the first one; they mark it as the second
  // click of the pair.
  driver.press(x, y, 0, 2);
  driver.release(x, y);
  frame();
  ASSERT_TRUE(host->world.get<TextBoxContent>(note)->is_editing);

  // As the canvas sends typed keys: the physical key and the text it typed.
  const std::pair<const char*, const char*> typed[] = {{"KeyG", "П"}, {"KeyH", "р"}, {"KeyB", "и"},
                                                       {"KeyD", "в"}, {"KeyT", "е"}, {"KeyN", "т"}};
  for (const auto& [code, text] : typed) driver.key(code, false, text);
  frame();
  // The caret sits where the double click was, inside the seeded text.
  EXPECT_NE(note_text().find("Привет"), std::string::npos) << note_text();
  // Finding the word alone would also succeed if typing had replaced the seeded text. The word
  // takes 12 bytes in UTF-8, so a longer text shows that some of the seed is still there.
  EXPECT_GT(note_text().size(), std::string("Привет").size());
}

TEST_F(SeededStickerBoard, ACornerDragResizesTheNoteProportionallyWithItsTextRefitted) {
  kavelo::test::InputDriver driver(*host);
  // The drag needs a selection frame to grab, so the note is clicked once and a frame is run
  // before the corner is pressed.
  const auto [x, y] = on_screen(-210.0f, 200.0f);
  driver.press(x, y);
  driver.release(x, y);
  frame();
  const float font_before = host->world.get<TextBoxContent>(note)->font_size;

  // The frame's bottom-right corner: the note's margin of 4.8 right, its reaction row of 30 × 0.7 below.
  const auto [corner_x, corner_y] = on_screen(-125.2f, 311.0f);
  // The corner comes from -210 + 80 + 4.8 = -125.2 and 200 + 90 + 21 = 311. The drag of 160 by 90
  // is not in the note's 160:180 ratio, so the ratio check fails if the size simply follows the
  // pointer.
  driver.route_drag(corner_x, corner_y, corner_x + 160.0f, corner_y + 90.0f);
  frame();

  const auto geometry = host->world.get<core::Geometry>(note);
  ASSERT_TRUE(geometry);
  EXPECT_GT(geometry->values[0], 160.0f);
  EXPECT_NEAR(geometry->values[0] / geometry->values[1], 160.0f / 180.0f, 1e-3) << "the aspect ratio is kept";
  const auto box = host->world.get<TextBoxContent>(note);
  // The padding rule for both sides together: 0.07 of the shorter side, but at least 8. At the
  // original size that is 2 × 11.2 = 22.4; the 8 takes over once the shorter side falls below
  // about 114.
  const float inset = 2.0f * std::max(0.07f * std::min(geometry->values[0], geometry->values[1]), 8.0f);
  EXPECT_NEAR(box->width, geometry->values[0] - inset, 1e-3);
  EXPECT_GT(box->font_size, font_before);
  const auto bounds = host->world.get<core::BoundingBox>(note);
  EXPECT_NEAR(bounds->max.x - bounds->min.x, geometry->values[0], 1e-3);
  EXPECT_EQ(host->world.get<core::Transform>(note)->scale, (core::Vec2{1, 1})) << "resized by size, not scale";
}

}  // namespace
}  // namespace quillmere::plugins::sticker
