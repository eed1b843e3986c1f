// A shape made end to end on a board engine built from the built-in plug-in list and drawn on headless GL:
// the shape tool is activated with its settings, a drag through pointer routing creates the element, the
// frames lay out its parts, the picture shows its fill and the record comes back from its components.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/interaction/polyline_preview.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/shape/system/shape_system.hpp"
#include "quillmere/plugins/shape/tool/shape_tool.hpp"
#include "quillmere/scene/host_build.hpp"
#include "support/gpu_context.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::builtin {
namespace {

using kavelo::test::pixel_at;
using nlohmann::json;

// With the view centred on the origin at zoom 1, pixel (x, y) shows world point (x − 128, y − 80).
// The drag and the pixel checks below rely on this.
constexpr std::uint32_t shape_frame_width = 256;
constexpr std::uint32_t shape_frame_height = 160;

class ShapeBoardGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before device_ is used.
    if (HasFatalFailure()) return;
    auto state = renderer::headless_gpu_state(device_);
    // The format and size match those of target_, the texture that frame() draws into.
    state.config.format = gpu::TextureFormat::rgba8unorm;
    state.config.width = shape_frame_width;
    state.config.height = shape_frame_height;
    host_ = scene::build_host(builtin_plugin_constructors(), scene::HostBuildOptions{{}, &clock_, std::move(state)});
    host_->set_event_sink(recorder_.sink());
    host_->resize(shape_frame_width, shape_frame_height, 1.0f, shape_frame_width, shape_frame_height);
    host_->place_view(0.0f, 0.0f, 1.0f);
    host_->set_id_ordinal(3);
    target_ = make_target(shape_frame_width, shape_frame_height, gpu::TextureFormat::rgba8unorm);
  }

  void TearDown() override {
    host_.reset();  // GL objects go while the context is still current
    target_.reset();
    GlDeviceTest::TearDown();
  }

  // Moves the manual clock on by 16 ms, draws one frame into target_ and reads it back. A failed
  // view is reported with EXPECT, since ASSERT cannot be used in a function that returns a value,
  // and an empty readback is returned.
  gpu::TextureReadback frame() {
    clock_.advance(std::chrono::milliseconds(16));
    auto view = target_->create_view();
    EXPECT_TRUE(view);
    if (!view) return {};
    host_->update(*view, shape_frame_width, shape_frame_height);
    return read(target_);
  }

  // Gives the entity only when exactly one has a Geometry; none and several both come back as
  // nullopt.
  std::optional<core::Entity> only_shape() const {
    std::optional<core::Entity> found;
    for (auto [entity, geometry] : host_->world.query<const core::Geometry>()) {
      (void)geometry;
      if (found) return std::nullopt;
      found = entity;
    }
    return found;
  }

  // Declared before host_ and so destroyed after it, as the host is built with this clock's
  // address and given the recorder's sink.
  kavelo::test::ManualClock clock_{1'700'000'000'000};
  kavelo::test::EventRecorder recorder_;
  std::unique_ptr<renderer::Host> host_;
  std::shared_ptr<gpu::Texture> target_;
};

TEST_F(ShapeBoardGl, TheShapeRowBringsThePluginItsSystemAndItsTool) {
  auto set = build_plugin_set();
  EXPECT_NE(set.plugins.get("shape"), nullptr);
  EXPECT_NE(set.components.factory_for_name("shape"), nullptr);
  ASSERT_FALSE(set.systems.empty());
  // The cast gives null if another system stands first, so this check also fixes the order of the
  // systems.
  const auto* system = dynamic_cast<const shape::ShapeSystem*>(set.systems.front().get());
  ASSERT_NE(system, nullptr) << "the shape system is the first per-frame system";
  EXPECT_TRUE(system->outline_cache.empty());
  // Rows earlier in the plug-in list (the connector tool's) add their tools first.
  const shape::ShapeTool* tool = nullptr;
  for (const auto& candidate : set.tools) {
    // A tool with the right id but another class leaves the pointer null, so the assertion below
    // catches both a missing tool and a wrong one.
    if (candidate->id() == shape::ShapeTool::tool_id) tool = dynamic_cast<const shape::ShapeTool*>(candidate.get());
  }
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->kind, shape::ShapeToolKind::rect);
  EXPECT_FALSE(tool->fill.has_value());
  EXPECT_EQ(tool->stroke_color, (utils::Color{0, 0, 0, 1}));
  EXPECT_EQ(tool->stroke_width, 2.0f);
  EXPECT_EQ(tool->corner_radius, 8.0f);
}

