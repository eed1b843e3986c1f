/*
 * Hands out stamps, event ids, entities and wire ids for one client. Stamps share one clock state,
 * event ids join a prefix to a counter, and entities and wire ids draw on the same id range.
 */
#include "quillmere/renderer/host/client_identity.hpp"

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "quillmere/utils/clock.hpp"

namespace quillmere::renderer {

ClientIdentity::ClientIdentity(const utils::Clock& clock, std::uint64_t now_ms)
    : stamps_(core::make_stamp_clock(clock)),
      // The clock counts whole milliseconds.
      event_prefix_(fmt::format("{:x}", now_ms * std::uint64_t{1'000'000})) {}

// Starts the identity afresh: an hlc observed earlier is forgotten, and with the prefix "ab" the
// next event id is "ab:1". The id range is left as it was; set_id_ordinal changes that separately.
void ClientIdentity::set_identity(std::uint64_t actor, std::string event_prefix) {
  stamps_.actor = actor;
  stamps_.last_hlc = 0;
  event_prefix_ = std::move(event_prefix);
  event_counter_ = 1;
}

void ClientIdentity::set_id_ordinal(std::uint64_t ordinal) { id_range_.set_ordinal(ordinal); }

core::Stamp ClientIdentity::next_stamp() { return core::next_stamp(stamps_); }

void ClientIdentity::observe_hlc(std::uint64_t seen_hlc) { core::observe_hlc(stamps_, seen_hlc); }

std::string ClientIdentity::next_event_id() {
  std::string id = fmt::format("{}:{}", event_prefix_, event_counter_);
  if (event_counter_ != std::numeric_limits<std::uint64_t>::max()) ++event_counter_;
  return id;
}

core::Entity ClientIdentity::allocate_element_entity(core::WorldContext& world) {
  return core::allocate_element_entity(id_range_, world);
}

std::uint64_t ClientIdentity::assign_element_wire_id(core::WorldContext& world, core::Entity entity) {
  return core::assign_element_wire_id(id_range_, world, entity);
}

}  // namespace quillmere::renderer
