// Copying the selection as clipboard text and pasting such text at the pointer.

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <spdlog/logger.h>

#include "command_batch.hpp"
#include "quillmere/core/clipboard/clipboard_payload.hpp"
#include "quillmere/core/clipboard/paste_helpers.hpp"
#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/renderer/host/clipboard.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;
using core::Entity;

// About what one plain element takes in the clipboard text (a box with its transform and bounds takes a
// little less): the text of a large copy is then written into one buffer instead of one of twice the size
// at every doubling, each copied over from the last.
constexpr std::size_t typical_element_text = 192;

bool has_type(const core::WorldContext& world, Entity entity, std::string_view name) {
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == name;
}

// The sources a copy gathers from the selection, with the selected ones and the groups to form.
struct Gathered {
  std::vector<Entity> sources;
  core::EntitySet taken;
  std::vector<Entity> selected;  // in the order first added
  core::EntitySet selected_set;
  std::vector<std::vector<std::size_t>> groups;

  void take(Entity entity) {
    if (taken.insert(entity).second) sources.push_back(entity);
  }
  void mark_selected(Entity entity) {
    if (selected_set.insert(entity).second) selected.push_back(entity);
  }
};

void gather_selection(const core::WorldContext& world, const core::ComponentRegistry& registry,
                      const core::ElementPluginMap& plugins, std::span<const Entity> selection, Gathered& gathered) {
  core::EntitySet in_selection;
  in_selection.reserve(selection.size());
  in_selection.insert(selection.begin(), selection.end());
  gathered.taken.reserve(selection.size());
  gathered.selected_set.reserve(selection.size());
  // Many followers of one container may be selected with it: its answer is asked once.
  std::unordered_map<Entity, bool> container_answers;
  const auto is_container = [&](Entity leader) {
    const auto [at, fresh] = container_answers.try_emplace(leader, false);
    if (fresh) at->second = core::plugins_copied_contents(plugins, world, registry, leader).has_value();
    return at->second;
  };
  for (const Entity element : selection) {
    Entity target = element;
    if (const auto member = world.get<core::GroupMember>(element); member && has_type(world, member->group, "group")) {
      target = member->group;
    }
    if (world.world.has<core::Parent>(target)) continue;
    const bool is_group = world.world.has<core::Group>(target);
    if (is_group && has_type(world, target, "group")) {
      gathered.mark_selected(target);
      gathered.take(target);
      if (const auto members = world.get<core::GroupMembers>(target)) {
        for (const Entity member : members->members) gathered.take(member);
      }
      continue;
    }
    if (is_group) {
      // A group of another kind is not copied itself: its members are, and the paste groups them anew.
      std::vector<std::size_t> positions;
      if (const auto members = world.get<core::GroupMembers>(target)) {
        for (const Entity member : members->members) {
          if (world.world.has<core::Parent>(member) || !world.world.has<core::GroupMember>(member)) continue;
          positions.push_back(gathered.sources.size());
          gathered.mark_selected(member);
          gathered.sources.push_back(member);
        }
      }
      if (positions.size() >= 2) gathered.groups.push_back(std::move(positions));
      continue;
    }
    // An element inside a container that is copied with it stands for itself only through the container.
    const auto follower = world.get<core::Follower>(target);
    const bool inside_selected_container =
        follower && in_selection.contains(follower->leader) && is_container(follower->leader);
    if (!inside_selected_container) gathered.mark_selected(target);
    gathered.take(target);
    if (const auto contents = core::plugins_copied_contents(plugins, world, registry, target)) {
      for (const Entity content : *contents) gathered.take(content);
    }
  }

  // What travels with every element gathered so far (a connector's label text), when it still exists.
  const std::size_t before_along = gathered.sources.size();
  for (std::size_t i = 0; i < before_along; ++i) {
    for (const Entity along : core::plugins_copied_along(plugins, world, registry, gathered.sources[i])) {
      if (world.world.contains(along)) gathered.take(along);
    }
  }
}

