/*
 * Checks the reading side of the text panel: a box is turned into a JSON object of properties, and
 * its text into HTML fragments. A box that is not being edited yields a fixed set of keys. While
 * it is edited, more keys join depending on whether it has a layout, a font source, auto-fit or
 * highlights. The style shown comes from the run at the caret or from the typing style, and byte
 * offsets are reported as character counts. A fake font source and a hand-made layout give the
 * metric values exact expected numbers.
 */
#include "quillmere/plugins/text/panel/text_box_properties.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "core/text/rich_text_builders.hpp"
#include "quillmere/plugins/text/fonts/font_source.hpp"

namespace {

using namespace text_test;
using nlohmann::json;
namespace pt = quillmere::plugins::text;

// Fixed metrics for the box's font, so the metric keys have exact expected values.
class FixedFonts final : public pt::FontSource {
 public:
  bool font_ready(std::string_view) const override { return true; }
  void request_font(std::string_view) override {}
  pt::FontStyle resolve_font_style(std::string_view, bool, bool) const override { return pt::FontStyle::Regular; }
  pt::FontMetrics font_metrics_for(std::string_view id, bool bold, bool italic) const override {
    // Records the font and style asked for, with "+b" or "+i" added, so a test can check which
    // face the metrics were taken from.
    asked = std::string(id) + (bold ? "+b" : "") + (italic ? "+i" : "");
    pt::FontMetrics metrics;
    metrics.cap_height = 2.0f;
    metrics.ascent = 1.5f;
    metrics.descent = 0.5f;
    return metrics;
  }
  // Differs from 1 so that a result which leaves this ratio out shows up as a wrong number.
  float atlas_metric_ratio(std::string_view, bool, bool) const override { return 1.25f; }
  const pt::SdfAtlas* sdf_atlas_for(std::string_view, pt::FontStyle) const override { return nullptr; }

