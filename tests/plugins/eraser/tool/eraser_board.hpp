#pragma once

// A board engine built from the built-in plug-in table, as a board opens in the program, with a manual clock
// that the world publishes and the eraser made the active tool. Strokes are loaded as a board snapshot's
// elements; the pointer is driven in world coordinates, either through the host's pointer routing or
// straight to the tool when a test reads the tool's answer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/interaction/world_clock.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/eraser/tool/eraser_tool.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::eraser::testing {

// The wire id of the test board's element number `index`.
constexpr std::uint64_t board_wire_id(std::uint64_t index) { return (std::uint64_t{1} << 32) + index; }

// A board element: one entity record of a snapshot.
inline nlohmann::json element(std::uint64_t index, std::vector<nlohmann::json> components) {
  return nlohmann::json{{"id", board_wire_id(index)}, {"components", std::move(components)}};
}

inline nlohmann::json pen_json(std::vector<core::Vec2> points, float thickness = 2.0f) {
  nlohmann::json list = nlohmann::json::array();
  for (const core::Vec2 p : points) list.push_back({p.x, p.y});
  return {{"type", "pen.element.geometry"}, {"points", std::move(list)}, {"handles", nullptr},
          {"color", {0.0, 0.0, 0.0, 1.0}}, {"thickness", thickness}};
}

inline nlohmann::json highlighter_json(std::vector<core::Vec2> points, float thickness = 20.0f) {
  nlohmann::json object = pen_json(std::move(points), thickness);
  object["type"] = "highlighter.element.geometry";
  object["color"] = {1.0, 1.0, 0.0, 0.5};
  return object;
}

inline nlohmann::json brush_json(std::vector<core::Vec2> outline) {
  nlohmann::json list = nlohmann::json::array();
  for (const core::Vec2 p : outline) list.push_back({p.x, p.y});
  return {{"type", "freedraw.stroke"}, {"points", std::move(list)}, {"color", {0.25, 0.5, 0.75, 1.0}}};
}

