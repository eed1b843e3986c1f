/*
 * Reads an icon atlas from bytes into flat lists and answers lookups by glyph name and by glyph
 * number. parse_icon_atlas leads one cursor through the header, names, curves, glyph records, grid
 * cells, path ranges, paths and gradients; no section carries an offset, so each must be read in
 * full and in this order. The section readers check that the data is there and move the cursor
 * past it, and the first failure discards the partly filled atlas. The name index is built last
 * and stores glyph numbers only, so a lookup needs the same name list again.
 */
#include "quillmere/plugins/svg/model/icon_atlas.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

#include "quillmere/utils/utf8.hpp"

namespace quillmere::plugins::svg {

namespace {

// One text for data that runs out in the word readers and in the sections after the names; the
// names have messages of their own.
constexpr std::string_view end_of_data = "Unexpected end of data";

// Floats are read by reinterpreting a 32-bit word, which needs this format.
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);
// With these layouts a record of a version-4 file is the record in memory, byte for byte.
static_assert(sizeof(AtlasPath) == 32);
static_assert(sizeof(AtlasGradient) == 96);

// Copies instead of casting the pointer, because the names before the sections have any length and
// leave `at` unaligned. The caller makes sure that four bytes are there. The bytes 01 02 00 00
// give 513.
std::uint32_t atlas_word_at(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, 4);
  if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
  return value;
}

float atlas_float_at(const std::uint8_t* at) { return std::bit_cast<float>(atlas_word_at(at)); }

std::expected<IconAtlas, std::string> atlas_failure(std::string text) { return std::unexpected(std::move(text)); }

// Reads the values of a section straight into a flat list. `count` comes from the header: it is compared
// with what is left, in 64-bit arithmetic, before the list grows.
template <typename Value>
bool read_flat_section(std::span<const std::uint8_t> bytes, std::size_t& cursor, std::uint64_t count,
                       std::vector<Value>& out) {
  // Requires a cursor no further than the end, or the subtraction would wrap. Dividing what is
  // left, rather than multiplying the count, cannot overflow: with 10 bytes left and 4-byte values
  // two fit, and a count of 3 is refused.
  const std::uint64_t left = bytes.size() - cursor;
  if (count > left / sizeof(Value)) return false;
  const auto values = static_cast<std::size_t>(count);
  out.resize(values);
  // An empty list may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (values == 0) return true;
  const std::uint8_t* from = bytes.data() + cursor;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out.data(), from, values * sizeof(Value));
  } else {
    for (std::size_t i = 0; i < values; ++i) {
      std::memcpy(&out[i], from + i * sizeof(Value), sizeof(Value));
      // Swaps within each value: two bytes for grid cells, four for floats and words.
      out[i] = std::bit_cast<Value>(
          std::byteswap(std::bit_cast<std::conditional_t<sizeof(Value) == 2, std::uint16_t, std::uint32_t>>(out[i])));
    }
  }
  cursor += values * sizeof(Value);
  return true;
}

