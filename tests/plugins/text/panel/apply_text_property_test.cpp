/*
 * Drives the panel's property setter by name and JSON value on small boxes built in memory, then
 * compares the blocks, box fields and dirty flags with what is expected. The state of the box
 * picks the target of a change: a box that is not being edited is changed as a whole, a bare caret
 * mostly changes the pending typing style, and a selection changes the characters it covers. The
 * helpers below put a box into one of these states before the call. A true result means the
 * request was accepted, even if no text was there to change, and a refused request must leave the
 * box as it was.
 */
#include "quillmere/plugins/text/panel/apply_text_property.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "core/text/rich_text_builders.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/rich_text_json.hpp"
#include "quillmere/plugins/text/model/text_content_codec.hpp"

namespace {

using namespace text_test;
using nlohmann::json;
namespace pt = quillmere::plugins::text;

// Clears layout_dirty after filling the box, so a flag seen later can only come from the call
// under test. The box is left out of editing, which selects the whole-box behaviour until select()
// is called.
TextBoxContent box_of(Blocks blocks) {
  TextBoxContent box(200.0f);
  box.blocks = std::move(blocks);
  box.layout_dirty = false;
  return box;
}

// Offsets are bytes into the flattened text, not characters. Equal offsets make a caret, and the
// anchor may lie after the focus, as in a selection dragged backwards.
void select(TextBoxContent& box, std::uint64_t anchor, std::uint64_t focus) {
  box.is_editing = true;
  box.anchor = {anchor, true};
  box.focus = {focus, true};
}

// Passes the address of the value, so a JSON null still arrives as a present value. The overload
// below passes no value at all, and the two cases can end differently.
bool apply(TextBoxContent& box, std::string_view name, const json& value) {
  return pt::apply_text_property(box, name, &value);
}

bool apply(TextBoxContent& box, std::string_view name) { return pt::apply_text_property(box, name, nullptr); }

// Compares blocks through their JSON form, which shows span boundaries as well as text and style.
// Tests can therefore tell merged spans from spans that were only restyled.
json blocks_json(const TextBoxContent& box) { return quillmere::core::text::blocks_to_json(box.blocks); }

// The whole box as stored, for checking that a refused change wrote nothing.
std::string stored(const TextBoxContent& box) {
  // The three flags get letters of their own, so flipping one changes the string whatever the JSON
  // holds. Comparing two such strings covers blocks, settings and flags in one check.
  return quillmere::plugins::text::text_content_to_json(box, 0.0f, 0.0f, 0).dump() + (box.layout_dirty ? "d" : "") +
         (box.js_editing ? "j" : "") + (box.is_editing ? "e" : "");
}

TEST(TextFlags, WholeBoxTogglesByWhetherEverySpanHasTheFlag) {
  // All three spans are bold, across a paragraph and a list, so the toggle clears the flag
  // everywhere.
  auto all_bold = box_of({para({bold("a"), bold("b")}), bullets({item({bold("c")})})});
  EXPECT_TRUE(apply(all_bold, "bold"));
  EXPECT_TRUE(all_bold.layout_dirty);
  // Spans keep their boundaries: only the flag changes.
  EXPECT_EQ(blocks_json(all_bold), blocks_json(box_of({para({plain("a"), plain("b")}), bullets({item({plain("c")})})})));

  // One span without the flag is enough to turn the toggle into "set": "b" becomes bold and "a"
  // stays bold.
  auto mixed = box_of({para({bold("a"), plain("b")})});
  EXPECT_TRUE(apply(mixed, "bold"));
  EXPECT_EQ(blocks_json(mixed), blocks_json(box_of({para({bold("a"), bold("b")})})));

  // With no spans to change the call still succeeds, and it must not create a block.
  auto empty = box_of({});
  EXPECT_TRUE(apply(empty, "underline"));
  EXPECT_TRUE(empty.blocks.empty());
}

TEST(TextFlags, TypingStyleIsTheBaseStyleInverted) {
  auto box = box_of({para({italic("abc")})});
  select(box, 1, 1);
  // No typing style exists yet, so the first toggle starts from the italic text at the caret and
  // stores that style with italic off. The second toggle starts from the stored typing style and
  // turns italic on again. The text itself keeps its style throughout.
  EXPECT_TRUE(apply(box, "italic"));
  ASSERT_TRUE(box.typing_style);
  EXPECT_EQ(*box.typing_style, SpanStyle{});
  EXPECT_TRUE(apply(box, "italic"));
  EXPECT_EQ(*box.typing_style, italic_style());
  EXPECT_EQ(blocks_json(box), blocks_json(box_of({para({italic("abc")})})));
}

TEST(TextFlags, SelectionSetsWhenAnyRunLacksTheFlagAndTouchesNothingOutside) {
  // Byte offsets here are x0 x1 a2 b3 c4 d5, and the end of a selection is exclusive. The range 3
  // to 5 is thus "bc", whose "c" lacks bold, so the flag is set on both.
  auto box = box_of({para({plain("xx"), bold("ab"), plain("cd"), plain("")})});
  select(box, 5, 3);  // "b" and "c": one bold run, one plain run
  EXPECT_TRUE(apply(box, "bold"));
  // A selection edit also tidies the spans: "b" and "c" join the already bold "a" as "abc", and
  // the empty span disappears. A whole-box toggle, by contrast, keeps its boundaries.
  EXPECT_EQ(blocks_json(box), blocks_json(box_of({para({plain("xx"), bold("abc"), plain("d")})})));

  select(box, 2, 5);  // now all bold: cleared
  EXPECT_TRUE(apply(box, "bold"));
  // Once bold is cleared from "abc" all the text has one style, so the pieces merge into a single
  // span.
  EXPECT_EQ(blocks_json(box), blocks_json(box_of({para({plain("xxabcd")})})));

  // The error mark goes through the same named toggle as bold.
  auto error = box_of({para({plain("word")})});
  select(error, 0, 4);
  EXPECT_TRUE(apply(error, "error"));
  EXPECT_TRUE(quillmere::core::text::flatten_text_runs(error.blocks).front().style.error);
}

TEST(TextFont, EveryStateSetsTheBoxFontAndClearsThePendingOne) {
  SpanStyle lobster;
  lobster.font_id = "lobster";
  // The span carries a font of its own. A whole-box change must drop it, or "ab" would go on
  // showing lobster while the box says "x".
  auto whole = box_of({para({TextSpan::with_style("ab", lobster)})});
  whole.pending_font_id = "later";
  EXPECT_TRUE(apply(whole, "font", json{{"fontId", "x"}}));
  EXPECT_EQ(whole.font_id, "x");
  EXPECT_FALSE(whole.pending_font_id);
  EXPECT_EQ(blocks_json(whole), blocks_json(box_of({para({plain("ab")})})));

  auto selected = box_of({para({plain("abcd")})});
  selected.pending_font_id = "later";
  // Bytes 1 to 3 are "bc". Only these get a font of their own, yet the box font changes too and
  // the pending font is dropped.
  select(selected, 1, 3);
  EXPECT_TRUE(apply(selected, "font", json{{"fontId", "x"}}));
  SpanStyle x;
  x.font_id = "x";
  EXPECT_EQ(blocks_json(selected),
            blocks_json(box_of({para({plain("a"), TextSpan::with_style("bc", x), plain("d")})})));
  EXPECT_EQ(selected.font_id, "x");
  EXPECT_FALSE(selected.pending_font_id);

  auto typing = box_of({para({plain("ab")})});
  // A bare caret sends the font to the typing style, for the text typed next.
  select(typing, 1, 1);
  EXPECT_TRUE(apply(typing, "font", json{{"fontId", "x"}}));
  EXPECT_EQ(typing.typing_style->font_id, "x");

  // A font id that is not a string is refused.
  EXPECT_FALSE(apply(typing, "font", json{{"fontId", 3}}));
}

TEST(TextFontSize, BaseScopeSelectionAndBox) {
  SpanStyle sized;
  sized.font_size = 40.0f;
  auto base = box_of({para({TextSpan::with_style("ab", sized), plain("c")})});
  base.auto_fit = AutoFit::ShrinkToFit;
  base.auto_fit_wrap_width = 100.0f;
  // The selection covers "ab", but the "base" scope overrides it: the size goes to the box and the
  // span's own 40 is removed.
  select(base, 0, 2);
  EXPECT_TRUE(apply(base, "fontSize", json{{"size", 24}, {"scope", "base"}}));
  EXPECT_EQ(base.font_size, 24.0f);
  // The effective size must follow the base size at once, and auto-fit is switched off together
  // with its wrap width, so that fitting does not replace the size just chosen.
  EXPECT_EQ(base.effective_font_size, 24.0f);
  EXPECT_EQ(base.auto_fit, AutoFit::None);
  EXPECT_FALSE(base.auto_fit_wrap_width);
  // Both spans now have the same style but stay separate, because this path does not merge them.
  EXPECT_EQ(blocks_json(base), blocks_json(box_of({para({plain("ab"), plain("c")})})));

  auto selected = box_of({para({plain("abc")})});
  select(selected, 1, 2);
  EXPECT_TRUE(apply(selected, "fontSize", json{{"size", 24}}));
  // A size given to a selection lives on the span alone. The box keeps its default of 16, and only
  // "b" gets 24.
  EXPECT_EQ(selected.font_size, 16.0f);
  SpanStyle s24;
  s24.font_size = 24.0f;
  EXPECT_EQ(blocks_json(selected),
            blocks_json(box_of({para({plain("a"), TextSpan::with_style("b", s24), plain("c")})})));

  auto whole = box_of({para({TextSpan::with_style("ab", sized)})});
  whole.auto_fit = AutoFit::ShrinkToFit;
  EXPECT_TRUE(apply(whole, "fontSize", json{{"size", 30}}));
  EXPECT_EQ(whole.effective_font_size, 30.0f);
  EXPECT_EQ(whole.auto_fit, AutoFit::None);
  // Without the "base" scope a whole-box size leaves span sizes alone: the box goes to 30 while
  // "ab" keeps its own 40. This differs from the font property, which removes span fonts.
  EXPECT_EQ(quillmere::core::text::flatten_text_runs(whole.blocks).front().style.font_size, 40.0f);
}

TEST(TextFontSize, AnUnusableSizeChangesNothing) {
  // The refused sizes are zero, a negative number, a number far too large for a float, a string
  // and a missing key. 1e300 is finite as a double but has no finite float value, so the check has
  // to hold for the narrowed number.
  for (const auto& value : {json{{"size", 0}}, json{{"size", -3}}, json{{"size", 1e300}}, json{{"size", "12"}},
                            json::object()}) {
    auto box = box_of({para({plain("abc")})});
    select(box, 0, 3);
    // Taken after select(), so the snapshot includes the editing flag and the later comparison
    // sees only what the call did.
    const auto before = stored(box);
    EXPECT_FALSE(apply(box, "fontSize", value)) << value;
    EXPECT_EQ(stored(box), before) << value;
  }
}

TEST(TextLineHeight, ClampedAndRefusedWhenNotAFiniteNumber) {
  struct Case {
    json value;
    bool applied;
    float expected;
  };
  // Usable numbers are clamped to the range 0.8 to 3.0: 5 becomes 3.0 and 0.5 becomes 0.8. A
  // string or a number that overflows a float is refused instead of clamped, and the default of
  // 1.2 stays.
  const Case cases[] = {{json{{"value", 5}}, true, 3.0f},
                        {json{{"value", 0.5}}, true, 0.8f},
                        {json{{"value", 1.5}}, true, 1.5f},
                        {json{{"value", "2"}}, false, 1.2f},
                        {json{{"value", 1e300}}, false, 1.2f}};
  for (const auto& c : cases) {
    auto box = box_of({para({plain("a")})});
    EXPECT_EQ(apply(box, "lineHeight", c.value), c.applied) << c.value;
    EXPECT_FLOAT_EQ(box.line_height, c.expected) << c.value;
    // Layout is marked stale exactly when the value was accepted.
    EXPECT_EQ(box.layout_dirty, c.applied);
  }
}

TEST(TextColour, ValuesAndClearing) {
  auto box = box_of({para({plain("ab")})});
  // Three components are too few, a missing "color" key is not a request to clear, and a colour
  // name is not understood. None of these may mark the layout dirty.
  EXPECT_FALSE(apply(box, "textColor", json{{"color", {1, 0, 0}}}));
  EXPECT_FALSE(apply(box, "textColor", json::object()));
  EXPECT_FALSE(apply(box, "textColor", json{{"color", "red"}}));
  EXPECT_FALSE(box.layout_dirty);

  // Only the length of the array is strict. An entry that is not a number takes its default, 0 for
  // a colour channel and 1 for alpha, and entries past the fourth are ignored, so {1, "g", 0, "x",
  // 7} reads as {1, 0, 0, 1}.
  EXPECT_TRUE(apply(box, "textColor", json{{"color", {1, "g", 0, "x", 7}}}));
  EXPECT_EQ(box.color, (Color{1, 0, 0, 1}));
  // A whole-box text colour is written to the box and to the spans as well, so clearing it has to
  // undo both.
  EXPECT_EQ(quillmere::core::text::flatten_text_runs(box.blocks).front().style.color, (Color{1, 0, 0, 1}));

  // No value at all clears the colour, unlike the empty object above: the box returns to the
  // default and the spans lose their own colour.
  EXPECT_TRUE(pt::apply_text_property(box, "textColor", nullptr));
  EXPECT_EQ(box.color, default_text_color);
  EXPECT_FALSE(quillmere::core::text::flatten_text_runs(box.blocks).front().style.color);

  EXPECT_TRUE(apply(box, "bgColor", json{{"color", {0, 0, 1, 0.5}}}));
  EXPECT_EQ(quillmere::core::text::flatten_text_runs(box.blocks).front().style.bg_color, (Color{0, 0, 1, 0.5f}));
  // The background is kept on the spans only, so the text colour of the box must not move.
  EXPECT_EQ(box.color, default_text_color);
  EXPECT_TRUE(apply(box, "bgColor", json{{"color", nullptr}}));
  EXPECT_FALSE(quillmere::core::text::flatten_text_runs(box.blocks).front().style.bg_color);
}

TEST(TextColour, TypingStyleAndSelection) {
  auto typing = box_of({para({plain("ab")})});
  select(typing, 1, 1);
  // At a caret the colour waits in the typing style.
  EXPECT_TRUE(apply(typing, "bgColor", json{{"color", {1, 1, 0, 1}}}));
  EXPECT_EQ(typing.typing_style->bg_color, (Color{1, 1, 0, 1}));

  auto selected = box_of({para({plain("abc")})});
  select(selected, 0, 1);
  EXPECT_TRUE(apply(selected, "textColor", json{{"color", {0, 1, 0, 1}}}));
  const auto runs = quillmere::core::text::flatten_text_runs(selected.blocks);
  // Colouring byte 0 to 1 splits "abc" into "a" and "bc". The box colour stays at its default
  // because only part of the text was changed.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].style.color, (Color{0, 1, 0, 1}));
  EXPECT_FALSE(runs[1].style.color);
  EXPECT_EQ(selected.color, default_text_color);
}

TEST(TextFill, SetClearAndRefuse) {
  auto box = box_of({para({plain("a")})});
  EXPECT_TRUE(apply(box, "fillColor", json{{"color", {1, 1, 1, 1}}}));
  EXPECT_EQ(box.fill_color, (Color{1, 1, 1, 1}));
  // An object without "color" and an array of two numbers are refused, and the fill set before
  // must survive both.
  EXPECT_FALSE(apply(box, "fillColor", json{{"other", 1}}));
  EXPECT_FALSE(apply(box, "fillColor", json{{"color", {1, 1}}}));
  EXPECT_TRUE(box.fill_color);
  // A JSON null as the value itself clears the fill.
  EXPECT_TRUE(apply(box, "fillColor", json(nullptr)));
  EXPECT_FALSE(box.fill_color);
}

TEST(TextAlignment, NamesMapOntoTheEnumerations) {
  struct Case {
    std::string name;
    std::string value;
    int expected;
  };
  // The expected numbers are enumerator values. "middle" and "center" mean the same vertically,
  // and an unknown word such as "justify" or "baseline" is accepted and falls back to 0.
  const Case cases[] = {{"alignment", "center", 1},    {"alignment", "right", 2},      {"alignment", "justify", 0},
                        {"verticalAlign", "middle", 1}, {"verticalAlign", "center", 1}, {"verticalAlign", "bottom", 2},
                        {"verticalAlign", "baseline", 0}};
  for (const auto& c : cases) {
    auto box = box_of({para({plain("a")})});
    // Both fields start at a value other than 0, so a case that expects 0 proves that the field
    // was really written.
    box.alignment = TextAlign::Right;
    box.vertical_align = VerticalAlign::Bottom;
    ASSERT_TRUE(apply(box, c.name, json{{"value", c.value}}));
    const int got = c.name == "alignment" ? static_cast<int>(box.alignment) : static_cast<int>(box.vertical_align);
    EXPECT_EQ(got, c.expected) << c.name << " " << c.value;
  }
  auto box = box_of({});
  // The fallback is for unknown words only: a number or a missing value is refused.
  EXPECT_FALSE(apply(box, "alignment", json{{"value", 1}}));
  EXPECT_FALSE(apply(box, "verticalAlign", json::object()));
}

TEST(TextRotation, DegreesToRadiansWithTheNoChangeEpsilon) {
  auto box = box_of({para({plain("a")})});
  EXPECT_TRUE(apply(box, "textRotation", json{{"value", 90}}));
  // Compared exactly, not approximately: the conversion is a single float multiplication by this
  // constant, and another constant or double arithmetic could give a different last bit.
  EXPECT_EQ(box.text_rotation, 90.0f * 0.017453292f);
  EXPECT_EQ(box.text_rotation, 1.5707964f);
  box.layout_dirty = false;
  EXPECT_FALSE(apply(box, "textRotation", json{{"value", 90}}));
  // A turn too small to matter counts as no change: 0.004 degrees is about 0.00007 radians and is
  // refused, while 0.01 degrees, about 0.00017 radians, is applied. The refusal also spares a new
  // layout.
  EXPECT_FALSE(apply(box, "textRotation", json{{"value", 90.004}}));
  EXPECT_FALSE(box.layout_dirty);
  EXPECT_TRUE(apply(box, "textRotation", json{{"value", 90.01}}));
  EXPECT_FALSE(apply(box, "textRotation", json{{"value", "90"}}));
}

TEST(TextLists, WholeBoxWrapsOrUnwraps) {
  // Every block is already a bullet list, so the toggle unwraps them all into paragraphs, and the
  // level of 1 given to the first item is lost.
  auto lists = box_of({bullets({item({plain("a")}, 1)}), bullets({item({plain("b")})})});
  EXPECT_TRUE(apply(lists, "bulletList"));
  EXPECT_EQ(blocks_json(lists), blocks_json(box_of({para({plain("a")}), para({plain("b")})})));

  // One block of another kind makes the toggle wrap instead. The three blocks end up in a single
  // list, and the numbered item keeps its level of 2.
  auto mixed = box_of({para({plain("a")}), para({plain("b")}), numbers({item({plain("c")}, 2)})});
  EXPECT_TRUE(apply(mixed, "bulletList"));
  EXPECT_EQ(blocks_json(mixed),
            blocks_json(box_of({bullets({item({plain("a")}), item({plain("b")}), item({plain("c")}, 2)})})));

  auto empty = box_of({});
  EXPECT_TRUE(apply(empty, "numberedList"));
  EXPECT_TRUE(empty.blocks.empty());
}

TEST(TextLists, SelectionConvertsOnlyTheTouchedBlocksAndKeepsTheCaretOnACharacter) {
  auto box = box_of({para({plain("one")}), para({plain("two")}), para({plain("три")})});
  // Blocks are joined by one byte in the flattened text, so "two" starts at 4 and the range 5 to 6
  // is its "w". Touching one letter is enough to convert the whole block.
  select(box, 5, 6);  // inside "two"
  EXPECT_TRUE(apply(box, "numberedList"));
  EXPECT_EQ(blocks_json(box),
            blocks_json(box_of({para({plain("one")}), numbers({item({plain("two")})}), para({plain("три")})})));
  // "1. " was added: the caret collapses onto the old focus.
  EXPECT_EQ(box.anchor.offset, 6u);
  EXPECT_EQ(box.focus.offset, 6u);

  // A focus that lands inside a two-byte letter after markers go away moves down onto its start.
  auto cyrillic = box_of({bullets({item({plain("жж")})})});
  select(cyrillic, 0, 0);
  cyrillic.focus = {7, true};  // "• " is 4 bytes, then ж ж: offset 7 is mid-letter once the marker goes
  cyrillic.anchor = cyrillic.focus;
  EXPECT_TRUE(apply(cyrillic, "bulletList"));
  EXPECT_EQ(quillmere::core::text::blocks_to_plain_text(cyrillic.blocks), "жж");
  // Without the marker the text is only 4 bytes long, so the old offset of 7 is past the end and
  // comes down to 4.
  EXPECT_EQ(cyrillic.focus.offset, 4u);
  EXPECT_EQ(cyrillic.anchor, cyrillic.focus);
}

TEST(TextExternalEditor, StartingTwiceMarksLayoutOnce) {
  auto box = box_of({para({plain("a")})});
  box.rich_content_replaced = true;
  // The outside editor uses its own flag and does not switch on is_editing. Starting it also
  // forgets an earlier content replacement.
  EXPECT_TRUE(apply(box, "startJsEditing"));
  EXPECT_TRUE(box.js_editing);
  EXPECT_TRUE(box.selection_dirty);
  EXPECT_TRUE(box.layout_dirty);
  EXPECT_FALSE(box.rich_content_replaced);
  EXPECT_FALSE(box.is_editing);
  box.layout_dirty = false;
  // A repeated start is accepted but changes nothing, so it must not ask for another layout.
  EXPECT_TRUE(apply(box, "startJsEditing"));
  EXPECT_FALSE(box.layout_dirty);
}

TEST(TextExternalEditor, SetRichContentReplacesAndEndsEditing) {
  auto box = box_of({para({plain("old")})});
  select(box, 1, 2);
  box.js_editing = true;
  box.typing_style = bold_style();
  box.auto_fit = AutoFit::ShrinkToFit;
  // The input mixes good and broken blocks. A block without a type is read as a paragraph, the
  // bare 7 becomes an empty paragraph, an empty "items" array gives an empty list, and a list
  // without "items" gets one empty item.
  const auto value = json::parse(R"({"blocks": [
      {"type": "paragraph", "spans": [{"text": "hi", "style": {"bold": true}}]},
      {"type": "bulletList", "items": [{"spans": [{"text": "x"}]}, {"spans": [{"text": "y"}]}]},
      {"type": "numberedList", "items": []},
      {"type": "numberedList"},
      {"spans": [{"text": "z"}]}, 7],
      "fontSize": 22, "disableAutoFit": true, "modelLineHeight": 9})");
  EXPECT_TRUE(apply(box, "setRichContent", value));
  EXPECT_EQ(blocks_json(box), blocks_json(box_of({para({bold("hi")}), bullets({item({plain("x")}), item({plain("y")})}),
                                                  numbers({}), numbers({item({plain("")})}), para({plain("z")}),
                                                  para({plain("")})})));
  // Replacing the content ends both kinds of editing and drops the caret position and typing
  // style, which belonged to the old text.
  EXPECT_FALSE(box.is_editing);
  EXPECT_FALSE(box.js_editing);
  EXPECT_TRUE(box.rich_content_replaced);
  EXPECT_EQ(box.focus.offset, 0u);
  EXPECT_EQ(box.anchor.offset, 0u);
  EXPECT_FALSE(box.typing_style);
  EXPECT_EQ(box.effective_font_size, 22.0f);
  EXPECT_EQ(box.auto_fit, AutoFit::None);
  // The line height of 9 is clamped to 3.0, just as in the lineHeight property.
  EXPECT_EQ(box.line_height, 3.0f);
  EXPECT_TRUE(box.layout_dirty);

  auto emptied = box_of({para({plain("old")})});
  EXPECT_TRUE(apply(emptied, "setRichContent", json{{"blocks", json::array()}}));
  // An empty block array still leaves one empty paragraph in the box.
  EXPECT_EQ(blocks_json(emptied), blocks_json(box_of({para({plain("")})})));
}

