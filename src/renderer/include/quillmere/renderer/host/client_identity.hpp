#pragma once

#include <cstdint>
#include <string>

#include "quillmere/core/commands/element_ids.hpp"
#include "quillmere/core/crdt/stamp.hpp"
#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::utils {
class Clock;
}

namespace quillmere::renderer {

struct HostTestAccess;

// Who this client is on its board: the range its new elements' wire ids come from (the service's
// "id_ordinal"), the clock its operation stamps come from, and its client event ids "<prefix>:<counter>".
// Stamps only grow (also past every stamp seen from others); event ids are never issued twice while the
// prefix stays, the counter stopping at its largest value.
class ClientIdentity {
 public:
  // Until the service says otherwise: a fresh actor, and a prefix of the time the host was built, `now_ms`
  // (its nanoseconds since the Unix epoch in lowercase hexadecimal). The clock must outlive the identity.
  ClientIdentity() = default;
  ClientIdentity(const utils::Clock& clock, std::uint64_t now_ms);

  const core::ElementIdRange& id_range() const { return id_range_; }
  const core::StampClock& stamps() const { return stamps_; }
  const std::string& event_prefix() const { return event_prefix_; }
  std::uint64_t event_counter() const { return event_counter_; }

  // The actor of the stamps (the stamp clock restarts) and the prefix of the event ids (the counter restarts
  // at 1).
  void set_identity(std::uint64_t actor, std::string event_prefix);
  // A newly announced ordinal (also the same one again) restarts the id range above what is mapped then.
  void set_id_ordinal(std::uint64_t ordinal);

  core::Stamp next_stamp();
  // Later stamps come after `seen_hlc` (0 changes nothing).
  void observe_hlc(std::uint64_t seen_hlc);
  // "<prefix>:<counter>", the counter moving on.
  std::string next_event_id();

  // The entity of a new element: mapped to the next wire id of the range, or a plain unmapped entity while
  // the range gives none.
  core::Entity allocate_element_entity(core::WorldContext& world);
  // Gives the entity one wire id of the range when it has none (see `core::assign_element_wire_id`).
  std::uint64_t assign_element_wire_id(core::WorldContext& world, core::Entity entity);

 private:
  friend struct HostTestAccess;

  core::ElementIdRange id_range_;
  core::StampClock stamps_;
  std::string event_prefix_;
  std::uint64_t event_counter_ = 1;
};

}  // namespace quillmere::renderer
