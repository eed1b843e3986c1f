#include "render/glyph_quads.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "quillmere/plugins/text/fonts/font_scale.hpp"
#include "quillmere/plugins/text/layout/utf8_walk.hpp"
#include "quillmere/utils/utf8.hpp"

namespace quillmere::plugins::text_element {
namespace {

using text::FontStyle;

// The centre and turn of a record's rotation: a point (x, y) is placed at px + (x - px) c - (y - py) s,
// py + (y - py) c + (x - px) s, about the record's pivot (its origin when it has none).
struct Placement {
  float px = 0.0f;
  float py = 0.0f;
  float c = 1.0f;
  float s = 0.0f;

  explicit Placement(const TextDrawRecord& record)
      : px(record.has_pivot ? record.pivot[0] : record.origin[0]),
        py(record.has_pivot ? record.pivot[1] : record.origin[1]),
        // cos and sin of either zero are 1 and that zero, without the calls.
        c(record.rotation == 0.0f ? 1.0f : std::cos(record.rotation)),
        s(record.rotation == 0.0f ? record.rotation : std::sin(record.rotation)) {}
};

struct VectorGlyph {
  VectorGlyphMetrics metrics;
  VectorGlyphKind kind = VectorGlyphKind::missing;
};

VectorGlyph vector_glyph_of(const text::VectorAtlas& atlas, std::uint32_t index) {
  VectorGlyphMetrics metrics;
  metrics.index[0] = static_cast<float>(index);
  if (index < atlas.bounds.size()) {
    const auto& box = atlas.bounds[index];
    metrics.box[0] = box[0];
    metrics.box[1] = box[3];
    metrics.box[2] = box[2] - box[0];
    metrics.box[3] = box[3] - box[1];
  }
  metrics.half[0] = metrics.box[2] / 2.0f;
  metrics.half[1] = -(metrics.box[3] / 2.0f);
  metrics.advance[0] = index < atlas.advances.size() ? atlas.advances[index] : 0.0f;
  const bool drawn = metrics.box[2] > 0.0f && metrics.box[3] > 0.0f;
  return {metrics, drawn ? VectorGlyphKind::drawn : VectorGlyphKind::blank};
}

// A character past the dense table (or a line feed's own glyph): from the atlas's hash map.
VectorGlyph vector_glyph_of(const text::VectorAtlas& atlas, char32_t c) {
  const auto found = atlas.glyph_index.find(c);
  return found == atlas.glyph_index.end() ? VectorGlyph{} : vector_glyph_of(atlas, found->second);
}

// Four floats in one register. The vector glyph loop works on a glyph's box, centre and instance as whole
// vectors; every lane holds exactly the value the scalar formula gives, in the same order of operations.
using Float4 = float __attribute__((vector_size(16)));
// An instance is three of them: offset and size; index, rotation, skew and slot; colour.
static_assert(offsetof(VectorGlyphInstance, glyph_size) == 8 && offsetof(VectorGlyphInstance, glyph_index) == 16 &&
              offsetof(VectorGlyphInstance, rotation) == 20 && offsetof(VectorGlyphInstance, color) == 32 &&
              sizeof(VectorGlyphInstance) == 48);

Float4 load4(const float* from) {
  Float4 value;
  std::memcpy(&value, from, sizeof value);
  return value;
}

bool drawable_scale(float scale) { return std::isfinite(scale) && scale != 0.0f; }

// The transform slots of texts asked for one after another. Slots are handed out in the order the records
// are walked, so the slot after the previous text's is tried first, against the slot-to-entity table; the
// hash map answers only when that guess fails. A board's texts hash to scattered slots of the map, which
// the glyph writes keep pushing out of the first-level cache, while the guesses read one dense array in
// order.
class SlotFinder {
 public:
  explicit SlotFinder(const TransformBuffers& transforms) : transforms_(transforms) {}

  std::uint32_t operator()(core::Entity entity) {
    const std::vector<core::Entity>& entities = transforms_.slot_entities;
    if (next_ < entities.size() && entities[next_] == entity) return next_++;
    const auto found = transforms_.transform_slots.find(entity);
    if (found == transforms_.transform_slots.end()) return 0;
    next_ = found->second + 1;
    return found->second;
  }

