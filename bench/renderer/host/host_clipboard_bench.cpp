// Copy and paste of 500 elements (boxes, groups of them and connectors bound between them) on one host,
// against the least a paste must do: reading the clipboard text and creating the same component lists.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/clipboard/clipboard_payload.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"
#include "quillmere/renderer/host/clipboard.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace {

namespace core = quillmere::core;
namespace renderer = quillmere::renderer;
using nlohmann::json;

constexpr int element_count = 500;

// A connector's ends, kept as the JSON it was given.
struct Binding {
  json value;
};

// Lets the registry read and write Binding. The name is the same text as the "type" inside the
// JSON that the connectors below carry.
class BindingFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override { return "line.binding"; }
  core::ComponentResult create(core::WorldContext& world, core::Entity entity, const json& component) const override {
    // Keeps the component whole, "type" included, so serialize() can hand back exactly what came
    // in. A refused insert becomes an error result instead of being passed over.
    if (!world.insert_component(entity, Binding{component})) {
      return std::unexpected(core::ComponentError::parse_error("no entity"));
    }
    return {};
  }
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override {
    (void)world.remove_component<Binding>(entity);
    return {};
  }
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity, const json& component) const override {
    // Replacing is the same insert again; it relies on the new value taking the place of the old
    // one.
    return create(world, entity, component);
  }
  std::optional<json> serialize(const core::WorldContext& world, core::Entity entity) const override {
    const auto binding = world.get<Binding>(entity);
    // An entity without a Binding gives nullopt, which tells the caller that there is nothing to
    // write, as opposed to an empty value.
    return binding ? std::optional<json>(binding->value) : std::nullopt;
  }
  std::optional<json> snapshot(const core::WorldContext& world, core::Entity entity) const override {
    return serialize(world, entity);
  }
};

class BoxBehavior final : public core::ElementBehavior {};

class BoxPlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "box"; }
  // Only the boxes have a BoundingBox on this board. Its groups and connectors are built without
  // one, so the plugin does not claim them.
  bool owns(const core::WorldContext& world, core::Entity entity) const override {
    return static_cast<bool>(world.get<core::BoundingBox>(entity));
  }
  void register_components(core::ComponentRegistry& components) const override {
    components.register_factory(std::make_unique<BindingFactory>());
  }
  void register_behaviors(core::ElementBehaviors& behaviors) const override {
    // The same test as owns(); the two should change together, or an element could be owned
    // without getting its behavior.
    behaviors.push_back(
        [](const core::WorldContext& world, core::Entity entity) { return static_cast<bool>(world.get<core::BoundingBox>(entity)); },
        std::make_shared<BoxBehavior>());
  }
};

// Builds the host, its 500 elements and the text of one copy of them. The component registry has
// to be installed before the first box, because boxes are created through it, and the copy comes
// last, when the selection is complete.
struct Board {
  Board() {
    renderer::HostParts parts;
    parts.registry.register_plugin(std::make_unique<BoxPlugin>());
    host = std::make_unique<renderer::Host>(std::move(parts));
    // An aliasing pointer: it points at the components inside the plugin registry but shares
    // ownership of the whole registry, so the components cannot be freed while the host still
    // holds this.
    host->install_component_registry(
        std::shared_ptr<const core::ComponentRegistry>(host->plugin_registry, &host->plugin_registry->components));
    host->set_id_ordinal(5);
    core::WorldContext& world = host->world;
    const core::ComponentRegistry& registry = *host->component_registry;

    // 300 boxes, 40 groups of 3 of them and their 40 group elements, and 160 connectors between neighbours:
    // 500 elements in all.
    std::vector<core::Entity> boxes;
    // 20 boxes to a row, 150 units apart: box 299 is in column 19 and row 14, at 2850, 2100.
    for (int i = 0; i < 300; ++i) {
      const core::Entity box = world.spawn();
      const float x = static_cast<float>(i % 20) * 150.0f;
      const float y = static_cast<float>(i / 20) * 150.0f;
      (void)registry.apply_components(world, box,
                                      std::vector<json>{core::transform_to_json(core::Transform{{x, y}, {1, 1}, 0, 0}),
                                                        core::bounding_box_to_json(core::BoundingBox{{0, 0}, {100, 80}})});
      boxes.push_back(box);
      selection.push_back(box);
    }
    for (int g = 0; g < 40; ++g) {
      const core::Entity group = world.spawn();
      // Group g takes the boxes from g * 3 on, so group 39 has 117, 118 and 119. Boxes 120 to 299
      // stay without a group.
      std::vector<core::Entity> members = {boxes[g * 3], boxes[g * 3 + 1], boxes[g * 3 + 2]};
      (void)world.insert_component(group, core::Group{});
      (void)world.insert_component(group, core::EntityType{"group"});
      (void)world.insert_component(group, core::Transform{});
      (void)world.insert_component(group, core::GroupMembers{members});
      // Membership is written on both sides, the list on the group above and the link back on each
      // member here; they have to agree.
      for (const core::Entity member : members) (void)world.insert_component(member, core::GroupMember{group});
      selection.push_back(group);
    }
    for (int c = 0; c < 160; ++c) {
      const core::Entity connector = world.spawn();
      // Connector c joins box c to box c + 1, the last one 159 to 160. Connector 19 runs from the
      // end of the first row to the start of the second. Both ends are in the selection, so no
      // copied connector refers to a box left out of the copy.
      const core::Entity from = boxes[static_cast<std::size_t>(c)];
      const core::Entity to = boxes[static_cast<std::size_t>(c + 1)];
      (void)world.insert_component(connector, core::EntityType{"line"});
      (void)world.insert_component(connector, core::Transform{});
      (void)world.insert_component(connector, Binding{json{{"type", "line.binding"},
                                                           {"start", {{"target", from.to_bits()}}},
                                                           {"end", {{"target", to.to_bits()}}}}});
      selection.push_back(connector);
    }
    // A failed copy leaves the text empty, which BM_CopyAndPaste tests before it starts.
    text = renderer::copy_selection(world, registry, host->plugin_registry->plugins, selection).value_or("");
    // Puts the pointer clear of the grid, whose boxes end at 2950, 2180.
    host->input.world_position = {5000.0f, 5000.0f};
    // Works off the events of the set-up here, so that the first timed flush does not have to.
    host->flush_events();
  }

