#pragma once

// A shared harness for tests of the board engine host and of the tools and text code that runs inside it: a
// manual clock, a world with the core registry, box-shaped element doubles, a scripted tool, a recording
// event sink, a pointer and key driver, and a host built from them on the null GPU back end.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/ecs/world_system.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"

namespace kavelo::test {

using quillmere::utils::ManualClock;

// A world with the core component factories beside it.
struct CoreWorld {
  quillmere::core::WorldContext world;
  quillmere::core::ComponentRegistry registry = quillmere::core::ComponentRegistry::with_core_factories();
};

// An element with a Transform at (x, y) and a BoundingBox of width × height from the origin.
quillmere::core::Entity spawn_box(quillmere::core::WorldContext& world, float x, float y, float width, float height);

// The behaviour of box elements: every shared default.
class BoxBehavior final : public quillmere::core::ElementBehavior {};

// The element plug-in of kind "box": owns every entity with a BoundingBox and registers BoxBehavior for them.
class BoxPlugin final : public quillmere::core::ElementPlugin {
 public:
  std::string_view kind() const override { return "box"; }
  bool owns(const quillmere::core::WorldContext& world, quillmere::core::Entity entity) const override;
  void register_behaviors(quillmere::core::ElementBehaviors& behaviors) const override;
};

// A tool that records what it is asked and answers with the responses queued for it (the empty response once
// the queue is used up).
class ScriptedTool final : public quillmere::core::Tool {
 public:
  explicit ScriptedTool(std::string id, std::optional<std::string> shortcut = std::nullopt)
      : id_(std::move(id)), shortcut_(std::move(shortcut)) {}

  std::string_view id() const override { return id_; }
  std::string_view icon() const override { return ""; }
  quillmere::core::ToolResponse handle_event(const quillmere::core::ToolEvent& event,
                                             quillmere::core::ToolCallContext& context) override;
  quillmere::core::ToolResponse update(quillmere::core::ToolCallContext& context) override;
  void activate(quillmere::core::ToolCallContext& context) override;
  void deactivate(quillmere::core::ToolCallContext& context) override;
  std::optional<std::string_view> shortcut() const override;
  void configure(const nlohmann::json& settings) override;

  // "activate", "deactivate", "update", "event", "configure", in call order.
  std::vector<std::string> calls;
  std::vector<quillmere::core::ToolEvent> events;
  std::vector<nlohmann::json> settings;
  std::deque<quillmere::core::ToolResponse> update_responses;
  std::deque<quillmere::core::ToolResponse> event_responses;

 private:
  std::string id_;
  std::optional<std::string> shortcut_;
};

// Collects what the host flushes.
class EventRecorder {
 public:
  quillmere::renderer::EventSink sink() const;
  const std::vector<quillmere::core::UiEvent>& events() const { return *events_; }
  std::vector<std::string> names() const;
  // The events of that name, in delivery order.
  std::vector<quillmere::core::UiEvent> named(std::string_view name) const;
  void clear() { events_->clear(); }

 private:
  std::shared_ptr<std::vector<quillmere::core::UiEvent>> events_ = std::make_shared<std::vector<quillmere::core::UiEvent>>();
};

// A world system that runs a callable each frame.
class FunctionSystem final : public quillmere::core::WorldSystem {
 public:
  using Body = std::function<void(quillmere::core::WorldContext&, quillmere::core::InteractionState*)>;
  explicit FunctionSystem(Body body) : body_(std::move(body)) {}
  void run(quillmere::core::WorldContext& world, quillmere::core::InteractionState* interaction) override {
    body_(world, interaction);
  }

 private:
  Body body_;
};

struct TestHostOptions {
  std::uint64_t start_unix_ms = 1'700'000'000'000;
  bool install_registry = true;
  bool install_sink = true;
  std::vector<std::unique_ptr<quillmere::core::WorldSystem>> systems;
  // Run by the frame after the renderers' world updates.
  std::vector<std::unique_ptr<quillmere::core::WorldSystem>> late_systems;
  std::vector<std::unique_ptr<quillmere::renderer::ElementRenderer>> renderers;
  std::vector<std::unique_ptr<quillmere::core::Tool>> extra_tools;
  // Registered before the box plug-in, so their behaviours' matchers are asked first.
  std::vector<std::unique_ptr<quillmere::core::ElementPlugin>> plugins;
};

// A host on the null back end with the box plug-in, a scripted "select" tool and a manual clock, built and
// set up in the order the board integration uses (registry, then a 1280 × 720 resize).
class TestHost {
 public:
  explicit TestHost(TestHostOptions options = {});
  ~TestHost();

  quillmere::renderer::Host& operator*() { return *host; }
  quillmere::renderer::Host* operator->() { return host.get(); }
  const quillmere::renderer::Host* operator->() const { return host.get(); }

  // One Host::update into a 64 × 64 target of the null device.
  quillmere::renderer::FrameRenderOutput frame();
  // Moves the clock on, then runs one frame.
  quillmere::renderer::FrameRenderOutput frame_after(std::chrono::milliseconds step);

  ManualClock clock;
  std::shared_ptr<quillmere::gpu::null::NullDevice> device = std::make_shared<quillmere::gpu::null::NullDevice>();
  std::unique_ptr<quillmere::renderer::Host> host;
  ScriptedTool* select = nullptr;
  EventRecorder recorder;

 private:
  std::shared_ptr<quillmere::gpu::TextureView> target_;
};

// Drives the active tool as pointer routing will: keeps the host's input snapshot current, hands each event
// to the active tool and carries out its response.
class InputDriver {
 public:
  explicit InputDriver(quillmere::renderer::Host& host) : host_(host) {}

  void pointer_down(float x, float y, std::uint16_t button = 0);
  void pointer_move(float x, float y);
  void pointer_up(float x, float y, std::uint16_t button = 0);
  // Down at the start, `steps` moves to the end, up there.
  void drag(float from_x, float from_y, float to_x, float to_y, int steps = 4);
  void key_down(std::string code, std::string key);
  void key_up(std::string code, std::string key);

  // Through the host's pointer routing (Host::handle_pointer_input), as the canvas widget sends them. The
  // held-buttons set follows the presses and releases: left bit 0, right bit 1, middle bit 2.
  void input(quillmere::renderer::BoardInput board_input);
  void press(float x, float y, std::uint16_t button = 0, std::uint8_t click_count = 1);
  void move_to(float x, float y);
  void release(float x, float y, std::uint16_t button = 0);
  void leave();
  void wheel(float x, float y, float dy, bool ctrl = false, float dx = 0.0f);
  void key(std::string code, bool released = false, std::string key = {});
  // Press, moves in `steps` to the end, release there, all through pointer routing.
  void route_drag(float from_x, float from_y, float to_x, float to_y, std::uint16_t button = 0, int steps = 4);

 private:
  void place_pointer(float x, float y);
  void send(const quillmere::core::ToolEvent& event);

  quillmere::renderer::Host& host_;
  std::uint16_t buttons_ = 0;
  std::uint16_t routed_buttons_ = 0;
};

}  // namespace kavelo::test