TEST(TextExternalEditor, LiveUpdateKeepsTheCaretInsideTheNewText) {
  auto box = box_of({para({plain("a long old text")})});
  select(box, 12, 12);
  const auto value = json::parse(R"({"blocks": [{"spans": [{"text": "жук"}]}]})");
  EXPECT_TRUE(apply(box, "updateJsRichContent", value));
  // Unlike setRichContent, a live update keeps the editing state and turns the outside editor's
  // flag on.
  EXPECT_TRUE(box.is_editing);
  EXPECT_TRUE(box.js_editing);
  EXPECT_TRUE(box.selection_dirty);
  // "жук" is three letters of two bytes each, so the caret at 12 is pulled back to 6, the end of
  // the new text.
  EXPECT_EQ(box.focus.offset, 6u);

  select(box, 3, 3);  // inside "у"
  EXPECT_TRUE(apply(box, "updateJsRichContent", value));
  // The second letter occupies bytes 2 and 3, so offset 3 would split it and moves down to 2.
  EXPECT_EQ(box.focus.offset, 2u);
  EXPECT_EQ(box.anchor.offset, 2u);
}

TEST(TextExternalEditor, UnusableRichContentLeavesTheBoxByteIdentical) {
  // Several inputs pair a bad part with usable ones, such as a valid line height without blocks.
  // All parts have to be checked before the first is written, or the box would be left half
  // changed.
  const json values[] = {json::parse(R"({"modelLineHeight": 2, "disableAutoFit": true})"),
                         json::parse(R"({"blocks": {}, "modelLineHeight": 2})"),
                         json::parse(R"({"blocks": [], "fontSize": 0})"),
                         json::parse(R"({"blocks": [], "fontSize": -4})"),
                         json::parse(R"({"blocks": [], "modelLineHeight": 1e300})"), json(5)};
  for (const auto& value : values) {
    auto box = box_of({para({plain("keep")})});
    box.auto_fit = AutoFit::ShrinkToFit;
    const auto before = stored(box);
    EXPECT_FALSE(apply(box, "updateJsRichContent", value)) << value;
    EXPECT_EQ(stored(box), before) << value;
  }
  auto box = box_of({});
  // Rich content has no "clear" meaning, so a call without a value is refused.
  EXPECT_FALSE(apply(box, "setRichContent"));
}

