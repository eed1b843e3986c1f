#include "quillmere/core/commands/world_command.hpp"

#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>

#include "components/json_sequence.hpp"
#include "quillmere/core/components/json_decode.hpp"

namespace quillmere::core {

namespace {

using nlohmann::json;

enum class Field { entity, components, component, component_type };

constexpr std::string_view field_name(Field field) {
  switch (field) {
    case Field::entity: return "entity";
    case Field::components: return "components";
    case Field::component: return "component";
    case Field::component_type: return "component_type";
  }
  return {};
}

// Each kind's fields in their fixed order (the order of the array form and of the missing-field check),
// with the expectation a too short array form reports.
struct KindShape {
  std::span<const Field> fields;
  std::string_view short_array_expectation;
};

constexpr Field spawn_fields[] = {Field::entity, Field::components};
constexpr Field despawn_fields[] = {Field::entity};
constexpr Field add_component_fields[] = {Field::entity, Field::component};
constexpr Field remove_component_fields[] = {Field::entity, Field::component_type};
constexpr Field set_component_fields[] = {Field::entity, Field::component};

constexpr KindShape kind_shapes[] = {
    {spawn_fields, "struct variant WorldCommand::Spawn with 2 elements"},
    {despawn_fields, "struct variant WorldCommand::Despawn with 1 element"},
    {add_component_fields, "struct variant WorldCommand::AddComponent with 2 elements"},
    {remove_component_fields, "struct variant WorldCommand::RemoveComponent with 2 elements"},
    {set_component_fields, "struct variant WorldCommand::SetComponent with 2 elements"},
};

// The field values read so far.
struct FieldValues {
  std::optional<Entity> entity;
  std::optional<std::vector<json>> components;
  std::optional<json> component;
  std::optional<std::string> component_type;

