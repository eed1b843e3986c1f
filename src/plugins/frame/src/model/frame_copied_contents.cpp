/*
 * Selects the elements copied along with a frame in two passes. The first sorts the frame's
 * followers into plain elements and connectors. The second keeps a connector only if both its
 * bound ends are in the finished set of plain ids, which is why connectors cannot be judged while
 * the followers are still being read.
 */
#include "model/frame_copied_contents.hpp"

#include <optional>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/parent.hpp"
#include "model/frame_factory.hpp"
#include "quillmere/core/clipboard/paste_helpers.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/frame/components.hpp"

namespace quillmere::plugins::frame {
namespace {

using nlohmann::json;

// Connectors are reached by their kind name and their binding's JSON: the frame does not build on them.
constexpr std::string_view connector_kind = "line";
constexpr std::string_view connector_binding_key = "line.binding";

bool entity_is_kind(const core::WorldContext& world, core::Entity entity, std::string_view kind) {
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == kind;
}

// The target id of one end of a serialised connector binding.
std::optional<std::uint64_t> binding_end_target(const json& binding, std::string_view end) {
  // None when the end is missing or has no usable target, which later rules the connector out.
  const json* found = core::json_fields::object_member(binding, end);
  return found == nullptr ? std::nullopt : core::json_fields::optional_stored_unsigned(*found, "target");
}

}  // namespace

std::vector<core::Entity> frame_copied_contents(const core::WorldContext& world,
                                                const core::ComponentRegistry& components, core::Entity frame) {
  std::vector<core::Entity> plain;
  std::vector<core::Entity> connectors;
  for (const core::Entity candidate : core::filtered_query<core::Follower>(world, frame, &core::Follower::leader)) {
    // Frames are recognised by component or by kind name, either being enough; the frame itself is
    // skipped too, should it follow itself.
    if (candidate == frame || world.world.has<core::Parent>(candidate) || world.world.has<Frame>(candidate) ||
        entity_is_kind(world, candidate, FrameFactory::element_kind_name)) {
      continue;
    }
    (entity_is_kind(world, candidate, connector_kind) ? connectors : plain).push_back(candidate);
  }
  // Ids are compared as raw entity bits, the form in which a binding stores its target.
  std::unordered_set<std::uint64_t> plain_ids;
  for (const core::Entity entity : plain) plain_ids.insert(entity.to_bits());
  std::vector<core::Entity> contents = plain;
  for (const core::Entity connector : connectors) {
    const auto binding = components.serialize_component(world, connector, connector_binding_key);
    // A connector without a readable binding has no known ends and stays behind.
    if (!binding || !binding->is_object()) continue;
    const auto start = binding_end_target(*binding, "start");
    const auto end = binding_end_target(*binding, "end");
    if (start && end && plain_ids.contains(*start) && plain_ids.contains(*end)) contents.push_back(connector);
  }
  return contents;
}

}  // namespace quillmere::plugins::frame