 private:
  const TransformBuffers& transforms_;
  std::uint32_t next_ = 1;
};

std::string_view drawn_font_id(const text::FontLoader& fonts, const TextDrawRecord& record) {
  return fonts.resolve_font_key(record.font_id, FontStyle::Regular).font_id;
}

void set_range(EntityMap<GlyphRange>& ranges, core::Entity entity, const FontKey& face, std::size_t start,
               std::size_t end) {
  if (end <= start) return;
  // Field by field into whatever the slot held, so its font id's storage is reused.
  GlyphRange& range = ranges.overwrite(entity);
  range.font = face;
  range.start = static_cast<std::uint32_t>(start);
  range.end = static_cast<std::uint32_t>(end);
}

SdfGlyphMetrics sdf_glyph_of(const text::SdfAtlas& atlas, const text::SdfGlyph& glyph) {
  const auto& r = glyph.rect;
  SdfGlyphMetrics metrics;
  const float bottom[4] = {r[0], r[3], r[2], r[3]};
  const float top[4] = {r[0], r[1], r[2], r[1]};
  std::copy(std::begin(bottom), std::end(bottom), metrics.tex_bottom);
  std::copy(std::begin(top), std::end(top), metrics.tex_top);
  metrics.left = glyph.bearing_x - atlas.ix;
  metrics.width = r[2] - r[0];
  metrics.advance = glyph.advance_x;
  metrics.kind = SdfGlyphKind::drawn;
  return metrics;
}

// A character past the dense table: the space and the line feed lie inside it, so only the atlas's hash
// map is asked.
[[gnu::noinline]] SdfGlyphMetrics sdf_glyph_of(const text::SdfAtlas& atlas, char32_t c) {
  const auto found = atlas.chars.find(c);
  return found == atlas.chars.end() ? SdfGlyphMetrics{} : sdf_glyph_of(atlas, found->second);
}

// What a record's SDF glyph loop keeps in registers. A glyph's four corners are the lanes (left bottom,
// right bottom, left top, right top) of one vector for x and one for y, each lane placed with the scalar
// formula's operations in its order: (px + (x - px) c) - (y - py) s and (py + (y - py) c) + (x - px) s.
// The y side only changes at a line feed, so a glyph costs the x side alone.
struct SdfRun {
  float unit = 0.0f;  // aspect times scale: atlas units to board units along a line
  float line_advance = 0.0f;
  float origin_x = 0.0f;
  float top_offset = 0.0f;
  float row = 0.0f;
  Float4 px, py, c, s;
  // Per line: (y - py) s, and py + (y - py) c.
  Float4 turned_y_s, placed_y_c;
  // A vertex past its position and texture corner: scale, border, colour, slot, weight, zero padding. Two
  // vertices are 112 bytes, seven vectors: the first's head, `scale_color`, `color_slot`, its padding with
  // the second's position, the second's texture corner with `scale_color`'s first half, `color` and
  // `slot_padding`.
  Float4 scale_color, color_slot, color, slot_padding;

  SdfRun(const TextDrawRecord& record, const text::SdfAtlas& atlas, float n, std::uint32_t slot, float weight) {
    const Placement placement(record);
    unit = atlas.aspect * n;
    line_advance = std::round(n * (atlas.ascent + atlas.descent + atlas.line_gap) + record.line_height);
    origin_x = record.origin[0];
    top_offset = (atlas.ascent + atlas.iy) * n;
    row = atlas.row_height * n;
    // Spread by hand: adding to a zero vector would turn a -0 into +0.
    px = Float4{placement.px, placement.px, placement.px, placement.px};
    py = Float4{placement.py, placement.py, placement.py, placement.py};
    c = Float4{placement.c, placement.c, placement.c, placement.c};
    s = Float4{placement.s, placement.s, placement.s, placement.s};
    const auto& rgba = record.color;
    const float id = std::bit_cast<float>(slot);
    scale_color = Float4{n, atlas.iy, rgba[0], rgba[1]};
    color_slot = Float4{rgba[2], rgba[3], id, weight};
    color = Float4{rgba[0], rgba[1], rgba[2], rgba[3]};
    slot_padding = Float4{id, weight, 0.0f, 0.0f};
  }

