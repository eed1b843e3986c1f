#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldContext;
}

// A shape travels as one "shape" record, but lives on its entity as many components: Geometry, Fill, the
// core placement and marker components, the label's text box and, when stroked, an outline polyline (a
// database shape also gets a DbStrokeStyle and ring entities). These functions spread a record over the
// components and gather it back.
namespace quillmere::plugins::shape {

// Reads the whole record before touching the world: an unknown kind ("Unknown shape type: " and the name)
// or a colour the parser refuses (its text) fails with the entity unchanged. Then installs or refreshes
// the components; an existing Transform is kept, so placement keys only place a new shape, and a record
// without a fill or a stroke leaves a previous Fill or outline alone. A failed insertion (the entity is
// gone) ends it with "Failed to insert <component>: " and the store's error; what came before stays.
core::ComponentResult insert_shape_from_json(core::WorldContext& world, core::Entity entity,
                                             const nlohmann::json& record);

// The same from the record's text, without its tree, for the record a board snapshot commonly holds (known
// keys, each once, of the types written; no rich-text blocks): what insert_shape_from_json of the text's tree
// does. None, with the world untouched, for any other text, refused ones included: the tree reads those.
std::optional<core::ComponentResult> insert_shape_from_text(core::WorldContext& world, core::Entity entity,
                                                            std::string_view text);

// A shape without a label (one read in the older form of a geometry record and a fill record) gets the
// label that a record without text members gives, so that it is written in today's form and read back the
// same. Nothing for an entity without a Geometry, with a label, or whose shape text is disabled.
core::ComponentResult insert_default_label(core::WorldContext& world, core::Entity entity);

// Despawns the entity's children (the rings among them) and takes off the shape's components; the kind
// markers EntityType, Connectable, ClipChildren, DbStrokeStyle and DisableShapeText stay.
void remove_shape_components(core::WorldContext& world, core::Entity entity);

// The record of a shape entity, or none without a Geometry. Keys in byte order.
std::optional<nlohmann::json> shape_to_json(const core::WorldContext& world, core::Entity entity);

// shape_to_json, except none for a sticky note (EntityType exactly "sticker"), whose record its own codec
// writes although it carries shape components.
std::optional<nlohmann::json> shape_json_unless_sticker(const core::WorldContext& world, core::Entity entity);

// After a command touched "shape": the database rings follow the Geometry, the outline and the scale, and
// the label is laid out again when it is a database shape's or its stored layout is not current. Other
// children of the shape (elements clipped to it) are left alone.
void on_shape_command_applied(core::WorldContext& world, core::Entity entity);

// Room for `count` shapes about to be created: the components a stroked, filled, labelled shape carries.
void reserve_shape_storage(core::WorldContext& world, std::size_t count);

}  // namespace quillmere::plugins::shape
