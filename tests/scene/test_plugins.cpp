#include "test_plugins.hpp"

#include <array>

#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/scene/plugin_loading.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::scene::test {
namespace {

// What each row of the plug-in list creates, as its plug-ins will.
struct RowObjects {
  std::string_view row;
  // When false, as for pen and eraser, the row gets no elements closure, so its renderer flag and
  // system lists would have no effect.
  bool element_plugin;
  bool renderer;
  std::vector<std::string_view> systems;
  std::vector<std::string_view> late_systems;
};

const std::vector<RowObjects>& row_objects() {
  static const std::vector<RowObjects> rows = {
      {"grid", true, true, {}, {}},
      {"overlay", true, true, {}, {}},
      {"shape", true, false, {"ShapeSystem"}, {}},
      {"shape-element", true, true, {}, {}},
      {"line", true, false, {}, {"LineSystem", "LabelGapSystem"}},
      {"line-element", true, true, {}, {}},
      {"image-element", true, true, {}, {}},
      {"audio-element", true, true, {}, {}},
      {"task-card", true, true, {}, {}},
      {"mindmap-node", true, true, {"MindMapSystem"}, {}},
      {"video-element", true, true, {}, {}},
      {"text-element", true, true, {}, {}},
      {"text", true, true, {}, {}},
      {"svg", true, true, {}, {}},
      {"pdf", true, true, {}, {}},
      {"animation", true, true, {}, {}},
      {"sticker", true, true, {"ReactionSystem"}, {}},
      {"button", true, true, {}, {}},
      {"frame", true, false, {"FrameSystem"}, {}},
      {"layout", true, false, {"LayoutSystem"}, {}},
      {"table", true, false, {"TableHoverButtons"}, {}},
      {"file", true, false, {"FileCardSystem"}, {}},
      {"freedraw", true, true, {}, {}},
      {"pen", false, false, {}, {}},
      {"highlighter", true, true, {}, {}},
      {"eraser", false, false, {}, {}},
      {"pen-element", true, true, {}, {}},
      {"link", true, true, {}, {}},
  };
  return rows;
}

}  // namespace

// The reference is mutable, so a caller can zero the tally between loads.
ObjectCounts& object_counts() {
  static ObjectCounts counts;
  return counts;
}

Counted::Counted() {
  ++object_counts().alive;
  ++object_counts().made;
}
// Only alive falls here; made keeps counting objects that are already gone, which tells a load
// that created and dropped objects from one that created none.
Counted::~Counted() { --object_counts().alive; }

void TestPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  // A pair per registration, so that a repeated row shows up as a second pair.
  behaviors.push_back([](const core::WorldContext&, core::Entity) { return false; }, nullptr);
}

PluginConstructors full_test_constructors() {
  PluginConstructors constructors;
  for (const RowObjects& objects : row_objects()) {
    PluginRowSlot* slot = plugin_row_slot(constructors, objects.row);
    if (objects.element_plugin) {
      // The row is captured by value because the closure outlives the loop; its string views point
      // at literals, so the copy stays valid. Calling the closure for sticker makes three counted
      // objects: a plug-in, a renderer and ReactionSystem.
      slot->elements = [objects](PluginSet& set) {
        auto plugin = std::make_unique<TestPlugin>(std::string(objects.row));
        if (objects.renderer)
          set.add_plugin(std::move(plugin), std::make_unique<TestRenderer>(std::string(objects.row)));
        else
          set.register_plugin(std::move(plugin));
        for (const std::string_view system : objects.systems) set.add_system(std::make_unique<TestSystem>(std::string(system)));
        for (const std::string_view system : objects.late_systems)
          set.add_late_system(std::make_unique<TestSystem>(std::string(system)));
      };
    }
    // The tools closure is set only for a row that some tool identity names, so other rows' tools
    // slots stay as they were default-constructed.
    bool has_tools = false;
    for (const ToolIdentity& tool : tool_identities) has_tools = has_tools || tool.row == objects.row;
    if (has_tools) {
      slot->tools = [row = objects.row](PluginSet& set) {
        for (const ToolIdentity& tool : tool_identities)
          if (tool.row == row) set.add_tool(std::make_unique<TestTool>(tool));
      };
    }
  }
  // Voting adds a system but no plug-in, so it is set here and not through the table.
  constructors.voting.elements = [](PluginSet& set) { set.add_system(std::make_unique<TestSystem>("VotingSystem")); };
  return constructors;
}

std::vector<std::string> plugin_kinds(const core::PluginRegistry& set) {
  std::vector<std::string> kinds;
  for (const core::ElementPlugin& plugin : set.plugins) kinds.emplace_back(plugin.kind());
  return kinds;
}

std::vector<std::string> system_labels(const std::vector<std::unique_ptr<core::WorldSystem>>& systems) {
  std::vector<std::string> labels;
  for (const auto& system : systems) {
    const auto* test_system = dynamic_cast<const TestSystem*>(system.get());
    // A system of another class still takes a place in the list, as a question mark, so positions
    // match the set's order.
    labels.push_back(test_system != nullptr ? test_system->label() : std::string("?"));
  }
  return labels;
}

}  // namespace quillmere::scene::test
