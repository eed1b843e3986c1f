/*
 * Checks how clipboard JSON is decoded, vetted on paste, written back, and how the centre of a
 * copied selection is worked out. Decoding is tested for its defaults, its accepted shapes and the
 * exact wording and position of its errors. Pasting adds a version check and an error prefix on
 * top of decoding. The encoder tests close the loop: what is written must decode to an equal
 * payload, and feeding the writer list by list must give the same text as encoding in one go. The
 * centre test stands apart and works on a small world instead of JSON.
 */
#include "quillmere/core/clipboard/clipboard_payload.hpp"

#include <string>

#include <limits>

#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace {

using namespace quillmere::core;

// The source id is 2^32 + 1, so it is lost if ids are ever read through 32 bits. The table of
// rejected inputs also appends text to this string, so it must stay a complete, valid payload.
constexpr const char* minimal = R"({"schema_version":1,"components":[[{"type":"shape"}]],"source_entities":[4294967297],"center":[1,2.5],"groups":[]})";

// The message without its position, which must still be present.
std::string without_position(const std::string& message) {
  // Searching from the end finds the position suffix even if the message quotes input holding the
  // same words. Without a suffix `at` is npos, both expectations fail and the whole message is
  // returned. The checks are EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  const auto at = message.rfind(" at line ");
  EXPECT_NE(at, std::string::npos) << message;
  EXPECT_NE(message.find(" column ", at), std::string::npos) << message;
  return message.substr(0, at);
}

TEST(ClipboardDecode, MinimalObjectDefaultsTheOptionalMembers) {
  const auto payload = decode_clipboard_payload(minimal);
  ASSERT_TRUE(payload) << payload.error();
  EXPECT_EQ(payload->schema_version, 1u);
  ASSERT_EQ(payload->components.size(), 1u);
  EXPECT_EQ(payload->components[0][0]["type"], "shape");
  EXPECT_EQ(payload->source_entities, (std::vector<std::uint64_t>{4294967297u}));
  EXPECT_TRUE(payload->selected_sources.empty());
  EXPECT_TRUE(payload->follower_leader_sources.empty());
  EXPECT_EQ(payload->center, (Vec2{1.0f, 2.5f}));
}

TEST(ClipboardDecode, RejectedInputsTable) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  // Messages are compared whole, so their wording is part of the contract. Missing members are
  // reported in the payload's own order, not the text's: with just `groups` and `center` given,
  // `schema_version` is named first. Numbers beyond f32 are quoted with every digit, so -1e308
  // appears as -1, 308 zeros and `.0`, and 3.5e38 as 35, 37 zeros and `.0`.
  const Case cases[] = {
      {"no groups", R"({"schema_version":1,"components":[],"source_entities":[],"center":[0,0]})",
       "missing field `groups`"},
      {"no center, groups present",
       R"({"schema_version":1,"components":[],"source_entities":[],"groups":[]})", "missing field `center`"},
      {"first missing in order", R"({"groups":[],"center":[0,0]})", "missing field `schema_version`"},
      {"duplicate center",
       R"({"schema_version":1,"components":[],"source_entities":[],"center":[0,0],"center":[1,1],"groups":[]})",
       "duplicate field `center`"},
      {"short array form", R"([1,[],[]])", "invalid length 3, expected struct ClipboardPayload with 7 elements"},
      {"empty array form", "[]", "invalid length 0, expected struct ClipboardPayload with 7 elements"},
      {"centre of three",
       R"({"schema_version":1,"components":[],"source_entities":[],"center":[1,2,3],"groups":[]})",
       "invalid length 3, expected an array of length 2"},
      {"centre of one", R"({"schema_version":1,"components":[],"source_entities":[],"center":[1],"groups":[]})",
       "invalid length 1, expected an array of length 2"},
      {"a string", R"("payload")", "invalid type: string \"payload\", expected struct ClipboardPayload"},
      {"a number", "5", "invalid type: integer `5`, expected struct ClipboardPayload"},
      {"version as text",
       R"({"schema_version":"1","components":[],"source_entities":[],"center":[0,0],"groups":[]})",
       "invalid type: string \"1\", expected u32"},
      {"version too large",
       R"({"schema_version":4294967296,"components":[],"source_entities":[],"center":[0,0],"groups":[]})",
       "invalid value: integer `4294967296`, expected u32"},
      {"negative source",
       R"({"schema_version":1,"components":[],"source_entities":[-1],"center":[0,0],"groups":[]})",
       "invalid value: integer `-1`, expected u64"},
      {"components not a sequence",
       R"({"schema_version":1,"components":{},"source_entities":[],"center":[0,0],"groups":[]})",
       "invalid type: map, expected a sequence"},
      {"centre holds text",
       R"({"schema_version":1,"components":[],"source_entities":[],"center":["x",0],"groups":[]})",
       "invalid type: string \"x\", expected f32"},
      {"centre past the f32 range",
       R"({"schema_version":1,"components":[],"source_entities":[],"center":[-1e308,2.5],"groups":[]})",
       "invalid value: floating point `-1" + std::string(308, '0') + ".0`, expected a finite f32"},
      {"centre just past the f32 range",
       R"({"schema_version":1,"components":[],"source_entities":[],"center":[1,3.5e38],"groups":[]})",
       "invalid value: floating point `35" + std::string(37, '0') + ".0`, expected a finite f32"},
      {"group holds a fraction",
       R"({"schema_version":1,"components":[],"source_entities":[],"center":[0,0],"groups":[[1.5]]})",
       "invalid type: floating point `1.5`, expected u64"},
      {"not json", "{\"schema_version\":1,", "EOF while parsing a value"},
      {"trailing text", std::string(minimal) + " x", "trailing characters"},
      {"empty text", "", "EOF while parsing a value"},
  };
  for (const auto& c : cases) {
    const auto payload = decode_clipboard_payload(c.text);
    // A fatal check, because reading error() from a payload that did decode would be undefined.
    ASSERT_FALSE(payload) << c.name;
    EXPECT_EQ(without_position(payload.error()), c.message) << c.name;
  }
}

