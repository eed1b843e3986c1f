// The author labels on a board engine built from the built-in plug-in list: the top bar's setting reaches the
// sticky-note renderer by its name, and the seeded pink note shows its author at its bottom left.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "fonts/published_store.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/layout_membership.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;
using nlohmann::json;

constexpr std::uint64_t pink_note_id = 4294967361;
constexpr std::uint64_t seeded_stack_id = 4294967364;

json seeded_entity(std::uint64_t id) {
  std::ifstream file(KAVELO_DEMO_SEED);
  const json seed = json::parse(file);
  for (const json& board : seed.at("boards")) {
    for (const json& entity : board.at("snapshot").at("state").at("entities")) {
      if (entity.at("id") == id) return entity;
    }
  }
  return json::object();
}

class SeededAuthorBoard : public ::testing::Test {
 protected:
  SeededAuthorBoard() {
    auto state = renderer::headless_gpu_state(device);
    state.config.format = gpu::TextureFormat::rgba8unorm;
    host = scene::build_host(builtin::builtin_plugin_constructors(),
                             scene::HostBuildOptions{{}, &clock, std::move(state)});
    using namespace gpu;
    auto texture = device->create_texture({"sticker_author_target",
                                           {64, 64, 1},
                                           1,
                                           1,
                                           TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    target = *(*texture)->create_view();
    host->set_id_ordinal(3);
    frame();
    kavelo::testing::publish_synthetic_store(host->world);

    auto commands = scene::snapshot_to_commands(
        json{{"entities", json::array({seeded_entity(pink_note_id), seeded_entity(seeded_stack_id)})}}, *host->component_registry);
    EXPECT_TRUE(commands.has_value());
    if (commands) (void)core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
    note = host->world.entity_for_wire_id(pink_note_id).value_or(Entity{});
    stack = host->world.entity_for_wire_id(seeded_stack_id).value_or(Entity{});
    host->set_view(0.0f, 0.0f, 1.0f);
    frame();
  }

  void frame() {
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 64, 64);
  }

  std::optional<Entity> label() const {
    const auto link = host->world.get<StickerAuthorLink>(note);
    return link ? link->label : std::nullopt;
  }

  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
  std::shared_ptr<gpu::TextureView> target;
  Entity note;
  Entity stack;
};

TEST_F(SeededAuthorBoard, ShowingAuthorsPutsTheDisplayNameAtTheNotesBottomLeft) {
  ASSERT_TRUE(host->world.world.contains(note));
  EXPECT_FALSE(label()) << "authors are hidden at first";
  const auto metadata = host->world.get<core::LayoutSortMetadata>(note);
  ASSERT_TRUE(metadata) << "the first update gives every note its sort entries";
  EXPECT_EQ(metadata->entries.at(1).value, core::SortValue(std::string("Демо")));

  host->configure_plugin("sticker", json{{"showAuthors", true}});
  frame();
  ASSERT_TRUE(label());
  {
    const auto text = host->world.get<core::text::TextContent>(*label());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "Демо");
    const auto box = host->world.get<core::text::TextBoxContent>(note);
    const auto placed = host->world.get<core::Transform>(*label());
    EXPECT_FLOAT_EQ(placed->position.x, -0.5f * box->width) << "at the text's left edge";
    ASSERT_TRUE(box->height);
    EXPECT_FLOAT_EQ(placed->position.y, 0.5f * *box->height - 6.0f) << "just above the text's bottom";
    EXPECT_GT(box->reserved_bottom, 0.0f);
  }

  host->configure_plugin("sticker", json{{"showAuthors", false}});
  const Entity shown = *label();
  frame();
  EXPECT_FALSE(label());
  EXPECT_FALSE(host->world.world.contains(shown));
}

// A hover alone, which changes no component, starts the stack's easing in the engine's frame loop, and the
// curl settles back once the pointer has left: what the select tool writes into the hover resource that the
// sticky-note renderer publishes.
TEST_F(SeededAuthorBoard, AHoveredStackEasesItsCurlUpAndBackInTheFrameLoop) {
  ASSERT_TRUE(host->world.world.contains(stack));
  auto* hover = host->world.resource_mut<renderer::HoverState>();
  ASSERT_NE(hover, nullptr) << "the renderer publishes the hover resource";
  ASSERT_FLOAT_EQ(host->world.get<StickerStackAnimation>(stack)->progress, 0.0f);
  hover->hovered = stack;
  host->interaction.borrow_mut()->needs_redraw = true;  // as the select tool asks on a new hover
  for (int i = 0; i < 60; ++i) frame();
  // The runtime stops asking for frames once the progress is within 0.002 of its target.
  EXPECT_NEAR(host->world.get<StickerStackAnimation>(stack)->progress, 1.0f, 0.002f);
  host->world.resource_mut<renderer::HoverState>()->hovered.reset();
  host->interaction.borrow_mut()->needs_redraw = true;  // as the select tool asks on a new hover
  for (int i = 0; i < 80; ++i) frame();
  EXPECT_NEAR(host->world.get<StickerStackAnimation>(stack)->progress, 0.0f, 0.002f);
}

}  // namespace
}  // namespace quillmere::plugins::sticker
