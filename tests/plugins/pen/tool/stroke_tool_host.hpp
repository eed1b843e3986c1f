#pragma once

// A board engine host with the pen and highlighter element plug-ins and one stroke tool, driven in world
// coordinates: each event is handed to the active tool, its answer kept, and the answer carried out by the
// host as pointer routing does.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"

#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/plugins/pen/pen_element_plugin.hpp"
#include "quillmere/plugins/pen/stroke_preview.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::pen::testing {

class StrokeToolHost {
 public:
  // `extra_plugins` join the pen's element plug-in (the highlighter's, for its strokes).
  StrokeToolHost(std::unique_ptr<core::Tool> tool, std::vector<std::unique_ptr<core::ElementPlugin>> extra_plugins = {})
      : tool_id_(tool->id()), host_(options(std::move(tool), std::move(extra_plugins))) {
    // New elements take ids of a client's own range, as on a board that is open in the application.
    host_->set_id_ordinal(3);
    host_->activate_tool(tool_id_, nlohmann::json::object());
    host_->flush_events();
    host_.recorder.clear();
  }

  core::Tool& tool() { return *host_->tools.tool(tool_id_); }

  // The tool's answer to the event, not carried out.
  core::ToolResponse answer(const core::ToolEvent& event) {
    auto state = host_->interaction.borrow_mut();
    core::ToolCallContext context{host_->world, host_->input, host_->plugin_registry->behaviors, *state,
                                  host_->component_registry.get(), &host_->plugin_registry->plugins};
    return tool().handle_event(event, context);
  }

  core::ToolResponse send(const core::ToolEvent& event) {
    core::ToolResponse response = answer(event);
    core::ToolResponse kept = response;
    host_->apply_tool_response(std::move(response));
    return kept;
  }

  core::ToolResponse down(core::Vec2 at, std::uint16_t button = 0) {
    host_->input.world_position = at;
    core::tool_event::PointerDown event;
    event.button = button;
    event.buttons = static_cast<std::uint16_t>(1u << button);
    return send(event);
  }
  core::ToolResponse move(core::Vec2 at, std::uint16_t buttons = 1) {
    host_->input.world_position = at;
    core::tool_event::PointerMove event;
    event.buttons = buttons;
    return send(event);
  }
  core::ToolResponse up(core::Vec2 at, std::uint16_t button = 0) {
    host_->input.world_position = at;
    core::tool_event::PointerUp event;
    event.button = button;
    return send(event);
  }
  core::ToolResponse key(std::string code) {
    core::tool_event::KeyDown event;
    event.key = code;
    event.code = std::move(code);
    return send(event);
  }
  // Down at the first point, a move to each further one, up at the last; answers the release.
  core::ToolResponse stroke(const std::vector<core::Vec2>& points) {
    down(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) move(points[i]);
    return up(points.back());
  }

  void deactivate() {
    auto state = host_->interaction.borrow_mut();
    core::ToolCallContext context{host_->world, host_->input, host_->plugin_registry->behaviors, *state};
    tool().deactivate(context);
  }

  void set_zoom(float zoom) { host_->input.zoom = zoom; }

  // The preview stored under the name, or none.
  std::optional<StrokePreview> preview(std::string_view state_name) {
    const auto state = host_->interaction.borrow();
    const StrokePreview* stored = state->tool_state<StrokePreview>(state_name);
    return stored ? std::optional<StrokePreview>(*stored) : std::nullopt;
  }
  std::string cursor() { return std::string(host_->interaction.borrow()->cursor.css_name()); }

  // The "world_commit" events queued since the last call.
  std::vector<nlohmann::json> commits() {
    host_->flush_events();
    std::vector<nlohmann::json> payloads;
    for (const auto& event : host_.recorder.named("world_commit")) payloads.push_back(event.payload.value_or(nullptr));
    host_.recorder.clear();
    return payloads;
  }

  kavelo::test::TestHost& host() { return host_; }

 private:
  static kavelo::test::TestHostOptions options(std::unique_ptr<core::Tool> tool,
                                               std::vector<std::unique_ptr<core::ElementPlugin>> extra_plugins) {
    kavelo::test::TestHostOptions options;
    options.plugins.push_back(std::make_unique<PenElementPlugin>());
    for (auto& plugin : extra_plugins) options.plugins.push_back(std::move(plugin));
    options.extra_tools.push_back(std::move(tool));
    return options;
  }

  std::string tool_id_;
  kavelo::test::TestHost host_;
};

// The one spawn command of a response that commits one stroke, or null; the test fails for any other answer.
inline const core::WorldCommand::Spawn* committed_spawn(const core::ToolResponse& response) {
  EXPECT_TRUE(response.spawn_requests.empty()) << "a stroke is committed as a command, not as a request";
  EXPECT_EQ(response.commands.size(), 1u);
  if (response.commands.size() != 1) return nullptr;
  const auto* spawn = std::get_if<core::WorldCommand::Spawn>(&response.commands[0].kind);
  EXPECT_NE(spawn, nullptr) << "the command is a spawn";
  return spawn;
}

// The component object of a response that commits one stroke; the test fails otherwise.
inline nlohmann::json committed_component(const core::ToolResponse& response) {
  const core::WorldCommand::Spawn* spawn = committed_spawn(response);
  if (spawn == nullptr) return nullptr;
  EXPECT_EQ(spawn->components.size(), 1u);
  if (spawn->components.size() != 1) return nullptr;
  return spawn->components[0];
}

}  // namespace quillmere::plugins::pen::testing
