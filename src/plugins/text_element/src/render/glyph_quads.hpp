#pragma once

// Glyph geometry of the two halves: every TextDrawRecord of a half becomes six SDF vertices or one vector
// instance per glyph in the array of the font face that draws it, and each font's array goes to its GPU
// buffer. Positions are in the element's local space; the per-element transform places them in the world.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmere/plugins/text_element/render/text_element_renderer.hpp"

namespace quillmere::plugins::text_element {

enum class TextHalf { sdf, vector };

// A synthesised bold thickens SDF glyphs by this weight; a synthesised italic slants vector glyphs by this
// skew.
inline constexpr float synthesised_bold_weight = 0.2f;
inline constexpr float synthesised_italic_skew = 0.2f;
// A character without a vector glyph still takes this much of the font size.
inline constexpr float missing_vector_glyph_advance = 0.3f;
// The least capacity the per-font buffers are made with when they grow.
inline constexpr std::uint32_t sdf_vertex_minimum = 1024;
inline constexpr std::uint32_t vector_instance_minimum = 256;

// Every code point of one or two UTF-8 bytes is looked up in each SDF font's dense table.
inline constexpr char32_t glyph_table_size = 0x800;
// Every code point of one or two UTF-8 bytes is looked up in each vector font's dense table.
inline constexpr char32_t vector_glyph_table_size = 0x800;

// Fills the font's dense glyph table from its atlas.
void fill_glyph_table(SdfFontGpu& font);
void fill_glyph_table(VectorFontGpu& font);

// One face to try for a requested style: the key, and whether drawing with it synthesises the half's
// missing style (bold in the SDF half, italic in the vector half).
struct FaceTry {
  std::string_view font_id;
  text::FontStyle style = text::FontStyle::Regular;
  bool synthesised = false;
};

struct FaceTries {
  std::array<FaceTry, 6> tries;
  std::size_t count = 0;
};

// In order: the requested style; for bold italic, Bold then Italic; the font's Regular; then the default
// font's requested style and its Regular.
FaceTries face_tries(TextHalf half, std::string_view font_id, bool bold, bool italic, std::string_view default_font_id);

// The first face of face_tries that `fonts` holds, with its synthesis flag; none when it holds none.
template <typename FontMap>
auto select_face(FontMap& fonts, TextHalf half, std::string_view font_id, bool bold, bool italic,
                 std::string_view default_font_id) -> std::optional<std::pair<decltype(fonts.begin()), bool>> {
  const FaceTries faces = face_tries(half, font_id, bold, italic, default_font_id);
  for (std::size_t i = 0; i < faces.count; ++i) {
    const FaceTry& face = faces.tries[i];
    if (auto found = fonts.find(text::FontKeyView(face.font_id, face.style)); found != fonts.end()) {
      return std::pair{found, face.synthesised};
    }
  }
  return std::nullopt;
}

// Appends the glyphs of every record to the array of its face and sets the entity's range when it drew
// anything. The arrays are not emptied first. `fonts` maps an unlisted or failed font id to the one it is
// drawn with; a face whose scale is 0 (no usable cap height or units per em) draws nothing.
void generate_sdf_vertices(SdfTextRenderer& half, const text::FontLoader& fonts);
void generate_vector_instances(VectorTextRenderer& half, const text::FontLoader& fonts);

// A stretch of a font's array whose contents changed since the buffer was written: [start, end).
struct GlyphSpan {
  FontKey font;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// Lays out the records of `entities` after what the arrays hold, leaving every other text's glyphs where
// they are. A text whose new glyphs are as many as its range holds, in the same face, is written over that
// range; any other text that had a range has it zeroed (quads of no area, which draw nothing) and takes a
// new range at its face's end. Entities without a record are passed over; a transform slot missing from
// the table counts as slot 0. Every stretch written goes to `changed`; the answer is how many zeroed
// glyphs were left behind.
std::size_t append_sdf_vertices(SdfTextRenderer& half, const text::FontLoader& fonts,
                                std::span<const core::Entity> entities, std::vector<GlyphSpan>& changed);
std::size_t append_vector_instances(VectorTextRenderer& half, const text::FontLoader& fonts,
                                    std::span<const core::Entity> entities, std::vector<GlyphSpan>& changed);

// Writes the changed stretches of each font's array into its buffer, those that touch or overlap as one
// write; a buffer too small for its array is replaced and written whole, as by upload_sdf_vertices.
gpu::Result<void> upload_sdf_spans(SdfTextRenderer& half, std::span<const GlyphSpan> changed, gpu::Device& device,
                                   gpu::Queue& queue);
gpu::Result<void> upload_vector_spans(VectorTextRenderer& half, std::span<const GlyphSpan> changed,
                                      gpu::Device& device, gpu::Queue& queue);

// Writes every non-empty font array into its buffer from offset 0, first replacing a buffer too small
// with one of max(minimum, 2 x count) records. Every font is tried; the first failure is returned.
gpu::Result<void> upload_sdf_vertices(SdfTextRenderer& half, gpu::Device& device, gpu::Queue& queue);
gpu::Result<void> upload_vector_instances(VectorTextRenderer& half, gpu::Device& device, gpu::Queue& queue);

}  // namespace quillmere::plugins::text_element
