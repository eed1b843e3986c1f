/*
 * Checks the conversion between JSON records and text box content in both directions. Reading
 * fills in defaults for absent or unusable fields and works out the box height; writing leaves out
 * several fields that hold their default. Most cases go through the two small helpers, so a table
 * row can state what a record looks like after being read and written again. The last test covers
 * the separate step that carries a centred box's settings over to freshly read content.
 */
#include "quillmere/plugins/text/model/text_content_codec.hpp"

#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/text/rich_text_builders.hpp"

namespace {

using namespace text_test;
using namespace quillmere::plugins::text;
using nlohmann::json;

TextContentRecord read(const char* record) { return text_content_from_json(json::parse(record)); }

// Passes the position and z index along separately, since the record holds them beside the content
// and not inside it.
json write(const TextContentRecord& record) {
  return text_content_to_json(record.content, record.x, record.y, record.z_index);
}

TEST(TextContentCodec, TypeAloneGivesTheDefaultBox) {
  const auto record = read(R"({"type":"text.content"})");
  const auto& content = record.content;
  EXPECT_EQ(content.width, 200.0f);
  EXPECT_EQ(content.font_id, "roboto");
  EXPECT_EQ(content.font_size, 16.0f);
  EXPECT_EQ(content.effective_font_size, 16.0f);
  EXPECT_EQ(content.padding, 8.0f);
  EXPECT_EQ(content.color, default_text_color);
  EXPECT_EQ(content.blocks, (Blocks{para({plain("")})}));
  EXPECT_TRUE(content.layout_dirty);
  EXPECT_EQ(record.box_width, 200.0f);
  // With no height in the record, the box height is twice the padding plus the lines: 2 * 8 + 1 *
  // 16 * 1.2 = 35.2.
  EXPECT_FLOAT_EQ(record.box_height, 35.2f);
  EXPECT_EQ(record.z_index, 2);

  // An absent z index leaves the key out altogether, although reading the same record gave 2.
  const auto written = text_content_to_json(content, 0, 0, std::nullopt);
  // Comparing the dumped string also fixes the key order, which is alphabetical in nlohmann's
  // default object type, and shows that the sizes are written as floating-point numbers.
  EXPECT_EQ(written.dump(),
            R"({"blocks":[{"spans":[{"text":""}],"type":"paragraph"}],"color":"#191919","fontId":"roboto",)"
            R"("fontSize":16.0,"padding":8.0,"type":"text.content","width":200.0,"x":0.0,"y":0.0})");
}

TEST(TextContentCodec, RoundTripTable) {
  struct Case {
    const char* name;
    const char* input;
    json expected_subset;  // keys that must be written with these values
    std::vector<const char*> absent;
  };
  // Each row is read and then written. A default is visible either as a written value, such as z
  // index 2 for the string "5", or as an absent key, such as maxFontSize at its default of 500.
  // Numbers pass through 32-bit floats, so 1.1 comes back as 1.100000023841858, and a z index of
  // 1e12 stops at the largest 32-bit integer.
  const Case cases[] = {
      {"colours", R"({"color":"#00ff80","fillColor":"#ff0000"})",
       {{"color", "#00FF80"}, {"fillColor", {1.0, 0.0, 0.0, 1.0}}}, {}},
      {"colour array", R"({"color":[1,0,0]})", {{"color", "#FF0000"}}, {}},
      {"colour name is not read", R"({"color":"red"})", {{"color", "#191919"}}, {}},
      {"null fill is no fill", R"({"fillColor":null})", json::object(), {"fillColor"}},
      {"floats are the doubles of f32", R"({"x":1.1,"width":10.1,"textRotation":0.5})",
       {{"x", 1.100000023841858}, {"width", 10.100000381469727}, {"textRotation", 0.5}}, {}},
      {"tiny rotation not written", R"({"textRotation":0.0005})", json::object(), {"textRotation"}},
      {"line height near default not written", R"({"lineHeight":1.2004})", json::object(), {"lineHeight"}},
      {"line height written", R"({"lineHeight":1.25})", {{"lineHeight", 1.25}}, {}},
      {"auto-fit range", R"({"autoFit":true,"minFontSize":12,"maxFontSize":500})",
       {{"autoFit", true}, {"minFontSize", 12.0}}, {"maxFontSize"}},
      {"range ignored without auto-fit", R"({"autoFit":false,"minFontSize":12})", json::object(),
       {"autoFit", "minFontSize", "maxFontSize"}},
      {"alignments", R"({"alignment":"right","verticalAlign":"center"})",
       {{"alignment", "right"}, {"verticalAlign", "center"}}, {}},
      {"left and top by omission", R"({"alignment":"left","verticalAlign":"middle"})", json::object(),
       {"alignment", "verticalAlign"}},
      {"flags", R"({"resizeMode":"fixedFont","centered":true,"height":90})",
       {{"resizeMode", "fixedFont"}, {"centered", true}, {"height", 90.0}}, {}},
      {"other resize mode", R"({"resizeMode":"FixedFont"})", json::object(), {"resizeMode"}},
      {"z index truncated", R"({"zIndex":3.9})", {{"zIndex", 3}}, {}},
      {"z index string does not fall back to z", R"({"zIndex":"5","z":7})", {{"zIndex", 2}}, {}},
      {"z used without zIndex", R"({"z":-4})", {{"zIndex", -4}}, {}},
      {"z index saturates", R"({"zIndex":1e12})", {{"zIndex", 2147483647}}, {}},
      {"z index zero not written", R"({"zIndex":0})", json::object(), {"zIndex"}},
      {"spans become one paragraph", R"({"spans":[{"text":"a","bold":true}],"text":"ignored"})",
       {{"blocks", json::parse(R"([{"spans":[{"bold":true,"text":"a"}],"type":"paragraph"}])")}}, {}},
      {"empty spans give no blocks", R"({"spans":[],"text":"ignored"})", json::object(), {"blocks"}},
      {"blocks win over spans", R"({"blocks":[],"spans":[{"text":"a"}]})", json::object(), {"blocks"}},
      {"list indent kept", R"({"blocks":[{"type":"bulletList","items":[{"text":"a","indentLevel":3}]}]})",
       {{"blocks", json::parse(R"([{"items":[{"indentLevel":3,"spans":[{"text":"a"}]}],"type":"bulletList"}])")}}, {}},
  };
  for (const auto& c : cases) {
    const auto written = write(read(c.input));
    for (const auto& [key, value] : c.expected_subset.items()) {
      // This must be fatal: the written object is const, and nlohmann's const operator[] requires
      // the key to exist.
      ASSERT_TRUE(written.contains(key)) << c.name << ": " << key;
      EXPECT_EQ(written[key], value) << c.name << ": " << key;
    }
    for (const char* key : c.absent) EXPECT_FALSE(written.contains(key)) << c.name << ": " << key;
  }
}

TEST(TextContentCodec, TextLinesGiveParagraphsAndTheAutomaticHeight) {
  const auto record = read(R"({"text":"a\nb\nc","fontSize":10,"padding":4})");
  EXPECT_EQ(record.content.blocks, (Blocks{para({plain("a")}), para({plain("b")}), para({plain("c")})}));
  // Three lines at size 10 with padding 4 give 8 + 36 = 44. An explicit height replaces this sum,
  // as the next check shows.
  EXPECT_FLOAT_EQ(record.box_height, 2 * 4 + 3 * 10 * 1.2f);
  EXPECT_FLOAT_EQ(read(R"({"text":"a\nb","height":50})").box_height, 50.0f);
}

TEST(TextContentCodec, SizesWhoseProductIsNotFiniteTakeTheDefaults) {
  // 3.4e38 still fits in a float, but doubling it by the line height does not, so checking each
  // field alone would let an infinite height through. Size and line height both fall back, giving
  // 16 + 2 * 16 * 1.2 = 54.4.
  const auto record = read(R"({"type":"text.content","text":"a\nb","fontSize":3.4e38,"lineHeight":2})");
  EXPECT_TRUE(std::isfinite(record.box_height));
  EXPECT_FLOAT_EQ(record.box_height, 2 * 8 + 2 * 16 * 1.2f);
  EXPECT_EQ(record.content.font_size, 16.0f);
  EXPECT_EQ(record.content.effective_font_size, 16.0f);
}

TEST(TextContentCodec, WrongTypesTakeDefaults) {
  // Nothing is converted between types: the string "3" is not a number and 1 is not true. An
  // object for blocks and a number for text both count as no text, which leaves one empty
  // paragraph.
  const auto record = read(R"({"width":"wide","fontSize":null,"fontId":7,"padding":[1],"autoFit":"yes",
                                "centered":1,"x":"3","blocks":{},"text":5})");
  EXPECT_EQ(record.content.width, 200.0f);
  EXPECT_EQ(record.content.font_size, 16.0f);
  EXPECT_EQ(record.content.font_id, "roboto");
  EXPECT_EQ(record.content.padding, 8.0f);
  EXPECT_EQ(record.content.auto_fit, AutoFit::None);
  EXPECT_FALSE(record.content.centered);
  EXPECT_EQ(record.x, 0.0f);
  EXPECT_EQ(record.content.blocks, (Blocks{para({plain("")})}));
  // Even a record that is not an object reads as the default box instead of failing.
  EXPECT_EQ(read("[]").content.width, 200.0f);
}