TEST(ClipboardDecode, PositionIsWhereReadingStopped) {
  const auto payload = decode_clipboard_payload("{\n  \"schema_version\": 1,\n  \"groups\": []\n}");
  ASSERT_FALSE(payload);
  EXPECT_EQ(payload.error(), "missing field `components` at line 4 column 1");
}

TEST(ClipboardDecode, AcceptedVariants) {
  // Members may come in any order, here with the leader sources ahead of the version. A null among
  // them keeps its place as an empty optional, so 42 stays at index 1.
  const auto nulls = decode_clipboard_payload(
      R"({"follower_leader_sources":[null,42],"schema_version":1,"components":[],"source_entities":[],"center":[0,0],"groups":[[1,2]]})");
  ASSERT_TRUE(nulls) << nulls.error();
  ASSERT_EQ(nulls->follower_leader_sources.size(), 2u);
  EXPECT_FALSE(nulls->follower_leader_sources[0]);
  EXPECT_EQ(nulls->follower_leader_sources[1], 42u);
  EXPECT_EQ(nulls->groups, (std::vector<std::vector<std::uint64_t>>{{1, 2}}));

  // An unknown member is skipped together with everything nested in it, and does not fail the
  // payload.
  const auto skipped = decode_clipboard_payload(
      R"({"extra":{"deep":[1,{"a":null}]},"schema_version":1,"components":[],"source_entities":[],"center":[0,0],"groups":[]})");
  EXPECT_TRUE(skipped) << skipped.error();

  // The array form carries no names, so position decides: the sixth value, [3,4], is the centre
  // and the seventh holds the groups. All seven must be there, even those that may be left out of
  // the object form.
  const auto array_form = decode_clipboard_payload(R"([1,[[{"type":"t"}]],[7],[7],[null],[3,4],[[7]]])");
  ASSERT_TRUE(array_form) << array_form.error();
  EXPECT_EQ(array_form->center, (Vec2{3, 4}));
  EXPECT_EQ(array_form->selected_sources, (std::vector<std::uint64_t>{7}));
}

TEST(ClipboardPaste, SchemaVersionTwoDecodesButIsRejected) {
  const std::string text =
      R"({"schema_version":2,"components":[],"source_entities":[],"center":[0,0],"groups":[]})";
  // Decoding checks the shape and lets version 2 through; refusing it is left to
  // read_pasted_clipboard, which can then name the version in its message.
  EXPECT_TRUE(decode_clipboard_payload(text));
  const auto pasted = read_pasted_clipboard(text);
  ASSERT_FALSE(pasted);
  EXPECT_EQ(pasted.error(), "unsupported clipboard schema version: 2");
}

TEST(ClipboardPaste, InvalidTextIsPrefixed) {
  const auto pasted = read_pasted_clipboard("[1]");
  ASSERT_FALSE(pasted);
  // rfind with position 0 matches at the start or nowhere, so this is a prefix test. It leaves the
  // rest of the message, with its position, unchecked.
  EXPECT_EQ(pasted.error().rfind("invalid clipboard json: invalid length 1, expected struct ClipboardPayload", 0), 0u)
      << pasted.error();
}

TEST(ClipboardEncode, WritesMembersInOrderAndReadsBack) {
  // The version is not set here; the text expected below shows that it defaults to 1.
  ClipboardPayload payload;
  payload.components = {{{{"type", "shape"}, {"text", "é \"q\""}}}, {}};
  payload.source_entities = {4294967297u, 4294967298u};
  payload.selected_sources = {4294967297u};
  payload.follower_leader_sources = {std::nullopt, 4294967297u};
  payload.center = Vec2{1.0f, 0.1f};
  payload.groups = {{4294967297u, 4294967298u}};
  const std::string text = encode_clipboard_payload(payload);
  // nlohmann::json keeps object keys sorted, so `text` is written before `type` although it was
  // given second. The payload's own members keep their fixed order.
  EXPECT_EQ(text.rfind(R"({"schema_version":1,"components":[[{"text":)", 0), 0u) << text;
  // An empty optional becomes null so that later entries keep their index. Floats are written in
  // the shortest form that reads back: 0.1f gives 0.1, not the longer digits of its double value,
  // and 1.0 keeps its fraction.
  EXPECT_NE(text.find(R"("follower_leader_sources":[null,4294967297],"center":[1.0,0.1],"groups":[[)"),
            std::string::npos)
      << text;
  const auto back = decode_clipboard_payload(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, payload);
}