TEST_F(ShapeBoardGl, DraggedOutStarIsCreatedSelectedDrawnAndSerialised) {
  ASSERT_TRUE(host_);
  frame();
  // The settings replace the default rectangle and its missing fill. No stroke is given, so the
  // default black stroke of width 2 should reach the finished shape.
  host_->activate_tool("shape", json{{"shapeType", "star"}, {"fillColor", "#FFC107"}});
  ASSERT_EQ(host_->tools.active(), "shape");

  // The view is centred on the origin: the drag spans (−60, −50) to (60, 50) in world units.
  kavelo::test::InputDriver driver(*host_);
  driver.press(68, 30);
  driver.move_to(100, 60);
  {
    // The block ends this borrow before the drag goes on and more pointer input is routed to the
    // host.
    const auto state = host_->interaction.borrow();
    ASSERT_NE(core::polyline_preview(*state), nullptr);
    // A star has five outer and five inner corners. The preview holds just those 10 points, while
    // the finished outline below has 11 because it is closed.
    EXPECT_EQ(core::polyline_preview(*state)->points.size(), 10u);
  }
  driver.move_to(188, 130);
  driver.release(188, 130);

  EXPECT_EQ(host_->tools.active(), "select");
  const auto star = only_shape();
  ASSERT_TRUE(star.has_value());
  EXPECT_EQ(host_->selected_entities(), std::vector<core::Entity>{*star});
  EXPECT_EQ(core::polyline_preview(*host_->interaction.borrow()), nullptr);

  gpu::TextureReadback last;
  // Only the last picture is kept. The outline and bounds are read after these frames because the
  // frames lay out the shape's parts.
  for (int i = 0; i < 3; ++i) last = frame();

  const core::WorldContext& world = host_->world;
  const auto geometry = world.get<core::Geometry>(*star);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->kind, core::Geometry::star);
  // The size comes from the drag: 188 − 68 = 120 wide and 130 − 30 = 100 high.
  EXPECT_EQ(geometry->values[0], 120.0f);
  EXPECT_EQ(geometry->values[1], 100.0f);
  ASSERT_TRUE(world.world.has<core::Fill>(*star));
  const auto outline = world.get<core::PolylineGeometry>(*star);
  ASSERT_TRUE(outline);
  EXPECT_EQ(outline->thickness, 2.0f);
  EXPECT_EQ(outline->points.size(), 11u) << "ten corners, closed";
  ASSERT_TRUE(world.world.has<core::BoundingBox>(*star));

  // Pixel (128, 80) is the world origin, the middle of the star, so it shows the fill #FFC107
  // within 2 steps per channel.
  const auto centre = pixel_at(last, shape_frame_width / 2, shape_frame_height / 2);
  EXPECT_NEAR(centre.r, 0xFF, 2);
  EXPECT_NEAR(centre.g, 0xC1, 2);
  EXPECT_NEAR(centre.b, 0x07, 2);
  // This pixel is world point (−58, −48), inside the dragged box but beyond the star's edges; a
  // plain filled rectangle would fail here.
  const auto corner = pixel_at(last, 70, 32);
  EXPECT_FALSE(corner.r == 0xFF && corner.g == 0xC1) << "outside the star's points";

  std::optional<json> record;
  // An entity serialises to several component records, so the shape's own is picked out by its
  // type. The optional stays empty if there is none.
  for (json& component : host_->component_registry->serialize_entity(world, *star)) {
    if (component.value("type", "") == "shape") record = std::move(component);
  }
  ASSERT_TRUE(record.has_value());
  // The codec writes the record in its own form: the size as a pair, the stroke as one object.
  EXPECT_EQ((*record)["shape"], "star") << record->dump();
  EXPECT_EQ((*record)["size"], json::parse("[120.0, 100.0]")) << record->dump();
  // The position is the centre of the shape, not the corner (−60, −50) where the drag began.
  EXPECT_EQ((*record)["position"], json::parse("[0.0, 0.0]")) << record->dump();
  EXPECT_EQ((*record)["stroke"], json::parse(R"({"color": "#000000", "style": "solid", "width": 2.0})"));
  EXPECT_EQ((*record)["fill"], "#FFC107");
}

}  // namespace
}  // namespace quillmere::plugins::builtin