TEST(TextContentCodec, OutOfRangeSizesAreClamped) {
  struct Case {
    const char* input;
    float font_size, min, max;
  };
  // A minimum above the maximum is lowered to it, so 40 and 20 become 20 and 20. Limits that are
  // zero, negative or too large for a float return to 8 and 500. A font size of 0.5 is kept even
  // though it lies below the default minimum, because that range does not apply without auto-fit.
  const Case cases[] = {
      {R"({"autoFit":true,"minFontSize":40,"maxFontSize":20})", 16, 20, 20},
      {R"({"autoFit":true,"minFontSize":-5,"maxFontSize":0})", 16, 8, 500},
      {R"({"autoFit":true,"minFontSize":1e300,"maxFontSize":1e300})", 16, 8, 500},
      {R"({"fontSize":-3})", 16, 8, 500},
      {R"({"fontSize":0})", 16, 8, 500},
      {R"({"fontSize":1e39})", 16, 8, 500},
      {R"({"fontSize":0.5})", 0.5f, 8, 500},
  };
  for (const auto& c : cases) {
    const auto content = read(c.input).content;
    EXPECT_EQ(content.font_size, c.font_size) << c.input;
    EXPECT_EQ(content.effective_font_size, c.font_size) << c.input;
    EXPECT_EQ(content.min_font_size, c.min) << c.input;
    EXPECT_EQ(content.max_font_size, c.max) << c.input;
  }
  const auto huge = read(R"({"width":1e300,"height":-1e300,"x":1e300})");
  EXPECT_EQ(huge.content.width, 200.0f);
  // An unusable height becomes no height, so the box goes back to automatic height.
  EXPECT_FALSE(huge.content.height.has_value());
  EXPECT_EQ(huge.x, 0.0f);
}

