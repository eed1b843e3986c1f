// Every element kind is known only in its own folder: no registry key, kind name or tool id of the built-in
// plug-ins is spelled as a text literal in the engine, the scene, core, the application or the desktop shell,
// beyond the places whose purpose is to name kinds (the scene's identity tables, the application's per-kind
// rules and the desktop's per-kind popups).

#include <algorithm>
#include <compare>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"

namespace quillmere::plugins::builtin {
namespace {

namespace fs = std::filesystem;

// Every name a built-in plug-in brings: its kinds, the registry keys of its component factories (the core's
// own factories excepted), the element kinds those declare, its renderers' names and its tools' ids.
std::set<std::string> plugin_names() {
  auto set = load_plugins();
  EXPECT_TRUE(set.has_value()) << set.error();
  std::set<std::string> names;
  if (!set) return names;
  const auto core_factories = core::ComponentRegistry::with_core_factories();
  for (const auto& plugin : set->plugins) names.emplace(plugin.kind());
  for (const auto& factory : set->components.factories()) {
    if (core_factories.factory_for_name(factory->name()) == nullptr) names.emplace(factory->name());
    if (const auto kind = factory->element_kind()) names.emplace(*kind);
  }
  for (const auto& renderer : set->renderers) names.emplace(renderer->name());
  for (const auto& tool : set->tools) names.emplace(tool->id());
  return names;
}

struct Tree {
  std::string_view root;
  // Whether the file (a path below the root, '/'-separated) may name kinds, given the names of the plug-in set.
  bool (*names_kinds)(std::string_view relative, const std::set<std::string>& names);
};

bool never(std::string_view, const std::set<std::string>&) { return false; }
bool scene_identity_table(std::string_view relative, const std::set<std::string>&) {
  return relative == "plugin_constructors.cpp" || relative == "plugin_loading.cpp" || relative == "plugin_config.cpp";
}

// Rules files of the application that belong to kinds without being named after one of their names.
constexpr std::string_view kind_rules_aliases[] = {
    "mindmap",          // the mind map's node kind "mindmap-node"
    "media",            // the media kinds (audio, video, image, pdf, file), which share playback and download
    "builtin_element",  // the table that registers every built-in kind's rules, as the scene's identity rows
};

// view/<kind>_rules.cpp, <kind> a kind of the set with '-' as '_', or one of the aliases above; the
// application's other rules files (the board screen, the palette, the property toolbar ...) are no kind's.
bool app_kind_rules(std::string_view relative, const std::set<std::string>& names) {
  constexpr std::string_view folder = "view/";
  constexpr std::string_view suffix = "_rules.cpp";
  if (!relative.starts_with(folder) || !relative.ends_with(suffix)) return false;
  std::string kind(relative.substr(folder.size(), relative.size() - folder.size() - suffix.size()));
  if (kind.find('/') != std::string::npos) return false;
  if (std::ranges::find(kind_rules_aliases, std::string_view(kind)) != std::end(kind_rules_aliases)) return true;
  std::ranges::replace(kind, '_', '-');
  return names.contains(kind);
}
bool desktop_kind_popups(std::string_view relative, const std::set<std::string>&) {
  return relative.starts_with("screens/popups/") && relative.ends_with("_popups.cpp");
}

const Tree trees[] = {
    {"src/core", never},           {"src/renderer", never},        {"src/scene/src", scene_identity_table},
    {"src/app/src", app_kind_rules}, {"src/app/include", never},   {"src/desktop/src", desktop_kind_popups},
    {"src/desktop/include", never},
};

struct Finding {
  std::string file;
  int line = 0;
  std::string name;
};

// The double-quoted literals of one line of C++ (escapes kept as written; raw strings and comments aside).
std::vector<std::string> literals_of(std::string_view line) {
  std::vector<std::string> found;
  const auto comment = line.find("//");
  bool in_text = false;
  std::string current;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (!in_text) {
      if (comment != std::string_view::npos && i >= comment) break;
      if (c == '\'' && i + 2 < line.size()) {
        i += line[i + 1] == '\\' ? 3 : 2;
        continue;
      }
      if (c == '"') {
        in_text = true;
        current.clear();
      }
      continue;
    }
    if (c == '\\' && i + 1 < line.size()) {
      current += c;
      current += line[++i];
    } else if (c == '"') {
      in_text = false;
      found.push_back(current);
    } else {
      current += c;
    }
  }
  return found;
}

std::vector<Finding> findings(const std::set<std::string>& names) {
  std::vector<Finding> found;
  for (const Tree& tree : trees) {
    const fs::path root = fs::path(KAVELO_SOURCE_DIR) / tree.root;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const auto extension = entry.path().extension();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
      const std::string relative = entry.path().lexically_relative(root).generic_string();
      if (tree.names_kinds(relative, names)) continue;
      std::ifstream in(entry.path());
      std::string text;
      int number = 0;
      while (std::getline(in, text)) {
        ++number;
        for (const std::string& literal : literals_of(text)) {
          if (names.contains(literal)) found.push_back({std::string(tree.root) + "/" + relative, number, literal});
        }
      }
    }
  }
  return found;
}

