/*
 * Lets a test play pointer and key events into the brush tool and inspect what comes back. The
 * pointer helpers place the pointer in the host's input first and then call send(), which runs the
 * tool, lets the host carry out the response and returns a copy of it. One host serves the
 * object's whole life, so a stroke builds up over successive calls, and preview() shows its state
 * in between.
 */
#pragma once

// A board engine host with the brush plug-in and the brush tool, driven in world coordinates: each event
// goes to the tool, its answer is kept and carried out by the host as pointer routing does.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "quillmere/plugins/freedraw/freedraw_plugin.hpp"
#include "quillmere/plugins/freedraw/tool/freedraw_tool.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::freedraw::testing {

class BrushToolHost {
 public:
  BrushToolHost() : host_(options()) {
    host_->set_id_ordinal(3);
    host_->activate_tool("freedraw", nlohmann::json::object());
    host_->flush_events();
    // Activating the tool may record events of its own; flushing and clearing them leaves a test
    // with just what its own input causes.
    host_.recorder.clear();
  }

  // The cast is unchecked and holds because options() registers a FreedrawTool with the host.
  FreedrawTool& tool() { return static_cast<FreedrawTool&>(*host_->tools.tool("freedraw")); }

  core::ToolResponse send(const core::ToolEvent& event) {
    core::ToolResponse response;
    {
      // The mutable borrow ends with this scope, before the host applies the response and may need
      // the interaction state itself.
      auto state = host_->interaction.borrow_mut();
      core::ToolCallContext context{host_->world, host_->input, host_->plugin_registry->behaviors, *state,
                                    host_->component_registry.get(), &host_->plugin_registry->plugins};
      response = tool().handle_event(event, context);
    }
    // Copied first, because the host consumes the response on the next line.
    core::ToolResponse kept = response;
    host_->apply_tool_response(std::move(response));
    return kept;
  }

  core::ToolResponse down(core::Vec2 at, float pressure = 0.5f, std::uint16_t button = 0) {
    // The position travels through the host's input and is not set on the event, so it has to be
    // in place before send().
    host_->input.world_position = at;
    core::tool_event::PointerDown event;
    event.button = button;
    // Exactly one bit is set, for the button that went down: button 0 gives 1.
    event.buttons = static_cast<std::uint16_t>(1u << button);
    event.pressure = pressure;
    return send(event);
  }
  // The default of 1 for buttons means a drag with the first button held; pass 0 for a pointer
  // that hovers.
  core::ToolResponse move(core::Vec2 at, float pressure = 0.5f, std::uint16_t buttons = 1) {
    host_->input.world_position = at;
    core::tool_event::PointerMove event;
    event.buttons = buttons;
    event.pressure = pressure;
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
    // The same text serves as key and code. It is copied here and moved on the next line, so the
    // order matters.
    event.key = code;
    event.code = std::move(code);
    return send(event);
  }

  // Takes effect with the next event, when send() hands the input to the tool.
  void set_zoom(float zoom) { host_->input.zoom = zoom; }

  // Returns a copy, because the stored preview may be read only while the borrow lasts; the result
  // is empty when the tool has no preview.
  std::optional<FreedrawPreview> preview() {
    const auto state = host_->interaction.borrow();
    const FreedrawPreview* stored = freedraw_preview(*state);
    return stored ? std::optional<FreedrawPreview>(*stored) : std::nullopt;
  }

  kavelo::test::TestHost& host() { return host_; }

 private:
  // Static because the constructor calls it to initialise host_, before any member exists.
  static kavelo::test::TestHostOptions options() {
    kavelo::test::TestHostOptions options;
    options.plugins.push_back(std::make_unique<FreedrawPlugin>());
    options.extra_tools.push_back(std::make_unique<FreedrawTool>());
    return options;
  }

  kavelo::test::TestHost host_;
};

}  // namespace quillmere::plugins::freedraw::testing
