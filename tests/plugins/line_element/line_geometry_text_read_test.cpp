// A connector's "line.element.geometry" read straight from its text stores what its tree stores, refuses a
// colour as the tree's reading does, and leaves to the tree the texts the direct reading does not take.
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/model/geometry_codec.hpp"

namespace quillmere::plugins::line_element {
namespace {

// A copy of what one reading left behind, so that two readings can be compared after their worlds
// are gone. The result is "ok" or the error text; of the transform only its presence is kept.
struct Stored {
  std::string result;
  std::optional<core::LineGeometry> line;
  std::optional<core::BoundingBox> bounds;
  std::optional<core::ZIndex> z_index;
  std::optional<core::EntityType> type;
  bool transform = false;
};

// Reads the text into a fresh world by one of the two ways. The direct reading answers on two
// levels: an empty optional means the text is left to the tree, while a filled one holds success
// or a refusal with its message.
Stored read_with(bool from_text, const std::string& text) {
  core::WorldContext world;
  const core::Entity entity = world.spawn();
  // Starts out as a success, so only a reading that ran and was refused puts an error into the
  // result.
  std::expected<void, std::string> read;
  if (from_text) {
    auto direct = read_line_geometry_text(world, entity, text);
    EXPECT_TRUE(direct.has_value()) << "left to the tree: " << text;
    if (direct) read = std::move(*direct);
  } else {
    read = read_line_geometry(world, entity, nlohmann::json::parse(text));
  }
  Stored stored;
  stored.result = read ? "ok" : read.error();
  if (const auto line = world.get<core::LineGeometry>(entity)) stored.line = *line;
  if (const auto bounds = world.get<core::BoundingBox>(entity)) stored.bounds = *bounds;
  if (const auto z_index = world.get<core::ZIndex>(entity)) stored.z_index = *z_index;
  if (const auto type = world.get<core::EntityType>(entity)) stored.type = *type;
  stored.transform = world.world.has<core::Transform>(entity);
  return stored;
}

// The expected values are not written out: the tree's reading is the standard, including its
// handling of wrong types, unknown keys and out-of-range numbers.
TEST(LineGeometryFromText, StoresWhatTheTreeStores) {
  const char* const texts[] = {
      R"({"type": "line.element.geometry", "startX": 10.5, "startY": 40, "endX": 230.25, "endY": 12, "color": "#1565C0",
          "thickness": 2.5, "arrow": "end"})",
      R"({"startX": 1, "ctrl1Y": 7, "ctrl2X": "x", "pattern": "dashed", "arrowStyle": "open", "zIndex": 3000000000,
          "z": 1, "thickness": 1e300, "color": null})",
      R"({"endX": -5, "z": -7.9, "zIndex": "top", "arrow": 4, "extra": {"a": [1, 2]}})",
      R"({"z": -12.5, "pattern": "dotted", "ctrl2Y": null})",
      R"({"color": "not a colour"})",  // the colour parser's refusal, the world untouched
      R"({})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Stored from_tree = read_with(false, text);
    const Stored from_text = read_with(true, text);
    // Compares the refusal's wording too, not just that both ways refused.
    EXPECT_EQ(from_text.result, from_tree.result);
    EXPECT_EQ(from_text.line, from_tree.line);
    EXPECT_EQ(from_text.bounds, from_tree.bounds);
    EXPECT_EQ(from_text.z_index, from_tree.z_index);
    EXPECT_EQ(from_text.type, from_tree.type);
    EXPECT_EQ(from_text.transform, from_tree.transform);
  }
}

// Repeated keys, a colour given as an array, a root that is no object and an integer too long for
// 64 bits are all declined rather than refused.
TEST(LineGeometryFromText, LeavesToTheTreeWhatItDoesNotTake) {
  const char* const texts[] = {
      R"({"startX": 1, "startX": 2})",
      R"({"z": 1, "z": 2})",
      R"({"color": [1, 0, 0]})",
      R"([1, 2])",
      R"({"endY": 123456789012345678901234567890})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    core::WorldContext world;
    const core::Entity entity = world.spawn();
    EXPECT_FALSE(read_line_geometry_text(world, entity, text).has_value());
    // Flushes first, so that changes still queued by a declined reading would show up in the
    // check. The entity must stay bare, because the tree's reading may then start on it.
    world.world.flush();
    EXPECT_TRUE(world.world.component_types(entity).empty());
  }
}

}  // namespace
}  // namespace quillmere::plugins::line_element
