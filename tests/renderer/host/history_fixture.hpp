#pragma once

// A test host with the note doubles, an id range for this client and helpers to build and read elements.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "history_doubles.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/transform.hpp"
#include "support/host_harness.hpp"

namespace quillmere::renderer::history_test {

class HistoryTest : public ::testing::Test {
 protected:
  explicit HistoryTest(kavelo::test::TestHostOptions options = with_notes()) : host(std::move(options)) {
    host->set_id_ordinal(3);
    host->flush_events();  // what the host queued while it was set up
    host.recorder.clear();
  }

  static kavelo::test::TestHostOptions with_notes() {
    kavelo::test::TestHostOptions options;
    options.plugins.push_back(std::make_unique<NotePlugin>());
    options.plugins.push_back(test_kinds::make_kind_rules_double());
    options.plugins.push_back(std::make_unique<PageTurnPlugin>());
    return options;
  }

  core::WorldContext& world() { return host->world; }
  const core::ComponentRegistry& registry() { return *host->component_registry; }

  // A note element at (x, y), 100 × 50, with a wire id of this client's range.
  core::Entity note(std::string text, float x = 0.0f, float y = 0.0f, std::vector<json> extra = {}) {
    const core::Entity entity = world().spawn();
    std::vector<json> components{json{{"type", "note"}, {"text", std::move(text)}},
                                 core::transform_to_json(core::Transform{{x, y}, {1.0f, 1.0f}, 0.0f, 0.0f}),
                                 core::bounding_box_to_json(core::BoundingBox{{0.0f, 0.0f}, {100.0f, 50.0f}})};
    for (json& component : extra) components.push_back(std::move(component));
    EXPECT_TRUE(registry().apply_components(world(), entity, components));
    host->wire_id_for_entity(entity);
    return entity;
  }

  json components(core::Entity entity) { return host->entity_components_json(entity).value_or(json()); }
  json note_of(core::Entity entity) { return components(entity).value("note", json()); }

  // The whole board: every live element's components by wire id.
  json board() {
    json all = json::object();
    for (auto [entity, stored] : world().query<const JsonComponents>()) {
      (void)stored;
      all[std::to_string(world().wire_id(entity))] = components(entity);
    }
    return all;
  }

  // The flushed commits' payloads, in order.
  std::vector<json> commits() {
    std::vector<json> out;
    for (const auto& event : host.recorder.named("world_commit")) out.push_back(event.payload.value_or(json()));
    return out;
  }

  json wire(core::Entity entity) { return world().wire_id(entity); }

  kavelo::test::TestHost host;
};

}  // namespace quillmere::renderer::history_test
