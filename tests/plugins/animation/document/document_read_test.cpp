/*
 * Checks how read_lottie_json turns JSON text into document, layer and asset records, and how it
 * refuses bad text. Each test builds a text, written out or put together from the document_text
 * and layer_text helpers, then looks either at the fields read or at the error returned. Record
 * faults are compared by kind and by message without its position, while malformed text is checked
 * by the start of its message. A fault at any tested depth, even in a shape inside an asset,
 * leaves no document at all.
 */
#include "document/read/document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lottie_test_support.hpp"

namespace quillmere::plugins::animation::lottie {
namespace {

using test::document_text;
using test::ExpectedFault;
using test::layer_text;
using test::layers_document;
using Kind = LottieReadErrorKind;

// Uses ADD_FAILURE because the fatal ASSERT macros need a function returning void. After a failure
// the caller goes on with a default layer, so its later expectations may pass or fail, but the
// test is already marked as failed.
LottieLayer only_layer(const std::string& text) {
  auto document = read_lottie_json(text);
  if (!document) {
    ADD_FAILURE() << document.error().message;
    return {};
  }
  if (document->layers.size() != 1) {
    ADD_FAILURE() << document->layers.size() << " layers";
    return {};
  }
  // The document is local and ends here, so its single layer is moved out instead of copied.
  return std::move(document->layers.front());
}

// The values come without brackets so that a caller chooses the length: adding ", 20" gives the
// full 21 values with sh last, and closing after twenty gives the length fault.
std::string twenty_layer_values() {
  // ddd, ind, ty, nm, hd, parent, sr, ks, ao, ip, op, st, bm, tt, td, tp, shapes, refId, sc, sw
  return R"(0, 3, 1, "solid", false, 1, 1.5, {}, 0, 2, 40, 1, 0, 1, 0, 2, [], null, "#ff0000", 10)";
}

TEST(LottieDocumentRead, TheSixRequiredKeysAreADocument) {
  const auto document = read_lottie_json(R"({"v": "5.7.0", "fr": 29.97, "ip": 0, "op": 90, "w": 512, "h": 512.5})");
  ASSERT_TRUE(document) << document.error().message;
  EXPECT_EQ(document->v, "5.7.0");
  // The field holds the value narrowed to f32, so it must be compared with a float literal; the
  // double 29.97 would not be equal.
  EXPECT_EQ(document->fr, 29.97f);
  EXPECT_EQ(document->op, 90.0f);
  EXPECT_EQ(document->w, 512.0f);
  EXPECT_EQ(document->h, 512.5f);
  EXPECT_EQ(document->nm, "");
  EXPECT_EQ(document->ddd, 0);
  EXPECT_TRUE(document->assets.empty());
  EXPECT_TRUE(document->layers.empty());
}

// The whole record is compared with a default-built one in which only ty is set, so the reader's
// defaults must agree with the struct's own.
TEST(LottieDocumentRead, ALayerOfTypeAndTransformTakesTheDefaults) {
  const LottieLayer layer = only_layer(layers_document({layer_text(4)}));
  LottieLayer expected;
  expected.ty = 4;
  EXPECT_EQ(layer, expected);
  // Written out because the comparison above would still hold if reader and struct both changed to
  // another default.
  EXPECT_EQ(layer.sr, 1.0f);
  // These are optionals, so the test is for presence: a layer with an explicit "hd": false would
  // fail here.
  EXPECT_FALSE(layer.hd || layer.parent || layer.tt || layer.td || layer.tp || layer.refId);
}

TEST(LottieDocumentRead, NullOptionalsAreNone) {
  const LottieLayer layer = only_layer(layers_document({layer_text(
      0, R"("hd": null, "parent": null, "tt": null, "td": null, "tp": null, "refId": null, "sc": null, "sw": null, "sh": null)")}));
  EXPECT_FALSE(layer.hd || layer.parent || layer.tt || layer.td || layer.tp || layer.refId || layer.sc || layer.sw ||
               layer.sh);
  const LottieLayer kept = only_layer(layers_document({layer_text(0, R"("hd": false, "parent": 7, "refId": "comp_1")")}));
  // An empty optional is not equal to false, so this also proves that an explicit false is kept
  // apart from null.
  EXPECT_EQ(kept.hd, false);
  EXPECT_EQ(kept.parent, 7u);
  EXPECT_EQ(kept.refId, "comp_1");
}

TEST(LottieDocumentRead, ArrayFormsTakeValuesByPosition) {
  // The appended 20 is the twenty-first value and lands in sh.
  const LottieLayer layer = only_layer(layers_document({"[" + twenty_layer_values() + ", 20]"}));
  EXPECT_EQ(layer.ind, 3u);
  EXPECT_EQ(layer.ty, 1);
  EXPECT_EQ(layer.nm, "solid");
  EXPECT_EQ(layer.tp, 2u);
  EXPECT_EQ(layer.sc, "#ff0000");
  EXPECT_EQ(layer.sh, 20.0f);

  // Six values are enough, since the four positions after h have defaults.
  const auto document = read_lottie_json(R"(["5.7.0", 30, 0, 60, 100, 100])");
  ASSERT_TRUE(document) << document.error().message;
  EXPECT_EQ(document->w, 100.0f);
  EXPECT_TRUE(document->layers.empty());
  // All ten document positions are filled, with nested records as arrays too: an asset of one
  // value, a layer of 21 and a transform of seven nulls. The eleventh layer value, 9, is op.
  const auto full = read_lottie_json(R"(["5", 30, 0, 60, 100, 100, "n", 0, [["a"]], [[0, 1, 4, "l", null, null, 1, [null, null, null, null, null, null, null], 0, 0, 9, 0, 0, null, null, null, [["zz"]], null, null, null, null]]])");
  ASSERT_TRUE(full) << full.error().message;
  ASSERT_EQ(full->assets.size(), 1u);
  EXPECT_EQ(full->assets[0].id, "a");
  ASSERT_EQ(full->layers.size(), 1u);
  EXPECT_EQ(full->layers[0].op, 9.0f);
  // A shape with an unknown tag keeps its place in the list as ShapeUnknown and is not a fault.
  EXPECT_EQ(full->layers[0].shapes, (std::vector<LottieShape>{LottieShape{ShapeUnknown{}}}));
}

TEST(LottieDocumentRead, AssetsWithoutLayersAreKept) {
  const auto document = read_lottie_json(document_text(
      R"("assets": [{"id": "image_0", "w": 10, "p": "img.png"}, {"id": "comp_0", "layers": [{"ty": 4, "ks": {}}]}])"));
  ASSERT_TRUE(document) << document.error().message;
  ASSERT_EQ(document->assets.size(), 2u);
  // Equality with just an id and no layers shows that the image's w and p are skipped without a
  // trace.
  EXPECT_EQ(document->assets[0], (LottieAsset{"image_0", {}}));
  EXPECT_EQ(document->assets[1].layers.size(), 1u);
}

struct DocumentFault {
  const char* name;
  std::string text;
  ExpectedFault fault;
};

// Among missing fields the first in record order is named: without fr and ip it is fr, and without
// ty and ks it is ty. A layer array needs all 21 positions, so twenty fail although sh may be
// null. An integer out of range, such as parent -1, is InvalidValue, while 1.0 for an integer is
// InvalidType. In "ks twice" the first ks comes from layer_text.
TEST(LottieDocumentRead, FaultsFailTheWholeDocument) {
  const std::vector<DocumentFault> cases = {
      {"no fr and no ip", R"({"v": "5", "op": 60, "w": 1, "h": 1})", {Kind::MissingField, "missing field `fr`"}},
      {"no v", R"({"fr": 30, "ip": 0, "op": 60, "w": 1, "h": 1})", {Kind::MissingField, "missing field `v`"}},
      {"v as a number", R"({"v": 5, "fr": 30, "ip": 0, "op": 60, "w": 1, "h": 1})",
       {Kind::InvalidType, "invalid type: integer `5`, expected a string"}},
      {"w as text", R"({"v": "5", "fr": 30, "ip": 0, "op": 60, "w": "1", "h": 1})",
       {Kind::InvalidType, "invalid type: string \"1\", expected f32"}},
      {"document as text", R"("lottie")", {Kind::InvalidType, "invalid type: string \"lottie\", expected struct LottieAnimation"}},
      {"document array of five", R"(["5", 30, 0, 60, 100])",
       {Kind::InvalidLength, "invalid length 5, expected struct LottieAnimation with 10 elements"}},
      {"document array of eleven", R"(["5", 30, 0, 60, 100, 100, "", 0, [], [], 1])",
       {Kind::InvalidLength, "invalid length 11, expected 10 elements in sequence"}},
      {"layer ind as a float", layers_document({layer_text(4, R"("ind": 1.0)")}),
       {Kind::InvalidType, "invalid type: floating point `1.0`, expected u32"}},
      {"layer without ty", layers_document({R"({"ks": {}, "nm": "x"})"}), {Kind::MissingField, "missing field `ty`"}},
      {"layer without ty and ks", layers_document({R"({})"}), {Kind::MissingField, "missing field `ty`"}},
      {"layer without ks", layers_document({R"({"ty": 4})"}), {Kind::MissingField, "missing field `ks`"}},
      {"hd as a number", layers_document({layer_text(4, R"("hd": 1)")}),
       {Kind::InvalidType, "invalid type: integer `1`, expected a boolean"}},
      {"negative parent", layers_document({layer_text(4, R"("parent": -1)")}),
       {Kind::InvalidValue, "invalid value: integer `-1`, expected u32"}},
      {"layer of twenty values", layers_document({"[" + twenty_layer_values() + "]"}),
       {Kind::InvalidLength, "invalid length 20, expected struct LottieLayer with 21 elements"}},
      {"layer name twice", layers_document({layer_text(4, R"("nm": "a", "nm": "a")")}),
       {Kind::DuplicateField, "duplicate field `nm`"}},
      {"asset without id", document_text(R"("assets": [{"layers": []}])"), {Kind::MissingField, "missing field `id`"}},
      {"layers not a list", document_text(R"("layers": {})"), {Kind::InvalidType, "invalid type: map, expected a sequence"}},
      {"fault in an asset's shape", document_text(R"("assets": [{"id": "c", "layers": [{"ty": 4, "ks": {}, "shapes": [{"ty": "el"}]}]}])"),
       {Kind::MissingField, "missing field `p`"}},
      {"ks twice", layers_document({layer_text(4, R"("ks": [])")}), {Kind::DuplicateField, "duplicate field `ks`"}},
      {"fault in a layer transform", layers_document({R"({"ty": 4, "ks": {"o": 5}})"}),
       {Kind::InvalidType, "invalid type: integer `5`, expected struct AnimatedProperty"}},
      {"shapes with a position tag", layers_document({layer_text(4, R"("shapes": [{"ty": 0}])")}),
       {Kind::InvalidType, "invalid type: integer `0`, expected variant identifier"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const auto document = read_lottie_json(row.text);
    // Must be fatal, because error() may not be called on a result that holds a document. It ends
    // the whole test, so later rows do not run.
    ASSERT_FALSE(document);
    test::expect_fault(document.error(), row.fault);
  }
  // Here the skipped value holds "[}", which is not JSON.
  const auto unknown_twice = read_lottie_json(layers_document({layer_text(4, R"("zz": 1, "zz": {"a": [}]})")}));
  EXPECT_FALSE(unknown_twice) << "malformed text is refused even under a skipped key";
  // The same repeated unknown key with well-formed values is accepted, so the refusal above comes
  // from the syntax; only known keys count as duplicates.
  EXPECT_TRUE(read_lottie_json(layers_document({layer_text(4, R"("zz": 1, "zz": {"a": []})")})));
}

TEST(LottieDocumentRead, TheTextMustBeOneValueNestedWithinTheLimit) {
  struct Case {
    const char* name;
    std::string text;
    // An empty start matches every message, for rows where only the Syntax kind matters.
    const char* message_start;
  };
  // 600 balanced brackets are well-formed JSON, so only their depth can make the reader refuse
  // them.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  // In "malformed before a record fault" the wrong type of v stands earlier in the text than the
  // stray comma, yet Syntax is expected: the text has to parse before records are judged.
  const std::vector<Case> cases = {
      {"second value", document_text() + " {}", "trailing characters at line 1"},
      {"text after the document", document_text() + "\n x", "trailing characters at line 2"},
      {"empty", "", ""},
      {"malformed before a record fault", R"({"v": 5, "fr": [1,]})", ""},
      {"deep nesting under a skipped key", document_text(R"("zz": )" + deep), "recursion limit exceeded at line 1"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const auto document = read_lottie_json(row.text);
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().kind, Kind::Syntax) << document.error().message;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(document.error().message.rfind(row.message_start, 0), 0u) << document.error().message;
  }
  EXPECT_TRUE(read_lottie_json(" \n\t" + document_text() + " \r\n"));
}

}  // namespace
}  // namespace quillmere::plugins::animation::lottie
