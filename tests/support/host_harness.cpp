/*
 * Sets up a host on a headless device with scripted parts, and feeds it input by two routes. The
 * pointer_* and key_* methods and `drag` write the host's input state themselves and call the
 * active tool directly; `press`, `move_to`, `release`, `wheel`, `key` and `route_drag` build board
 * input and leave the routing to the host. Each route keeps its own mask of held buttons, so a
 * gesture should start and end on the same one. Scripted tools and the recorder log what reaches
 * them for the test to read afterwards.
 */
#include "support/host_harness.hpp"

#include <algorithm>
#include <utility>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"

namespace kavelo::test {

namespace core = quillmere::core;
namespace renderer = quillmere::renderer;

// The position goes into the transform alone and the bounds start at (0, 0), so x and y must not
// be added to the bounds as well.
core::Entity spawn_box(core::WorldContext& world, float x, float y, float width, float height) {
  const core::Entity entity = world.spawn();
  (void)world.insert_component(entity, core::Transform{{x, y}, {1.0f, 1.0f}, 0.0f, 0.0f});
  (void)world.insert_component(entity, core::BoundingBox{{0.0f, 0.0f}, {width, height}});
  return entity;
}

bool BoxPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return static_cast<bool>(world.get<core::BoundingBox>(entity));
}

// The predicate is the same test as in `owns`, so the entities this plug-in claims are the ones
// that get its behavior; change both together.
void BoxPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  behaviors.push_back([](const core::WorldContext& world, core::Entity entity) {
    return static_cast<bool>(world.get<core::BoundingBox>(entity));
  }, std::make_shared<BoxBehavior>());
}

namespace {

// Answers are used up in the order the test queued them, one per call. An empty queue gives
// "ignored", so a test scripts only the calls it cares about.
core::ToolResponse next_response(std::deque<core::ToolResponse>& queue) {
  if (queue.empty()) return core::ToolResponse::ignored();
  core::ToolResponse response = std::move(queue.front());
  queue.pop_front();
  return response;
}

}  // namespace

// The call is logged before the answer is taken, and `calls` is shared with the other methods, so
// it shows the order of events, updates, activations and settings together.
core::ToolResponse ScriptedTool::handle_event(const core::ToolEvent& event, core::ToolCallContext&) {
  calls.emplace_back("event");
  events.push_back(event);
  return next_response(event_responses);
}

core::ToolResponse ScriptedTool::update(core::ToolCallContext&) {
  calls.emplace_back("update");
  return next_response(update_responses);
}

void ScriptedTool::activate(core::ToolCallContext&) { calls.emplace_back("activate"); }
void ScriptedTool::deactivate(core::ToolCallContext&) { calls.emplace_back("deactivate"); }

std::optional<std::string_view> ScriptedTool::shortcut() const {
  if (!shortcut_) return std::nullopt;
  // The view points into this tool's own string and must not outlive the tool or a change to that
  // string.
  return std::string_view(*shortcut_);
}

void ScriptedTool::configure(const nlohmann::json& value) {
  calls.emplace_back("configure");
  settings.push_back(value);
}

renderer::EventSink EventRecorder::sink() const {
  // The lambda copies the pointer, not the recorder, so events sent through the sink land in the
  // list that `names` and `named` read.
  return [events = events_](core::UiEvent event) { events->push_back(std::move(event)); };
}

std::vector<std::string> EventRecorder::names() const {
  std::vector<std::string> list;
  for (const auto& event : *events_) list.push_back(event.name);
  return list;
}

std::vector<core::UiEvent> EventRecorder::named(std::string_view name) const {
  std::vector<core::UiEvent> list;
  std::copy_if(events_->begin(), events_->end(), std::back_inserter(list),
               [&](const core::UiEvent& event) { return event.name == name; });
  return list;
}