  void start_line(float line_y) {
    const float top = line_y - top_offset;
    const float bottom = top + row;
    const Float4 dy = Float4{bottom, bottom, top, top} - py;
    turned_y_s = dy * s;
    placed_y_c = py + dy * c;
  }
};

// Writes two vertices from their heads (position and texture corner) and the record's constant parts.
[[gnu::always_inline]] inline std::byte* write_vertex_pair(std::byte* to, const SdfRun& run, Float4 first, Float4 second) {
  const Float4 zero = {};
  const Float4 padding_position = __builtin_shufflevector(zero, second, 0, 1, 4, 5);
  const Float4 texture_scale = __builtin_shufflevector(second, run.scale_color, 2, 3, 4, 5);
  const Float4 parts[7] = {first, run.scale_color, run.color_slot, padding_position, texture_scale, run.color,
                           run.slot_padding};
  std::memcpy(to, parts, sizeof parts);
  return to + sizeof parts;
}
static_assert(2 * sizeof(SdfVertex) == 7 * sizeof(Float4));

// Writes a drawn glyph's six vertices at `to`: (L,B) (R,B) (L,T), then (L,T) (R,B) (R,T).
[[gnu::always_inline]] inline std::byte* write_sdf_glyph(std::byte* to, const SdfRun& run, const SdfGlyphMetrics& glyph, float x) {
  const float left = x + glyph.left * run.unit;
  const float right = left + glyph.width * run.unit;
  const Float4 corners_x = {left, right, left, right};
  const Float4 dx = corners_x - run.px;
  const Float4 placed_x = (run.px + dx * run.c) - run.turned_y_s;
  const Float4 placed_y = run.placed_y_c + dx * run.s;
  const Float4 bottom = __builtin_shufflevector(placed_x, placed_y, 0, 4, 1, 5);
  const Float4 top = __builtin_shufflevector(placed_x, placed_y, 2, 6, 3, 7);
  const Float4 tex_bottom = load4(glyph.tex_bottom);
  const Float4 tex_top = load4(glyph.tex_top);
  const Float4 left_bottom = __builtin_shufflevector(bottom, tex_bottom, 0, 1, 4, 5);
  const Float4 right_bottom = __builtin_shufflevector(bottom, tex_bottom, 2, 3, 6, 7);
  const Float4 left_top = __builtin_shufflevector(top, tex_top, 0, 1, 4, 5);
  const Float4 right_top = __builtin_shufflevector(top, tex_top, 2, 3, 6, 7);
  to = write_vertex_pair(to, run, left_bottom, right_bottom);
  to = write_vertex_pair(to, run, left_top, left_top);
  return write_vertex_pair(to, run, right_bottom, right_top);
}

// Where a record's SDF glyph walk stands: its pen, the next byte of its text and the next vertex to write.
struct SdfPen {
  float x = 0.0f;
  float line_y = 0.0f;
  std::size_t i = 0;
  std::byte* to = nullptr;
};

// What one character does to the walk.
[[gnu::always_inline]] inline void sdf_step(SdfRun& run, float& x, float& line_y, std::byte*& to, const SdfGlyphMetrics& glyph) {
  switch (glyph.kind) {
    case SdfGlyphKind::drawn:
      to = write_sdf_glyph(to, run, glyph, x);
      [[fallthrough]];
    case SdfGlyphKind::blank:
      x += run.unit * glyph.advance;
      break;
    case SdfGlyphKind::line_feed:
      line_y += run.line_advance;
      x = run.origin_x;
      run.start_line(line_y);
      break;
    case SdfGlyphKind::missing:
      break;
  }
}

// Walks the one- and two-byte characters from the pen's byte up to `end`, from the dense table, and stops
// before any other sequence. It has a function of its own, with the pen in locals, so that no call lies
// inside its loop: across a call the pen would have to live in memory instead of registers.
[[gnu::noinline]] void walk_short_sdf_characters(SdfRun& shared_run, SdfPen& pen, const char* characters,
                                                 std::size_t end, const SdfGlyphMetrics* table) {
  SdfRun run = shared_run;
  float x = pen.x;
  float line_y = pen.line_y;
  std::size_t i = pen.i;
  std::byte* to = pen.to;
  while (i < end) {
    const auto lead = static_cast<unsigned char>(characters[i]);
    if (lead < 0x80) [[likely]] {
      ++i;
      sdf_step(run, x, line_y, to, table[lead]);
      continue;
    }
    const auto second = static_cast<unsigned char>(characters[i + 1]);  // at most the NUL past the end
    if (lead < 0xC2 || lead > 0xDF || !utils::is_utf8_continuation(second)) break;
    i += 2;
    sdf_step(run, x, line_y, to, table[((lead & 0x1Fu) << 6) | (second & 0x3Fu)]);
  }
  shared_run = run;
  pen = SdfPen{x, line_y, i, to};
}

// Bytes of text whose vertices are made room for at once: a bound on what a text reserves beyond what
// it draws.
constexpr std::size_t sdf_room_chunk = 4096;

void append_sdf_glyphs(const TextDrawRecord& record, SdfFontGpu& font, std::uint32_t slot, float weight) {
  const text::SdfAtlas& atlas = font.atlas;
  const float n = text::sdf_units_to_world(atlas, record.font_size) * font.size_ratio;
  if (!drawable_scale(n)) return;
  SdfRun run(record, atlas, n, slot, weight);
  SdfPen pen{record.origin[0], record.origin[1], 0, nullptr};
  run.start_line(pen.line_y);
  const SdfGlyphMetrics* const table = font.glyph_table.data();
  SdfVertexArray& out = font.vertices;
  const char* const characters = record.text.c_str();  // ends in a NUL, which is no continuation byte
  const std::size_t length = record.text.size();
  while (pen.i < length) {
    // Room for every glyph of the next chunk (each takes a byte at least, the last may run three past it),
    // growing by doubling as push_back would. The resize writes nothing (the array's allocator leaves
    // the records as they are); the walk writes the vertices there and the array keeps those it wrote.
    const std::size_t chunk_end = std::min(length, pen.i + sdf_room_chunk);
    const std::size_t room = 6 * (chunk_end - pen.i + 3);
    if (out.capacity() - out.size() < room) out.reserve(std::max(2 * out.capacity(), out.size() + room));
    const std::size_t before = out.size();
    out.resize(before + room);
    auto* const first = reinterpret_cast<std::byte*>(out.data() + before);
    pen.to = first;
    while (true) {
      walk_short_sdf_characters(run, pen, characters, chunk_end, table);
      if (pen.i >= chunk_end) break;
      // Any other sequence: longer, overlong or malformed.
      const auto [c, size] = text::decode_char(record.text, pen.i);
      pen.i += size;
      sdf_step(run, pen.x, pen.line_y, pen.to, c < glyph_table_size ? table[c] : sdf_glyph_of(atlas, c));
    }
    out.resize(before + static_cast<std::size_t>(pen.to - first) / sizeof(SdfVertex));
  }
}

// What a record's glyph loop keeps in registers.
struct VectorRun {
  float b = 0.0f;  // font units to world
  float missing_advance = 0.0f;
  float line_advance = 0.0f;
  Placement placement;
  // Lanes: b left, -(b top), w, h. A negated product equals the product negated, so adding lane 1 is
  // subtracting b top.
  Float4 scale;
  Float4 pivot;
  Float4 color;
  Float4 tail;  // 0 (the glyph index goes here), rotation, skew, slot as bits

