/*
 * Drives a whole host without a window or a real GPU, one step at a time. The constructor runs two
 * frames and then empties the recorder, so a test starts with no events from start-up; load() does
 * the same after adding its elements. Nothing advances by itself: systems run when frame() is
 * called, directly or through frame_after(), load() or drag(), and time moves only in
 * frame_after(). commits() then reports the world commits recorded since the last clear.
 */
#pragma once

// A board engine built from the built-in plug-in table, as a board opens in the program, with a manual clock
// and the real select tool. Frames and other elements are loaded as a board snapshot's elements; the pointer
// is driven in world coordinates through the host's pointer routing.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/interaction/world_clock.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::frame::testing {

// The wire id of the test board's element number `index`.
constexpr std::uint64_t board_wire_id(std::uint64_t index) { return (std::uint64_t{1} << 32) + index; }

inline nlohmann::json frame_json(float x, float y, float w, float h, const char* title = "Frame") {
  return {{"type", "frame"}, {"x", x}, {"y", y}, {"width", w}, {"height", h}, {"title", title}};
}

// A plain rectangle shape centred at (x, y), as the demo board stores one.
inline std::vector<nlohmann::json> shape_json(float x, float y, float w, float h) {
  // In these nested braces, nlohmann::json turns a list of pairs that start with a string into an
  // object, and a pair of numbers such as {x, y} into an array.
  return {{{"type", "entity_type"}, {"entity_type", "shape"}},
          {{"type", "shape"}, {"position", {x, y}}, {"shape", "rect"}, {"size", {w, h}}, {"fill", "#E3F2FD"}}};
}

class FrameBoard : public ::testing::Test {
 protected:
  FrameBoard() {
    auto state = renderer::headless_gpu_state(device);
    // The format has to be set before the state is moved into the build options, and it matches
    // the format of the target texture created below.
    state.config.format = gpu::TextureFormat::rgba8unorm;
    host = scene::build_host(builtin::builtin_plugin_constructors(), scene::HostBuildOptions{{}, &clock, std::move(state)});
    // The world gets the same clock as the host's build options, so advancing it moves both
    // together.
    host->world.insert_resource(core::WorldClock{&clock});
    host->set_event_sink(recorder.sink());
    using namespace gpu;
    auto texture = device->create_texture({"frame_board_target", {64, 64, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    target = *(*texture)->create_view();
    driver = std::make_unique<kavelo::test::InputDriver>(*host);
    host->set_id_ordinal(3);
    host->set_view(0.0f, 0.0f, 1.0f);
    frame();
    frame_after(std::chrono::milliseconds(1000));
    // Events still queued would otherwise reach the recorder after the clear and show up in a
    // test's first count.
    host->flush_events();
    recorder.clear();
  }

  // One element per component list, as the board's own; answers their entities in order.
  std::vector<core::Entity> load(const std::vector<std::vector<nlohmann::json>>& elements) {
    nlohmann::json records = nlohmann::json::array();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      // Ids continue from next_index_, so a second load() adds elements instead of naming those of
      // the first.
      records.push_back({{"id", board_wire_id(next_index_ + i)}, {"components", elements[i]}});
    }
    auto commands = scene::snapshot_to_commands(nlohmann::json{{"entities", records}}, *host->component_registry);
    EXPECT_TRUE(commands.has_value()) << (commands ? "" : commands.error());
    // With no commands to apply, the caller gets an empty list. Callers compare the size with what
    // they asked for before they index it.
    if (!commands) return {};
    const auto report = core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
    EXPECT_EQ(report.failed, 0u);
    std::vector<core::Entity> loaded;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      // Entities are looked up by wire id, so the answer follows the order of the request. One
      // that is missing is left out, which makes the list shorter and shifts those after it.
      const auto entity = host->world.entity_for_wire_id(board_wire_id(next_index_ + i));
      EXPECT_TRUE(entity.has_value());
      if (entity) loaded.push_back(*entity);
    }
    next_index_ += elements.size();
    // Systems run over the new elements before their entities are handed out, so links such as a
    // frame's members are in place. The events of loading are then dropped, which keeps them out
    // of commits().
    frame();
    frame();
    host->flush_events();
    recorder.clear();
    return loaded;
  }

  void frame() { host->update(target, 64, 64); }
  void frame_after(std::chrono::milliseconds step) {
    clock.advance(step);
    frame();
  }

  // The camera is read at the moment of the call, so a world point stays correct if the view has
  // moved since the last one.
  core::Vec2 on_screen(core::Vec2 world) const {
    const auto point = host->camera().world_to_screen(world.x, world.y);
    return {point.x, point.y};
  }
  void press(core::Vec2 at, std::uint8_t clicks = 1) {
    const core::Vec2 s = on_screen(at);
    driver->press(s.x, s.y, 0, clicks);
  }
  void move_to(core::Vec2 at) {
    const core::Vec2 s = on_screen(at);
    driver->move_to(s.x, s.y);
  }
  void release(core::Vec2 at) {
    const core::Vec2 s = on_screen(at);
    driver->release(s.x, s.y);
  }
  void drag(core::Vec2 from, core::Vec2 to, int steps = 4) {
    press(from);
    // The last step lands exactly on `to`. From (100, 80) to (160, 120) in 4 steps, the pointer
    // visits (115, 90), (130, 100), (145, 110) and (160, 120), with a frame after each so systems
    // see the drag in progress. With 0 steps it would be a press and a release with no movement.
    for (int i = 1; i <= steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      move_to({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
      frame();
    }
    release(to);
    frame();
  }

  std::vector<nlohmann::json> commits() const {
    std::vector<nlohmann::json> out;
    // A commit without a payload is kept as JSON null, so the number of entries still equals the
    // number of commits.
    for (const auto& event : recorder.named("world_commit")) out.push_back(event.payload.value_or(nlohmann::json()));
    return out;
  }

  // Declared before the host, which keeps its address, so the clock is destroyed after the host.
  utils::ManualClock clock{1'765'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::shared_ptr<gpu::TextureView> target;
  std::unique_ptr<renderer::Host> host;
  std::unique_ptr<kavelo::test::InputDriver> driver;
  kavelo::test::EventRecorder recorder;

 private:
  std::uint64_t next_index_ = 1;
};

}  // namespace quillmere::plugins::frame::testing
