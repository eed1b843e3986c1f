/*
 * Holds the direct text writers to the output of the JSON library: numbers, strings, core
 * components and clipboard lists must come out as if a JSON value had been built and dumped. The
 * expected side is produced by the slower route, through dumped() or encode_clipboard_payload, so
 * few literal texts appear. ComponentTextOut appends to a string owned by the caller, and
 * ClipboardTextWriter builds lists of components on top of such output, with a way to take back
 * the last piece.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/table_kind_traits.hpp"
#include "quillmere/core/clipboard/clipboard_payload.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/component_text.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/components/disable_shape_text.hpp"
#include "quillmere/core/components/fixed_screen_size.hpp"
#include "quillmere/core/components/z_layer.hpp"

namespace quillmere::core {
namespace {

using nlohmann::json;

// Compact output with non-ASCII characters left as they are. The replace handler puts U+FFFD in
// place of invalid UTF-8; the default handler would throw on the damaged strings below.
std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

TEST(ComponentTextOut, NumbersAsTheSerializerWritesDoubles) {
  // The list covers a signed zero, whole numbers, which keep a ".0", widened floats from the
  // smallest to the largest, exponents both ways, and non-finite values, which the JSON library
  // writes as null.
  const double cases[] = {0.0,
                          -0.0,
                          150.0,
                          -42.5,
                          static_cast<double>(0.1f),
                          static_cast<double>(1e-45f),
                          static_cast<double>(std::numeric_limits<float>::max()),
                          1e21,
                          1e-7,
                          123456789012.0,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
  for (const double value : cases) {
    std::string text;
    ComponentTextOut out(text);
    out.number(value);
    EXPECT_EQ(text, dumped(json(value))) << value;
  }
  // Integers must not pass through a double: the largest 64-bit value cannot be held exactly there
  // and would lose its last digits.
  for (const std::uint64_t value : {std::uint64_t{0}, std::uint64_t{4294967297u}, std::numeric_limits<std::uint64_t>::max()}) {
    std::string text;
    ComponentTextOut out(text);
    out.number(value);
    EXPECT_EQ(text, dumped(json(value)));
  }
}

TEST(ComponentTextOut, StringsEscapedAsTheSerializerEscapesThem) {
  // The last but one string ends in the middle of a three-byte character, and the last has a byte
  // that can never occur in UTF-8. Both must be replaced just as the library does it.
  const std::string cases[] = {"",
                               "line",
                               "say \"hi\"",
                               "back\\slash",
                               "tab\tnew\nline\u0001",
                               std::string("del") + static_cast<char>(0x7F),
                               "é and 漢字",
                               std::string("cut") + static_cast<char>(0xE2) + static_cast<char>(0x82),
                               std::string("x") + static_cast<char>(0xFF) + "y"};
  // One writer for all, as a copy uses it: the serializer behind the escaped ones keeps nothing between them.
  std::string text;
  ComponentTextOut out(text);
  std::string expected;
  for (const std::string& value : cases) {
    out.string(value);
    out.raw(",");
    expected += dumped(json(value)) + ",";
  }
  EXPECT_EQ(text, expected);
}

// Every core factory's text is its serialized value dumped, and it writes nothing where serialize gives none.
TEST(ComponentText, CoreFactoriesWriteTheirSerializedValue) {
  WorldContext world;
  quillmere::core::test::install_table_kind_traits(world);
  const ComponentRegistry registry = ComponentRegistry::with_core_factories();
  const Entity box = world.spawn();
  ASSERT_TRUE(world.insert_component(box, Transform{{12.5f, -3.0f}, {1, 1}, 0.25f, 0}));
  ASSERT_TRUE(world.insert_component(box, BoundingBox{{-0.1f, 0}, {100, 80.75f}}));
  ASSERT_TRUE(world.insert_component(box, Locked{}));
  ASSERT_TRUE(world.insert_component(box, BackLayer{}));
  const Entity line = world.spawn();
  ASSERT_TRUE(world.insert_component(line, EntityType{"line"}));
  // Very small and nearly largest floats put the exponent form to the test inside a real
  // component, not just in a lone number.
  ASSERT_TRUE(world.insert_component(line, Transform{{1e-7f, 3.4e38f}, {-2, 0.5f}, -3.14159f, 0}));
  ASSERT_TRUE(world.insert_component(line, Parent{box}));
  ASSERT_TRUE(world.insert_component(line, FixedScreenSize{}));
  ASSERT_TRUE(world.insert_component(line, DisableShapeText{}));
  const Entity group = world.spawn();
  // Non-ASCII letters and quotes send the name through the escaping path.
  ASSERT_TRUE(world.insert_component(group, EntityType{"grüppe \"quoted\""}));
  ASSERT_TRUE(world.insert_component(group, Group{}));
  ASSERT_TRUE(world.insert_component(group, GroupMembers{{box, line}}));
  ASSERT_TRUE(world.insert_component(box, GroupMember{group}));
  const Entity empty_group = world.spawn();
  ASSERT_TRUE(world.insert_component(empty_group, GroupMembers{}));
  ASSERT_TRUE(world.insert_component(empty_group, Transform{}));  // no kind: its transform is not written

  int written = 0;
  for (const Entity entity : {box, line, group, empty_group}) {
    for (const auto& factory : registry.factories()) {
      std::string text;
      ComponentTextOut out(text);
      // Text and value are taken from the same factory and the same world state, so any difference
      // lies in the writing.
      const ComponentTextResult result = factory->write_text(world, entity, out);
      const auto value = factory->serialize(world, entity);
      // Writing nothing is allowed, but refusing is not: a core factory has to support direct text
      // even for entities that lack its component.
      ASSERT_NE(result, ComponentTextResult::not_supported) << factory->name();
      if (value) {
        EXPECT_EQ(result, ComponentTextResult::written) << factory->name();
        EXPECT_EQ(text, dumped(*value)) << factory->name();
        ++written;
      } else {
        EXPECT_EQ(result, ComponentTextResult::absent) << factory->name();
        EXPECT_EQ(text, "") << factory->name();
      }
    }
  }
  EXPECT_EQ(written, 12);
}

// A list built component by component reads as the same lists given whole: dropped components leave no
// separator behind and a list left empty is taken back.
TEST(ClipboardTextWriter, ListsBuiltPieceByPieceMatchWholeLists) {
  const json a = {{"type", "a"}, {"v", 1}};
  const json b = {{"type", "b"}, {"v", "two"}};
  ClipboardTextWriter pieces;
  pieces.begin_list();
  // Asking for component_text starts a new component, so dropping it must also undo whatever was
  // placed in front of it.
  pieces.component_text().raw("junk");
  pieces.drop_component();
  pieces.add_component(a);
  // The next request for component_text closes this piece, and the drop that follows takes back
  // only "more junk". The first list is left with a and the "t" component.
  pieces.component_text().raw(R"({"type":"t"})");
  pieces.component_text().raw("more junk");
  pieces.drop_component();
  EXPECT_TRUE(pieces.end_list());
  pieces.begin_list();
  pieces.component_text().raw("junk");
  pieces.drop_component();
  // False reports that nothing was kept, and the list is not counted: three were begun, two
  // remain.
  EXPECT_FALSE(pieces.end_list());
  pieces.begin_list();
  pieces.add_component(b);
  EXPECT_TRUE(pieces.end_list());
  EXPECT_EQ(pieces.component_lists(), 2u);

  ClipboardPayload payload;
  payload.components = {{a, json{{"type", "t"}}}, {b}};
  payload.source_entities = {4294967297u, 4294967298u};
  EXPECT_EQ(pieces.finish(payload), encode_clipboard_payload(payload));
}

}  // namespace
}  // namespace quillmere::core
