/*
 * Converts world commands to and from JSON objects tagged by "type". Decoding hands the value to
 * the shared tagged-record decoder, which CommandCodec steers: it supplies the kind names, the
 * fields of each kind, a decoder for single fields and the final build step, with FieldValues
 * holding the decoded fields in between. Encoding goes through one template that copies from an
 * lvalue and moves out of an rvalue. The list functions apply the same conversions element by
 * element.
 */
#include "quillmere/core/commands/world_command.hpp"

#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>

#include "components/json_sequence.hpp"
#include "components/tagged_record_json.hpp"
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

using KindShape = detail::TaggedKindShape<Field>;

constexpr Field spawn_fields[] = {Field::entity, Field::components};
constexpr Field despawn_fields[] = {Field::entity};
constexpr Field add_component_fields[] = {Field::entity, Field::component};
constexpr Field remove_component_fields[] = {Field::entity, Field::component_type};
constexpr Field set_component_fields[] = {Field::entity, Field::component};

// Rows are matched to kinds by position: 0 is Spawn, 1 Despawn, 2 AddComponent, 3 RemoveComponent,
// 4 SetComponent. This table, WorldCommand::kind_names, the alternatives of the variant and the
// switch in build() have to keep that one order.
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

  // An engaged optional is the only mark that a field was read. A component given as JSON null
  // still counts as present, because the optional then holds a null value.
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

// Can fail at two points: the value has to decode as an unsigned 64-bit number, and
// Entity::from_bits may still refuse those bits as an id.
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
      // The array is moved out, not copied. The type check has to come first, because get_ref
      // throws when the value is of another type.
      values.components = std::move(value.get_ref<json::array_t&>());
      return {};
    case Field::component:
      // Any JSON is taken here, whatever its shape; the component's own "type" plays no part in
      // decoding the command.
      values.component = std::move(value);
      return {};
    case Field::component_type:
      if (!value.is_string()) return Unexpected(json_decode::invalid_type(value, "a string"));
      values.component_type = std::move(value.get_ref<std::string&>());
      return {};
  }
  return {};
}

// Dereferences the optionals without checking them, so it may run only after every field of the
// kind has been read. CommandCodec::optional returns false for all fields to ask for exactly that.
// Kind 3, for example, needs entity and component_type and leaves the other two values unused.
WorldCommand build(std::size_t kind, FieldValues&& values) {
  const Entity entity = *values.entity;
  switch (kind) {
    case 0: return WorldCommand::Spawn{entity, std::move(*values.components)};
    case 1: return WorldCommand::Despawn{entity};
    case 2: return WorldCommand::AddComponent{entity, std::move(*values.component)};
    case 3: return WorldCommand::RemoveComponent{entity, std::move(*values.component_type)};
    // Index 4 lands here. A kind added later needs a case of its own, or it would be built as a
    // SetComponent.
    default: return WorldCommand::SetComponent{entity, std::move(*values.component)};
  }
}

// The command's tagged forms: "type" names the kind; every field must be there.
struct CommandCodec {
  using Record = WorldCommand;
  using Field = quillmere::core::Field;
  using Values = FieldValues;
  static constexpr std::string_view tag = "type";
  static constexpr std::string_view expectation = "internally tagged enum WorldCommand";
  static constexpr const auto& kind_names = WorldCommand::kind_names;
  static constexpr const auto& shapes = kind_shapes;
  static constexpr std::string_view field_name(Field field) { return quillmere::core::field_name(field); }
  static constexpr bool optional(Field) { return false; }
  static std::expected<void, std::string> decode_field(Field field, json&& value, FieldValues& values) {
    return quillmere::core::decode_field(field, std::move(value), values);
  }
  static WorldCommand build(std::size_t kind, FieldValues&& values) {
    return quillmere::core::build(kind, std::move(values));
  }
};

}  // namespace

// Needs no switch because every alternative has a member named entity; a new alternative without
// one would not compile.
Entity WorldCommand::entity() const {
  return std::visit([](const auto& command) { return command.entity; }, kind);
}

// The variant's index picks the name, so a command holding its second alternative reads
// kind_names[1].
std::string_view WorldCommand::kind_name() const { return kind_names[kind.index()]; }

namespace {

// Copies the command's values out of an lvalue, moves them out of an rvalue.
template <typename Command>
json command_to_json(Command&& command) {
  // Command deduces to a reference type for an lvalue and to a plain type for an rvalue, so
  // consumed is true exactly when the caller has given the command up.
  constexpr bool consumed = !std::is_lvalue_reference_v<Command>;
  const auto take = [](auto& member) -> decltype(auto) { return detail::take_member<consumed>(member); };
  json::object_t object;
  // nlohmann::json keeps object members sorted by key, so the order of these calls does not show
  // in the output.
  object.emplace("type", command.kind_name());
  object.emplace("entity", command.entity().to_bits());
  std::visit(
      [&](auto& kind) {
        using K = std::remove_cvref_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, WorldCommand::Spawn>) {
          if constexpr (consumed) {
            // The JSON array is built anew from the range; move iterators spare a deep copy of
            // each component.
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

// Afterwards the command's payload has been moved from, so the caller should not read its
// components or component type again.
json world_command_to_json(WorldCommand&& command) { return command_to_json(std::move(command)); }

json world_commands_to_json(std::span<const WorldCommand> commands) {
  return detail::encode_json_sequence(commands,
                                      [](const WorldCommand& command) { return world_command_to_json(command); });
}

json world_commands_to_json(std::vector<WorldCommand>&& commands) {
  return detail::encode_consumed_json_sequence(
      std::move(commands), [](WorldCommand&& command) { return command_to_json(std::move(command)); });
}

std::expected<WorldCommand, std::string> world_command_from_json(json value) {
  return detail::decode_tagged_record<CommandCodec>(std::move(value));
}

// Each element goes through world_command_from_json, so a list accepts exactly the command forms
// that a single value does.
std::expected<std::vector<WorldCommand>, std::string> world_commands_from_json(json value) {
  return detail::decode_json_sequence<WorldCommand>(
      std::move(value), [](json element) { return world_command_from_json(std::move(element)); });
}

}  // namespace quillmere::core