TEST(TextContentCodec, NonFiniteFieldsAreWrittenAsNull) {
  TextBoxContent content(NAN);
  const auto written = text_content_to_json(content, INFINITY, 0, std::nullopt);
  // The codec stores a real null here; a NaN kept as a JSON number would turn into null only when
  // dumped, and is_null would be false.
  EXPECT_TRUE(written["width"].is_null());
  EXPECT_TRUE(written["x"].is_null());
  // A box built from a width alone has no blocks, and an empty list is not written.
  EXPECT_FALSE(written.contains("blocks"));
}

TEST(TextContentCodec, CentredBoxKeepsItsPlace) {
  TextBoxContent existing(300);
  existing.centered = true;
  // The missing height is itself a setting to keep: it must clear the 40 in the new record, not be
  // skipped as if nothing were there.
  existing.height = std::nullopt;
  existing.resize_mode = ResizeMode::FixedFont;
  existing.overflow_clip = true;
  existing.origin = TextPoint{5, 6};
  auto fresh = read(R"({"width":80,"height":40,"text":"x"})").content;
  keep_centred_box_settings(fresh, existing);
  EXPECT_TRUE(fresh.centered);
  EXPECT_EQ(fresh.width, 300.0f);
  EXPECT_FALSE(fresh.height.has_value());
  EXPECT_EQ(fresh.resize_mode, ResizeMode::FixedFont);
  EXPECT_TRUE(fresh.overflow_clip);
  EXPECT_EQ(fresh.origin, (TextPoint{5, 6}));

  auto untouched = read(R"({"width":80})").content;
  // The existing box is not centred here, so its width of 300 must not replace the 80 just read.
  keep_centred_box_settings(untouched, TextBoxContent(300));
  EXPECT_EQ(untouched.width, 80.0f);
  EXPECT_FALSE(untouched.centered);
}

}  // namespace