// One component of a source in the open list: its factory's own text where it has one, else its value dumped.
// A membership of a group of another kind is not copied: the paste groups such members anew.
void write_component(const core::WorldContext& world, const core::ComponentFactory& factory, Entity source,
                     bool keeps_membership, core::ClipboardTextWriter& writer) {
  if (!keeps_membership && factory.name() == core::GroupMember::registry_key) return;
  switch (factory.write_text(world, source, writer.component_text())) {
    case core::ComponentTextResult::written: return;
    case core::ComponentTextResult::absent: writer.drop_component(); return;
    case core::ComponentTextResult::not_supported: writer.drop_component(); break;
  }
  const auto component = factory.serialize(world, source);
  if (!component) return;
  if (!keeps_membership) {
    const std::string* type = core::json_type_name(*component);
    if (type && *type == core::GroupMember::registry_key) return;
  }
  writer.add_component(*component);
}

// Every source's components as its factories serialise them, written as one list; false when it has none.
bool write_source_components(const core::WorldContext& world, const core::ComponentRegistry& registry,
                             Entity source, core::ClipboardTextWriter& writer) {
  const auto member = world.get<core::GroupMember>(source);
  const bool keeps_membership = member && has_type(world, member->group, "group");
  writer.begin_list();
  if (const auto types = registry.component_types_of(world, source)) {
    for (const std::string_view key : *types) {
      if (const core::ComponentFactory* factory = registry.factory_for_name(key)) {
        write_component(world, *factory, source, keeps_membership, writer);
      }
    }
  } else {
    for (const auto& factory : registry.factories()) write_component(world, *factory, source, keeps_membership, writer);
  }
  return writer.end_list();
}

}  // namespace

std::optional<std::string> copy_selection(const core::WorldContext& world, const core::ComponentRegistry& registry,
                                          const core::ElementPluginMap& plugins, std::span<const Entity> selection) {
  Gathered gathered;
  gather_selection(world, registry, plugins, selection, gathered);
  std::vector<Entity>& sources = gathered.sources;

  // Stacking order, stable on equal values; group positions follow their elements.
  if (sources.size() >= 2) {
    std::vector<std::size_t> order(sources.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Each value read once, not at every comparison.
    std::vector<std::int32_t> z(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const auto stored = world.get<core::ZIndex>(sources[i]);
      z[i] = stored ? stored->value : 0;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return z[a] < z[b]; });
    std::vector<std::size_t> new_position(sources.size());
    std::vector<Entity> sorted;
    sorted.reserve(sources.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
      new_position[order[k]] = k;
      sorted.push_back(sources[order[k]]);
    }
    sources = std::move(sorted);
    for (auto& positions : gathered.groups) {
      for (std::size_t& position : positions) position = new_position[position];
      std::sort(positions.begin(), positions.end());
    }
  }

  // Each element's components are written straight into the text: none is kept as a value.
  core::ClipboardTextWriter writer;
  writer.reserve(sources.size() * typical_element_text);
  core::ClipboardPayload rest;
  rest.center = core::clipboard_center(world, sources);
  // Positions in "groups" count only the sources that are written.
  std::vector<std::optional<std::size_t>> written_position(sources.size());
  rest.source_entities.reserve(sources.size());
  rest.follower_leader_sources.reserve(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Entity source = sources[i];
    const std::size_t position = writer.component_lists();
    if (!write_source_components(world, registry, source, writer)) continue;
    written_position[i] = position;
    rest.source_entities.push_back(source.to_bits());
    std::optional<std::uint64_t> leader;
    const auto follower = world.get<core::Follower>(source);
    if (follower && gathered.selected_set.contains(follower->leader)) {
      leader = follower->leader.to_bits();
    }
    rest.follower_leader_sources.push_back(leader);
  }
  for (const auto& positions : gathered.groups) {
    std::vector<std::uint64_t> written;
    for (const std::size_t position : positions) {
      if (written_position[position]) written.push_back(*written_position[position]);
    }
    if (written.size() >= 2) rest.groups.push_back(std::move(written));
  }
  rest.selected_sources.reserve(gathered.selected.size());
  for (const Entity entity : gathered.selected) rest.selected_sources.push_back(entity.to_bits());
  if (writer.component_lists() == 0) return std::nullopt;
  return writer.finish(rest);
}