  std::unique_ptr<renderer::Host> host;
  std::vector<core::Entity> selection;
  std::string text;
};

// Built on the first call and then shared by all benchmarks of this program run. Each calls it
// ahead of its loop, so building is not timed, and each has to leave the board as it found it for
// the next.
Board& board() {
  static Board shared;
  return shared;
}

// The copy, then the paste with its commit and undo step; the undo that restores the board is not timed.
void BM_CopyAndPaste(benchmark::State& state) {
  Board& b = board();
  if (b.text.empty()) {
    state.SkipWithError("the copy wrote nothing");
    return;
  }
  renderer::Host& host = *b.host;
  for (auto _ : state) {
    // Copies afresh in each iteration, since the copy is part of what is timed; b.text is not used
    // for the paste here.
    auto text =
        renderer::copy_selection(host.world, *host.component_registry, host.plugin_registry->plugins, b.selection);
    if (!text || !host.paste_clipboard_payload(*text)) {
      state.SkipWithError("the paste failed");
      return;
    }
    // Timed along with the paste. It also has to come before the undo, which takes back what has
    // been committed by then.
    host.flush_events();
    state.PauseTiming();
    (void)host.undo();
    host.flush_events();
    // Without this the undone paste would stay in the history, and its entries would carry over
    // into later iterations.
    host.clear_history();
    state.ResumeTiming();
  }
  // 300 boxes, 40 groups and 160 connectors: 500.
  state.counters["elements"] = static_cast<double>(b.selection.size());
}
BENCHMARK(BM_CopyAndPaste)->Unit(benchmark::kMillisecond);

// Reading the same text and creating its component lists under fresh entities; their removal is not timed.
void BM_DecodeAndApplyComponents(benchmark::State& state) {
  Board& b = board();
  core::WorldContext& world = b.host->world;
  const core::ComponentRegistry& registry = *b.host->component_registry;
  std::vector<core::Entity> created;
  for (auto _ : state) {
    auto payload = core::decode_clipboard_payload(b.text);
    if (!payload) {
      state.SkipWithError("the text does not read");
      return;
    }
    // Each list goes onto its new entity as it was read. Nothing in this loop points groups or
    // connectors at the new entities, a step a real paste has on top.
    for (const auto& components : payload->components) {
      const core::Entity entity = world.spawn();
      (void)registry.apply_components(world, entity, components);
      created.push_back(entity);
    }
    state.PauseTiming();
    // The entities were made directly in the world and not by a paste, so they are taken out one
    // by one and not by undo. Clearing the list afterwards keeps the next iteration from
    // despawning them again.
    for (const core::Entity entity : created) (void)world.despawn(entity);
    created.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DecodeAndApplyComponents)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The copy alone, for the share of the copy in the round trip.
void BM_CopyOnly(benchmark::State& state) {
  Board& b = board();
  for (auto _ : state) {
    // Copying leaves the board as it is, so nothing has to be restored between iterations.
    benchmark::DoNotOptimize(renderer::copy_selection(b.host->world, *b.host->component_registry,
                                                             b.host->plugin_registry->plugins, b.selection));
  }
}
BENCHMARK(BM_CopyOnly)->Unit(benchmark::kMillisecond);

// The paste without its flush.
void BM_PasteOnly(benchmark::State& state) {
  Board& b = board();
  renderer::Host& host = *b.host;
  for (auto _ : state) {
    (void)host.paste_clipboard_payload(b.text);
    state.PauseTiming();
    // Not timed, but still needed ahead of the undo, in the same order as in BM_CopyAndPaste. The
    // difference between the two benchmarks is therefore the copy and this flush.
    host.flush_events();
    (void)host.undo();
    host.flush_events();
    host.clear_history();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PasteOnly)->Unit(benchmark::kMillisecond);

}  // namespace
