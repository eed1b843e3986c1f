/*
 * Checks the JSON reader and writer for CRDT operations against each other and against literal
 * text. Single JSON records go through a table that fixes both what is accepted and the exact
 * wording of each refusal, and a separate case bounds how deep a value may nest. The writing tests
 * compare compact dumps character by character, then feed written text back through the parser and
 * reader and compare the operations. The last cases cover whole lists, where one bad element fails
 * the read.
 */
#include "quillmere/core/crdt/crdt_op.hpp"

#include <gtest/gtest.h>

#include "quillmere/core/components/json_decode.hpp"

namespace quillmere::core {
namespace {

using nlohmann::json;

// The tail is shared by rows whose tag is unknown. Those rows wrap the first piece in std::string,
// because two C strings cannot be joined with +. The order of the names is part of the expected
// text.
constexpr const char* unknown_kind_tail =
    ", expected one of `set_field`, `set_opaque`, `remove_component`, `create`, `delete`";

// One row of the decode table. An empty message doubles as the mark for success, so a row cannot
// expect a failure whose error text is empty.
struct DecodeCase {
  const char* name;
  // This must be well-formed JSON, since json::parse throws on a syntax error before the reader is
  // reached. The parser also picks the number type: 18446744073709551616 is one above the u64
  // range and arrives as a floating point value, which is why that row's message speaks of one.
  const char* input;
  std::string message;  // empty: the read succeeds
};

// The rows pin which error wins when several apply. An unknown tag comes before bad fields;
// ill-typed members are reported in name order, so `component` precedes `entity` and `actor`
// precedes `hlc`; absent ones are reported in field order, so `component` is named before `field`
// and `stamp`. In array form the counted length leaves out the tag. `["set_field",1,"c","f"]`
// still expects length 4, not 3: the absent value at position 3 is tolerated and the stamp at
// position 4 is the one missed.
const DecodeCase decode_cases[] = {
    {"create_unchecked_zero", R"({"op":"create","entity":0,"stamp":{"hlc":0,"actor":0}})", ""},
    {"set_field_without_value",
     R"({"op":"set_field","entity":4294967297,"component":"transform","field":"rotation","stamp":{"hlc":5,"actor":9}})",
     ""},
    {"set_opaque_without_value",
     R"({"op":"set_opaque","entity":4294967297,"component":"text.content","stamp":{"hlc":5,"actor":9}})", ""},
    {"set_opaque_without_component", R"({"op":"set_opaque","entity":4294967297,"stamp":{"hlc":5,"actor":9}})",
     "missing field `component`"},
    {"extra_members_ignored", R"({"op":"delete","entity":7,"stamp":{"hlc":1,"actor":2,"x":3},"zzz":null})", ""},
    {"largest_values", R"({"op":"delete","entity":18446744073709551615,"stamp":{"hlc":18446744073709551615,"actor":18446744073709551615}})",
     ""},
    {"array_form", R"(["create",4294967297,{"hlc":1,"actor":2}])", ""},
    {"array_form_stamp_array", R"(["create",4294967297,[1,2]])", ""},
    {"array_form_set_field_without_value", R"(["set_field",1,"c","f"])",
     "invalid length 4, expected struct variant CrdtOp::SetField with 5 elements"},
    {"not_object_or_array", "5", "invalid type: integer `5`, expected internally tagged enum CrdtOp"},
    {"string_input", R"("create")", R"(invalid type: string "create", expected internally tagged enum CrdtOp)"},
    {"tag_absent", R"({"entity":1,"stamp":{"hlc":1,"actor":2}})", "missing field `op`"},
    {"empty_array", "[]", "missing field `op`"},
    {"tag_not_string", R"({"op":1,"entity":1})", "invalid type: integer `1`, expected variant identifier"},
    {"tag_wrong_case", R"({"op":"Create","entity":1,"stamp":{"hlc":1,"actor":2}})",
     std::string("unknown variant `Create`") + unknown_kind_tail},
    {"tag_before_bad_field", R"({"op":"nope","entity":-1})", std::string("unknown variant `nope`") + unknown_kind_tail},
    {"entity_absent", R"({"op":"create","stamp":{"hlc":1,"actor":2}})", "missing field `entity`"},
    {"stamp_absent", R"({"op":"create","entity":1})", "missing field `stamp`"},
    {"field_absent", R"({"op":"set_field","entity":1,"component":"c","stamp":{"hlc":1,"actor":2}})",
     "missing field `field`"},
    {"first_absent_in_field_order", R"({"op":"set_field","entity":1})", "missing field `component`"},
    {"stamp_without_actor", R"({"op":"create","entity":1,"stamp":{"hlc":5}})", "missing field `actor`"},
    {"stamp_without_hlc", R"({"op":"create","entity":1,"stamp":{"actor":9}})", "missing field `hlc`"},
    {"stamp_empty", R"({"op":"create","entity":1,"stamp":{}})", "missing field `hlc`"},
    {"entity_negative", R"({"op":"create","entity":-1,"stamp":{"hlc":1,"actor":2}})",
     "invalid value: integer `-1`, expected u64"},
    {"entity_fraction", R"({"op":"create","entity":1.5,"stamp":{"hlc":1,"actor":2}})",
     "invalid type: floating point `1.5`, expected u64"},
    {"entity_string", R"({"op":"create","entity":"1","stamp":{"hlc":1,"actor":2}})",
     R"(invalid type: string "1", expected u64)"},
    {"entity_above_u64", R"({"op":"create","entity":18446744073709551616,"stamp":{"hlc":1,"actor":2}})",
     "invalid type: floating point `18446744073709552000.0`, expected u64"},
    {"hlc_negative", R"({"op":"create","entity":1,"stamp":{"hlc":-3,"actor":2}})",
     "invalid value: integer `-3`, expected u64"},
    {"actor_null", R"({"op":"create","entity":1,"stamp":{"hlc":1,"actor":null}})",
     "invalid type: null, expected u64"},
    {"bad_actor_before_bad_hlc", R"({"op":"create","entity":1,"stamp":{"hlc":true,"actor":null}})",
     "invalid type: null, expected u64"},
    {"component_not_string", R"({"op":"remove_component","entity":1,"component":3,"stamp":{"hlc":1,"actor":2}})",
     "invalid type: integer `3`, expected a string"},
    {"field_not_string",
     R"({"op":"set_field","entity":1,"component":"c","field":[],"stamp":{"hlc":1,"actor":2}})",
     "invalid type: sequence, expected a string"},
    {"bad_fields_reported_in_name_order", R"({"op":"remove_component","entity":-1,"component":3,"stamp":1})",
     "invalid type: integer `3`, expected a string"},
    {"stamp_not_struct", R"({"op":"create","entity":1,"stamp":"now"})",
     R"(invalid type: string "now", expected struct Stamp)"},
    {"stamp_array_short", R"({"op":"create","entity":1,"stamp":[1]})",
     "invalid length 1, expected struct Stamp with 2 elements"},
    {"stamp_array_long", R"({"op":"create","entity":1,"stamp":[1,2,3]})",
     "invalid length 3, expected 2 elements in sequence"},
    {"array_set_field_short", R"(["set_field",1,"c"])",
     "invalid length 2, expected struct variant CrdtOp::SetField with 5 elements"},
    {"array_set_opaque_short", R"(["set_opaque",1])",
     "invalid length 1, expected struct variant CrdtOp::SetOpaque with 4 elements"},
    {"array_remove_component_short", R"(["remove_component",1,"c"])",
     "invalid length 2, expected struct variant CrdtOp::RemoveComponent with 3 elements"},
    {"array_create_short", R"(["create"])", "invalid length 0, expected struct variant CrdtOp::Create with 2 elements"},
    {"array_delete_short", R"(["delete",1])",
     "invalid length 1, expected struct variant CrdtOp::Delete with 2 elements"},
    {"array_create_long", R"(["create",1,[1,2],null])", "invalid length 3, expected 2 elements in sequence"},
    {"array_set_field_long", R"(["set_field",1,"c","f",null,[1,2],0])",
     "invalid length 6, expected 5 elements in sequence"},
    {"array_tag_not_string", R"([null,1])", "invalid type: null, expected variant identifier"},
};

TEST(CrdtOpCodec, DecodeMessageTable) {
  for (const auto& row : decode_cases) {
    SCOPED_TRACE(row.name);
    const auto decoded = crdt_op_from_json(json::parse(row.input));
    if (row.message.empty()) {
      EXPECT_TRUE(decoded.has_value()) << (decoded ? "" : decoded.error());
    } else {
      // The next line reads error(), which is only defined when there is no value, so this has to
      // stop rather than carry on. Stopping leaves the whole test, so rows after a wrongly
      // accepted one are not run.
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error(), row.message);
    }
  }
}

// A value nesting arrays `depth` deep, built without recursion.
json nested_arrays(std::size_t depth) {
  // The innermost empty array already counts as one level, so the loop starts at 1 and wraps depth
  // - 1 times: depth 3 gives [[[]]].
  json value = json::array();
  for (std::size_t level = 1; level < depth; ++level) value = json::array({std::move(value)});
  return value;
}

TEST(CrdtOpCodec, ValuesNestedPastTheLimitAreRefused) {
  const auto op = [](std::size_t depth) {
    // Only the flat record is parsed. The nested value is attached in memory afterwards, so the
    // parser never meets the depth and a refusal comes from the reader.
    json record = json::parse(
        R"({"op":"set_field","entity":4294967297,"component":"transform","field":"rotation","stamp":{"hlc":5,"actor":9}})");
    record["value"] = nested_arrays(depth);
    return record;
  };
  const auto deep = crdt_op_from_json(op(100'000));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error(), "recursion limit exceeded");
  // The record itself is one level, so its value may nest one less than the limit.
  EXPECT_TRUE(crdt_op_from_json(op(json_decode::max_nesting - 1)).has_value());
  // One level more than the accepted case: a value of max_nesting levels inside the record makes
  // max_nesting + 1.
  EXPECT_FALSE(crdt_op_from_json(op(json_decode::max_nesting)).has_value());
}

TEST(CrdtOpCodec, AbsentValueReadsAsNullAndIsWrittenBack) {
  const auto decoded = crdt_op_from_json(json::parse(
      R"({"op":"set_field","entity":4294967297,"component":"transform","field":"rotation","stamp":{"hlc":5,"actor":9}})"));
  ASSERT_TRUE(decoded);
  // The reference points into `decoded`, which must outlive it. std::get throws if the record was
  // read as another kind.
  const auto& op = std::get<CrdtOp::SetField>(decoded->kind);
  EXPECT_TRUE(op.value.is_null());
  // The text does not come back as it went in: a member left out on input is written as an
  // explicit null.
  EXPECT_EQ(crdt_op_to_json(*decoded).dump(),
            R"({"component":"transform","entity":4294967297,"field":"rotation","op":"set_field",)"
            R"("stamp":{"actor":9,"hlc":5},"value":null})");
}

TEST(CrdtOpCodec, WritesEveryKindWithMembersInNameOrder) {
  const Stamp stamp{.hlc = 3, .actor = 4};
  const std::vector<CrdtOp> ops = {
      CrdtOp::SetField{4294967297, "shape", "fill", "#fff", stamp},
      CrdtOp::SetOpaque{4294967297, "text.content", json{{"type", "text.content"}}, stamp},
      CrdtOp::RemoveComponent{4294967297, "locked", stamp},
      CrdtOp::Create{4294967297, stamp},
      CrdtOp::Delete{4294967297, stamp},
  };
  // The adjacent literals join into one string, and dump() without an indent adds no spaces, so
  // any change in member order or spacing breaks the match.
  const std::string expected =
      R"([{"component":"shape","entity":4294967297,"field":"fill","op":"set_field","stamp":{"actor":4,"hlc":3},"value":"#fff"},)"
      R"({"component":"text.content","entity":4294967297,"op":"set_opaque","stamp":{"actor":4,"hlc":3},"value":{"type":"text.content"}},)"
      R"({"component":"locked","entity":4294967297,"op":"remove_component","stamp":{"actor":4,"hlc":3}},)"
      R"({"entity":4294967297,"op":"create","stamp":{"actor":4,"hlc":3}},)"
      R"({"entity":4294967297,"op":"delete","stamp":{"actor":4,"hlc":3}}])";
  EXPECT_EQ(crdt_ops_to_json(ops).dump(), expected);
  // The consuming form writes the same text and leaves the list empty.
  std::vector<CrdtOp> consumed = ops;
  EXPECT_EQ(crdt_ops_to_json(std::move(consumed)).dump(), expected);
  // std::move is only a cast, so the list is empty here because the call itself emptied it. The
  // copy made above keeps `ops` intact.
  EXPECT_TRUE(consumed.empty());
}

TEST(CrdtOpCodec, WriteThenReadGivesAnEqualOperation) {
  // The largest u64 shows that clocks stay integers throughout: a double cannot hold
  // 18446744073709551615 and would round it to 18446744073709551616.
  const Stamp stamp{.hlc = 18446744073709551615ULL, .actor = 0xFFFFFFFFFFFFFULL};
  const std::vector<CrdtOp> ops = {
      CrdtOp::SetField{0, "", "", json(nullptr), stamp},
      CrdtOp::SetField{5, "shape", "w", json::parse("[1.5,-2,{\"a\":[]}]"), stamp},
      CrdtOp::SetOpaque{18446744073709551615ULL, "x", json::parse(R"({"type":"x","n":1.0})"), stamp},
      CrdtOp::RemoveComponent{4294967296, "locked", {}},
      CrdtOp::Create{4294967296, stamp},
      CrdtOp::Delete{1, stamp},
  };
  for (const auto& op : ops) {
    const auto text = crdt_op_to_json(op).dump();
    // Going through text rather than handing over the json value puts the parser's choice of
    // number types under test too.
    const auto back = crdt_op_from_json(json::parse(text));
    // The streamed error() is evaluated only when the assertion fails, so it is not touched on a
    // good read. Stopping here also guards the dereference that follows.
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, op) << text;
  }
  const auto list = crdt_ops_from_json(json::parse(crdt_ops_to_json(ops).dump()));
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, ops);
}

TEST(CrdtOpCodec, ListReadFailsWholeOnFirstBadElement) {
  // The first two elements are good and the third lacks its stamp. The fourth has an unknown tag,
  // and its error must not replace the earlier one.
  const auto list = crdt_ops_from_json(json::parse(
      R"([{"op":"create","entity":1,"stamp":[1,2]},{"op":"delete","entity":1,"stamp":[1,2]},)"
      R"({"op":"delete","entity":1},{"op":"bad"}])"));
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "missing field `stamp`");
}

TEST(CrdtOpCodec, ListReadNeedsAnArray) {
  const auto list = crdt_ops_from_json(json::parse(R"({"op":"create"})"));
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "invalid type: map, expected a sequence");
  // An empty array is a valid list of no operations, not an error.
  EXPECT_EQ(crdt_ops_from_json(json::array())->size(), 0U);
}

}  // namespace
}  // namespace quillmere::core