// Most names are ASCII; they need no decoding.
bool plain_ascii(std::string_view name) {
  // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
  // the cast.
  return std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Where the name stops being strict UTF-8, and how.
std::string describe_bad_utf8(std::string_view name) {
  // Call this only for a name that failed the UTF-8 check: the loop must stop at a bad sequence,
  // since name[at] is read afterwards. For the bytes 61 62 FF it stops at 2 and reports byte FF at
  // byte 2.
  std::size_t at = 0;
  while (at < name.size()) {
    const std::size_t length = utils::utf8_sequence_length(name.substr(at));
    if (length == 0) break;
    at += length;
  }
  return fmt::format("invalid UTF-8 sequence starting with byte {:02X} at byte {}",
                     static_cast<unsigned>(static_cast<std::uint8_t>(name[at])), at);
}

std::expected<void, std::string> read_glyph_names(std::span<const std::uint8_t> bytes, std::size_t& cursor,
                                                  std::uint32_t count, std::vector<std::string>& names) {
  // Every name takes at least its terminator, so no more names than bytes can follow.
  names.reserve(std::min<std::uint64_t>(count, bytes.size() - cursor));
  for (std::uint32_t i = 0; i < count; ++i) {
    if (cursor >= bytes.size()) return std::unexpected(std::string("Unexpected end of data while reading glyph names"));
    const auto* start = bytes.data() + cursor;
    // The search is limited to the bytes left, so a name without a terminator is reported instead
    // of being read past the end.
    const auto* stop = static_cast<const std::uint8_t*>(std::memchr(start, 0, bytes.size() - cursor));
    if (stop == nullptr) return std::unexpected(std::string("Unterminated glyph name"));
    const std::string_view name(reinterpret_cast<const char*>(start), static_cast<std::size_t>(stop - start));
    if (!plain_ascii(name) && !utils::is_valid_utf8(name))
      return std::unexpected("Invalid glyph name: " + describe_bad_utf8(name));
    names.emplace_back(name);
    // Steps over the terminator too. An empty name is thus one byte long and still counts as a
    // glyph.
    cursor += name.size() + 1;
  }
  return {};
}

// Version 3 records end after the stroke width, at 24 bytes; version 4 adds two gradient numbers,
// making 32. Without them the fields keep their default of 0, which means no gradient.
bool read_path_records(std::span<const std::uint8_t> bytes, std::size_t& cursor, std::uint32_t count,
                       bool with_gradients, std::vector<AtlasPath>& paths) {
  const std::size_t record_bytes = with_gradients ? 32 : 24;
  if (std::uint64_t{count} > (bytes.size() - cursor) / record_bytes) return false;
  paths.resize(count);
  const std::uint8_t* at = bytes.data() + cursor;
  for (AtlasPath& path : paths) {
    path.curve_start = atlas_word_at(at);
    path.curve_count = atlas_word_at(at + 4);
    path.fill_rule = atlas_word_at(at + 8);
    path.fill_color = atlas_word_at(at + 12);
    path.stroke_color = atlas_word_at(at + 16);
    path.stroke_width = atlas_float_at(at + 20);
    if (with_gradients) {
      path.fill_gradient = atlas_word_at(at + 24);
      path.stroke_gradient = atlas_word_at(at + 28);
    }
    at += record_bytes;
  }
  cursor += std::size_t{count} * record_bytes;
  return true;
}

// The offsets follow from the sizes: two words take 8 bytes, six transform floats end at 32, eight
// stop offsets at 64 and eight colours at 96.
bool read_gradient_records(std::span<const std::uint8_t> bytes, std::size_t& cursor, std::uint32_t count,
                           std::vector<AtlasGradient>& gradients) {
  constexpr std::size_t record_bytes = 96;
  if (std::uint64_t{count} > (bytes.size() - cursor) / record_bytes) return false;
  gradients.resize(count);
  const std::uint8_t* at = bytes.data() + cursor;
  for (AtlasGradient& gradient : gradients) {
    gradient.kind = atlas_word_at(at);
    gradient.second_word = atlas_word_at(at + 4);
    for (int i = 0; i < 6; ++i) gradient.transform[i] = atlas_float_at(at + 8 + 4 * i);
    for (int i = 0; i < 8; ++i) gradient.stop_offsets[i] = atlas_float_at(at + 32 + 4 * i);
    for (int i = 0; i < 8; ++i) gradient.stop_colors[i] = atlas_word_at(at + 64 + 4 * i);
    at += record_bytes;
  }
  cursor += std::size_t{count} * record_bytes;
  return true;
}

}  // namespace

std::optional<std::uint32_t> IconAtlas::glyph_index(std::string_view name) const {
  return name_to_index.find(name, glyph_names);
}

std::span<const AtlasPath> IconAtlas::glyph_paths(std::uint32_t glyph) const {
  const std::size_t pair = std::size_t{glyph} * 2;
  // Both halves of the pair must exist, which also turns away glyph numbers past the end.
  if (pair + 1 >= glyph_path_ranges.size()) return {};
  const std::uint64_t first = glyph_path_ranges[pair];
  const std::uint64_t count = glyph_path_ranges[pair + 1];
  if (first >= paths.size()) return {};
  // The sum is made in 64 bits, so a huge count cannot wrap to a small end. With 8 paths, a range
  // starting at 5 with count 10 is cut to paths 5, 6 and 7.
  const std::uint64_t end = std::min<std::uint64_t>(first + count, paths.size());
  return std::span<const AtlasPath>(paths).subspan(static_cast<std::size_t>(first),
                                                   static_cast<std::size_t>(end - first));
}

GlyphNameIndex::GlyphNameIndex(const std::vector<std::string>& names) {
  if (names.empty()) return;
  // At most half full, so that a probe ends after a slot or two.
  const std::size_t capacity = std::bit_ceil(names.size() * 2);
  // Five names give bit_ceil(10) = 16 slots and a mask of 15. The power of two lets the mask stand
  // in for a remainder, and the free slots guarantee that every probe ends.
  slots_.assign(capacity, 0);
  mask_ = capacity - 1;
  for (std::uint32_t glyph = 0; glyph < names.size(); ++glyph) {
    // The probe stops at a free slot or at one that holds the same name; writing over the latter
    // is what lets a later duplicate win.
    std::size_t slot = slot_of(names[glyph]);
    while (slots_[slot] != 0 && names[slots_[slot] - 1] != names[glyph]) slot = (slot + 1) & mask_;
    slots_[slot] = glyph + 1;
  }
}

std::size_t GlyphNameIndex::slot_of(std::string_view name) const { return std::hash<std::string_view>{}(name)&mask_; }

