/*
 * Checks the JSON form of world commands in both directions. Reading accepts an object tagged by
 * `type` or an array that starts with the tag, and gives either a command or a message that is
 * compared word for word. One input can break several rules, so the table also fixes which of them
 * is reported. Writing gives the object form, and lists of commands have their own pair of
 * functions. A round trip ties the two directions together.
 */
#include "quillmere/core/commands/world_command.hpp"

#include <gtest/gtest.h>

namespace quillmere::core {
namespace {

using nlohmann::json;

// Begins with the comma because it is appended straight after the quoted unknown name. The order
// of the kinds is part of the compared text.
constexpr const char* unknown_kind_tail =
    ", expected one of `spawn`, `despawn`, `add_component`, `remove_component`, `set_component`";

// `message` owns its text because some rows join a prefix and `unknown_kind_tail` at run time.
struct DecodeCase {
  const char* name;
  const char* input;
  std::string message;  // empty: the read succeeds
};

// Some rows fix the order of the checks. The kind is judged before the fields, so `move` is
// reported and not the entity `x`. In an object a bad `component_type` is reported before a bad
// `entity`, by name and not by position, and a bad value comes before a missing field. In an array
// the length leaves out the tag, so a lone `despawn` has length 0. 2^64 does not fit an unsigned
// 64-bit integer, so the parser stores it as a float and the message shows it rounded.
const DecodeCase decode_cases[] = {
    {"despawn", R"({"type":"despawn","entity":4294967296})", ""},
    {"extra_members_ignored", R"({"type":"despawn","entity":4294967296,"extra":[1,2]})", ""},
    {"largest_entity", R"({"type":"despawn","entity":18446744073709551615})", ""},
    {"empty_components", R"({"type":"spawn","entity":4294967296,"components":[]})", ""},
    {"null_component", R"({"type":"set_component","entity":4294967296,"component":null})", ""},
    {"array_form", R"(["despawn",4294967296])", ""},
    {"entity_below_generation_one", R"({"type":"despawn","entity":4294967295})", "invalid entity id"},
    {"entity_zero", R"({"type":"despawn","entity":0})", "invalid entity id"},
    {"entity_above_u64", R"({"type":"despawn","entity":18446744073709551616})",
     "invalid type: floating point `18446744073709552000.0`, expected u64"},
    {"entity_written_with_fraction", R"({"type":"despawn","entity":18446744073709551615.0})",
     "invalid type: floating point `18446744073709552000.0`, expected u64"},
    {"entity_fractional", R"({"type":"despawn","entity":4294967296.5})",
     "invalid type: floating point `4294967296.5`, expected u64"},
    {"entity_exponent", R"({"type":"despawn","entity":1e10})",
     "invalid type: floating point `10000000000.0`, expected u64"},
    {"entity_tiny_float", R"({"type":"despawn","entity":1e-7})",
     "invalid type: floating point `0.0000001`, expected u64"},
    {"entity_negative", R"({"type":"despawn","entity":-1})", "invalid value: integer `-1`, expected u64"},
    {"entity_numeric_string", R"({"type":"despawn","entity":"4294967296"})",
     R"(invalid type: string "4294967296", expected u64)"},
    {"entity_string_escaped", R"({"type":"despawn","entity":"a\"b\\\n"})",
     R"(invalid type: string "a\"b\\\n", expected u64)"},
    {"entity_null", R"({"type":"despawn","entity":null})", "invalid type: null, expected u64"},
    {"entity_boolean", R"({"type":"despawn","entity":false})", "invalid type: boolean `false`, expected u64"},
    {"kind_case_sensitive", R"({"type":"Spawn","entity":4294967296,"components":[]})",
     std::string("unknown variant `Spawn`") + unknown_kind_tail},
    {"unknown_kind_before_fields", R"({"entity":"x","type":"move"})",
     std::string("unknown variant `move`") + unknown_kind_tail},
    {"tag_number", R"({"type":3,"entity":4294967296})", "invalid type: integer `3`, expected variant identifier"},
    {"tag_boolean", R"({"type":true})", "invalid type: boolean `true`, expected variant identifier"},
    {"tag_missing", R"({"entity":4294967296})", "missing field `type`"},
    {"components_missing", R"({"type":"spawn","entity":4294967296})", "missing field `components`"},
    {"first_absent_in_table_order", R"({"type":"spawn"})", "missing field `entity`"},
    {"component_missing", R"({"type":"add_component","entity":4294967296})", "missing field `component`"},
    {"components_not_array", R"({"type":"spawn","entity":4294967296,"components":{}})",
     "invalid type: map, expected a sequence"},
    {"component_type_not_string", R"({"type":"remove_component","entity":4294967296,"component_type":5})",
     "invalid type: integer `5`, expected a string"},
    {"first_bad_field_by_name", R"({"type":"remove_component","entity":"x","component_type":[]})",
     "invalid type: sequence, expected a string"},
    {"bad_field_before_missing_field", R"({"type":"add_component","entity":-3})",
     "invalid value: integer `-3`, expected u64"},
    {"not_object_or_array", "5", "invalid type: integer `5`, expected internally tagged enum WorldCommand"},
    {"string_command", R"("despawn")",
     R"(invalid type: string "despawn", expected internally tagged enum WorldCommand)"},
    {"empty_array", "[]", "missing field `type`"},
    {"array_tag_number", "[3,4294967296]", "invalid type: integer `3`, expected variant identifier"},
    {"array_despawn_short", R"(["despawn"])",
     "invalid length 0, expected struct variant WorldCommand::Despawn with 1 element"},
    {"array_spawn_short", R"(["spawn",4294967296])",
     "invalid length 1, expected struct variant WorldCommand::Spawn with 2 elements"},
    {"array_set_short", R"(["set_component"])",
     "invalid length 0, expected struct variant WorldCommand::SetComponent with 2 elements"},
    {"array_despawn_long", R"(["despawn",4294967296,1])", "invalid length 2, expected 1 element in sequence"},
    {"array_add_long", R"(["add_component",4294967296,{},3])", "invalid length 3, expected 2 elements in sequence"},
    {"array_bad_field_before_length", R"(["spawn","x"])", R"(invalid type: string "x", expected u64)"},
};