TEST(ClipboardEncode, TheLargestFiniteCentresReadBackEqual) {
  // The writer's shortest form of the largest f32 lies a little above it; it must still read as itself.
  for (const float edge : {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::lowest()}) {
    ClipboardPayload payload;
    // Each round covers both signs of the value. The smallest subnormal, about 1.4e-45, would fail
    // the comparison if writing or reading turned it into zero.
    payload.center = Vec2{edge, -edge};
    const std::string text = encode_clipboard_payload(payload);
    const auto back = decode_clipboard_payload(text);
    ASSERT_TRUE(back) << text << ": " << back.error();
    EXPECT_EQ(*back, payload) << text;
  }
}

// One serializer writes every component in turn: nothing of one component (a cut UTF-8 sequence, a long
// string's buffer, a number's digits) may leak into the next, so each must come out as its own dump.
TEST(ClipboardEncode, EveryComponentReadsAsItsOwnDump) {
  // The two bytes begin a three-byte sequence that never ends. The component after it holds a
  // valid two-byte character, which would come out wrong if the unfinished state carried over.
  const std::string cut_utf8 = std::string("ab") + static_cast<char>(0xE2) + static_cast<char>(0x82);
  // 0xFF occurs nowhere in valid UTF-8, so this breaks in the middle of a string instead of at its
  // end.
  const std::string invalid_middle = std::string("x") + static_cast<char>(0xFF) + "y";
  const std::string long_text(1500, 'w');
  const std::vector<std::vector<nlohmann::json>> lists = {
      {{{"type", "text"}, {"value", cut_utf8}}, {{"type", "after"}, {"value", "é"}}},
      {{{"type", "bad"}, {"value", invalid_middle}}},
      {{{"type", "numbers"}, {"f", 0.1}, {"big", 1e300}, {"neg", -42}, {"u", 18446744073709551615u}, {"whole", 100.0}}},
      {},
      {{{"type", "long"}, {"value", long_text + "\"\n\u0001"}}, nlohmann::json::array({1, "two", nullptr, true}),
       nlohmann::json::object()},
  };
  ClipboardPayload payload;
  payload.components = lists;
  for (std::size_t i = 0; i < lists.size(); ++i) payload.source_entities.push_back(4294967297u + i);
  const std::string text = encode_clipboard_payload(payload);

  std::string expected = R"({"schema_version":1,"components":[)";
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (i > 0) expected += ',';
    expected += '[';
    for (std::size_t j = 0; j < lists[i].size(); ++j) {
      if (j > 0) expected += ',';
      // The arguments mean no indentation and no escaping of non-ASCII text. Invalid UTF-8 is
      // replaced; the default handler would throw on the broken strings above.
      expected += lists[i][j].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    expected += ']';
  }
  ASSERT_EQ(text.substr(0, expected.size()), expected);
  // 21 is the length of the expected piece, which shows that the component lists close right after
  // the last one.
  EXPECT_EQ(text.substr(expected.size(), 21), R"(],"source_entities":[)");

  // The same lists go in one at a time, and finish adds the other members. The payload still holds
  // its components, so equal texts also show that they are not written a second time. The empty
  // fourth list counts as a list, which makes five.
  ClipboardTextWriter writer;
  for (const auto& list : lists) writer.add_components(list);
  EXPECT_EQ(writer.component_lists(), lists.size());
  EXPECT_EQ(writer.finish(payload), text);
}

// The boxed element's centre is its box centre (2,4) moved by (10,10), giving (12,14); the bare
// one counts as its position (0,2). Their mean is (6,8). Counting the child as well would give
// (4,6), and the entity without a transform adds neither to the sum nor to the count.
TEST(ClipboardCenter, MeanOfTopLevelElementCentres) {
  WorldContext world;
  const Entity boxed = world.spawn();
  Transform t;
  t.position = {10, 10};
  ASSERT_TRUE(world.insert_component(boxed, t));
  ASSERT_TRUE(world.insert_component(boxed, BoundingBox{{0, 0}, {4, 8}}));
  const Entity bare = world.spawn();
  t.position = {0, 2};
  ASSERT_TRUE(world.insert_component(bare, t));
  const Entity child = world.spawn();
  ASSERT_TRUE(world.insert_component(child, t));
  ASSERT_TRUE(world.insert_component(child, Parent{boxed}));
  const Entity untransformed = world.spawn();
  const std::vector<Entity> copied{boxed, bare, child, untransformed};
  EXPECT_EQ(clipboard_center(world, copied), (Vec2{6, 8}));
  // With nothing to average the result is the origin, not a division by zero.
  EXPECT_EQ(clipboard_center(world, std::vector<Entity>{untransformed}), (Vec2{0, 0}));
}

}  // namespace