  VectorRun(const TextDrawRecord& record, float scale_b, std::uint32_t slot, float skew)
      : b(scale_b),
        missing_advance(missing_vector_glyph_advance * record.font_size),
        line_advance(std::max(record.line_height + record.font_size, 0.0f)),
        placement(record),
        scale{b, -b, b, b},
        pivot{placement.px, placement.py, 0.0f, 0.0f},
        color(load4(record.color.data())),
        tail{0.0f, record.rotation, skew, std::bit_cast<float>(slot)} {}
};

// Whether the record's glyphs may skip the rotation: it does not turn (cos 1, sin 0), b is positive and
// small enough that every drawn glyph's w and h stay above 0 (so the glyph's kind decides), and no pen
// position, centre or offset can overflow. Then (p + d 1) + d' (-0) is p + d exactly: d' 0 is a zero,
// and a sum p + d that is zero is +0, so adding a zero keeps it.
bool unturned_is_exact(const TextDrawRecord& record, const VectorFontGpu& font, const VectorRun& run) {
  const Placement& placement = run.placement;
  if (placement.c != 1.0f || placement.s != 0.0f || !(run.b > 0.0f)) return false;
  // w / 2 and b (w / 2) stay normal numbers, so b (w / 2) is exactly (b w) / 2.
  constexpr float least_normal = std::numeric_limits<float>::min();
  const float least = font.least_drawn_extent;
  if (!(least / 2.0f >= least_normal) || !(run.b * least / 2.0f >= least_normal)) return false;
  // Magnitudes each value is bounded by, reckoned in float: its few roundings leave the true bound at most
  // a few units in the last place above a reckoned one under the limit, and the limit is far below the
  // float range, so rounding over even 10^8 characters cannot carry a value past it. A bound too large
  // for a float is infinite and fails, as NaN does.
  constexpr float limit = 1e30f;
  if (record.text.size() > 100'000'000) return false;
  const float characters = static_cast<float>(record.text.size());
  const float glyph = run.b * font.largest_extent;
  const float step = std::max(glyph, std::fabs(run.missing_advance));
  const float x = std::fabs(record.origin[0]) + characters * step + 2.0f * glyph;
  const float y = std::fabs(record.origin[1]) + characters * std::fabs(run.line_advance) + 2.0f * glyph;
  return x < limit && y < limit && std::fabs(placement.px) < limit && std::fabs(placement.py) < limit;
}

// Appends a glyph's instance: its offset and size in `head`, then its index, the record's rotation, skew
// and slot, and the colour.
inline void append_instance(std::vector<VectorGlyphInstance>& out, const VectorRun& run,
                            const VectorGlyphMetrics& metrics, Float4 head) {
  using Bits = std::uint32_t __attribute__((vector_size(16)));
  // The index vector holds zeros past its first lane and the tail a zero in it, so or-ing the bits merges
  // them.
  const Float4 tail = reinterpret_cast<Float4>(reinterpret_cast<Bits>(load4(metrics.index)) |
                                               reinterpret_cast<Bits>(run.tail));
  VectorGlyphInstance instance;
  auto* const bytes = reinterpret_cast<std::byte*>(&instance);
  std::memcpy(bytes, &head, sizeof head);
  std::memcpy(bytes + 16, &tail, sizeof tail);
  std::memcpy(bytes + 32, &run.color, sizeof run.color);
  out.push_back(instance);
}

// The character at `i` with its length, for a text walk that looks glyphs up by code point: one and two
// byte sequences are decoded here and give a code point below vector_glyph_table_size; every other
// sequence (longer, overlong or malformed) is left to decode_char and flagged `far`. A string ends in a
// NUL, which is no continuation byte, so a lead byte at the end needs no length check.
struct ShortDecode {
  char32_t c;
  std::size_t length;
  bool far;
};
inline ShortDecode decode_short(const std::string& text, std::size_t i) {
  const auto first = static_cast<unsigned char>(text[i]);
  if (first < 0x80) [[likely]] return {first, 1, false};
  if (first >= 0xC2 && first <= 0xDF) {
    const auto second = static_cast<unsigned char>(text[i + 1]);  // at most the NUL past the end
    if (utils::is_utf8_continuation(second)) {
      return {static_cast<char32_t>(((first & 0x1Fu) << 6) | (second & 0x3Fu)), 2, false};
    }
  }
  const auto [c, length] = text::decode_char(text, i);
  return {c, length, true};
}

// The glyph loop of a record: one instance per glyph with a box, at its centre (x + b left + w / 2,
// y - b top + h / 2) turned about the pivot.
void place_turned_glyphs(const TextDrawRecord& record, VectorFontGpu& font, const VectorRun& run) {
  const Float4 halves = {0.5f, 0.5f, 0.5f, 0.5f};
  const Float4 turn = {run.placement.c, run.placement.c, 0.0f, 0.0f};
  // (px + dx c) + dy (-s) and (py + dy c) + dx s: the pivot rotation, with its subtraction as an addition.
  const Float4 cross = {-run.placement.s, run.placement.s, 0.0f, 0.0f};
  std::vector<VectorGlyphInstance>& out = font.instances;
  VectorGlyph far;  // a character's beyond the dense table
  float x = record.origin[0];
  float line_y = record.origin[1];
  const std::string& characters = record.text;
  for (std::size_t i = 0; i < characters.size();) {
    const auto [c, length, is_far] = decode_short(characters, i);
    i += length;
    if (c == U'\n') {
      line_y += run.line_advance;
      x = record.origin[0];
      continue;
    }
    const VectorGlyphMetrics* metrics = &far.metrics;
    VectorGlyphKind kind;
    if (!is_far || c < vector_glyph_table_size) [[likely]] {
      metrics = &font.glyph_table[c];
      kind = font.glyph_kinds[c];
    } else {
      far = vector_glyph_of(font.atlas, c);
      kind = far.kind;
    }
    if (kind == VectorGlyphKind::missing) {
      x += run.missing_advance;
      continue;
    }
    const Float4 sized = load4(metrics->box) * run.scale;
    if (sized[2] > 0.0f && sized[3] > 0.0f) {
      const Float4 pen = {x, line_y, 0.0f, 0.0f};
      const Float4 half = __builtin_shufflevector(sized, sized, 2, 3, 2, 3) * halves;
      const Float4 d = ((pen + sized) + half) - run.pivot;
      const Float4 offset = (run.pivot + d * turn) + __builtin_shufflevector(d, d, 1, 0, 2, 3) * cross;
      append_instance(out, run, *metrics, __builtin_shufflevector(offset, sized, 0, 1, 6, 7));
    }
    x += run.b * metrics->advance[0];
  }
}

// The same walk for a record that unturned_is_exact holds for: the glyph's kind decides whether it is
// drawn, half its size is b times its half box, and the pivot is subtracted and added back only. The pen
// is a vector (x, y, 0, 0): b times the advance vector (a, 0, 0, 0) is (b a, -0, 0, 0), and adding -0
// leaves y as it is, to its sign.
void place_unturned_glyphs(const TextDrawRecord& record, VectorFontGpu& font, const VectorRun& run) {
  const VectorGlyphMetrics* const table = font.glyph_table.data();
  const VectorGlyphKind* const kinds = font.glyph_kinds.data();
  std::vector<VectorGlyphInstance>& out = font.instances;
  const Float4 scale = run.scale;
  const Float4 pivot = run.pivot;
  const Float4 missing = {run.missing_advance, -0.0f, 0.0f, 0.0f};
  Float4 pen = {record.origin[0], record.origin[1], 0.0f, 0.0f};
  const char* const characters = record.text.c_str();  // ends in a NUL, which is no continuation byte
  const std::size_t length = record.text.size();
  // Room for every glyph first (each takes a byte at least), growing by doubling as push_back would.
  if (out.capacity() - out.size() < length) out.reserve(std::max(2 * out.capacity(), out.size() + length));
  const auto step = [&](const VectorGlyphMetrics& metrics, VectorGlyphKind kind) __attribute__((always_inline)) {
    if (kind == VectorGlyphKind::drawn) [[likely]] {
      // Lanes 2 and 3 of the pen, the half box and the pivot are zeros, so those of the placed centre are
      // 0 + ((0 + w) + 0 b) - 0 = w and likewise h: w and h are finite and above 0 here, so each step is
      // exact, and the placed centre is the instance's offset and size as it stands.
      const Float4 sized = load4(metrics.box) * scale;
      const Float4 centre = (pen + sized) + load4(metrics.half) * scale;
      // Never taken (the room was made above); said so, the append has no growth path and no call.
      if (out.size() == out.capacity()) __builtin_unreachable();
      append_instance(out, run, metrics, pivot + (centre - pivot));
    } else if (kind == VectorGlyphKind::missing) {
      pen += missing;
      return;
    } else if (kind == VectorGlyphKind::line_feed) {
      pen = Float4{record.origin[0], pen[1] + run.line_advance, 0.0f, 0.0f};
      return;
    }
    pen += load4(metrics.advance) * scale;
  };
  std::size_t i = 0;
  while (i < length) {
    // One and two byte characters, from the dense table: no call, no growth check and no reload of the
    // text's bytes between them.
    while (i < length) {
      const auto first = static_cast<unsigned char>(characters[i]);
      char32_t c = first;
      if (first < 0x80) [[likely]] {
        ++i;
      } else {
        const auto second = static_cast<unsigned char>(characters[i + 1]);
        if (first < 0xC2 || first > 0xDF || !utils::is_utf8_continuation(second)) break;
        c = ((first & 0x1Fu) << 6) | (second & 0x3Fu);
        i += 2;
      }
      step(table[c], kinds[c]);
    }
    if (i >= length) break;
    // Any other sequence: longer, overlong or malformed.
    const auto [c, size] = text::decode_char(record.text, i);
    i += size;
    if (c < vector_glyph_table_size) {
      step(table[c], kinds[c]);
    } else {
      const VectorGlyph far = vector_glyph_of(font.atlas, c);
      step(far.metrics, far.kind);
    }
  }
}

void append_vector_glyphs(const TextDrawRecord& record, VectorFontGpu& font, std::uint32_t slot, float skew) {
  // vector_units_to_world, with the font's units per em read once.
  const float b = font.units_per_em > 0.0f ? record.font_size / font.units_per_em : 0.0f;
  if (!drawable_scale(b)) return;
  const VectorRun run(record, b, slot, skew);
  if (unturned_is_exact(record, font, run)) {
    place_unturned_glyphs(record, font, run);
  } else {
    place_turned_glyphs(record, font, run);
  }
}

// The face of the previous record, kept while records ask for the same font and style, as runs of one
// board's texts mostly do; the font id they are drawn with is kept with it.
template <typename FontMap>
class FaceCache {
 public:
  struct Face {
    typename FontMap::value_type* entry = nullptr;  // none: no face draws the record
    bool synthesised = false;
    std::string_view font_id;  // drawn with: the loader maps an unlisted or failed font id to another
  };

