#include "quillmere/scene/plugin_loading.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/scene/plugin_config.hpp"
#include "support/log_capture.hpp"
#include "test_plugins.hpp"

namespace quillmere::scene {
namespace {

using test::full_test_constructors;
using test::object_counts;
using test::plugin_kinds;
using test::system_labels;

std::vector<std::string> renderer_names(const PluginSet& set) {
  std::vector<std::string> names;
  for (const auto& renderer : set.renderers) names.emplace_back(renderer->name());
  return names;
}

std::vector<std::string> tool_ids(const PluginSet& set) {
  std::vector<std::string> ids;
  for (const auto& tool : set.tools) ids.emplace_back(tool->id());
  return ids;
}

// Lines of the scene's own log target.
std::vector<std::string> scene_lines(const kavelo::testing::LogCapture& capture) {
  std::vector<std::string> lines;
  // The target is matched with the spaces and colon around it, so lines of other targets cannot
  // upset the exact comparisons. The whole line is kept, level included, as in "error
  // quillmere_scene: ...".
  for (const std::string& line : capture.lines())
    if (line.find(" quillmere_scene: ") != std::string::npos) lines.push_back(line);
  return lines;
}

TEST(LoadPlugins, DefaultListBuildsEveryRowInListOrder) {
  kavelo::testing::LogCapture capture;
  auto set = load_plugins(full_test_constructors());
  ASSERT_TRUE(set.has_value()) << set.error();

  // The default list has 28 names but gives 26 plug-ins, because "pen" and "eraser" add only a
  // tool. Six of the 26 (line, shape, frame, layout, table and file) bring no renderer, which
  // leaves the 20 names below.
  EXPECT_EQ(plugin_kinds(*set),
            (std::vector<std::string>{"grid", "overlay", "line", "shape", "frame", "layout", "table", "highlighter",
                                      "freedraw", "shape-element", "line-element", "image-element", "audio-element",
                                      "task-card", "mindmap-node", "video-element", "pen-element", "text-element",
                                      "text", "svg", "pdf", "animation", "sticker", "button", "file", "link"}));
  EXPECT_EQ(renderer_names(*set),
            (std::vector<std::string>{"grid", "overlay", "highlighter", "freedraw", "shape-element", "line-element",
                                      "image-element", "audio-element", "task-card", "mindmap-node", "video-element",
                                      "pen-element", "text-element", "text", "svg", "pdf", "animation", "sticker",
                                      "button", "link"}));
  EXPECT_EQ(tool_ids(*set),
            (std::vector<std::string>{"line", "shape", "frame", "layout", "table", "pen", "highlighter", "freedraw",
                                      "eraser", "image", "audio", "task-card", "mindmap", "video", "text", "svg",
                                      "pdf", "animation", "sticker", "sticker-stack", "file"}));
  // VotingSystem belongs to no name in the list: it is added after the systems of all the rows,
  // and an empty list gives it too.
  EXPECT_EQ(system_labels(set->systems),
            (std::vector<std::string>{"ShapeSystem", "FrameSystem", "LayoutSystem", "TableHoverButtons",
                                      "MindMapSystem", "ReactionSystem", "FileCardSystem", "VotingSystem"}));
  EXPECT_EQ(system_labels(set->late_systems), (std::vector<std::string>{"LineSystem", "LabelGapSystem"}));
  EXPECT_EQ(set->behaviors.size(), 26u);
  EXPECT_TRUE(scene_lines(capture).empty()) << "a fully built list has nothing to report";
}

TEST(LoadPlugins, ToolIdentitiesOfTheList) {
  auto set = load_plugins(full_test_constructors(), R"(["text", "layout", "sticker", "eraser", "shape"])");
  ASSERT_TRUE(set.has_value()) << set.error();
  struct Expected {
    std::string id, icon;
    std::optional<std::string> shortcut;
  };
  const std::vector<Expected> expected = {{"text", "", "KeyT"},          {"layout", "", "KeyL"},
                                          {"sticker", "sticker", {}},    {"sticker-stack", "sticker", {}},
                                          {"eraser", "eraser", "KeyE"},  {"shape", "shapes", {}}};
  // Five names give six tools, since "sticker" brings "sticker-stack" as well. The sizes must
  // agree before the loop, which indexes set->tools by the expected list.
  ASSERT_EQ(set->tools.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const core::Tool& tool = *set->tools[i];
    EXPECT_EQ(tool.id(), expected[i].id);
    EXPECT_EQ(tool.icon(), expected[i].icon) << expected[i].id;
    EXPECT_EQ(tool.shortcut(), expected[i].shortcut) << expected[i].id;
  }
}

TEST(LoadPlugins, ListsThatHoldNothingGiveCoreFactoriesAndTheVotingSystem) {
  // A default PluginSet already holds the core component factories, so its count is the baseline:
  // a list without names must add no factory to it and lose none.
  const PluginSet empty;
  for (const char* text : {"[]", "{\"plugins\": []}", " [ ]\n"}) {
    auto set = load_plugins(full_test_constructors(), text);
    ASSERT_TRUE(set.has_value()) << text << ": " << set.error();
    EXPECT_TRUE(set->plugins.empty()) << text;
    EXPECT_TRUE(set->renderers.empty()) << text;
    EXPECT_TRUE(set->tools.empty()) << text;
    EXPECT_TRUE(set->late_systems.empty()) << text;
    EXPECT_EQ(system_labels(set->systems), std::vector<std::string>{"VotingSystem"}) << text;
    EXPECT_EQ(set->components.factories().size(), empty.components.factories().size()) << text;
    EXPECT_NE(set->components.factory_for_name("transform"), nullptr) << text;
  }
}

TEST(LoadPlugins, EntryFormsAreReadByTheirName) {
  // Only the name of an entry matters: "enabled": false does not switch the grid off, and the
  // version member is ignored.
  auto set = load_plugins(full_test_constructors(),
                          R"({"version": 3, "plugins": [{"id": "grid", "enabled": false}, "overlay"]})");
  ASSERT_TRUE(set.has_value()) << set.error();
  EXPECT_EQ(renderer_names(*set), (std::vector<std::string>{"grid", "overlay"}));
}

TEST(LoadPlugins, RepeatedNameIsBuiltTwiceAndTheMapKeepsTheLaterPlugin) {
  object_counts() = {};
  auto set = load_plugins(full_test_constructors(), R"(["sticker", "grid", "sticker"])");
  ASSERT_TRUE(set.has_value()) << set.error();
  const core::ElementPlugin* kept = set->plugins.get("sticker");
  // The map holds one plug-in per name, and the repeated "sticker" stays in its first place ahead
  // of "grid". The renderer, tool, system and behavior lists do not merge repeats, so there both
  // registrations show up.
  EXPECT_EQ(plugin_kinds(*set), (std::vector<std::string>{"sticker", "grid"}));
  EXPECT_EQ(renderer_names(*set), (std::vector<std::string>{"sticker", "grid", "sticker"}));
  EXPECT_EQ(tool_ids(*set), (std::vector<std::string>{"sticker", "sticker-stack", "sticker", "sticker-stack"}));
  EXPECT_EQ(system_labels(set->systems),
            (std::vector<std::string>{"ReactionSystem", "ReactionSystem", "VotingSystem"}));
  EXPECT_EQ(set->behaviors.size(), 3u) << "the second registration adds its pairs again";
  // Three plug-ins, three renderers, four tools and three systems were made; the first sticker plug-in is gone.
  EXPECT_EQ(object_counts().made, 13);
  // The count is taken while the set is still alive: 3 + 3 + 4 + 3 = 13 objects were made, and
  // only the sticker plug-in replaced in the map has been destroyed, which leaves 12.
  EXPECT_EQ(object_counts().alive, 12);
  EXPECT_EQ(set->plugins.get("sticker"), kept);
}

TEST(LoadPlugins, FailuresAndTheirTexts) {
  struct Case {
    const char* name;
    const char* text;
    std::string error;
  };
  // Names are compared without trimming or changing case, so "Grid" and "shape " are unknown
  // although "grid" and "shape" exist. All unknown names are gathered into one message, where a
  // quote inside a name is escaped again.
  const std::vector<Case> cases = {
      {"unknown names, in list order and quoted",
       R"(["Grid", "grid", "shape ", "a\"b"])",
       R"(unknown plugins in config: ["Grid", "shape ", "a\"b"])"},
      {"entry without id", R"({"plugins": [{"name": "grid"}]})",
       "invalid plugins config: data did not match any variant of untagged enum PluginConfig"},
      {"entry with id twice", R"([{"id": "grid", "id": "grid"}])",
       "invalid plugins config: data did not match any variant of untagged enum PluginConfig"},
      {"number entry", "[1]",
       "invalid plugins config: data did not match any variant of untagged enum PluginConfig"},
  };
  for (const Case& c : cases) {
    auto set = load_plugins(full_test_constructors(), c.text);
    ASSERT_FALSE(set.has_value()) << c.name;
    EXPECT_EQ(set.error(), c.error) << c.name;
  }
  // The reader's own texts come through unchanged.
  for (const char* text : {"[\"grid\",", "[\"grid\"] x", ""}) {
    auto set = load_plugins(full_test_constructors(), text);
    ASSERT_FALSE(set.has_value()) << text;
    // The expected text is taken from the reader itself, so this test fixes only that load_plugins
    // adds nothing to it and does not depend on the wording.
    EXPECT_EQ(set.error(), read_plugin_config(text).error()) << text;
  }
}