std::expected<void, std::string> Host::paste_clipboard_payload(std::string_view text) {
  auto read = core::read_pasted_clipboard(text);
  if (!read) {
    host_log().warn("paste_clipboard_payload rejected: {}", read.error());
    return std::unexpected(std::move(read.error()));
  }
  paste_clipboard_payload(std::move(*read));
  return {};
}

void Host::paste_clipboard_payload(core::ClipboardPayload payload) {
  if (payload.components.empty()) {
    utils::logger("quillmere_renderer::tools::select").info("Paste: clipboard is empty (copy not yet fully implemented)");
    apply_tool_response(core::ToolResponse{});
    return;
  }

  const core::Vec2 target = input.world_position;
  const float dx = target.x - payload.center.x;
  const float dy = target.y - payload.center.y;
  const core::ComponentRegistry* registry = component_registry.get();
  std::vector<std::uint64_t> selected = payload.selected_sources;
  std::sort(selected.begin(), selected.end());

  core::ToolResponse response;
  response.spawn_requests.reserve(payload.components.size());
  {
    auto state = interaction.borrow_mut();
    auto context = tool_context(*state);
    const core::ElementPluginMap& plugins = plugin_registry->plugins;
    const auto container = core::plugins_drop_target_at(plugins, context, target);
    // The container the elements join is an element of this board, not one of the payload's sources.
    if (container) response.board_references.push_back(container->container);
    // Each list's types, read once for both walks over it.
    std::vector<const std::string*> types;
    for (std::size_t i = 0; i < payload.components.size(); ++i) {
      std::vector<json> components = std::move(payload.components[i]);
      types.clear();
      bool is_child = false;
      for (const json& component : components) {
        const std::string* type = core::json_type_name(component);
        is_child = is_child || (type && *type == "parent");
        types.push_back(type);
      }
      // Children stand relative to their parents and keep their coordinates.
      if (!is_child && registry != nullptr) {
        // Each factory decides with the whole list in view; moving one component changes no other's type.
        for (std::size_t c = 0; c < components.size(); ++c) {
          if (types[c] == nullptr) continue;
          const core::ComponentFactory* factory = registry->factory_for_name(*types[c]);
          json& component = components[c];
          if (factory != nullptr && factory->accepts_offset(component, components)) factory->offset_position(component, dx, dy);
        }
      }
      std::optional<std::uint64_t> source;
      if (i < payload.source_entities.size()) source = payload.source_entities[i];
      // Without a container the plug-ins still see the list (an item taken out of a layout leaves it); the
      // container is then an entity of generation 0, which names nothing.
      const Entity into = container ? container->container : Entity::from_parts(0, 0);
      const std::int64_t order = static_cast<std::int64_t>(container ? container->index : 0) + static_cast<std::int64_t>(i);
      core::plugins_adopt_components(plugins, context, core::entity_from_bits_opt(source), components, into, order);
      const bool select =
          payload.selected_sources.empty() || (source && std::binary_search(selected.begin(), selected.end(), *source));
      if (i < payload.follower_leader_sources.size() && payload.follower_leader_sources[i]) {
        components.push_back(json{{"type", "__paste.follower"}, {"leaderSource", *payload.follower_leader_sources[i]}});
      }
      response.spawn_requests.push_back(core::SpawnRequest{source, std::move(components), select, false});
    }
  }
  for (const auto& positions : payload.groups) {
    response.groups.emplace_back(positions.begin(), positions.end());
  }
  apply_tool_response(std::move(response));
}

void Host::paste_text_into_element(core::Entity element, std::string_view text) {
  select_single(element);
  if (!plugin_registry) return;
  std::optional<nlohmann::json> before = entity_components_json(element);
  if (!core::behavior_edit_with_text(plugin_registry->behaviors, world, element, std::string())) return;
  {
    auto state = interaction.borrow_mut();
    state->push_editing_entity(element);
    state->needs_redraw = true;
  }
  request_render();
  const auto behavior = plugin_registry->behaviors.find_shared(world, element);
  if (behavior) (void)behavior->replace_selection(world, element, text);
  if (before) commit_entity_edit(element, std::move(*before));
  flush_events();
}

}  // namespace quillmere::renderer