  const Face& get(FontMap& fonts, TextHalf half, const text::FontLoader& loader, const TextDrawRecord& record,
                  std::string_view default_font_id) {
    if (!valid_ || record.font_id != font_id_ || record.bold != bold_ || record.italic != italic_) {
      const std::string_view drawn = drawn_font_id(loader, record);
      const auto selected = select_face(fonts, half, drawn, record.bold, record.italic, default_font_id);
      face_ = selected ? Face{&*selected->first, selected->second, drawn} : Face{nullptr, false, drawn};
      font_id_ = record.font_id;
      bold_ = record.bold;
      italic_ = record.italic;
      valid_ = true;
    }
    return face_;
  }

 private:
  Face face_;
  std::string_view font_id_;  // the record's own, as it asks
  bool bold_ = false;
  bool italic_ = false;
  bool valid_ = false;
};

// The font ids with a real bold face: their bold texts need no synthesised weight.
std::set<std::string, std::less<>> fonts_with_bold(const FontKeyMap<SdfFontGpu>& fonts) {
  std::set<std::string, std::less<>> ids;
  for (const auto& [key, font] : fonts) {
    if (key.style == FontStyle::Bold || key.style == FontStyle::BoldItalic) ids.insert(key.font_id);
  }
  return ids;
}

// Grows `buffer` when it holds fewer than `items.size()` records, then writes them all at offset 0.
template <typename Item, typename Label>
gpu::Result<void> upload_array(gpu::Device& device, gpu::Queue& queue, std::span<const Item> items,
                               std::shared_ptr<gpu::Buffer>& buffer, std::uint32_t& capacity, std::uint32_t minimum,
                               const Label& label) {
  if (capacity < items.size() || !buffer) {
    const std::uint64_t records = std::max<std::uint64_t>(minimum, 2 * std::uint64_t{items.size()});
    auto made = device.create_buffer(
        {label(), records * sizeof(Item), gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
    if (!made) return std::unexpected(made.error());
    buffer = std::move(*made);
    capacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(records, UINT32_MAX));
  }
  return queue.write_buffer(*buffer, 0, std::as_bytes(items));
}

// Runs `upload` for every font with a non-empty array; every font is tried and the first failure kept.
template <typename Fonts, typename Upload>
gpu::Result<void> upload_each(Fonts& fonts, const Upload& upload) {
  gpu::Result<void> first;
  for (auto& [key, font] : fonts) {
    if (auto done = upload(key, font); !done && first) first = std::move(done);
  }
  return first;
}

// For every record of the half: its face, then `append` (record, font, slot, drawn font id, synthesised),
// which answers the array's length before and after; the entity's range covers what it added.
template <typename Half, typename Append>
void generate_glyphs(Half& half, const text::FontLoader& fonts, TextHalf kind, const Append& append) {
  FaceCache<std::remove_reference_t<decltype(half.fonts)>> faces;
  SlotFinder slot_of(half.gpu.transforms);
  for (const auto& [entity, record] : half.records) {
    const auto& face = faces.get(half.fonts, kind, fonts, record, half.default_font_id);
    if (!face.entry) continue;
    auto& font = face.entry->second;
    const auto [start, end] =
        append(record, font, slot_of(entity), face.font_id, face.synthesised);
    set_range(half.ranges, entity, face.entry->first, start, end);
  }
}

// The SDF half's glyph writer for generate_glyphs and append_glyphs: a bold text without a bold face of its
// font is thickened.
class SdfAppender {
 public:
  explicit SdfAppender(const SdfTextRenderer& half) : bold_faces_(fonts_with_bold(half.fonts)) {}

  std::pair<std::size_t, std::size_t> operator()(const TextDrawRecord& record, SdfFontGpu& font, std::uint32_t slot,
                                                 std::string_view font_id, bool synthesised) const {
    const bool weighted = synthesised || (record.bold && !bold_faces_.contains(font_id));
    const std::size_t start = font.vertices.size();
    append_sdf_glyphs(record, font, slot, weighted ? synthesised_bold_weight : 0.0f);
    return {start, font.vertices.size()};
  }

 private:
  std::set<std::string, std::less<>> bold_faces_;
};

std::pair<std::size_t, std::size_t> vector_appender(const TextDrawRecord& record, VectorFontGpu& font,
                                                    std::uint32_t slot, std::string_view, bool synthesised) {
  const std::size_t start = font.instances.size();
  append_vector_glyphs(record, font, slot, synthesised ? synthesised_italic_skew : 0.0f);
  return {start, font.instances.size()};
}

// Zeroes a range of a font's array: every corner of its quads at the origin, so they cover no pixel.
template <typename Fonts, typename Glyphs>
std::size_t zero_range(Fonts& fonts, const GlyphRange& range, const Glyphs& glyphs_of,
                       std::vector<GlyphSpan>& changed) {
  const auto font = fonts.find(range.font);
  if (font == fonts.end()) return 0;
  auto& glyphs = glyphs_of(font->second);
  const std::size_t end = std::min<std::size_t>(range.end, glyphs.size());
  if (range.start >= end) return 0;
  std::memset(static_cast<void*>(glyphs.data() + range.start), 0, (end - range.start) * sizeof(glyphs[0]));
  changed.push_back({range.font, range.start, static_cast<std::uint32_t>(end)});
  return end - range.start;
}

template <typename Half, typename Append, typename Glyphs>
std::size_t append_glyphs(Half& half, const text::FontLoader& fonts, TextHalf kind,
                          std::span<const core::Entity> entities, std::vector<GlyphSpan>& changed,
                          const Append& append, const Glyphs& glyphs_of) {
  FaceCache<std::remove_reference_t<decltype(half.fonts)>> faces;
  const auto& slots = half.gpu.transforms.transform_slots;
  std::size_t stale = 0;
  for (const core::Entity entity : entities) {
    const auto record = half.records.find(entity);
    if (record == half.records.end()) continue;
    std::optional<GlyphRange> old;
    if (const auto range = half.ranges.find(entity); range != half.ranges.end()) old = range->second;
    const auto& face = faces.get(half.fonts, kind, fonts, record->second, half.default_font_id);
    if (face.entry) {
      auto& glyphs = glyphs_of(face.entry->second);
      const auto slot = slots.find(entity);
      const auto [start, end] = append(record->second, face.entry->second, slot == slots.end() ? 0 : slot->second,
                                       face.font_id, face.synthesised);
      const FontKey& key = face.entry->first;
      if (old && old->font == key && old->end - old->start == end - start && old->end <= start) {
        // As many glyphs as before, in the same face: back into the text's own range.
        std::memcpy(static_cast<void*>(glyphs.data() + old->start), glyphs.data() + start,
                    (end - start) * sizeof(glyphs[0]));
        glyphs.resize(start);
        changed.push_back({key, old->start, old->end});
        continue;
      }
      if (end > start) {
        changed.push_back({key, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)});
        if (old) stale += zero_range(half.fonts, *old, glyphs_of, changed);
        set_range(half.ranges, entity, key, start, end);
        continue;
      }
    }
    // Nothing drawn any more.
    if (old) {
      stale += zero_range(half.fonts, *old, glyphs_of, changed);
      half.ranges.erase(entity);
    }
  }
  return stale;
}

// Writes the stretches of `changed` that belong to the font `key`, merged where they touch; the whole
// array instead when the buffer must grow.
template <typename Item, typename Array, typename Label>
gpu::Result<void> upload_spans(gpu::Device& device, gpu::Queue& queue, const FontKey& key,
                               std::span<const GlyphSpan> changed, const Array& items,
                               std::shared_ptr<gpu::Buffer>& buffer, std::uint32_t& capacity, std::uint32_t minimum,
                               const Label& label) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  for (const GlyphSpan& span : changed) {
    if (span.font == key && span.start < span.end && span.end <= items.size()) spans.emplace_back(span.start, span.end);
  }
  if (spans.empty()) return {};
  const std::span<const Item> all(items.data(), items.size());
  if (capacity < items.size() || !buffer) return upload_array<Item>(device, queue, all, buffer, capacity, minimum, label);
  std::sort(spans.begin(), spans.end());
  gpu::Result<void> first;
  for (std::size_t i = 0; i < spans.size();) {
    auto [start, end] = spans[i];
    for (++i; i < spans.size() && spans[i].first <= end; ++i) end = std::max(end, spans[i].second);
    auto written = queue.write_buffer(*buffer, std::uint64_t{start} * sizeof(Item),
                                      std::as_bytes(all.subspan(start, end - start)));
    if (!written && first) first = std::move(written);
  }
  return first;
}

}  // namespace

