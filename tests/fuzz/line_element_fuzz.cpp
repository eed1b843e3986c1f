// Connector component JSON: both geometry objects and the binding, each read onto an entity. What one read
// stores must survive a write and a second read unchanged (the first read has already normalised it).
#include <nlohmann/json.hpp>

#include "fuzz_input.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/model/binding_codec.hpp"
#include "quillmere/plugins/line_element/model/geometry_codec.hpp"

namespace {

namespace line_element = quillmere::plugins::line_element;
using quillmere::core::Entity;
using quillmere::core::WorldContext;

// The z-index is a component of its own, so it is fetched apart from the geometry. An entity
// without one gives nullopt, which stays distinct from a stored 0.
std::optional<std::int32_t> z_of(const WorldContext& world, Entity entity) {
  const auto z = world.get<quillmere::core::ZIndex>(entity);
  return z ? std::optional<std::int32_t>(z->value) : std::nullopt;
}

// Reads the written connector onto a fresh entity and gives back what was stored.
template <typename Component, typename Connector, typename Read>
std::optional<Connector> reread(const Connector& written_from, Read read) {
  // A new world for each read: a field the writer dropped cannot be filled in by what an earlier
  // read left on the entity.
  WorldContext world;
  const Entity entity = world.spawn();
  // The JSON goes through text and back, so the way numbers are printed is part of what is
  // checked.
  if (!read(world, entity, nlohmann::json::parse(line_element::write_connector_geometry(written_from).dump()))) {
    kavelo::fuzz::fail("a written connector no longer reads");
  }
  const auto stored = world.get<Component>(entity);
  // A read may succeed and still store no component; the caller decides that this is a failure.
  if (!stored) return std::nullopt;
  return Connector{*stored, z_of(world, entity)};
}

template <typename Component, typename Connector, typename Read>
void check_geometry(const nlohmann::json& value, Read read) {
  WorldContext world;
  const Entity entity = world.spawn();
  if (!read(world, entity, value)) return;
  const auto stored = world.get<Component>(entity);
  if (!stored) return;
  const Connector first{*stored, z_of(world, entity)};
  // The comparison is between the second and third reads. The first result only has to be writable
  // and readable again, because writing it may still settle a value.
  const auto second = reread<Component>(first, read);
  if (!second) kavelo::fuzz::fail("a written connector stored nothing");
  const auto third = reread<Component>(*second, read);
  if (!third || !(*third == *second)) kavelo::fuzz::fail("writing and reading again changed the connector");
}

// Unlike the geometry, the written binding is read back onto the same entity, over the one already
// stored, and the two written JSON values are compared instead of the components.
void check_binding(const nlohmann::json& value) {
  WorldContext world;
  const Entity entity = world.spawn();
  if (!line_element::read_line_binding(world, entity, value)) return;
  const auto written = line_element::write_line_binding(world, entity);
  if (!written) kavelo::fuzz::fail("a stored binding was not written");
  if (!line_element::read_line_binding(world, entity, nlohmann::json::parse(written->dump()))) {
    kavelo::fuzz::fail("a written binding no longer reads");
  }
  const auto second = line_element::write_line_binding(world, entity);
  if (!second || *second != *written) kavelo::fuzz::fail("a binding changed through a write and a read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = quillmere::core::json_decode::parse_outside_json(kavelo::fuzz::as_text(data, size));
  if (!value) return 0;
  // The same value is offered to all three readers; one that refuses it ends only its own check.
  check_geometry<quillmere::core::LineGeometry, line_element::ConnectorLine>(*value, line_element::read_line_geometry);
  check_geometry<quillmere::core::PolylineGeometry, line_element::ConnectorPolyline>(
      *value, line_element::read_polyline_geometry);
  check_binding(*value);
  return 0;
}