TEST(WorldCommandDecode, MessagesTable) {
  for (const auto& row : decode_cases) {
    // Adds the row's name to a failure message, since the rows share the same source lines.
    SCOPED_TRACE(row.name);
    const auto decoded = world_command_from_json(json::parse(row.input));
    if (row.message.empty()) {
      // The streamed `error()` is evaluated just when the check fails, which is when there is an
      // error to read.
      EXPECT_TRUE(decoded.has_value()) << decoded.error();
    } else {
      // Fatal, because `error()` must not be read while a value is held. It also leaves the test,
      // so later rows are not tried after such a failure.
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error(), row.message);
    }
  }
}

TEST(WorldCommandDecode, ComponentsNestedPastTheLimitAreRefused) {
  json value = json::array();
  // Starts from one empty array and wraps it 99,999 times, which gives 100,000 levels. The move
  // keeps each step cheap, where a copy would walk the whole nest built so far.
  for (int level = 1; level < 100'000; ++level) value = json::array({std::move(value)});
  json command = json::parse(R"({"type":"spawn","entity":4294967297,"components":[{"type":"shape"}]})");
  // Put in after parsing, so that it is the command reader and not the text parser that meets the
  // depth.
  command["components"][0]["points"] = std::move(value);
  // Moved in, because copying a value this deep would itself recurse once per level.
  const auto decoded = world_command_from_json(std::move(command));
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error(), "recursion limit exceeded");
}

TEST(WorldCommandDecode, EntitySplitsIntoGenerationAndIndex) {
  // 4294967296 is 2^32, the smallest id that is accepted: index 0 of generation 1.
  auto low = world_command_from_json(json::parse(R"({"type":"despawn","entity":4294967296})"));
  ASSERT_TRUE(low);
  EXPECT_EQ(*low, WorldCommand(WorldCommand::Despawn{Entity::from_parts(0, 1)}));

  // All 64 bits are set, so both halves are 0xffffffff. This input also goes through the array
  // form.
  auto high = world_command_from_json(json::parse(R"(["despawn",18446744073709551615])"));
  ASSERT_TRUE(high);
  EXPECT_EQ(high->entity(), Entity::from_parts(0xffffffffu, 0xffffffffu));
}

TEST(WorldCommandDecode, EntityIsJudgedByValueNotByStoredIntegerClass) {
  // A value built in code holds a signed integer; it is as good an identifier as a parsed one.
  json built = {{"type", "despawn"}, {"entity", std::int64_t{8589934597}}};
  // `is_number_integer` is true for unsigned values as well, so the second half is what shows the
  // number is stored as signed. 8589934597 is 2 * 2^32 + 5, index 5 of generation 2.
  ASSERT_TRUE(built["entity"].is_number_integer() && !built["entity"].is_number_unsigned());
  const auto decoded = world_command_from_json(built);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->entity(), Entity::from_parts(5, 2));
}

TEST(WorldCommandDecode, ComponentValuesAreTakenUnchanged) {
  // `components` must be an array, but its elements are not judged here: the number, the null and
  // the text pass through although they carry no type.
  const auto decoded = world_command_from_json(json::parse(
      R"({"type":"spawn","entity":4294967303,"components":[{"type":"locked"},3,null,[1],"x"]})"));
  ASSERT_TRUE(decoded) << decoded.error();
  const auto& spawn = std::get<WorldCommand::Spawn>(decoded->kind);
  EXPECT_EQ(spawn.entity, Entity::from_parts(7, 1));
  EXPECT_EQ(json(spawn.components), json::parse(R"([{"type":"locked"},3,null,[1],"x"])"));
}

