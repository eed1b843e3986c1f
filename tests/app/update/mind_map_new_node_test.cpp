// A mind-map node added from a node's button on a board engine built from the built-in plug-in list: the
// selection it replaces ends its editing through its element behaviour, and the new node alone is selected
// with its title open for typing.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/update/update_fixture.hpp"
#include "fonts/published_store.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "support/host_harness.hpp"

namespace kavelo::app::test {
namespace {

namespace core = quillmere::core;
namespace ct = quillmere::core::text;
using nlohmann::json;
using quillmere::core::Entity;
using quillmere::renderer::Host;

// Runs a board with the built-in plug-ins on a null graphics device, so text editing and the mind
// map work together as real elements. Each test has to call frame() itself; nothing is drawn or
// advanced in between.
class MindMapNewNode : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    auto gpu = quillmere::renderer::headless_gpu_state(device);
    // Matches the format of the target texture created below, because a render pipeline has to
    // agree with the attachment it draws into.
    gpu.config.format = quillmere::gpu::TextureFormat::rgba8unorm;
    auto instance = std::make_unique<BoardInstance>("b1");
    instance->engine = quillmere::scene::build_host(quillmere::plugins::builtin::builtin_plugin_constructors(),
                                                    quillmere::scene::HostBuildOptions{{}, &clock, std::move(gpu)});
    instance->board_runtime = std::make_unique<boost::asio::io_context>();
    host = instance->engine.get();
    host->set_id_ordinal(3);
    using namespace quillmere::gpu;
    auto texture = device->create_texture({"mind_map_board_target", {64, 64, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    target = *(*texture)->create_view();
    kavelo::testing::publish_synthetic_store(host->world);
    host->place_view(640.0f, 360.0f, 1.0f);
    slots().board_registry.emplace("b1", std::move(instance));
    slots().active_board_id = "b1";
    std::vector<ElementKindRules> kinds;
    // The rule set holds the mind-map kind alone, the only one whose button events are sent here.
    kinds.push_back(mindmap_rules());
    slots().element_rules = std::make_shared<const ElementRules>(std::move(kinds));
    frame();
  }
  void TearDown() override {
    // The active id is cleared first so that it never names a removed board. The boards then go
    // before the base fixture is torn down and before the device and clock they use are destroyed.
    slots().active_board_id.reset();
    slots().board_registry.clear();
    UpdateTest::TearDown();
  }

  void frame() {
    // Advances time by 16 ms, roughly one frame at 60 per second, so time-dependent work sees the
    // clock move between updates.
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 64, 64);
  }

  // A text element made by a click of the text tool: selected, and open for typing.
  Entity typed_text_element() {
    host->activate_tool("text", json::object());
    kavelo::test::InputDriver driver(*host);
    driver.press(100.0f, 120.0f);
    driver.release(100.0f, 120.0f);
    driver.key_down("KeyA", "a");
    frame();
    std::vector<Entity> boxes;
    for (auto [entity, content] : host->world.query<const ct::TextBoxContent>()) {
      (void)content;
      // A mind-map node also carries text box content, for its title, so nodes are left out to
      // find the plain text element.
      if (!host->world.world.has<quillmere::plugins::mindmap_node::MindMapNode>(entity)) boxes.push_back(entity);
    }
    EXPECT_EQ(boxes.size(), 1u);
    // The check above does not stop the test, so an empty list gives a default entity instead of
    // reading past the end.
    return boxes.empty() ? Entity{} : boxes[0];
  }

  Entity root_node() {
    const Entity root = host->world.spawn();
    host->wire_id_for_entity(root);
    EXPECT_TRUE(host->component_registry->create_component(
        host->world, root, json{{"type", "mindmap.node"}, {"x", 500}, {"y", 400}, {"title", "Тема"}}));
    // Lets the engine process the new component before the node is used.
    frame();
    return root;
  }

  std::vector<Entity> nodes() const {
    std::vector<Entity> out;
    for (auto [entity, node] : host->world.query<const quillmere::plugins::mindmap_node::MindMapNode>()) {
      (void)node;
      out.push_back(entity);
    }
    return out;
  }

  // Reads the flag on the element itself. The host keeps a separate list of edited entities, and
  // the test checks both because they have to agree. An entity without text content counts as not
  // editing.
  bool editing(Entity entity) const {
    const auto content = host->world.get<ct::TextBoxContent>(entity);
    return content && content->is_editing;
  }

  std::shared_ptr<quillmere::gpu::null::NullDevice> device = std::make_shared<quillmere::gpu::null::NullDevice>();
  std::shared_ptr<quillmere::gpu::TextureView> target;
  Host* host = nullptr;
};

TEST_F(MindMapNewNode, AddingAChildEndsTheSelectedTextsEditingAndOpensTheNewNodesTitle) {
  // The node is made first so that the text is still selected and open for typing when the button
  // event arrives.
  const Entity root = root_node();
  const Entity text = typed_text_element();
  ASSERT_EQ(host->selected_entities(), std::vector<Entity>{text});
  ASSERT_TRUE(editing(text));
  ASSERT_EQ(host->interaction.borrow()->editing_entities, std::vector<Entity>{text});

  slots().element_events["mindmap-node"].push_back(
      NamedEvent{"mindmap_add_child", JsonValue(json{{"node_id", host->world.wire_id(root)}, {"side", "right"}})});
  // No frame follows before the checks, so ending the old editing, selecting the node and opening
  // its title must all be done within this one message.
  send<msg::Tick>();

  const std::vector<Entity> all = nodes();
  ASSERT_EQ(all.size(), 2u);
  // With exactly two nodes, the one that is not the root is the new child, whatever order the
  // query gives.
  const Entity child = all[0] == root ? all[1] : all[0];
  EXPECT_FALSE(editing(text)) << "the text's editing ended through its behaviour";
  // Ending the editing must keep what was typed.
  EXPECT_EQ(ct::blocks_to_plain_text(host->world.get<ct::TextBoxContent>(text)->blocks), "a");
  EXPECT_EQ(host->selected_entities(), std::vector<Entity>{child});
  EXPECT_TRUE(editing(child)) << "the new node's title is open for typing";
  EXPECT_EQ(host->interaction.borrow()->editing_entities, std::vector<Entity>{child});

  kavelo::test::InputDriver driver(*host);
  for (const char* letter : {"И", "д", "е", "я"}) {
    // The key code is the same for each letter and only the text differs, so the title can come
    // only from the text carried by the event.
    driver.key_down("Key", letter);
    frame();
  }
  // Reads the title from the serialized form, so the typing must have reached the node's saved
  // data and not just its text box.
  const auto saved = host->component_registry->serialize_component(host->world, child, "mindmap.node");
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)["title"], "Идея") << "typing lands in the new node";
  // The first text still holds its single letter, so none of the later keys went to it.
  EXPECT_EQ(ct::blocks_to_plain_text(host->world.get<ct::TextBoxContent>(text)->blocks), "a");
}

}  // namespace
}  // namespace kavelo::app::test
