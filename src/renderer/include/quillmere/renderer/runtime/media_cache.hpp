#pragma once

// The pictures a renderer loads by address (images, posters), one entry per distinct address whatever the
// number of elements showing it: loading, ready or failed. A failed address is not tried again until the
// entry is dropped. Every change raises the generation, so that what was worked out from the cache (a
// pointer to an entry, the settled flag) knows when to look again.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

namespace quillmere::renderer {

template <typename Loading, typename Ready, typename Failed>
class MediaCache {
 public:
  using State = std::variant<Loading, Ready, Failed>;
  using Entries = std::unordered_map<std::string, State>;

  const Entries& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  std::uint64_t generation() const { return generation_; }

  // The entry of `address`, or null when it is not known.
  const State* find(const std::string& address) const {
    const auto found = entries_.find(address);
    return found == entries_.end() ? nullptr : &found->second;
  }
  // Records that a load of `address` started.
  void start_loading(const std::string& address) {
    entries_.emplace(address, Loading{});
    ++generation_;
  }
  // Records what a load of `address` came to.
  void put(std::string address, State state) {
    entries_.insert_or_assign(std::move(address), std::move(state));
    ++generation_;
  }
  bool any_loading() const {
    return std::ranges::any_of(entries_, [](const auto& entry) { return std::holds_alternative<Loading>(entry.second); });
  }
  // Drops every entry whose address `used` does not hold.
  void keep_only(const std::unordered_set<std::string_view>& used) {
    const std::size_t before = entries_.size();
    std::erase_if(entries_, [&](const auto& entry) { return !used.contains(entry.first); });
    if (entries_.size() != before) ++generation_;
  }

  // Whether every address the world shows is known and not loading, as of the last update_settled.
  bool settled() const { return settled_; }
  // Works the settled flag out again unless neither the world (its change counter) nor the cache changed
  // since the last time. `each_address(covered)` calls `covered(address)` for every address the world shows,
  // stopping (and answering false) at the first one it is false for, else answering true.
  template <typename EachAddress>
  void update_settled(std::uint64_t world_counter, EachAddress each_address) {
    if (settled_world_counter_ == world_counter && settled_generation_ == generation_) return;
    settled_world_counter_ = world_counter;
    settled_generation_ = generation_;
    settled_ = each_address([this](const std::string& address) {
      const State* state = find(address);
      return state != nullptr && !std::holds_alternative<Loading>(*state);
    });
  }

 private:
  Entries entries_;
  std::uint64_t generation_ = 0;
  bool settled_ = true;
  std::optional<std::uint64_t> settled_world_counter_;
  std::uint64_t settled_generation_ = 0;
};

}  // namespace quillmere::renderer
