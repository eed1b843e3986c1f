// The demo board's connectors on an engine built from the built-in plug-in list: they load, save as "line"
// objects that read back to the same geometry, and a selected dashed curve shows its stroke in the
// application's line toolbar.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/state/records.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/line/line_plugin.hpp"
#include "quillmere/renderer/host/selection_info.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::line {
namespace {

using nlohmann::json;
using StoredGeometry = std::variant<core::LineGeometry, core::PolylineGeometry>;

// The connector component of a seeded entity: its "line" object, or the connector element's own geometry.
const json* connector_component(const json& entity) {
  // The first matching component wins, and the returned pointer refers into the caller's JSON, so
  // the entity record has to outlive it.
  for (const json& component : entity.at("components")) {
    const std::string type = component.value("type", "");
    if (type == "line" || type == "line.element.geometry" || type == "line.element.polyline") return &component;
  }
  return nullptr;
}

// Copies every entity with a connector component out of the "demo-welcome" board of the seed file.
// A missing key or an unparsable file throws, while a seed without that board gives an empty list,
// which each test rejects with its own assertion before relying on it.
std::vector<json> seeded_connectors() {
  std::ifstream file(KAVELO_DEMO_SEED);
  const json seed = json::parse(file);
  std::vector<json> connectors;
  for (const json& board : seed.at("boards")) {
    if (board.at("id") != "demo-welcome") continue;
    for (const json& entity : board.at("snapshot").at("state").at("entities")) {
      if (connector_component(entity) != nullptr) connectors.push_back(entity);
    }
  }
  return connectors;
}

// The variant keeps track of which component was found, so two results are equal only if both the
// kind of geometry and its values agree. A straight line that came back as a polyline would
// therefore fail the comparison.
std::optional<StoredGeometry> stored(const core::WorldContext& world, core::Entity entity) {
  if (const auto line = world.get<core::LineGeometry>(entity)) return *line;
  if (const auto polyline = world.get<core::PolylineGeometry>(entity)) return *polyline;
  return std::nullopt;
}

class SeededConnectors : public ::testing::Test {
 protected:
  // The seed records go through the same steps for each test: build the host, turn the records
  // into commands with the host's registry, then apply them to its world. GoogleTest's ASSERT
  // macros cannot be used in a constructor, hence EXPECT followed by an early return before the
  // commands are dereferenced.
  SeededConnectors() {
    host = scene::build_host(builtin::builtin_plugin_constructors(),
                             scene::HostBuildOptions{{}, &clock, renderer::headless_gpu_state(device)});
    auto commands = scene::snapshot_to_commands(json{{"entities", connectors}}, *host->component_registry);
    EXPECT_TRUE(commands.has_value());
    if (!commands) return;
    const auto report = core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
    EXPECT_EQ(report.failed, 0u);
  }

  // Finds the entity made for a seed record by its wire id. An unknown id gives a default Entity
  // instead of throwing, so the caller has to check what it finds there.
  core::Entity loaded(const json& record) const {
    return host->world.entity_for_wire_id(record.at("id").get<std::uint64_t>()).value_or(core::Entity{});
  }

  // The host is given this clock's address, so the clock is declared before the host and destroyed
  // after it.
  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
  // Declared last, yet already filled when the constructor body reads it, because members are
  // initialised before the body runs.
  const std::vector<json> connectors = seeded_connectors();
};

TEST_F(SeededConnectors, LoadAndSaveAsLineObjectsThatReadBackEqual) {
  ASSERT_GE(connectors.size(), 3u) << "the demo board shows connectors";
  const core::ComponentRegistry& registry = *host->component_registry;
  for (const json& record : connectors) {
    SCOPED_TRACE(record.at("id").dump());
    const core::Entity connector = loaded(record);
    const auto geometry = stored(host->world, connector);
    ASSERT_TRUE(geometry);
    // The component is requested as "line" whichever geometry the entity stores, so both kinds
    // must be able to save under that one name.
    const auto saved = registry.serialize_component(host->world, connector, "line");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->at("type"), "line");

    // An empty world ensures that the geometry read back can come only from the saved JSON.
    core::WorldContext fresh;
    const core::Entity copy = fresh.spawn();
    ASSERT_TRUE(registry.create_component(fresh, copy, *saved));
    EXPECT_EQ(stored(fresh, copy), geometry);
  }
}

TEST_F(SeededConnectors, ASelectedDashedCurveShowsItsStrokeInTheLineToolbar) {
  const json* curve = nullptr;
  for (const json& record : connectors) {
    // Not null here, because seeded_connectors() keeps only entities for which this lookup
    // succeeds.
    const json& component = *connector_component(record);
    // Two control points mark a curve; a component without a pattern reads as "" and is passed
    // over.
    if (component.contains("ctrl1X") && component.contains("ctrl2X") && component.value("pattern", "") == "dashed") {
      curve = &record;
      break;
    }
  }
  ASSERT_NE(curve, nullptr) << "the demo board has a dashed curve";
  const json& seeded = *connector_component(*curve);

  // The selection update as the host sends it: each item completed with its plug-in's properties.
  const std::vector<core::Entity> selection{loaded(*curve)};
  host->select_entities(selection);
  core::UiEvent info = renderer::selection_info(host->world, *host->plugin_registry, selection, std::nullopt, "test");
  host->selection_event_payload(info);
  ASSERT_TRUE(info.payload);
  // Checked before the first item is indexed below.
  ASSERT_EQ(info.payload->at("selection").size(), 1u);
  const kavelo::app::SelectionItem item = kavelo::app::selection_item_from_json((*info.payload)["selection"][0]);
  EXPECT_EQ(item.entity_type, "line");
  const std::vector<kavelo::app::SelectionItem> items{item};
  const kavelo::app::StrokeProps props = kavelo::app::read_stroke_props(items, "line");

  std::string colour = seeded.at("color").get<std::string>();
  // The toolbar is expected to give the colour in upper case, so the seed's spelling is raised
  // before comparing. The cast to unsigned char is needed because toupper is undefined for
  // negative values.
  for (char& c : colour) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(props.pattern, "dashed");
  // The seed may leave out default values: a missing arrowStyle must show as "triangle" and a
  // missing arrow as "none".
  EXPECT_EQ(props.arrow_style, seeded.value("arrowStyle", "triangle"));
  EXPECT_EQ(props.arrow, seeded.value("arrow", "none"));
  EXPECT_EQ(props.color, colour);
  EXPECT_EQ(props.line_type, "curved");
}

}  // namespace
}  // namespace quillmere::plugins::line
