/*
 * Reads the text of a whole Lottie file into a LottieAnimation. The text is first parsed into a
 * node tree, then the animation table is applied to its root; from there the asset and layer lists
 * are read, each entry by its own table. Layers of the document and layers of an asset go through
 * the same read_lottie_layer, so both follow the same rules. The tables are constant and hold no
 * state between calls, and the first fault ends the whole reading.
 */
#include "document/read/document.hpp"

#include <utility>

#include "document/read/record_reader.hpp"

namespace quillmere::plugins::animation::lottie {
namespace {

using enum FieldPresence;

// Fixes the inner reader, giving the two-argument form that store_field calls. The two wrappers
// below do the same for their types.
LottieRead<std::optional<bool>> read_optional_flag(const Document& document, const Node& node) {
  return read_optional(document, node, read_flag);
}

LottieRead<std::optional<std::uint32_t>> read_optional_u32(const Document& document, const Node& node) {
  return read_optional(document, node, read_u32);
}

LottieRead<std::optional<float>> read_optional_f32(const Document& document, const Node& node) {
  return read_optional(document, node, read_f32);
}

LottieRead<std::vector<LottieLayer>> read_layer_list(const Document& document, const Node& node) {
  return read_list<LottieLayer>(document, node, read_lottie_layer);
}

// The order serves the array form and decides which missing field is named first: an object with
// neither "ty" nor "ks" reports "ty". Since the last field is optional, not defaulted, a layer
// written as an array must hold all 21 values. An empty object is enough for "ks".
constexpr RecordTable<LottieLayer, 21> lottie_layer_table{
    "LottieLayer",
    {{
        {"ddd", Defaulted, store_field<&LottieLayer::ddd, read_i32>},
        {"ind", Defaulted, store_field<&LottieLayer::ind, read_u32>},
        {"ty", Required, store_field<&LottieLayer::ty, read_i32>},
        {"nm", Defaulted, store_field<&LottieLayer::nm, read_text>},
        {"hd", Optional, store_field<&LottieLayer::hd, read_optional_flag>},
        {"parent", Optional, store_field<&LottieLayer::parent, read_optional_u32>},
        {"sr", Defaulted, store_field<&LottieLayer::sr, read_f32>},
        {"ks", Required, store_field<&LottieLayer::ks, read_lottie_transform>},
        {"ao", Defaulted, store_field<&LottieLayer::ao, read_i32>},
        {"ip", Defaulted, store_field<&LottieLayer::ip, read_f32>},
        {"op", Defaulted, store_field<&LottieLayer::op, read_f32>},
        {"st", Defaulted, store_field<&LottieLayer::st, read_f32>},
        {"bm", Defaulted, store_field<&LottieLayer::bm, read_i32>},
        {"tt", Optional, store_field<&LottieLayer::tt, read_optional_i32>},
        {"td", Optional, store_field<&LottieLayer::td, read_optional_i32>},
        {"tp", Optional, store_field<&LottieLayer::tp, read_optional_u32>},
        {"shapes", Defaulted, store_field<&LottieLayer::shapes, read_shape_list_from_text>},
        {"refId", Optional, store_field<&LottieLayer::refId, read_optional_text>},
        {"sc", Optional, store_field<&LottieLayer::sc, read_optional_text>},
        {"sw", Optional, store_field<&LottieLayer::sw, read_optional_f32>},
        {"sh", Optional, store_field<&LottieLayer::sh, read_optional_f32>},
    }}};

// Only "id" is needed in either form: ["a"] gives an asset without layers, as {"id":"a"} does.
// Keys not listed here are skipped, so an asset of another kind still reads.
constexpr RecordTable<LottieAsset, 2> lottie_asset_table{
    "LottieAsset",
    {{
        {"id", Required, store_field<&LottieAsset::id, read_text>},
        {"layers", Defaulted, store_field<&LottieAsset::layers, read_layer_list>},
    }}};

LottieRead<LottieAsset> read_lottie_asset(const Document& document, const Node& node) {
  return read_record(document, node, lottie_asset_table);
}

LottieRead<std::vector<LottieAsset>> read_asset_list(const Document& document, const Node& node) {
  return read_list<LottieAsset>(document, node, read_lottie_asset);
}

// The six required fields come first, so an array may stop after "h" and leave the other four at
// their initial values; one with five values fails with length 5. Unlike in a layer, "ip" and "op"
// have no fallback here.
constexpr RecordTable<LottieAnimation, 10> lottie_animation_table{
    "LottieAnimation",
    {{
        {"v", Required, store_field<&LottieAnimation::v, read_text>},
        {"fr", Required, store_field<&LottieAnimation::fr, read_f32>},
        {"ip", Required, store_field<&LottieAnimation::ip, read_f32>},
        {"op", Required, store_field<&LottieAnimation::op, read_f32>},
        {"w", Required, store_field<&LottieAnimation::w, read_f32>},
        {"h", Required, store_field<&LottieAnimation::h, read_f32>},
        {"nm", Defaulted, store_field<&LottieAnimation::nm, read_text>},
        {"ddd", Defaulted, store_field<&LottieAnimation::ddd, read_i32>},
        {"assets", Defaulted, store_field<&LottieAnimation::assets, read_asset_list>},
        {"layers", Defaulted, store_field<&LottieAnimation::layers, read_layer_list>},
    }}};

}  // namespace

LottieRead<LottieLayer> read_lottie_layer(const Document& document, const Node& node) {
  return read_record(document, node, lottie_layer_table);
}

LottieRead<LottieAnimation> read_lottie_json(std::string_view text) {
  auto root = core::typed_json::parse(text);
  // A parse failure is the only source of the Syntax kind here; the parser's own message is passed
  // on.
  if (!root) return std::unexpected(LottieReadError{LottieReadErrorKind::Syntax, std::move(root.error())});
  // The tree lives only for this call. The records own their strings, lists and JSON values, so
  // nothing returned points into it.
  const Document document{text, std::move(*root)};
  // In an object, members are read in the order they are written and required ones are checked
  // afterwards, so a malformed value is reported before a missing field.
  return read_record(document, document.root, lottie_animation_table);
}

}  // namespace quillmere::plugins::animation::lottie