  bool has(Field field) const {
    switch (field) {
      case Field::entity: return entity.has_value();
      case Field::components: return components.has_value();
      case Field::component: return component.has_value();
      case Field::component_type: return component_type.has_value();
    }
    return false;
  }
};

using Unexpected = std::unexpected<std::string>;

std::expected<Entity, std::string> decode_entity(const json& value) {
  const auto bits = json_decode::decode_u64(value);
  if (!bits) return Unexpected(bits.error());
  const auto entity = Entity::from_bits(*bits);
  if (!entity) return Unexpected("invalid entity id");
  return *entity;
}

std::expected<void, std::string> decode_field(Field field, json&& value, FieldValues& values) {
  switch (field) {
    case Field::entity: {
      auto entity = decode_entity(value);
      if (!entity) return Unexpected(std::move(entity.error()));
      values.entity = *entity;
      return {};
    }
    case Field::components:
      if (!value.is_array()) return Unexpected(json_decode::invalid_type(value, "a sequence"));
      values.components = std::move(value.get_ref<json::array_t&>());
      return {};
    case Field::component:
      values.component = std::move(value);
      return {};
    case Field::component_type:
      if (!value.is_string()) return Unexpected(json_decode::invalid_type(value, "a string"));
      values.component_type = std::move(value.get_ref<std::string&>());
      return {};
  }
  return {};
}

WorldCommand build(std::size_t kind, FieldValues&& values) {
  const Entity entity = *values.entity;
  switch (kind) {
    case 0: return WorldCommand::Spawn{entity, std::move(*values.components)};
    case 1: return WorldCommand::Despawn{entity};
    case 2: return WorldCommand::AddComponent{entity, std::move(*values.component)};
    case 3: return WorldCommand::RemoveComponent{entity, std::move(*values.component_type)};
    default: return WorldCommand::SetComponent{entity, std::move(*values.component)};
  }
}

std::expected<WorldCommand, std::string> decode_object(json::object_t& members) {
  // The members are held sorted by name, so the tag is found before any field value is looked at, and the
  // fields below are visited in name order: of two bad fields the one whose name sorts first is reported.
  const auto tag = members.find("type");
  if (tag == members.end()) return Unexpected(json_decode::missing_field("type"));
  const auto kind = json_decode::decode_variant_tag(tag->second, WorldCommand::kind_names);
  if (!kind) return Unexpected(std::move(kind.error()));

  const KindShape& shape = kind_shapes[*kind];
  FieldValues values;
  for (auto& [name, value] : members) {
    for (const Field field : shape.fields) {
      if (name != field_name(field)) continue;
      if (auto decoded = decode_field(field, std::move(value), values); !decoded) return Unexpected(std::move(decoded.error()));
      break;
    }
  }
  for (const Field field : shape.fields) {
    if (!values.has(field)) return Unexpected(json_decode::missing_field(field_name(field)));
  }
  return build(*kind, std::move(values));
}

std::expected<WorldCommand, std::string> decode_array(json::array_t& elements) {
  if (elements.empty()) return Unexpected(json_decode::missing_field("type"));
  const auto kind = json_decode::decode_variant_tag(elements.front(), WorldCommand::kind_names);
  if (!kind) return Unexpected(std::move(kind.error()));

  const KindShape& shape = kind_shapes[*kind];
  const std::size_t present = elements.size() - 1;
  FieldValues values;
  for (std::size_t position = 0; position < shape.fields.size(); ++position) {
    if (position >= present) return Unexpected(json_decode::invalid_length(position, shape.short_array_expectation));
    auto decoded = decode_field(shape.fields[position], std::move(elements[position + 1]), values);
    if (!decoded) return Unexpected(std::move(decoded.error()));
  }
  if (present > shape.fields.size()) {
    return Unexpected(json_decode::invalid_length(present, json_decode::elements_in_sequence(shape.fields.size())));
  }
  return build(*kind, std::move(values));
}

}  // namespace

Entity WorldCommand::entity() const {
  return std::visit([](const auto& command) { return command.entity; }, kind);
}

std::string_view WorldCommand::kind_name() const { return kind_names[kind.index()]; }

namespace {

// Copies the command's values out of an lvalue, moves them out of an rvalue.
template <typename Command>
json command_to_json(Command&& command) {
  constexpr bool consumed = !std::is_lvalue_reference_v<Command>;
  const auto take = [](auto& member) -> decltype(auto) {
    if constexpr (consumed) {
      return std::move(member);
    } else {
      return std::as_const(member);
    }
  };
  json::object_t object;
  object.emplace("type", command.kind_name());
  object.emplace("entity", command.entity().to_bits());
  std::visit(
      [&](auto& kind) {
        using K = std::remove_cvref_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, WorldCommand::Spawn>) {
          if constexpr (consumed) {
            object.emplace("components", json::array_t(std::make_move_iterator(kind.components.begin()),
                                                       std::make_move_iterator(kind.components.end())));
          } else {
            object.emplace("components", json::array_t(kind.components.begin(), kind.components.end()));
          }
        } else if constexpr (std::is_same_v<K, WorldCommand::AddComponent> ||
                             std::is_same_v<K, WorldCommand::SetComponent>) {
          object.emplace("component", take(kind.component));
        } else if constexpr (std::is_same_v<K, WorldCommand::RemoveComponent>) {
          object.emplace("component_type", take(kind.component_type));
        }
      },
      command.kind);
  return json(std::move(object));
}

}  // namespace

json world_command_to_json(const WorldCommand& command) { return command_to_json(command); }

json world_command_to_json(WorldCommand&& command) { return command_to_json(std::move(command)); }

json world_commands_to_json(std::span<const WorldCommand> commands) {
  return detail::encode_json_sequence(commands,
                                      [](const WorldCommand& command) { return world_command_to_json(command); });
}

json world_commands_to_json(std::vector<WorldCommand>&& commands) {
  json::array_t array;
  array.reserve(commands.size());
  for (WorldCommand& command : commands) array.push_back(command_to_json(std::move(command)));
  commands.clear();
  return json(std::move(array));
}

std::expected<WorldCommand, std::string> world_command_from_json(json value) {
  if (auto fault = json_decode::nesting_fault(value)) return Unexpected(std::move(*fault));
  if (value.is_object()) return decode_object(value.get_ref<json::object_t&>());
  if (value.is_array()) return decode_array(value.get_ref<json::array_t&>());
  return Unexpected(json_decode::invalid_type(value, "internally tagged enum WorldCommand"));
}

std::expected<std::vector<WorldCommand>, std::string> world_commands_from_json(json value) {
  return detail::decode_json_sequence<WorldCommand>(
      std::move(value), [](json element) { return world_command_from_json(std::move(element)); });
}

}  // namespace quillmere::core