TEST(LoadPlugins, UnknownNameDestroysEverythingBuiltBeforeAndAfterIt) {
  object_counts() = {};
  auto set = load_plugins(full_test_constructors(), R"(["grid", "ruler", "line"])");
  ASSERT_FALSE(set.has_value());
  EXPECT_EQ(set.error(), R"(unknown plugins in config: ["ruler"])");
  // An unknown name does not stop the walk through the list, so "line" is still built after
  // "ruler". The six objects are the grid's plug-in and renderer, and the line's plug-in, tool and
  // two late systems. The voting system comes only after the names have been accepted.
  EXPECT_EQ(object_counts().made, 6) << "grid and line were built, voting was not";
  EXPECT_EQ(object_counts().alive, 0);
}

TEST(LoadPlugins, RowsNotBuiltYetAreLeftOutAndNamedOnce) {
  // The constructors are emptied in different ways: "line" and "pen" lose their whole row, "shape"
  // loses only its tools, and the voting system goes as well. What remains is still built, so
  // "shape" keeps its plug-in and its system, and the load succeeds.
  PluginConstructors constructors = full_test_constructors();
  constructors.line = {};
  constructors.shape.tools = nullptr;
  constructors.pen = {};
  constructors.voting = {};

  kavelo::testing::LogCapture capture;
  auto set = load_plugins(constructors, R"(["grid", "line", "shape", "pen", "line", "eraser"])");
  ASSERT_TRUE(set.has_value()) << set.error();
  EXPECT_EQ(plugin_kinds(*set), (std::vector<std::string>{"grid", "shape"}));
  EXPECT_EQ(tool_ids(*set), (std::vector<std::string>{"eraser"}));
  EXPECT_EQ(system_labels(set->systems), (std::vector<std::string>{"ShapeSystem"}));
  EXPECT_TRUE(set->late_systems.empty());
  // The names come in list order, with "line" reported once although the list holds it twice. A
  // row that is partly built says which part is missing, and the voting system, which has no row
  // name, comes last without quotes.
  EXPECT_EQ(scene_lines(capture),
            (std::vector<std::string>{
                R"(info quillmere_scene: plugins not built yet, left out: "line", "shape" (its tools), "pen", )"
                "the voting system"}));
}

