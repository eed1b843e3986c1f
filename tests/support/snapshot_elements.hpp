#pragma once

// Loading single-component elements into a host as a board snapshot would: the way plug-in tests put a
// kind's own JSON on a board and read it back.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/scene/snapshot_order.hpp"

namespace kavelo::test {

// The wire id of the index-th element of such a snapshot (generation 1).
constexpr std::uint64_t snapshot_wire_id(std::uint64_t index) { return (std::uint64_t{1} << 32) + index; }

// Each component as one element of a snapshot, loaded as the board's own items; answers their entities in
// snapshot order. A snapshot the scene refuses, or an element that fails, fails the calling test.
inline std::vector<quillmere::core::Entity> load_snapshot_elements(quillmere::renderer::Host& host,
                                                                   const std::vector<nlohmann::json>& components) {
  nlohmann::json entities = nlohmann::json::array();
  for (std::size_t i = 0; i < components.size(); ++i) {
    entities.push_back(
        nlohmann::json{{"id", snapshot_wire_id(i + 1)}, {"components", nlohmann::json::array({components[i]})}});
  }
  auto commands = quillmere::scene::snapshot_to_commands(nlohmann::json{{"entities", std::move(entities)}}, *host.component_registry);
  EXPECT_TRUE(commands.has_value()) << (commands ? "" : commands.error());
  if (!commands) return {};
  const auto report = quillmere::core::apply_remote_commands(host.world, *host.component_registry, std::move(*commands));
  EXPECT_EQ(report.failed, 0u);
  std::vector<quillmere::core::Entity> loaded;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const auto entity = host.world.entity_for_wire_id(snapshot_wire_id(i + 1));
    EXPECT_TRUE(entity.has_value());
    if (entity) loaded.push_back(*entity);
  }
  return loaded;
}

}  // namespace kavelo::test