TEST(WorldCommandWrite, MembersInAscendingNameOrder) {
  const WorldCommand add = WorldCommand::AddComponent{Entity::from_parts(7, 1), json{{"type", "locked"}}};
  // Compares dumped text and not JSON values, because the order of the keys shows just in the
  // text.
  EXPECT_EQ(world_command_to_json(add).dump(),
            R"({"component":{"type":"locked"},"entity":4294967303,"type":"add_component"})");

  // An empty list is written as `[]` and not left out, since the reader refuses a spawn without
  // `components`.
  const WorldCommand spawn = WorldCommand::Spawn{Entity::from_parts(0, 1), {}};
  EXPECT_EQ(world_command_to_json(spawn).dump(), R"({"components":[],"entity":4294967296,"type":"spawn"})");

  // Generation 3 and index 2 give 3 * 2^32 + 2 = 12884901890.
  const WorldCommand remove = WorldCommand::RemoveComponent{Entity::from_parts(2, 3), "group.member"};
  EXPECT_EQ(world_command_to_json(remove).dump(),
            R"({"component_type":"group.member","entity":12884901890,"type":"remove_component"})");

  // A null component is a value of its own: the key is still written, so it stays distinct from an
  // absent field.
  const WorldCommand set_null = WorldCommand::SetComponent{Entity::from_parts(1, 1), nullptr};
  EXPECT_EQ(world_command_to_json(set_null).dump(), R"({"component":null,"entity":4294967297,"type":"set_component"})");
}

TEST(WorldCommandWrite, WriteThenReadGivesEqualCommands) {
  const std::vector<WorldCommand> commands = {
      WorldCommand::Spawn{Entity::from_parts(1, 1), {json{{"type", "bounds"}}, json{{"type", "group"}}}},
      WorldCommand::Despawn{Entity::from_parts(0xffffffffu, 0xffffffffu)},
      WorldCommand::AddComponent{Entity::from_parts(3, 2), json::array({1, 2})},
      WorldCommand::RemoveComponent{Entity::from_parts(4, 1), "locked"},
      WorldCommand::SetComponent{Entity::from_parts(5, 9), nullptr},
  };
  // Going through text makes the reader see numbers as the parser stores them, not as the writer
  // left them.
  const std::string text = world_commands_to_json(commands).dump();
  const auto decoded = world_commands_from_json(json::parse(text));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(*decoded, commands);
}

// Long strings and nested objects are used because those are what a consuming write could move out
// and lose.
TEST(WorldCommandWrite, ConsumedCommandsWriteTheSameObjects) {
  const std::vector<WorldCommand> commands = {
      WorldCommand::Spawn{Entity::from_parts(1, 1), {json{{"type", "bounds"}, {"min", {1, 2}}}, json{{"type", "group"}}}},
      WorldCommand::Despawn{Entity::from_parts(2, 1)},
      WorldCommand::AddComponent{Entity::from_parts(3, 2), json{{"type", "shape"}, {"text", "a long text, not inline"}}},
      WorldCommand::RemoveComponent{Entity::from_parts(4, 1), "a component type longer than inline"},
      WorldCommand::SetComponent{Entity::from_parts(5, 9), json{{"type", "transform"}, {"rotation", 0.5}}},
  };
  // Written from the const list first, so the commands stay whole and serve as the reference for
  // the consuming writes below.
  const json expected = world_commands_to_json(commands);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // Each round gives up a copy, because a moved-from command no longer has contents to rely on.
    WorldCommand copy = commands[i];
    EXPECT_EQ(world_command_to_json(std::move(copy)), expected[i]) << i;
  }
  std::vector<WorldCommand> copies = commands;
  EXPECT_EQ(world_commands_to_json(std::move(copies)), expected);
}

TEST(WorldCommandList, MustBeAnArray) {
  // A single command object is not read as a list of one.
  const auto decoded = world_commands_from_json(json::parse(R"({"type":"despawn","entity":4294967296})"));
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "invalid type: map, expected a sequence");
}

TEST(WorldCommandList, FirstBadElementFailsTheWholeList) {
  // The first element is good, the id 7 of the second has generation 0, and the third has an
  // unknown kind. The result carries the second one's message, and the good first command is not
  // returned.
  const auto decoded = world_commands_from_json(json::parse(
      R"([{"type":"despawn","entity":4294967296},{"type":"despawn","entity":7},{"type":"bad"}])"));
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "invalid entity id");
}

}  // namespace
}  // namespace quillmere::core
