/*
 * Keeps built outlines by path text and evicts in insertion order once full. The lock is released
 * between the lookup and the insertion in find_or_build, so two threads may build the same text;
 * insert therefore looks again before storing. The map and the queue of key pointers must change
 * together under the mutex.
 */
#include "document/glyph_outline_cache.hpp"

#include <utility>

namespace quillmere::plugins::pdf {

GlyphOutlineCache::Entry GlyphOutlineCache::find_or_build(std::string_view data,
                                                          const std::function<Entry(std::string_view)>& build) {
  // The outer optional tells a hit from a miss; a hit may itself hold an empty entry, which is
  // returned without building again.
  if (auto cached = find(data)) return std::move(*cached);
  return insert(data, build(data));
}

std::optional<GlyphOutlineCache::Entry> GlyphOutlineCache::find(std::string_view data) const {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(data);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

GlyphOutlineCache::Entry GlyphOutlineCache::insert(std::string_view data, Entry entry) {
  const std::lock_guard lock(mutex_);
  if (const auto found = entries_.find(data); found != entries_.end()) return found->second;
  // Without this the loop below would stop at the empty queue and the entry would be stored
  // anyway.
  if (capacity_ == 0) return entry;
  while (entries_.size() >= capacity_ && !insertion_order_.empty()) {
    // Node-based map: the key a pointer names stays where it is until its own entry goes.
    entries_.erase(entries_.find(*insertion_order_.front()));
    insertion_order_.pop_front();
  }
  const auto [placed, inserted] = entries_.emplace(std::string(data), std::move(entry));
  insertion_order_.push_back(&placed->first);
  return placed->second;
}

std::size_t GlyphOutlineCache::size() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

void GlyphOutlineCache::clear() {
  const std::lock_guard lock(mutex_);
  entries_.clear();
  insertion_order_.clear();
}

GlyphOutlineCache& shared_glyph_outline_cache() {
  static GlyphOutlineCache cache;
  return cache;
}

}  // namespace quillmere::plugins::pdf