void fill_glyph_table(SdfFontGpu& font) {
  font.glyph_table.assign(glyph_table_size, SdfGlyphMetrics{});
  for (const auto& [c, glyph] : font.atlas.chars) {
    if (c < glyph_table_size) font.glyph_table[c] = sdf_glyph_of(font.atlas, glyph);
  }
  // The space never draws, whatever its atlas entry holds; a line feed is never a glyph.
  SdfGlyphMetrics space;
  space.advance = font.atlas.space_advance;
  space.kind = SdfGlyphKind::blank;
  font.glyph_table[U' '] = space;
  font.glyph_table[U'\n'] = SdfGlyphMetrics{};
  font.glyph_table[U'\n'].kind = SdfGlyphKind::line_feed;
}

void fill_glyph_table(VectorFontGpu& font) {
  font.glyph_table.assign(vector_glyph_table_size, VectorGlyphMetrics{});
  font.glyph_kinds.assign(vector_glyph_table_size, VectorGlyphKind::missing);
  font.units_per_em = text::vector_units_per_em(font.atlas);
  font.least_drawn_extent = std::numeric_limits<float>::infinity();
  font.largest_extent = 0.0f;
  for (const auto& [c, index] : font.atlas.glyph_index) {
    const VectorGlyph glyph = vector_glyph_of(font.atlas, index);
    const VectorGlyphMetrics& metrics = glyph.metrics;
    if (c < vector_glyph_table_size) {
      font.glyph_table[c] = metrics;
      font.glyph_kinds[c] = glyph.kind;
    }
    if (glyph.kind == VectorGlyphKind::drawn) {
      font.least_drawn_extent = std::min({font.least_drawn_extent, metrics.box[2], metrics.box[3]});
    }
    for (const float value : {metrics.box[0], metrics.box[1], metrics.box[2], metrics.box[3], metrics.advance[0]}) {
      const float magnitude = std::isfinite(value) ? std::fabs(value) : std::numeric_limits<float>::infinity();
      font.largest_extent = std::max(font.largest_extent, magnitude);
    }
  }
  font.glyph_kinds[U'\n'] = VectorGlyphKind::line_feed;
}