TEST(LoadPlugins, RowWithOnlyItsToolsBuiltReportsItsPlugin) {
  PluginConstructors constructors = full_test_constructors();
  // This is the reverse of the missing tools above: the frame tool is built even though the row
  // has no plug-in to go with it.
  constructors.frame.elements = nullptr;
  kavelo::testing::LogCapture capture;
  auto set = load_plugins(constructors, R"(["frame"])");
  ASSERT_TRUE(set.has_value()) << set.error();
  EXPECT_EQ(tool_ids(*set), (std::vector<std::string>{"frame"}));
  EXPECT_TRUE(set->plugins.empty());
  EXPECT_EQ(scene_lines(capture),
            (std::vector<std::string>{R"(info quillmere_scene: plugins not built yet, left out: "frame" (its plug-in))"}));
}

TEST(BuildPluginSet, ReadableListGivesTheLoadedSet) {
  kavelo::testing::LogCapture capture;
  const PluginSet set = build_plugin_set(full_test_constructors(), R"(["pdf", "link"])");
  EXPECT_EQ(renderer_names(set), (std::vector<std::string>{"pdf", "link"}));
  EXPECT_TRUE(scene_lines(capture).empty());
}

TEST(BuildPluginSet, FailedListGivesOneErrorLineAndTheFallbackSet) {
  struct Case {
    const char* text;
    std::string error;
  };
  // The first text breaks off inside the list, so it fails in the reader. The second is valid JSON
  // and fails only when its names are looked up. Both have to end in the same fallback set.
  const std::vector<Case> cases = {
      {"{\"plugins\": [\"grid\", ", read_plugin_config("{\"plugins\": [\"grid\", ").error()},
      {R"(["grid", "lasso"])", R"(unknown plugins in config: ["lasso"])"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps the error line of the previous one out of the
    // comparison.
    kavelo::testing::LogCapture capture;
    const PluginSet set = build_plugin_set(full_test_constructors(), c.text);
    EXPECT_EQ(scene_lines(capture), std::vector<std::string>{"error quillmere_scene: " + c.error}) << c.text;

    // The fallback set has its own fixed content and order, with "line" after "shape-element". It
    // does not keep what could be read from the failed list: "grid" is here because the fallback
    // names it.
    EXPECT_EQ(plugin_kinds(set),
              (std::vector<std::string>{"grid", "overlay", "shape", "layout", "table", "shape-element", "line",
                                        "image-element", "audio-element", "task-card", "mindmap-node",
                                        "video-element", "text-element", "text"}));
    EXPECT_EQ(renderer_names(set),
              (std::vector<std::string>{"grid", "overlay", "shape-element", "image-element", "audio-element",
                                        "task-card", "mindmap-node", "video-element", "text-element", "text"}));
    // The fallback does not take over whole rows: line, layout and text are among its plug-ins,
    // but their tools are left out. Code that relies on those tools cannot count on them after a
    // failed list.
    EXPECT_EQ(tool_ids(set), (std::vector<std::string>{"shape", "table", "audio", "task-card", "mindmap", "video"}));
    EXPECT_EQ(system_labels(set.systems),
              (std::vector<std::string>{"ShapeSystem", "LayoutSystem", "TableHoverButtons", "MindMapSystem",
                                        "VotingSystem"}));
    EXPECT_EQ(system_labels(set.late_systems), (std::vector<std::string>{"LineSystem", "LabelGapSystem"}));
  }
}

TEST(BuildPluginSet, FallbackWithNothingBuiltIsEmptyAndSaysSo) {
  kavelo::testing::LogCapture capture;
  // Default-made constructors are all empty, so the fallback can build nothing, not even the
  // voting system. The call still returns a usable empty set and reports no further error.
  const PluginSet set = build_plugin_set(PluginConstructors{}, "not json");
  EXPECT_TRUE(set.plugins.empty());
  EXPECT_TRUE(set.renderers.empty());
  EXPECT_TRUE(set.systems.empty());
  const auto lines = scene_lines(capture);
  // The size is asserted first because both lines are indexed below. Their order is fixed too: the
  // config error comes before the list of what the fallback had to leave out.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("error quillmere_scene: invalid plugins config: ")) << lines[0];
  EXPECT_EQ(lines[1],
            R"(info quillmere_scene: plugins not built yet, left out: "grid", "overlay", "shape", "layout", )"
            R"("table", "shape-element", "line", "image-element", "audio-element", "task-card", "mindmap-node", )"
            R"("video-element", "text-element", "text", )"
            "the voting system");
}

TEST(PluginRowSlot, NamesAreComparedExactly) {
  PluginConstructors constructors;
  // The result points into the constructors object that was passed in, so it is valid only as long
  // as that object is. Rows are found by their list name with a hyphen, not by the field name:
  // "shape_element" gives null, as does any other spelling that does not match exactly.
  EXPECT_EQ(plugin_row_slot(constructors, "shape-element"), &constructors.shape_element);
  EXPECT_EQ(plugin_row_slot(constructors, "link"), &constructors.link);
  EXPECT_EQ(plugin_row_slot(constructors, "Link"), nullptr);
  EXPECT_EQ(plugin_row_slot(constructors, "shape_element"), nullptr);
}

}  // namespace
}  // namespace quillmere::scene