class EraserBoard : public ::testing::Test {
 protected:
  EraserBoard() {
    auto state = renderer::headless_gpu_state(device);
    state.config.format = gpu::TextureFormat::rgba8unorm;
    host = scene::build_host(builtin::builtin_plugin_constructors(), scene::HostBuildOptions{{}, &clock, std::move(state)});
    host->world.insert_resource(core::WorldClock{&clock});
    host->set_event_sink(recorder.sink());
    using namespace gpu;
    auto texture = device->create_texture({"eraser_board_target", {64, 64, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    target = *(*texture)->create_view();
    driver = std::make_unique<kavelo::test::InputDriver>(*host);
    host->set_id_ordinal(3);
    host->set_view(0.0f, 0.0f, 1.0f);
    frame();
    host->activate_tool("eraser", nlohmann::json::object());
    frame();
    host->flush_events();
    recorder.clear();
  }

  EraserTool& eraser() { return *host->tools.tool("eraser")->as<EraserTool>(); }

  // The records as the board's own elements; answers their entities in order.
  std::vector<core::Entity> load(const std::vector<nlohmann::json>& records) {
    auto commands = scene::snapshot_to_commands(nlohmann::json{{"entities", records}}, *host->component_registry);
    EXPECT_TRUE(commands.has_value()) << (commands ? "" : commands.error());
    if (!commands) return {};
    const auto report = core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
    EXPECT_EQ(report.failed, 0u);
    std::vector<core::Entity> loaded;
    for (const nlohmann::json& record : records) {
      const auto entity = host->world.entity_for_wire_id(record.at("id").get<std::uint64_t>());
      EXPECT_TRUE(entity.has_value()) << record.at("id");
      if (entity) loaded.push_back(*entity);
    }
    frame();
    host->flush_events();
    recorder.clear();
    return loaded;
  }

  bool alive(std::uint64_t index) const { return host->world.entity_for_wire_id(board_wire_id(index)).has_value(); }

  void frame() { host->update(target, 64, 64); }
  void frame_after(std::chrono::milliseconds step) {
    clock.advance(step);
    frame();
  }

  // ---- Through the host's pointer routing, in world coordinates ----
  core::Vec2 on_screen(core::Vec2 world) const {
    const auto point = host->camera().world_to_screen(world.x, world.y);
    return {point.x, point.y};
  }
  void press(core::Vec2 at) {
    const core::Vec2 s = on_screen(at);
    driver->press(s.x, s.y);
  }
  void move_to(core::Vec2 at) {
    const core::Vec2 s = on_screen(at);
    driver->move_to(s.x, s.y);
  }
  void release(core::Vec2 at) {
    const core::Vec2 s = on_screen(at);
    driver->release(s.x, s.y);
  }
  // A press at the first point, a move to each further one and a release at the last.
  void drag(const std::vector<core::Vec2>& path) {
    press(path.front());
    for (std::size_t i = 1; i < path.size(); ++i) move_to(path[i]);
    release(path.back());
  }

  // ---- Straight to the eraser, answering its response (which the host then carries out) ----
  core::ToolResponse send(const core::ToolEvent& event, core::Vec2 at, float zoom = 1.0f) {
    host->input.world_position = at;
    host->input.zoom = zoom;
    core::ToolResponse response;
    {
      auto state = host->interaction.borrow_mut();
      core::ToolCallContext context{host->world, host->input, host->plugin_registry->behaviors, *state,
                                    host->component_registry.get(), &host->plugin_registry->plugins};
      response = eraser().handle_event(event, context);
    }
    core::ToolResponse kept = response;
    host->apply_tool_response(std::move(response));
    return kept;
  }
  core::ToolResponse down(core::Vec2 at, std::uint16_t button = 0, float zoom = 1.0f) {
    core::tool_event::PointerDown event;
    event.button = button;
    event.buttons = static_cast<std::uint16_t>(1u << button);
    return send(event, at, zoom);
  }
  core::ToolResponse move(core::Vec2 at, std::uint16_t buttons = 1, float zoom = 1.0f) {
    core::tool_event::PointerMove event;
    event.buttons = buttons;
    return send(event, at, zoom);
  }
  core::ToolResponse up(core::Vec2 at, std::uint16_t button = 0) {
    core::tool_event::PointerUp event;
    event.button = button;
    return send(event, at);
  }
  core::ToolResponse update_tool() {
    auto state = host->interaction.borrow_mut();
    core::ToolCallContext context{host->world, host->input, host->plugin_registry->behaviors, *state,
                                  host->component_registry.get(), &host->plugin_registry->plugins};
    return eraser().update(context);
  }
  std::vector<core::PreviewItem> preview_items() const { return host->interaction.borrow()->preview_items; }

  // The "world_commit" events sent since the last call.
  std::vector<nlohmann::json> commits() {
    host->flush_events();
    std::vector<nlohmann::json> payloads;
    for (const core::UiEvent& event : recorder.named("world_commit")) payloads.push_back(event.payload.value_or(nullptr));
    recorder.clear();
    return payloads;
  }
  // The entities (wire ids) that a commit's forward commands despawn, in order.
  static std::vector<std::uint64_t> despawned(const nlohmann::json& commit) {
    std::vector<std::uint64_t> entities;
    for (const nlohmann::json& action : commit.value("actions", nlohmann::json::array())) {
      for (const nlohmann::json& command : action.value("forward", nlohmann::json::array())) {
        if (command.value("type", "") == "despawn") entities.push_back(command.value("entity", std::uint64_t{0}));
      }
    }
    return entities;
  }

  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
  kavelo::test::EventRecorder recorder;
  std::shared_ptr<gpu::TextureView> target;
  std::unique_ptr<kavelo::test::InputDriver> driver;
};

}  // namespace quillmere::plugins::eraser::testing
