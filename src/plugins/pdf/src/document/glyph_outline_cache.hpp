#pragma once

// The glyph outlines of every page read so far, by the exact text of their path data: a glyph drawn on many
// pages, or many times, is built once while its entry lasts, and its curve list is shared by every document
// that uses it.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "document/model.hpp"
#include "document/page_maps.hpp"

namespace quillmere::plugins::pdf {

class GlyphOutlineCache {
 public:
  // Path data that gave no outline is remembered as such.
  using Entry = std::optional<GlyphOutline>;

  static constexpr std::size_t default_capacity = 1024;

  explicit GlyphOutlineCache(std::size_t capacity = default_capacity) : capacity_(capacity) {}
  GlyphOutlineCache(const GlyphOutlineCache&) = delete;
  GlyphOutlineCache& operator=(const GlyphOutlineCache&) = delete;

  // The cached result for the text, else `build(data)` entered under it. The build runs without the lock;
  // a text entered meanwhile keeps the entry already there. A lookup does not make an entry younger.
  Entry find_or_build(std::string_view data, const std::function<Entry(std::string_view)>& build);

  std::optional<Entry> find(std::string_view data) const;
  // Enters the entry unless the text has one, first removing the oldest entries while the cache is full.
  // The entry kept for the text.
  Entry insert(std::string_view data, Entry entry);

  std::size_t size() const;
  void clear();

 private:
  std::size_t capacity_;
  mutable std::mutex mutex_;
  PageMaps::ById<Entry> entries_;
  std::deque<const std::string*> insertion_order_;  // keys of entries_, oldest first
};

// The one cache every page read in this process shares.
GlyphOutlineCache& shared_glyph_outline_cache();

}  // namespace quillmere::plugins::pdf