  // Holds the latest request only. It is mutable because the metrics call that writes it is const.
  mutable std::string asked;
};

// Keeps only the names, sorted, so two objects can be compared by their keys whatever the order or
// values.
std::set<std::string> keys_of(const json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// These keys must be there in every state, with or without a font source. The editing tests start
// from this set and add to it.
const std::set<std::string> fixed_keys = {
    "fontId", "fontSize", "baseFontSize", "lineHeight", "alignment", "verticalAlign", "isEditing",
    "jsEditing", "baseColor", "color", "bgColor", "fillColor", "bold", "italic", "underline",
    "strikethrough", "error", "singleLine", "fixedScreenSize", "textRotation"};

// A box with its layout filled in by hand, so no layout code has to run. The two baselines are 19
// apart, and the content height of 60 leaves free space in the height of 200, which vertical
// alignment can then move the text through.
TextBoxContent laid_out_box() {
  TextBoxContent box(200.0f);
  box.blocks = {para({plain("one"), bold("two")})};
  box.height = 200.0f;
  box.auto_fit = AutoFit::ShrinkToFit;
  CachedTextLayout layout;
  layout.content_height = 60.0f;
  layout.lines.resize(2);
  layout.lines[0].baseline = 20.0f;
  layout.lines[1].baseline = 39.0f;
  box.layout = layout;
  box.highlights.push_back({Color{1.0f, 0.5f, 0.0f, 1.0f}, 10.0f, 4.0f, 20.0f, 8.0f});
  return box;
}

TEST(TextBoxProperties, ABoxNotBeingEditedHasExactlyTheFixedKeys) {
  FixedFonts fonts;
  const auto box = laid_out_box();
  EXPECT_EQ(keys_of(pt::text_box_properties_json(box, &fonts)), fixed_keys);
  // The layout and highlights are present here, but without editing they add no keys, and a
  // missing font source takes none away.
  EXPECT_EQ(keys_of(pt::text_box_properties_json(box, nullptr)), fixed_keys);
}

TEST(TextBoxProperties, EditingAddsItsKeysByTheirConditions) {
  FixedFonts fonts;
  TextBoxContent box(120.0f);
  box.blocks = {para({plain("abc")})};
  box.is_editing = true;

  // This box has no layout, fixed height, auto-fit or font source, so only the keys that editing
  // alone brings are added.
  auto keys = keys_of(pt::text_box_properties_json(box, nullptr));
  std::set<std::string> expected = fixed_keys;
  expected.insert({"plainText", "selectionStart", "selectionEnd", "richHtml", "boxWidth", "reservedBottom",
                   "padding", "overflowClip"});
  EXPECT_EQ(keys, expected);

  auto full = laid_out_box();
  full.is_editing = true;
  full.auto_fit_wrap_width = 150.0f;
  // Now each condition is met: a height, a wrap width, auto-fit, a layout, highlights and a font
  // source. Each brings keys of its own on top of the previous set.
  const auto object = pt::text_box_properties_json(full, &fonts);
  expected.insert({"boxHeight", "autoFitWrapWidth", "autoFit", "minFontSize", "maxFontSize", "modelLineHeight",
                   "renderedFontSize", "ascentRatio", "capRatio", "lineAdvance", "contentTop", "firstBaseline",
                   "bgRects"});
  EXPECT_EQ(keys_of(object), expected);
  // The metrics are asked for the default font of the box in its regular face, although the box
  // also holds bold text.
  EXPECT_EQ(fonts.asked, "roboto");

  // Removing the highlights drops "bgRects", and turning auto-fit off drops "autoFit" and
  // "capRatio". "ascentRatio" depends on neither and stays.
  full.highlights.clear();
  full.auto_fit = AutoFit::None;
  const auto fewer = keys_of(pt::text_box_properties_json(full, &fonts));
  EXPECT_FALSE(fewer.contains("bgRects"));
  EXPECT_FALSE(fewer.contains("capRatio"));
  EXPECT_FALSE(fewer.contains("autoFit"));
  EXPECT_TRUE(fewer.contains("ascentRatio"));
}

TEST(TextBoxProperties, MetricAndLayoutValues) {
  FixedFonts fonts;
  auto box = laid_out_box();
  box.is_editing = true;
  box.vertical_align = VerticalAlign::Bottom;
  box.effective_font_size = 20.0f;
  const auto object = pt::text_box_properties_json(box, &fonts);
  // The font size of 20 times the atlas ratio of 1.25.
  EXPECT_FLOAT_EQ(object["renderedFontSize"].get<float>(), 25.0f);
  // Dividing 20 by the cap height of 2 gives 10, the atlas ratio makes it 12.5 and the ascent of
  // 1.5 makes it 18.75. Over the font size this is 0.9375.
  EXPECT_FLOAT_EQ(object["ascentRatio"].get<float>(), ((1.25f * (20.0f / 2.0f)) * 1.5f) / 20.0f);
  EXPECT_FLOAT_EQ(object["capRatio"].get<float>(), 1.0f);
  // With two lines the advance is measured from the layout, as 39 - 20.
  EXPECT_FLOAT_EQ(object["lineAdvance"].get<float>(), 19.0f);
  // Height 200, padding 8, content 60: free = 184 - 44 = 140.
  EXPECT_FLOAT_EQ(object["contentTop"].get<float>(), 148.0f);
  // The free space of 140 plus the first baseline of 20. The padding is not added again, unlike in
  // contentTop, where it makes 148 out of 140.
  EXPECT_FLOAT_EQ(object["firstBaseline"].get<float>(), 160.0f);
  EXPECT_EQ(object["bgRects"], json::parse("[[20.0, 148.0, 20.0, 8.0, [1.0, 0.5, 0.0, 1.0]]]"));

  // One line leaves no distance to measure, so the advance falls back to the font size times the
  // line height, 20 * 1.2 = 24.
  box.layout->lines.resize(1);
  EXPECT_FLOAT_EQ(pt::text_box_properties_json(box, &fonts)["lineAdvance"].get<float>(), 20.0f * 1.2f);
}

TEST(TextBoxProperties, ANonFiniteMetricIsNull) {
  FixedFonts fonts;
  TextBoxContent box(100.0f);
  box.is_editing = true;
  // A font size of zero makes the ratio 0 / 0. The result has to be a real JSON null in the
  // object, since a stored NaN would still count as a number here.
  box.effective_font_size = 0.0f;
  EXPECT_TRUE(pt::text_box_properties_json(box, &fonts)["ascentRatio"].is_null());
}

TEST(TextBoxProperties, StyleComesFromTheRunOrTheTypingStyle) {
  TextBoxContent box(100.0f);
  box.blocks = {para({plain("ab"), bold("cd")})};
  // "ab" covers bytes 0 to 2 and "cd" bytes 2 to 4, so offset 3 lies in the bold run.
  box.focus = {3, true};
  box.anchor = {3, true};
  EXPECT_TRUE(pt::text_box_properties_json(box, nullptr)["bold"].get<bool>());

  box.is_editing = true;
  // A plain typing style overrides the bold run while the caret is bare, so the panel shows what
  // the next typed letter will look like.
  box.typing_style = SpanStyle{};
  EXPECT_FALSE(pt::text_box_properties_json(box, nullptr)["bold"].get<bool>());

  // With text selected the typing style is ignored and the selection start decides.
  box.anchor = {4, true};
  EXPECT_TRUE(pt::text_box_properties_json(box, nullptr)["bold"].get<bool>());

  // Not editing: the typing style plays no part.
  box.is_editing = false;
  box.anchor = box.focus;
  EXPECT_TRUE(pt::text_box_properties_json(box, nullptr)["bold"].get<bool>());
}

TEST(TextBoxProperties, FontSizeIsTheRunsOnlyWhileEditingAndFontIdShowsAPendingFont) {
  SpanStyle big;
  big.font_size = 30.0f;
  big.font_id = "lobster";
  TextBoxContent box(100.0f);
  box.blocks = {para({TextSpan::with_style("big", big)})};
  box.effective_font_size = 18.0f;
  box.focus = {1, true};
  box.anchor = box.focus;
  auto object = pt::text_box_properties_json(box, nullptr);
  // Outside editing the panel shows the size of the box, 18, although the run has its own 30. The
  // font id already comes from the run.
  EXPECT_FLOAT_EQ(object["fontSize"].get<float>(), 18.0f);
  EXPECT_EQ(object["fontId"], "lobster");

  box.is_editing = true;
  box.pending_font_id = "pacifico";
  object = pt::text_box_properties_json(box, nullptr);
  // While editing, the size of the run takes over and the box size stays readable as baseFontSize.
  // A pending font id wins over the one on the run.
  EXPECT_FLOAT_EQ(object["fontSize"].get<float>(), 30.0f);
  EXPECT_FLOAT_EQ(object["baseFontSize"].get<float>(), 18.0f);
  EXPECT_EQ(object["fontId"], "pacifico");
}

TEST(TextBoxProperties, ColoursAreRoundedAndVerticalAlignSaysMiddle) {
  TextBoxContent box(100.0f);
  // Channels are clamped to 0 to 1 and rounded: 0.5 * 255 = 127.5 gives 80 in hex, 1.5 gives FF
  // and -1 gives 00. Alpha has no place in the result.
  box.color = Color{0.5f, 1.5f, -1.0f, 0.2f};
  box.fill_color = Color{0.0f, 0.0f, 1.0f, 1.0f};
  box.vertical_align = VerticalAlign::Center;
  const auto object = pt::text_box_properties_json(box, nullptr);
  EXPECT_EQ(object["baseColor"], "#80FF00");
  // No run sets a colour of its own, so the shown colour falls back to that of the box.
  EXPECT_EQ(object["color"], "#80FF00");
  EXPECT_EQ(object["fillColor"], "#0000FF");
  EXPECT_TRUE(object["bgColor"].is_null());
  EXPECT_EQ(object["verticalAlign"], "middle");
  EXPECT_EQ(pt::opt_color_to_hex(std::nullopt), std::nullopt);
}

TEST(TextBoxProperties, SelectionIsCountedInCodePoints) {
  TextBoxContent box(100.0f);
  box.blocks = {para({plain("Жук")})};
  box.is_editing = true;
  // The letters take two bytes each, so byte 2 is the start of the second letter and counts as
  // character 1.
  box.anchor = {2, true};
  box.focus = {2, true};
  auto object = pt::text_box_properties_json(box, nullptr);
  EXPECT_EQ(object["selectionStart"], 1);
  EXPECT_EQ(object["selectionEnd"], 1);

  box.anchor = {5, true};
  box.focus = {1, true};  // inside "Ж": counts as its start
  object = pt::text_box_properties_json(box, nullptr);
  // The ends are sorted first, so the focus gives the start even though it was set last. Byte 5
  // lies inside the third letter and counts as its start, character 2.
  EXPECT_EQ(object["selectionStart"], 0);
  EXPECT_EQ(object["selectionEnd"], 2);
}

TEST(CharIndexAtByte, ClampsAndMovesDownToACharacter) {
  struct Case {
    std::string text;
    std::size_t byte;
    std::size_t expected;
  };
  // Byte 3 of "héllo" follows "h" and the two-byte "é", so it is character 2, while byte 2 is
  // inside "é" and moves down to 1. An offset past the end gives the full count, and the four-byte
  // emoji counts as one character.
  const Case cases[] = {{"héllo", 3, 2}, {"héllo", 2, 1}, {"héllo", 99, 5}, {"", 4, 0}, {"😀a", 2, 0}, {"😀a", 4, 1}};
  for (const auto& c : cases) EXPECT_EQ(pt::char_index_at_byte(c.text, c.byte), c.expected) << c.text << " @" << c.byte;
}

// The counts and the escaping read eight bytes at a time with a short tail: every length up to three words,
// with the interesting byte at every position, must agree with a byte-by-byte reading.
TEST(CharIndexAtByte, AgreesWithACharacterWalkAtEveryLengthAndOffset) {
  for (std::size_t letters = 0; letters <= 20; ++letters) {
    std::string text;
    // Every third letter takes two bytes, so letters drift across the eight-byte steps. The
    // longest text has 20 letters, 7 of them wide, which makes 27 bytes.
    for (std::size_t i = 0; i < letters; ++i) text += i % 3 == 0 ? "ж" : "a";
    std::size_t characters = 0;
    for (std::size_t byte = 0; byte <= text.size(); ++byte) {
      // In UTF-8 the later bytes of a letter have 10 as their top two bits, so any other byte
      // starts a letter. The end of the text counts as a start too, which checks the total.
      const bool starts = byte == text.size() || (static_cast<unsigned char>(text[byte]) & 0xC0) != 0x80;
      if (starts) {
        EXPECT_EQ(pt::char_index_at_byte(text, byte), characters) << letters << " letters @" << byte;
      }
      // Counted after the comparison, because the index of a letter is the number of letters
      // before it.
      if (byte < text.size() && starts) ++characters;
    }
  }
}

TEST(RichHtml, EscapesASpecialCharacterAtEveryPositionOfShortAndLongRuns) {
  for (const char special : {'&', '<', '>'}) {
    const std::string replacement = special == '&' ? "&amp;" : special == '<' ? "&lt;" : "&gt;";
    for (std::size_t length = 1; length <= 24; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, 'x');
        // The rest of the run is plain filler, so a special character missed at a word edge or in
        // the tail shows up at once.
        text[at] = special;
        const std::string expected = text.substr(0, at) + replacement + text.substr(at + 1);
        EXPECT_EQ(pt::span_to_html(plain(text)), expected) << length << " @" << at;
      }
    }
  }
  // Runs with nothing to escape, the empty one included, must come out unchanged.
  for (std::size_t length = 0; length <= 24; ++length) {
    const std::string text(length, 'q');
    EXPECT_EQ(pt::span_to_html(plain(text)), text);
  }
}

