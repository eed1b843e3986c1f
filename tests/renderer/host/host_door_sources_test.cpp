// The application reaches the host's state only through the host: remote edits enter the world through
// Host::apply_remote_batch alone, the host's parts (history, presence, view, identity) and the engine's world,
// input, interaction and renderers are read through its const accessors, and everything is changed by its own
// operations.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct Finding {
  std::string file;
  int line = 0;
  std::string text;
};

// Every line of the application's and the desktop shell's sources that matches.
std::vector<Finding> lines_matching(const std::regex& pattern) {
  std::vector<Finding> found;
  for (const char* tree : {"src/app", "src/desktop"}) {
    const fs::path root = fs::path(KAVELO_SOURCE_DIR) / tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const auto extension = entry.path().extension();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
      std::ifstream in(entry.path());
      std::string text;
      int number = 0;
      while (std::getline(in, text)) {
        ++number;
        if (std::regex_search(text, pattern)) found.push_back({entry.path().string(), number, text});
      }
    }
  }
  return found;
}

std::string describe(const std::vector<Finding>& found) {
  std::ostringstream out;
  for (const auto& finding : found) out << finding.file << ":" << finding.line << ": " << finding.text << "\n";
  return out.str();
}

TEST(HostDoorSources, TheSourcesAreThere) {
  EXPECT_FALSE(lines_matching(std::regex(R"(apply_remote_batch)")).empty());
}

TEST(HostDoorSources, RemoteEditsReachTheWorldOnlyThroughTheHost) {
  const std::regex remote_apply(
      R"(\b(crdt_ops_to_commands|crdt_ops_from_json|apply_reserved_remote_commands|observe_hlc|max_op_hlc|set_ordinal)\s*\()");
  const auto found = lines_matching(remote_apply);
  EXPECT_TRUE(found.empty()) << describe(found);
}

TEST(HostDoorSources, NoAssignmentOrNonConstCallReachesTheHostsViewIdentityOrIds) {
  const std::regex write(
      R"((\.|->)(camera|view_animation|id_range|stamps|client_event_prefix|client_event_counter)\b(\.[A-Za-z_]+)*\s*([-+*/|&]?=[^=]|\+\+|--))");
  // Handing the part to a function that takes it by reference, or calling one of its changing members.
  const std::regex handed(R"([(,]\s*(host|engine)(\.|->)(view_animation|id_range|stamps)\s*[,)])");
  const std::regex changing(
      R"((\.|->)(camera|view_animation|id_range|stamps)(\.[A-Za-z_]+)*\.(reset|set_ordinal|start|resize|clear|insert|emplace|erase|push_back)\s*\()");
  auto found = lines_matching(write);
  for (const std::regex* pattern : {&handed, &changing}) {
    const auto more = lines_matching(*pattern);
    found.insert(found.end(), more.begin(), more.end());
  }
  EXPECT_TRUE(found.empty()) << describe(found);
}

// The history, the collaborators' presence, the view and the identity are parts the host keeps consistent:
// the application reads them through the host's const accessors and changes them through its operations,
// and never through the storage that only tests reach.
TEST(HostDoorSources, TheHostsPartsAreReadThroughAccessorsOnly) {
  const std::regex field(
      R"((host|engine)(\(\))?(\.|->)(undo_list|redo_list|replaying_history|presence|remote_overrides|remote_cursors_visible|panning|view_animation|id_range|stamps|client_event_prefix|client_event_counter)\b)");
  const std::regex camera_field(R"((host|engine)(\(\))?(\.|->)camera\b[^(])");
  const std::regex test_access(R"(HostTestAccess|host_test_access\.hpp)");
  auto found = lines_matching(field);
  for (const std::regex* pattern : {&camera_field, &test_access}) {
    const auto more = lines_matching(*pattern);
    found.insert(found.end(), more.begin(), more.end());
  }
  EXPECT_TRUE(found.empty()) << describe(found);
}

// Board-wide resources, laser trails and the canvas colour are set through the host, which marks the world
// for the next frame and asks for it.
TEST(HostDoorSources, BoardResourcesTrailsAndTheClearColourAreSetThroughTheHost) {
  const std::regex direct(
      R"(world(\(\))?\.resources\.insert\b|structure_changed\s*=[^=]|\bLaserTrails\b|render_context->set_clear_color\b)");
  const auto found = lines_matching(direct);
  EXPECT_TRUE(found.empty()) << describe(found);
}

// Editing that the app starts (a pasted text, a new mind-map node's title) and a sticker reaction change
// the world through host operations too.
TEST(HostDoorSources, EditingAndReactionsGoThroughTheHost) {
  const std::regex direct(
      R"(\bbehavior_(edit_with_text|begin_editing)\s*\(|\bworld_insert_sticker_reactions\b|\bmark_sticker_reactions_changed\b)");
  const auto found = lines_matching(direct);
  EXPECT_TRUE(found.empty()) << describe(found);
}

// The engine's world, input snapshot, shared interaction state, renderers, tools and event queue are the
// host's own: the application reads them through `world_state()`, `input_state()`, `read_interaction()`,
// `render_runtime()` and `tool_manager()`, which hand out const views only, and changes them through named
// host operations (a local component, a command builder, a plug-in's own change, a renderer's settings).
TEST(HostDoorSources, TheEnginesStateIsReadThroughConstAccessorsOnly) {
  const std::regex field(
      R"((host|engine)(\(\))?(\.|->)(world|input|runtime|interaction|tools|redraw_needed|event_queue)\b)"
      R"(|(host|engine)(\(\))?(\.|->)(z_order_index|world_systems|last_cursor|last_reported_tool)\b)");
  // A mutable borrow of the interaction state, a const view of the engine cast away, or the world bound as a
  // changeable reference.
  const std::regex changing(
      R"(\bborrow_mut\s*\(|\bconst_cast\s*<[^>]*\b(WorldContext|InputState|InteractionState|RenderRuntime|ToolManager|Tool|Host)\b)"
      R"(|^(?!.*\bconst\s+[a-z:]*WorldContext\b).*\bWorldContext\s*&\s*[a-z_]+\s*=)");
  auto found = lines_matching(field);
  const auto more = lines_matching(changing);
  found.insert(found.end(), more.begin(), more.end());
  EXPECT_TRUE(found.empty()) << describe(found);
}

// What the issue's own search finds in the application: each match of the host's world, camera, view
// animation, input, presence, id range or stamps is a call of a const accessor.
TEST(HostDoorSources, EveryNamedHostStateIsAnAccessorCall) {
  const std::regex named(R"(host(\.|->)(world|camera|view_animation|input|presence|id_range|stamps)\b)");
  const std::regex call(R"(host(\.|->)(world|camera|view_animation|input|presence|id_range|stamps)\(\))");
  auto found = lines_matching(named);
  std::erase_if(found, [&](const Finding& finding) {
    const auto all = std::distance(std::sregex_iterator(finding.text.begin(), finding.text.end(), named),
                                   std::sregex_iterator());
    const auto calls = std::distance(std::sregex_iterator(finding.text.begin(), finding.text.end(), call),
                                     std::sregex_iterator());
    return all == calls;
  });
  EXPECT_TRUE(found.empty()) << describe(found);
}

TEST(HostDoorSources, TheAccessorsAreWhatTheAppReads) {
  EXPECT_FALSE(lines_matching(std::regex(R"((\.|->)(camera|history|view|remote_presence)\(\))")).empty());
  EXPECT_FALSE(
      lines_matching(std::regex(R"((\.|->)(world_state|input_state|read_interaction|render_runtime)\(\))")).empty());
}

}  // namespace