FaceTries face_tries(TextHalf half, std::string_view font_id, bool bold, bool italic,
                     std::string_view default_font_id) {
  const FontStyle requested = text::font_style(bold, italic);
  // Falling back to Regular synthesises what the half can fake: bold in SDF, italic in vector.
  const bool regular_synthesises = half == TextHalf::sdf ? bold : italic;
  FaceTries faces;
  const auto add = [&](std::string_view id, FontStyle style, bool synthesised) {
    faces.tries[faces.count++] = FaceTry{id, style, synthesised};
  };
  add(font_id, requested, false);
  if (bold && italic) {
    add(font_id, FontStyle::Bold, half == TextHalf::vector);
    add(font_id, FontStyle::Italic, half == TextHalf::sdf);
  }
  add(font_id, FontStyle::Regular, regular_synthesises);
  add(default_font_id, requested, false);
  add(default_font_id, FontStyle::Regular, regular_synthesises);
  return faces;
}

void generate_sdf_vertices(SdfTextRenderer& half, const text::FontLoader& fonts) {
  generate_glyphs(half, fonts, TextHalf::sdf, SdfAppender(half));
}

void generate_vector_instances(VectorTextRenderer& half, const text::FontLoader& fonts) {
  generate_glyphs(half, fonts, TextHalf::vector, vector_appender);
}