TEST(RichHtml, BlockTemplates) {
  // Bullets become "ul" and numbers "ol". The level of 2 on the second item leaves no trace in the
  // HTML, and a paragraph without spans still gives an empty "p", so the number of blocks is kept.
  const Blocks blocks = {para({plain("p")}), bullets({item({plain("a")}), item({plain("b")}, 2)}),
                         numbers({item({plain("n")})}), para({})};
  EXPECT_EQ(pt::blocks_to_rich_html(blocks),
            "<p style=\"margin:0;padding:0;line-height:inherit;min-height:0\">p</p>"
            "<ul style=\"margin:0;padding:0;line-height:inherit\">"
            "<li style=\"margin:0;padding:0;line-height:inherit\">a</li>"
            "<li style=\"margin:0;padding:0;line-height:inherit\">b</li></ul>"
            "<ol style=\"margin:0;padding:0;line-height:inherit\">"
            "<li style=\"margin:0;padding:0;line-height:inherit\">n</li></ol>"
            "<p style=\"margin:0;padding:0;line-height:inherit;min-height:0\"></p>");
}

TEST(RichHtml, SpanFragments) {
  // Starts from a default style and lets the caller change it, so a case names only the fields it
  // is about.
  const auto span = [](std::string text, auto&& set) {
    SpanStyle style;
    set(style);
    return TextSpan::with_style(std::move(text), style);
  };
  struct Case {
    TextSpan span;
    std::string html;
  };
  // Tags nest in the fixed order b, i, u, s, and the style attribute lists colour, background and
  // size in that order. Quotes stay as they are because the text never goes into an attribute, and
  // an "&" that already begins an entity is escaped again, so the text reads back as typed. Sizes
  // are written without trailing zeros. The font id and the error mark produce no markup.
  const Case cases[] = {
      {plain("a<b & \"c\""), "a&lt;b &amp; \"c\""},
      {plain("&lt;"), "&amp;lt;"},
      {span("x", [](SpanStyle& s) { s.bold = s.italic = s.underline = s.strikethrough = true; }),
       "<b><i><u><s>x</s></u></i></b>"},
      {span("x", [](SpanStyle& s) { s.bold = s.underline = true; }), "<b><u>x</u></b>"},
      {span("x", [](SpanStyle& s) { s.color = Color{1, 0, 0, 1}; s.font_size = 12.0f; }),
       "<span style=\"color:#FF0000;font-size:12px\">x</span>"},
      {span("x", [](SpanStyle& s) { s.color = Color{1, 0, 0, 1}; s.bg_color = Color{0, 0, 1, 1}; s.font_size = 10.5f; }),
       "<span style=\"color:#FF0000;background-color:#0000FF;font-size:10.5px\">x</span>"},
      {span("x", [](SpanStyle& s) { s.font_size = 16.0f; }), "<span style=\"font-size:16px\">x</span>"},
      {span("x", [](SpanStyle& s) { s.font_size = 0.1f; }), "<span style=\"font-size:0.1px\">x</span>"},
      {span("x", [](SpanStyle& s) { s.bg_color = Color{0, 0.5f, 0, 1}; }),
       "<span style=\"background-color:#008000\">x</span>"},
      {span("x", [](SpanStyle& s) { s.font_id = "lobster"; s.error = true; }), "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(pt::span_to_html(c.span), c.html);
}

TEST(VerticalOffset, FollowsAlignmentAndScroll) {
  struct Case {
    VerticalAlign align;
    float scroll;
    float expected;
  };
  // The free space in this box is 140. Bottom alignment uses all of it, centre half and top none,
  // and the scroll is then subtracted: 140 - 15 = 125, and 0 - 12 = -12 at the top.
  const Case cases[] = {{VerticalAlign::Bottom, 0.0f, 140.0f}, {VerticalAlign::Bottom, 15.0f, 125.0f},
                        {VerticalAlign::Center, 0.0f, 70.0f},  {VerticalAlign::Top, 0.0f, 0.0f},
                        {VerticalAlign::Top, 12.0f, -12.0f}};
  for (const auto& c : cases) {
    auto box = laid_out_box();
    box.vertical_align = c.align;
    box.scroll_y = c.scroll;
    EXPECT_FLOAT_EQ(pt::text_block_vertical_offset(box), c.expected);
  }
  // Without a layout there is no content height to align, so the offset is 0.
  TextBoxContent unlaid(50.0f);
  EXPECT_EQ(pt::text_block_vertical_offset(unlaid), 0.0f);
}

}  // namespace