// Collects the parts, moves them into the host, then applies the settings that need a live host.
// The plug-ins, systems, renderers and tools in `options` are moved from, and the test's own
// plug-ins are registered before the box plug-in.
TestHost::TestHost(TestHostOptions options) : clock(options.start_unix_ms) {
  renderer::HostParts parts;
  for (auto& plugin : options.plugins) parts.registry.register_plugin(std::move(plugin));
  parts.registry.register_plugin(std::make_unique<BoxPlugin>());
  for (auto& system : options.systems) parts.registry.add_system(std::move(system));
  for (auto& system : options.late_systems) parts.registry.add_late_system(std::move(system));
  parts.renderers = std::move(options.renderers);
  auto tool = std::make_unique<ScriptedTool>("select", "KeyV");
  // The raw pointer is taken before ownership moves on, so the test can still script and inspect
  // the tool, for as long as the host keeps it.
  select = tool.get();
  parts.tools.push_back(std::move(tool));
  for (auto& extra : options.extra_tools) parts.tools.push_back(std::move(extra));
  // The host gets the address of this object's clock, which is how `frame_after` moves the host's
  // time.
  parts.clock = &clock;
  auto state = renderer::headless_gpu_state(device);
  // Matches the format of the target texture created below.
  state.config.format = quillmere::gpu::TextureFormat::rgba8unorm;
  parts.gpu = std::move(state);

  host = std::make_unique<renderer::Host>(std::move(parts));
  if (options.install_registry) {
    // This pointer shares ownership of the whole plug-in registry while pointing at its
    // `components` member, so the components cannot be destroyed while it is held.
    host->install_component_registry(std::shared_ptr<const core::ComponentRegistry>(
        host->plugin_registry, &host->plugin_registry->components));
  }
  // The host is sized 1280 by 720, although `frame` draws into a 64 by 64 target.
  host->resize(1280, 720, 1.0f, 1280, 720);
  if (options.install_sink) host->set_event_sink(recorder.sink());

  using namespace quillmere::gpu;
  auto texture = device->create_texture({"host_test_target", {64, 64, 1}, 1, 1, TextureDimension::d2,
                                         TextureFormat::rgba8unorm,
                                         TextureUsage::render_attachment | TextureUsage::copy_src});
  // If the texture or its view cannot be made, `target_` keeps its initial value and construction
  // still succeeds.
  if (texture) {
    if (auto view = (*texture)->create_view()) target_ = *view;
  }
}

TestHost::~TestHost() = default;

renderer::FrameRenderOutput TestHost::frame() { return host->update(target_, 64, 64); }

renderer::FrameRenderOutput TestHost::frame_after(std::chrono::milliseconds step) {
  // The clock moves first, so the frame already sees the new time.
  clock.advance(step);
  return frame();
}

void InputDriver::place_pointer(float x, float y) {
  host_.input.screen_position = {x, y};
  // The world position is worked out from the current camera at each call, so both positions agree
  // even if the camera has moved since the last event.
  const auto world_point = host_.camera().screen_to_world(x, y);
  host_.input.world_position = {world_point.x, world_point.y};
}

// With no active tool the event is dropped, though the caller's changes to the input state remain.
void InputDriver::send(const core::ToolEvent& event) {
  core::Tool* tool = host_.tools.tool(host_.tools.active());
  if (tool == nullptr) return;
  core::ToolResponse response;
  {
    // The borrow of the interaction state ends with this block, before the response is applied,
    // which leaves the host free to borrow that state itself. The response is declared outside so
    // that it survives the block.
    auto state = host_.interaction.borrow_mut();
    core::ToolCallContext context{host_.world,  host_.input, host_.plugin_registry->behaviors, *state,
                                  host_.component_registry.get(), &host_.plugin_registry->plugins};
    response = tool->handle_event(event, context);
  }
  host_.apply_tool_response(std::move(response));
}

void InputDriver::pointer_down(float x, float y, std::uint16_t button) {
  place_pointer(x, y);
  host_.input.pressed_buttons.insert(static_cast<std::uint8_t>(button));
  buttons_ |= static_cast<std::uint16_t>(1u << button);
  core::tool_event::PointerDown down;
  down.button = button;
  down.buttons = buttons_;
  down.x = x;
  down.y = y;
  send(down);
}

void InputDriver::pointer_move(float x, float y) {
  place_pointer(x, y);
  core::tool_event::PointerMove move;
  move.buttons = buttons_;
  move.x = x;
  move.y = y;
  send(move);
}

void InputDriver::pointer_up(float x, float y, std::uint16_t button) {
  place_pointer(x, y);
  host_.input.pressed_buttons.erase(static_cast<std::uint8_t>(button));
  buttons_ &= static_cast<std::uint16_t>(~(1u << button));
  core::tool_event::PointerUp up;
  up.button = button;
  up.x = x;
  up.y = y;
  send(up);
}

