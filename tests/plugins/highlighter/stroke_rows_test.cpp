// The program's plug-in list brings both stroke kinds with their codecs and renderers.

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/crdt/crdt_derive.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/highlighter/highlighter_plugin.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/pen_element_plugin.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"

namespace quillmere::plugins::highlighter {
namespace {

// Builds the program's plugin set, creates one bare stroke of each kind through its component
// registry, and hands the set's renderers to a runtime. Each renderer is then asked about both
// strokes, so a claim on the other kind's stroke fails as surely as a missed one. The template
// searches a renderer's watched list for the type id of T.
template <typename T>
bool watches(const renderer::ElementRenderer& renderer) {
  // One local holds the list, so the iterator from find and the end it is compared with belong to
  // the same range.
  const auto watched = renderer.watched_components();
  return std::ranges::find(watched, core::TypeId::of<T>()) != watched.end();
}

TEST(StrokeRows, EachKindComesWithItsCodecAndARendererThatClaimsItsStrokes) {
  auto set = builtin::build_plugin_set();
  // The casts check the concrete class behind each id, so another plugin registered under the same
  // name would fail.
  EXPECT_NE(dynamic_cast<const pen::PenElementPlugin*>(set.plugins.get("pen-element")), nullptr);
  EXPECT_NE(dynamic_cast<const HighlighterPlugin*>(set.plugins.get("highlighter")), nullptr);
  const core::WholeSyncedKeys whole = core::WholeSyncedKeys::of(set.components);
  EXPECT_TRUE(whole.contains("pen.element.geometry"));
  EXPECT_TRUE(whole.contains("highlighter.element.geometry"));

  core::WorldContext world;
  const core::Entity pen = world.spawn();
  const core::Entity stroke = world.spawn();
  // The objects hold nothing but their type, so creation succeeds only if the codecs accept
  // strokes with every other field absent.
  ASSERT_TRUE(set.components.create_component(world, pen, {{"type", "pen.element.geometry"}}).has_value());
  ASSERT_TRUE(set.components.create_component(world, stroke, {{"type", "highlighter.element.geometry"}}).has_value());

  renderer::RenderRuntime runtime;
  // The loop moves the renderers out of the set, so from here on they are reached through the
  // runtime, which must outlive the pointers found below.
  for (auto& renderer : set.renderers) runtime.register_renderer(std::move(renderer));
  const renderer::ElementRenderer* pens = runtime.find_renderer("pen-element");
  const renderer::ElementRenderer* highlighters = runtime.find_renderer("highlighter");
  ASSERT_NE(pens, nullptr);
  ASSERT_NE(highlighters, nullptr);
  EXPECT_TRUE(pens->owns(world, pen));
  EXPECT_FALSE(pens->owns(world, stroke));
  EXPECT_TRUE(highlighters->owns(world, stroke));
  EXPECT_FALSE(highlighters->owns(world, pen));
  EXPECT_TRUE(watches<pen::PenGeometry>(*pens) && watches<core::Transform>(*pens) && watches<core::BoundingBox>(*pens));
  // The highlighter's renderer must not list the pen's geometry, which keeps the two kinds'
  // watched components apart.
  EXPECT_TRUE(watches<pen::HighlighterGeometry>(*highlighters) && !watches<pen::PenGeometry>(*highlighters));
}

}  // namespace
}  // namespace quillmere::plugins::highlighter
