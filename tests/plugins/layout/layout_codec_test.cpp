// The "layout" and "layout-item" JSON: what each reading gives and what is written back.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/layout_codec.hpp"
#include "quillmere/plugins/layout/components.hpp"

namespace quillmere::plugins::layout {
namespace {

using nlohmann::json;

// One table row: the input is parsed, written back and checked at the listed pointers. Keys that
// are not listed go unchecked, so a case names just what it is about.
struct WrittenCase {
  const char* name;
  const char* input;
  // (JSON pointer into the written object, expected value)
  std::vector<std::pair<const char*, json>> expected;
};

TEST(LayoutSettingsJson, ReadingsAreWrittenBackAsTheirDefaultsOrValues) {
  // The padding written when the input gives no usable one; the matching default gap is 16 on both
  // axes.
  const json all24 = {{"top", 24.0}, {"right", 24.0}, {"bottom", 24.0}, {"left", 24.0}};
  // Unknown or wrongly typed values fall back to a default instead of failing. A missing padding
  // side is filled from another: right and bottom from top, left from right. A padding key of any
  // type, even a number, hides paddingAll. The written gap repeats gapX, so a base gap of 10 with
  // gapX 4 comes back as 4. Grid counts must be non-negative JSON integers and keep their low 32
  // bits: 4294967298 is 2^32 + 2 and reads as 2.
  const std::vector<WrittenCase> cases = {
      {"row reads as grid", R"({"mode": "row"})", {{"/mode", "grid"}}},
      {"column reads as grid", R"({"mode": "column"})", {{"/mode", "grid"}}},
      {"grid", R"({"mode": "grid"})", {{"/mode", "grid"}}},
      {"manual is none", R"({"mode": "manual"})", {{"/mode", "none"}}},
      {"flex is none", R"({"mode": "flex"})", {{"/mode", "none"}}},
      {"no mode is none", R"({})", {{"/mode", "none"}, {"/wrap", "no-wrap"}, {"/gap", 16.0}, {"/padding", all24}}},
      {"mode of another type", R"({"mode": 1})", {{"/mode", "none"}}},
      {"wrap", R"({"wrap": "wrap"})", {{"/wrap", "wrap"}}},
      {"wrap true is not wrap", R"({"wrap": true})", {{"/wrap", "no-wrap"}}},
      {"gapX overrides the base gap", R"({"gap": 10, "gapX": 4})", {{"/gap", 4.0}, {"/gapX", 4.0}, {"/gapY", 10.0}}},
      {"negative gap kept", R"({"gap": -5})", {{"/gapX", -5.0}, {"/gapY", -5.0}}},
      {"padding top alone pads evenly",
       R"({"padding": {"top": 8}})",
       {{"/padding", {{"top", 8.0}, {"right", 8.0}, {"bottom", 8.0}, {"left", 8.0}}}}},
      {"padding left follows right",
       R"({"padding": {"top": 8, "right": 2}})",
       {{"/padding", {{"top", 8.0}, {"right", 2.0}, {"bottom", 8.0}, {"left", 2.0}}}}},
      {"empty padding", R"({"padding": {}})", {{"/padding", all24}}},
      {"padding number ignores paddingAll", R"({"padding": 5, "paddingAll": 12})", {{"/padding", all24}}},
      {"paddingAll alone", R"({"paddingAll": 12})",
       {{"/padding", {{"top", 12.0}, {"right", 12.0}, {"bottom", 12.0}, {"left", 12.0}}}}},
      {"negative padding kept",
       R"({"padding": {"top": -3}})",
       {{"/padding", {{"top", -3.0}, {"right", -3.0}, {"bottom", -3.0}, {"left", -3.0}}}}},
      {"justify space-evenly", R"({"justify": "space-evenly"})", {{"/justify", "space-evenly"}}},
      {"justify stretch is start", R"({"justify": "stretch"})", {{"/justify", "start"}}},
      {"align end", R"({"align": "end"})", {{"/align", "end"}}},
      {"align stretch is start", R"({"align": "stretch"})", {{"/align", "start"}}},
      {"alignContent stretch", R"({"alignContent": "stretch"})", {{"/alignContent", "stretch"}}},
      {"alignContent space-evenly is start", R"({"alignContent": "space-evenly"})", {{"/alignContent", "start"}}},
      {"gridColumns kept", R"({"gridColumns": 3, "gridRows": 2})", {{"/gridColumns", 3}, {"/gridRows", 2}}},
      {"gridColumns 3.0 is unset", R"({"gridColumns": 3.0})", {{"/gridColumns", 0}}},
      {"gridColumns negative is unset", R"({"gridColumns": -2})", {{"/gridColumns", 0}}},
      {"gridColumns text is unset", R"({"gridColumns": "3"})", {{"/gridColumns", 0}}},
      {"gridRows keeps the low 32 bits", R"({"gridRows": 4294967298})", {{"/gridRows", 2}}},
      {"sort key trimmed, descending",
       R"({"sort": {"key": " \u00a0sticker.author\t ", "direction": "desc"}})",
       {{"/sort", {{"key", "sticker.author"}, {"direction", "desc"}}}}},
      {"sort manual with spaces is none", R"({"sort": {"key": " manual "}})", {{"/sort", nullptr}}},
      {"sort empty key is none", R"({"sort": {"key": ""}})", {{"/sort", nullptr}}},
      {"sort without key is none", R"({"sort": {"direction": "desc"}})", {{"/sort", nullptr}}},
      {"sort string is none", R"({"sort": "sticker.author"})", {{"/sort", nullptr}}},
      {"sort DESC is ascending",
       R"({"sort": {"key": "added_to_layout", "direction": "DESC"}})",
       {{"/sort", {{"key", "added_to_layout"}, {"direction", "asc"}}}}},
      {"not an object", R"([1, 2])", {{"/mode", "none"}, {"/gapX", 16.0}, {"/padding", all24}}},
  };
  for (const auto& c : cases) {
    // Reading and writing are tested as a pair, so an expected value is the normalised form, not
    // the input's own spelling.
    const json written = layout_container_to_json(parse_layout_settings(json::parse(c.input)));
    for (const auto& [pointer, value] : c.expected) {
      // A missing pointer makes at() throw, so a dropped key cannot pass as null; that matters for
      // the sort cases, which expect an explicit null. Numbers compare by value, so 16 and 16.0
      // are equal here, and the dump test below pins down their written form.
      EXPECT_EQ(written.at(json::json_pointer(pointer)), value) << c.name << " at " << pointer;
    }
  }
}

TEST(LayoutSettingsJson, WritesEveryKeyInByteOrderWithExactFloats) {
  // The gap is stored as a float, so 0.1 becomes the nearest float and is written with the digits
  // of that value as a double. The one base gap supplies all three gap keys.
  const json written = layout_container_to_json(parse_layout_settings(json{{"gap", 0.1}, {"mode", "grid"}}));
  // Comparing the text also fixes what value comparison misses: key order, whole floats written as
  // 24.0, and grid counts written without a fraction.
  EXPECT_EQ(written.dump(),
            R"({"align":"start","alignContent":"start","gap":0.10000000149011612,"gapX":0.10000000149011612,)"
            R"("gapY":0.10000000149011612,"gridColumns":0,"gridRows":0,"justify":"start","mode":"grid",)"
            R"("padding":{"bottom":24.0,"left":24.0,"right":24.0,"top":24.0},"sort":null,"type":"layout",)"
            R"("wrap":"no-wrap"})");
}

TEST(LayoutSettingsJson, AWrittenContainerReadsBackTheSame) {
  // The values differ from what an empty object reads as, so a key lost on either side shows up as
  // a difference. The unequal gaps and four distinct paddings also reveal swapped axes or sides.
  LayoutContainer container;
  container.mode = LayoutMode::grid;
  container.wrap = true;
  // The written base gap will be 3.5 as well, so the vertical gap survives just because gapY
  // overrides it on reading.
  container.gap_x = 3.5f;
  container.gap_y = -2.0f;
  container.padding = {1.0f, 2.0f, 3.0f, 4.0f};
  container.justify = LayoutJustify::space_around;
  container.align = LayoutAlign::center;
  container.align_content = LayoutAlignContent::space_between;
  container.grid_columns = 7;
  container.grid_rows = 2;
  container.sort = LayoutSortSpec{"sticker.reaction_count", true};
  // Exact equality is fair here because these floats have exact binary values and pass through
  // JSON unchanged.
  EXPECT_EQ(parse_layout_settings(layout_container_to_json(container)), container);
}

TEST(LayoutItemJson, ReadingsAreWrittenBackAsTheirDefaultsOrValues) {
  // The entity the item belongs to, used as the container when the JSON names no valid one.
  const core::Entity own{7, 3};
  // The second number fills the high 32 bits and the first the low ones: 5 * 2^32 + 2 =
  // 21474836482, the id used in the cases below.
  const std::uint64_t container = core::Entity{2, 5}.to_bits();
  // An id below 2^32 has a zero high half and is rejected, as is a negative one. The order keeps
  // its low 32 bits as a signed number: 4294967297 gives 1 and 4294967295 gives -1. An integer
  // beyond the signed 64-bit range gives 0 instead of being cut down, and so does a float such as
  // 2.0.
  const std::vector<WrittenCase> cases = {
      {"no container is the own entity", R"({})", {{"/container", own.to_bits()}, {"/order", 0}}},
      {"a container below 2^32 is the own entity", R"({"container": 4294967295})", {{"/container", own.to_bits()}}},
      {"a container id", R"({"container": 21474836482})", {{"/container", container}}},
      {"a negative container is the own entity", R"({"container": -21474836482})", {{"/container", own.to_bits()}}},
      {"negative order", R"({"order": -3})", {{"/order", -3}}},
      {"order 2.0 is 0", R"({"order": 2.0})", {{"/order", 0}}},
      {"order keeps its low 32 bits", R"({"order": 4294967297})", {{"/order", 1}}},
      {"order low bits are signed", R"({"order": 4294967295})", {{"/order", -1}}},
      {"order past i64 is 0", R"({"order": 18446744073709551615})", {{"/order", 0}}},
      {"bare number width is px", R"({"width": 120})", {{"/width", {{"kind", "px"}, {"value", 120.0}}}}},
      {"width auto text", R"({"width": "auto"})", {{"/width", {{"kind", "auto"}}}}},
      {"width without kind is auto", R"({"width": {"value": 30}})", {{"/width", {{"kind", "auto"}}}}},
      {"percent kept",
       R"({"width": {"kind": "percent", "value": 50}})",
       {{"/width", {{"kind", "percent"}, {"value", 50.0}}}, {"/height", {{"kind", "auto"}}}}},
      {"px without a value is 0", R"({"height": {"kind": "px"}})", {{"/height", {{"kind", "px"}, {"value", 0.0}}}}},
      {"null width is auto", R"({"width": null})", {{"/width", {{"kind", "auto"}}}}},
  };
  for (const auto& c : cases) {
    // The owner is passed in separately, since the item's JSON does not say which element it sits
    // on.
    const json written = layout_item_to_json(parse_layout_item(json::parse(c.input), own));
    for (const auto& [pointer, value] : c.expected) {
      EXPECT_EQ(written.at(json::json_pointer(pointer)), value) << c.name << " at " << pointer;
    }
    // The inputs have no type key, so the writer must add it in all cases.
    EXPECT_EQ(written.at("type"), "layout-item") << c.name;
  }
}

TEST(LayoutItemJson, WritesItsFiveKeysInByteOrder) {
  // Entity 1, 2 is written as 2 * 2^32 + 1 = 8589934593. Pairing a pixel length with an automatic
  // one shows both written shapes, with and without a value.
  const LayoutItem item{core::Entity{1, 2}, -4, LayoutLength::pixels(0.1f), LayoutLength::automatic()};
  EXPECT_EQ(layout_item_to_json(item).dump(),
            R"({"container":8589934593,"height":{"kind":"auto"},"order":-4,"type":"layout-item",)"
            R"("width":{"kind":"px","value":0.10000000149011612}})");
}

TEST(LayoutLengthJson, AnAutoLengthHasNoValue) {
  // The kind decides: a number left over in an automatic length is dropped, so two automatic
  // lengths with different leftovers are written alike.
  EXPECT_EQ(length_to_json(LayoutLength{LayoutLength::Kind::automatic, 5.0f}), json({{"kind", "auto"}}));
  // A percentage is written as given, 12.5 and not 0.125, and 12.5 is exact as a float, so no
  // extra digits appear.
  EXPECT_EQ(length_to_json(LayoutLength::percent(12.5f)), json({{"kind", "percent"}, {"value", 12.5}}));
}

}  // namespace
}  // namespace quillmere::plugins::layout