TEST(TextProperties, UnknownNamesChangeNothing) {
  auto box = box_of({para({plain("a")})});
  const auto before = stored(box);
  // Names are matched exactly, so the capital letter makes this an unknown property.
  EXPECT_FALSE(apply(box, "Bold"));
  EXPECT_FALSE(apply(box, "weight", json{{"value", 700}}));
  EXPECT_EQ(stored(box), before);
}

TEST(RestyleFromStart, PaintsTheStartAndNothingForZero) {
  auto box = box_of({para({plain("title")})});
  // Works directly on the blocks and needs no caret or selection. A length of 0 must not even
  // split the first span.
  pt::restyle_text_from_start(box.blocks, 0, Color{1, 0, 0, 1});
  EXPECT_EQ(blocks_json(box), blocks_json(box_of({para({plain("title")})})));
  pt::restyle_text_from_start(box.blocks, 3, Color{1, 0, 0, 1});
  const auto runs = quillmere::core::text::flatten_text_runs(box.blocks);
  ASSERT_EQ(runs.size(), 2u);
  // The run end is exclusive: bytes 0 to 3 are "tit", and "le" keeps no background.
  EXPECT_EQ(runs[0].end, 3u);
  EXPECT_EQ(runs[0].style.bg_color, (Color{1, 0, 0, 1}));
  EXPECT_FALSE(runs[1].style.bg_color);
}

}  // namespace