// `names` must be the list the index was built from, since the slots hold only positions in it. A
// free slot ends the search: an insertion would have used it, and nothing is ever removed.
std::optional<std::uint32_t> GlyphNameIndex::find(std::string_view name, const std::vector<std::string>& names) const {
  // A default-made index or one built from no names has no slot 0 to probe.
  if (slots_.empty()) return std::nullopt;
  for (std::size_t slot = slot_of(name); slots_[slot] != 0; slot = (slot + 1) & mask_) {
    const std::uint32_t glyph = slots_[slot] - 1;
    if (glyph < names.size() && names[glyph] == name) return glyph;
  }
  return std::nullopt;
}

std::expected<std::uint32_t, std::string> read_u32_le(std::span<const std::uint8_t> bytes, std::size_t& cursor) {
  // The first test keeps the subtraction from wrapping when the cursor is already past the end.
  if (cursor > bytes.size() || bytes.size() - cursor < 4) return std::unexpected(std::string(end_of_data));
  const std::uint32_t value = atlas_word_at(bytes.data() + cursor);
  cursor += 4;
  return value;
}

std::expected<float, std::string> read_f32_le(std::span<const std::uint8_t> bytes, std::size_t& cursor) {
  auto word = read_u32_le(bytes, cursor);
  if (!word) return std::unexpected(std::move(word.error()));
  return std::bit_cast<float>(*word);
}

std::expected<IconAtlas, std::string> parse_icon_atlas(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < icon_atlas_header_bytes) return atlas_failure("Invalid atlas: too small");
  std::size_t cursor = 0;
  // The size check above covers the eight words of 4 bytes read through this, so the result is
  // dereferenced unchecked. Each call moves the cursor, which makes the order of the lines below
  // the layout of the header.
  const auto header_word = [&] { return *read_u32_le(bytes, cursor); };  // the header is all there
  const std::uint32_t magic = header_word();
  if (magic != icon_atlas_magic) return atlas_failure(fmt::format("Invalid atlas: wrong magic {:08X}", magic));
  const std::uint32_t version = header_word();
  if (version != 3 && version != 4) return atlas_failure(fmt::format("Unsupported atlas version {}", version));
  const std::uint32_t curve_count = header_word();
  const std::uint32_t glyph_count = header_word();
  const std::uint32_t grid_width = header_word();
  const std::uint32_t grid_height = header_word();
  const std::uint32_t path_count = header_word();
  const std::uint32_t word_28 = header_word();
  const bool with_gradients = version == 4;
  // Version 3 has no gradients: its last header word is read to pass over it, but its value is not
  // used.
  const std::uint32_t gradient_count = with_gradients ? word_28 : 0;

  IconAtlas atlas;
  atlas.grid_width = grid_width;
  atlas.grid_height = grid_height;
  if (auto names = read_glyph_names(bytes, cursor, glyph_count, atlas.glyph_names); !names) {
    return atlas_failure(std::move(names.error()));
  }
  // Widened before multiplying: a count of 1,000,000,000 times 6 would wrap in 32 bits and could
  // pass for a short section.
  if (!read_flat_section(bytes, cursor, std::uint64_t{curve_count} * 6, atlas.curves))
    return atlas_failure(std::string(end_of_data));
  if (!read_flat_section(bytes, cursor, std::uint64_t{glyph_count} * 6, atlas.glyph_records)) {
    return atlas_failure(std::string(end_of_data));
  }
  // A 32-bit product that wraps (65536 × 65536 is 0) must not pass for a small grid.
  const std::uint64_t cells = std::uint64_t{grid_width} * grid_height;
  // The limit itself is refused: 32768 × 32768 is exactly 2^30 and fails. Below it, four values a
  // cell stay under 2^32.
  if (cells > UINT32_MAX || cells >= icon_atlas_max_grid_cells) {
    return atlas_failure("Grid dimensions overflow");
  }
  if (!read_flat_section(bytes, cursor, cells * 4, atlas.grid_cells)) return atlas_failure(std::string(end_of_data));
  // The ranges are stored as read, without comparing them with the path count; glyph_paths cuts
  // them at lookup.
  if (!read_flat_section(bytes, cursor, std::uint64_t{glyph_count} * 2, atlas.glyph_path_ranges)) {
    return atlas_failure(std::string(end_of_data));
  }
  if (!read_path_records(bytes, cursor, path_count, with_gradients, atlas.paths))
    return atlas_failure(std::string(end_of_data));
  if (!read_gradient_records(bytes, cursor, gradient_count, atlas.gradients))
    return atlas_failure(std::string(end_of_data));

  // Built once the name list is complete. Index and names travel in the same atlas, and changing
  // the names afterwards would leave the index out of step.
  atlas.name_to_index = GlyphNameIndex(atlas.glyph_names);
  return atlas;
}

}  // namespace quillmere::plugins::svg