// The moves are evenly spaced and the last falls on the end point: from 0 to 100 in 4 steps they
// are at 25, 50, 75 and 100. With zero steps there is only a press and a release.
void InputDriver::drag(float from_x, float from_y, float to_x, float to_y, int steps) {
  pointer_down(from_x, from_y);
  for (int step = 1; step <= steps; ++step) {
    const float t = static_cast<float>(step) / static_cast<float>(steps);
    pointer_move(from_x + (to_x - from_x) * t, from_y + (to_y - from_y) * t);
  }
  pointer_up(to_x, to_y);
}

void InputDriver::key_down(std::string code, std::string key) {
  // The set takes its copy of the code before the next line moves the string away, and the tool
  // finds the key already held.
  host_.input.pressed_keys.insert(code);
  send(core::tool_event::KeyDown{false, {}, std::move(code), std::move(key)});
}

void InputDriver::key_up(std::string code, std::string key) {
  host_.input.pressed_keys.erase(code);
  send(core::tool_event::KeyUp{{}, std::move(code), std::move(key)});
}

namespace {

// Gives the bit a button has in the DOM's `buttons` mask, where the order differs from the button
// numbers: button 1 is 4 and button 2 is 2. Other numbers give 0 and leave the mask unchanged.
std::uint16_t button_bit(std::uint16_t button) {
  switch (button) {
    case 0: return 1u << 0;
    case 1: return 1u << 2;
    case 2: return 1u << 1;
    default: return 0;
  }
}

}  // namespace

void InputDriver::input(renderer::BoardInput board_input) { host_.handle_pointer_input(std::move(board_input)); }

void InputDriver::press(float x, float y, std::uint16_t button, std::uint8_t click_count) {
  // Set before the event is built, so a press reports its own button as held: button 0 and then
  // button 2 gives 1, then 3.
  routed_buttons_ |= button_bit(button);
  renderer::board_input::Pointer pointer;
  pointer.x = x;
  pointer.y = y;
  pointer.button = button;
  pointer.buttons = routed_buttons_;
  pointer.click_count = click_count;
  pointer.phase = renderer::PointerPhase::down;
  input(pointer);
}

void InputDriver::move_to(float x, float y) {
  renderer::board_input::Pointer pointer;
  pointer.x = x;
  pointer.y = y;
  pointer.buttons = routed_buttons_;
  pointer.phase = renderer::PointerPhase::move;
  input(pointer);
}

void InputDriver::release(float x, float y, std::uint16_t button) {
  // Cleared first, so the event lists only the buttons still down: releasing button 2 from a mask
  // of 3 reports 1.
  routed_buttons_ &= static_cast<std::uint16_t>(~button_bit(button));
  renderer::board_input::Pointer pointer;
  pointer.x = x;
  pointer.y = y;
  pointer.button = button;
  pointer.buttons = routed_buttons_;
  pointer.phase = renderer::PointerPhase::up;
  input(pointer);
}

void InputDriver::leave() {
  // Forgets the held buttons, so later moves report none even if no release was sent.
  routed_buttons_ = 0;
  renderer::board_input::Pointer pointer;
  pointer.phase = renderer::PointerPhase::leave;
  input(pointer);
}

void InputDriver::wheel(float x, float y, float dy, bool ctrl, float dx) {
  // The wheel takes dx before dy, the reverse of this method's parameters, where dx comes last so
  // that it can be left out.
  renderer::board_input::Wheel wheel{x, y, dx, dy, {}};
  wheel.modifiers.ctrl = ctrl;
  input(wheel);
}

void InputDriver::key(std::string code, bool released, std::string key) {
  // Has to happen before `code` is moved from below.
  if (key.empty()) key = code;
  input(renderer::board_input::Key{std::move(code), std::move(key), released, false, {}});
}

// Spaces its moves as `drag` does, but through the host's routing, and with the given button held
// throughout.
void InputDriver::route_drag(float from_x, float from_y, float to_x, float to_y, std::uint16_t button, int steps) {
  press(from_x, from_y, button);
  for (int step = 1; step <= steps; ++step) {
    const float t = static_cast<float>(step) / static_cast<float>(steps);
    move_to(from_x + (to_x - from_x) * t, from_y + (to_y - from_y) * t);
  }
  release(to_x, to_y, button);
}

}  // namespace kavelo::test