std::size_t append_sdf_vertices(SdfTextRenderer& half, const text::FontLoader& fonts,
                                std::span<const core::Entity> entities, std::vector<GlyphSpan>& changed) {
  return append_glyphs(half, fonts, TextHalf::sdf, entities, changed, SdfAppender(half),
                       [](SdfFontGpu& font) -> SdfVertexArray& { return font.vertices; });
}

std::size_t append_vector_instances(VectorTextRenderer& half, const text::FontLoader& fonts,
                                    std::span<const core::Entity> entities, std::vector<GlyphSpan>& changed) {
  return append_glyphs(half, fonts, TextHalf::vector, entities, changed, vector_appender,
                       [](VectorFontGpu& font) -> std::vector<VectorGlyphInstance>& { return font.instances; });
}

gpu::Result<void> upload_sdf_spans(SdfTextRenderer& half, std::span<const GlyphSpan> changed, gpu::Device& device,
                                   gpu::Queue& queue) {
  return upload_each(half.fonts, [&](const FontKey& key, SdfFontGpu& font) -> gpu::Result<void> {
    return upload_spans<SdfVertex>(device, queue, key, changed, font.vertices, font.vertex_buffer,
                                   font.vertex_capacity, sdf_vertex_minimum,
                                   [] { return std::string("sdf-vertex-buffer"); });
  });
}

gpu::Result<void> upload_vector_spans(VectorTextRenderer& half, std::span<const GlyphSpan> changed,
                                      gpu::Device& device, gpu::Queue& queue) {
  return upload_each(half.fonts, [&](const FontKey& key, VectorFontGpu& font) -> gpu::Result<void> {
    return upload_spans<VectorGlyphInstance>(device, queue, key, changed, font.instances, font.instance_buffer,
                                             font.instance_capacity, vector_instance_minimum, [&] {
                                               return "vector-text-instance-buffer-" + key.font_id + "-" +
                                                      std::string(text::font_style_name(key.style));
                                             });
  });
}

gpu::Result<void> upload_sdf_vertices(SdfTextRenderer& half, gpu::Device& device, gpu::Queue& queue) {
  return upload_each(half.fonts, [&](const FontKey&, SdfFontGpu& font) -> gpu::Result<void> {
    if (font.vertices.empty()) return {};
    return upload_array<SdfVertex>(device, queue, font.vertices, font.vertex_buffer, font.vertex_capacity,
                                   sdf_vertex_minimum, [] { return std::string("sdf-vertex-buffer"); });
  });
}

gpu::Result<void> upload_vector_instances(VectorTextRenderer& half, gpu::Device& device, gpu::Queue& queue) {
  return upload_each(half.fonts, [&](const FontKey& key, VectorFontGpu& font) -> gpu::Result<void> {
    if (font.instances.empty()) return {};
    return upload_array<VectorGlyphInstance>(device, queue, font.instances, font.instance_buffer,
                                             font.instance_capacity, vector_instance_minimum, [&] {
                                               return "vector-text-instance-buffer-" + key.font_id + "-" +
                                                      std::string(text::font_style_name(key.style));
                                             });
  });
}

}  // namespace quillmere::plugins::text_element
