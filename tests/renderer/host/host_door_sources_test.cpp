// The application reaches the host's state only through the host: remote edits enter the world through
// Host::apply_remote_batch alone, and the host's parts (history, presence, view, identity) are read through
// its const accessors and changed by its own operations.

#include <filesystem>
#include <fstream>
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

TEST(HostDoorSources, TheAccessorsAreWhatTheAppReads) {
  EXPECT_FALSE(lines_matching(std::regex(R"((\.|->)(camera|history|view|remote_presence)\(\))")).empty());
}

}  // namespace
