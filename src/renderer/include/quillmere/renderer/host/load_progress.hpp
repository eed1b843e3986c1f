#pragma once

#include <cstdint>

namespace quillmere::renderer {

// Whether the board's items are still being fetched, and how many of them have arrived: what the application
// shows as the board's loading progress. The count loaded never exceeds the count to load, and an idle
// progress counts nothing.
class LoadProgress {
 public:
  bool active() const { return active_; }
  std::uint32_t loaded() const { return loaded_; }
  std::uint32_t total() const { return total_; }

  // A load of `total` items starts, none of them arrived yet.
  void begin(std::uint32_t total);
  // `count` more items arrived; the count stops at the total.
  void advance(std::uint32_t count);
  // The load ended (done or given up): nothing is being fetched any more.
  void finish();

 private:
  bool active_ = false;
  std::uint32_t loaded_ = 0;
  std::uint32_t total_ = 0;
};

}  // namespace quillmere::renderer
