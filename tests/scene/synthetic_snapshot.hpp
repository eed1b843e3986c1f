#pragma once

// A board snapshot of any size made of core components only, laid out on a grid of cells: mostly free
// elements, every tenth a group whose three members follow it (each member a child of the group, listed
// before the group to show that children are spawned after their parents). Components are listed out of
// their load order. Wire ids are generation 1, index 1 upwards.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace quillmere::scene::test {

inline constexpr std::uint64_t snapshot_wire_id(std::uint64_t index) { return (std::uint64_t{1} << 32) + index; }

// Cells are 40 board units apart, 16 to a row, from (-320, -200); elements are 30 × 20.
inline nlohmann::json synthetic_snapshot(std::size_t element_count) {
  using nlohmann::json;
  constexpr std::size_t per_row = 16;
  constexpr float cell = 40.0f;
  json entities = json::array();
  auto cell_position = [&](std::size_t i) {
    return json::array({-320.0f + cell * static_cast<float>(i % per_row),
                        -200.0f + cell * static_cast<float>(i / per_row % 10)});
  };
  auto element = [&](std::size_t i, const char* kind) {
    return json{{"id", snapshot_wire_id(i + 1)},
                {"components",
                 json::array({json{{"type", "bounds"}, {"size", {30.0f, 20.0f}}},
                              json{{"type", "transform"}, {"position", cell_position(i)}, {"rotation", 0.0f},
                                   {"scale", {1.0f, 1.0f}}},
                              json{{"type", "entity_type"}, {"entity_type", kind}}})}};
  };
  std::size_t i = 0;
  while (i < element_count) {
    if (i % 10 == 0 && i + 4 <= element_count) {
      const std::uint64_t group = snapshot_wire_id(i + 1);
      json members = json::array();
      for (std::size_t m = 1; m <= 3; ++m) {
        json child = element(i + m, "shape-element");
        // A child's position is relative to its group.
        child["components"][1]["position"] = {2.0f * static_cast<float>(m), 2.0f * static_cast<float>(m)};
        child["components"].push_back(json{{"type", "parent"}, {"entity", group}});
        child["components"].push_back(json{{"type", "group.member"}, {"group", group}});
        members.push_back(snapshot_wire_id(i + m + 1));
        entities.push_back(std::move(child));
      }
      json parent = element(i, "group");
      parent["components"].push_back(json{{"type", "group"}});
      parent["components"].push_back(json{{"type", "group.members"}, {"members", std::move(members)}});
      entities.push_back(std::move(parent));
      i += 4;
    } else {
      entities.push_back(element(i, i % 3 == 0 ? "text-element" : "shape-element"));
      ++i;
    }
  }
  return json{{"entities", std::move(entities)}};
}

}  // namespace quillmere::scene::test