TEST(KindNamesSources, ThePluginSetNamesItsKinds) {
  const auto names = plugin_names();
  for (const char* name : {"sticker", "table", "line"}) EXPECT_TRUE(names.contains(name)) << name;
}

TEST(KindNamesSources, OnlyAKindsOwnRulesFilesMayNameKinds) {
  const std::set<std::string> names = {"task-card", "sticker"};
  EXPECT_TRUE(app_kind_rules("view/task_card_rules.cpp", names));
  EXPECT_TRUE(app_kind_rules("view/sticker_rules.cpp", names));
  EXPECT_TRUE(app_kind_rules("view/media_rules.cpp", names));
  EXPECT_FALSE(app_kind_rules("view/board_screen_rules.cpp", names));
  EXPECT_FALSE(app_kind_rules("view/texts/sticker_rules.cpp", names));
  EXPECT_FALSE(app_kind_rules("board/sticker_rules.cpp", names));
  EXPECT_FALSE(app_kind_rules("view/sticker.cpp", names));
}

TEST(KindNamesSources, LiteralsAreReadFromOneLine) {
  EXPECT_EQ(literals_of(R"(f("a", 'x', "b\"c"); // "d")"), (std::vector<std::string>{"a", R"(b\"c)"}));
  EXPECT_EQ(literals_of(R"(x = '"'; y = "e";)"), (std::vector<std::string>{"e"}));
}

// Literals that spell a kind's name but are words of another vocabulary there: a cursor's name, a
// rich-text run's member, a file name.
struct OtherWord {
  std::string_view file;
  std::string_view word;
  friend auto operator<=>(const OtherWord&, const OtherWord&) = default;
};
const std::set<OtherWord> other_words = {
    {"src/core/src/interaction/cursor_kind.cpp", "text"},  // the text-selection cursor
    {"src/core/src/text/rich_text_json.cpp", "text"},      // a rich-text run's member
    {"src/app/src/board/media_upload.cpp", "file"},        // the name of a file whose own name is unusable
    // The board list's and the projects list's view mode, "grid" or "list".
    {"src/app/include/kavelo/app/state/app_state.hpp", "grid"},
    {"src/app/src/boot/boot.cpp", "grid"},
    {"src/app/src/settings/local_files.cpp", "grid"},
    {"src/desktop/src/screens/boards_pages.cpp", "grid"},
    {"src/desktop/src/screens/board_items.cpp", "grid"},   // the object name of the cards' three-column grid
    {"src/desktop/src/screens/top_bar.cpp", "grid"},       // the board settings menu's grid-type submenu
    {"src/app/src/view/board_bar_rules.cpp", "grid"},      // the board settings menu's grid-type submenu
    {"src/app/src/board/media_facts.cpp", "file"},         // the one protocol ffmpeg may open
    {"src/app/src/service/action_jobs.cpp", "image"},      // a segment of the export service's path
    // Export formats and their file extensions; "svg" is also the icon set's folder on the asset server.
    {"src/app/src/board/board_actions.cpp", "svg"},
    {"src/app/src/board/board_actions.cpp", "pdf"},
    {"src/app/src/update/board_settings_handlers.cpp", "svg"},  // an image export's format
    {"src/app/src/update/board_settings_handlers.cpp", "pdf"},  // an image export's format
    {"src/app/src/update/property_handlers.cpp", "shape"},      // a mind-map node's member: the node's outline
};

TEST(KindNamesSources, NoKindIsNamedOutsideItsOwnPlaces) {
  const auto found = findings(plugin_names());
  std::ostringstream out;
  for (const auto& finding : found) {
    if (other_words.contains(OtherWord{finding.file, finding.name})) continue;
    out << finding.file << ":" << finding.line << ": \"" << finding.name << "\"\n";
  }
  EXPECT_TRUE(out.str().empty()) << out.str();
}

}  // namespace
}  // namespace quillmere::plugins::builtin
