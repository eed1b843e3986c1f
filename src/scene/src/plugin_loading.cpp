/*
 * Turns a plug-in list into a PluginSet. Each name is looked up in a table fixed at compile time,
 * whose rows point at the slots of PluginConstructors, and the slot's functions then fill the set
 * in the order of the list. load_plugins gives an error for a list it cannot read or that names
 * unknown rows; build_plugin_set logs that error and builds the fixed fallback rows instead. On
 * either path a NotBuilt gathers the constructors found empty, the voting system is added after
 * the rows, and the gaps are logged in one line.
 */
#include "quillmere/scene/plugin_loading.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/world_system.hpp"
#include "quillmere/scene/plugin_config.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::scene {
namespace {

constexpr std::string_view log_target = "quillmere_scene";

constexpr bool row_has_element_plugin(std::string_view row) {
  return std::ranges::any_of(element_identities, [&](const ElementIdentity& e) { return e.row == row; });
}

constexpr bool row_has_tools(std::string_view row) {
  return std::ranges::any_of(tool_identities, [&](const ToolIdentity& t) { return t.row == row; });
}

// One name of the plug-in list and the slot that builds it. Every row but "pen" and "eraser" has an element
// plug-in (its world systems go with it); which rows have tools follows the tool identities.
struct PluginRow {
  std::string_view name;
  // A pointer to member, so that one constant table serves whichever PluginConstructors object the
  // caller passes; build_row and plugin_row_slot apply it to theirs.
  PluginRowSlot PluginConstructors::*slot;
  bool has_elements;
  bool has_tools;
};

// Both flags come from the identity tables at compile time, so a row cannot disagree with them
// about which halves it has.
constexpr PluginRow row(std::string_view name, PluginRowSlot PluginConstructors::*slot) {
  return {name, slot, row_has_element_plugin(name), row_has_tools(name)};
}

using C = PluginConstructors;
// The order here does not decide the build order, which follows the plug-in list or fallback_rows;
// find_row only searches by name.
constexpr std::array plugin_rows = {
    row("grid", &C::grid),
    row("overlay", &C::overlay),
    row("shape", &C::shape),
    row("shape-element", &C::shape_element),
    row("line", &C::line),
    row("line-element", &C::line_element),
    row("image-element", &C::image_element),
    row("audio-element", &C::audio_element),
    row("task-card", &C::task_card),
    row("mindmap-node", &C::mindmap_node),
    row("video-element", &C::video_element),
    row("text-element", &C::text_element),
    row("text", &C::text),
    row("svg", &C::svg),
    row("pdf", &C::pdf),
    row("animation", &C::animation),
    row("sticker", &C::sticker),
    row("button", &C::button),
    row("frame", &C::frame),
    row("layout", &C::layout),
    row("table", &C::table),
    row("file", &C::file),
    row("freedraw", &C::freedraw),
    row("pen", &C::pen),
    row("highlighter", &C::highlighter),
    row("eraser", &C::eraser),
    row("pen-element", &C::pen_element),
    row("link", &C::link),
};
// The array takes its size from its rows, so a row added or dropped by accident stops the build
// here until this number is changed too.
static_assert(plugin_rows.size() == 28);
// A row with neither half would be accepted in a list, build nothing and not be reported as
// missing.
static_assert(std::ranges::all_of(plugin_rows, [](const PluginRow& r) { return r.has_elements || r.has_tools; }));

// The match is exact, case included, and null means that no row has the name. The pointer goes
// into the constant table, so it stays valid for the whole run.
constexpr const PluginRow* find_row(std::string_view name) {
  const auto found = std::ranges::find(plugin_rows, name, &PluginRow::name);
  return found == plugin_rows.end() ? nullptr : &*found;
}

// A row named in the identity tables that the list does not have would silently lose its plug-in or tools.
static_assert(std::ranges::all_of(element_identities, [](const ElementIdentity& e) { return find_row(e.row); }));
static_assert(std::ranges::all_of(tool_identities, [](const ToolIdentity& t) { return find_row(t.row); }));

// With without_tools the row's tools are not wanted at all: build_row neither builds them nor
// notes them as missing.
enum class RowParts { whole, without_tools };

struct FallbackRow {
  std::string_view name;
  RowParts parts;
};

// The rows of the fallback set in their order; some go without their tools.
constexpr std::array<FallbackRow, 14> fallback_rows = {{
    {"grid", RowParts::whole},
    {"overlay", RowParts::whole},
    {"shape", RowParts::whole},
    {"layout", RowParts::without_tools},
    {"table", RowParts::whole},
    {"shape-element", RowParts::whole},
    {"line", RowParts::without_tools},
    {"image-element", RowParts::without_tools},
    {"audio-element", RowParts::whole},
    {"task-card", RowParts::whole},
    {"mindmap-node", RowParts::whole},
    {"video-element", RowParts::whole},
    {"text-element", RowParts::whole},
    {"text", RowParts::without_tools},
}};
// fallback_plugin_set dereferences find_row's result without a test and relies on this check for
// it.
static_assert(std::ranges::all_of(fallback_rows, [](const FallbackRow& f) { return find_row(f.name); }));

// Writes the name as a JSON string, quotes and escapes included. The replace handler puts a
// substitute character in place of invalid UTF-8, where the default one would throw while a
// message is being made.
std::string quoted(std::string_view name) {
  return nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The parts of the rows that had no constructor, in list order, each entry once.
class NotBuilt {
 public:
  // A row none of whose wanted halves exists is named alone; one with a single half missing says which.
  void note(std::string_view row, bool elements_missing, bool tools_missing, bool built_something) {
    if (!elements_missing && !tools_missing) return;
    std::string entry = quoted(row);
    // Something was built and something is missing, so exactly one half is missing and
    // elements_missing alone tells which. A row that wants only one half and lacks it has built
    // nothing, and is named without a suffix.
    if (built_something) entry += elements_missing ? " (its plug-in)" : " (its tools)";
    // A list may name a row twice, and build_row then runs twice for it; comparing the finished
    // text keeps the second note out.
    if (std::ranges::find(entries_, entry) == entries_.end()) entries_.push_back(std::move(entry));
  }
  void note_voting_system() { voting_system_ = true; }

  // One line for the whole set, so that a board engine built while plug-ins are still missing says once
  // what it lacks.
  void log() const {
    std::vector<std::string> parts = entries_;
    if (voting_system_) parts.emplace_back("the voting system");
    if (parts.empty()) return;
    utils::logger(log_target).info("plugins not built yet, left out: {}", fmt::join(parts, ", "));
  }

 private:
  std::vector<std::string> entries_;
  bool voting_system_ = false;
};

// A half counts as missing only when it is wanted and its slot is empty, so a row without tools is
// not blamed for having none. The element half runs before the tools, and an empty slot skips only
// its own half.
void build_row(PluginSet& set, const PluginConstructors& constructors, const PluginRow& row, RowParts parts,
               NotBuilt& not_built) {
  const PluginRowSlot& slot = constructors.*row.slot;
  const bool build_elements = row.has_elements;
  const bool build_tools = row.has_tools && parts == RowParts::whole;
  const bool elements_missing = build_elements && !slot.elements;
  const bool tools_missing = build_tools && !slot.tools;
  if (build_elements && slot.elements) slot.elements(set);
  if (build_tools && slot.tools) slot.tools(set);
  const bool built_something = (build_elements && !elements_missing) || (build_tools && !tools_missing);
  not_built.note(row.name, elements_missing, tools_missing, built_something);
}

// The voting system has no row in the table, so a plug-in list can neither ask for it nor leave it
// out.
void add_voting_system(PluginSet& set, const PluginConstructors& constructors, NotBuilt& not_built) {
  if (!constructors.voting.elements) {
    not_built.note_voting_system();
    return;
  }
  constructors.voting.elements(set);
}

// The names keep the order of the list, repeats included: foo and bar give unknown plugins in
// config: ["foo", "bar"].
std::string unknown_names_error(const std::vector<std::string_view>& unknown) {
  std::vector<std::string> names;
  names.reserve(unknown.size());
  for (const std::string_view name : unknown) names.push_back(quoted(name));
  return fmt::format("unknown plugins in config: [{}]", fmt::join(names, ", "));
}

}  // namespace

// Gives write access to a slot inside the caller's own object, so the pointer is good only as long
// as that object lives. An unknown name gives null.
PluginRowSlot* plugin_row_slot(PluginConstructors& constructors, std::string_view name) {
  const PluginRow* row = find_row(name);
  return row == nullptr ? nullptr : &(constructors.*row->slot);
}

std::expected<PluginSet, std::string> load_plugins(const PluginConstructors& constructors) {
  return load_plugins(constructors, default_plugin_config_text());
}

std::expected<PluginSet, std::string> load_plugins(const PluginConstructors& constructors,
                                                   std::string_view config_text) {
  auto config = read_plugin_config(config_text);
  if (!config) return std::unexpected(std::move(config.error()));

  PluginSet set;
  NotBuilt not_built;
  // These views point into the names held by config, which must therefore stay alive and unchanged
  // until the error text is made.
  std::vector<std::string_view> unknown;
  for (const PluginEntry& entry : config->plugins) {
    const PluginRow* row = find_row(entry.name);
    if (row == nullptr) {
      unknown.push_back(entry.name);
      // The loop goes on after an unknown name so that the error lists them all. Known rows are
      // still built meanwhile, so constructors may have run even when the load fails.
      continue;
    }
    build_row(set, constructors, *row, RowParts::whole, not_built);
  }
  // The set built so far is destroyed on return: no partial set leaves here.
  if (!unknown.empty()) return std::unexpected(unknown_names_error(unknown));

  // Comes after the check for unknown names, so a refused list yields only its error, without a
  // line about constructors that were empty.
  add_voting_system(set, constructors, not_built);
  not_built.log();
  return set;
}

PluginSet build_plugin_set(const PluginConstructors& constructors) {
  return build_plugin_set(constructors, default_plugin_config_text());
}

// The caller gets a set in either case: a list that is refused costs an error in the log and the
// choice of plug-ins, not the board.
PluginSet build_plugin_set(const PluginConstructors& constructors, std::string_view config_text) {
  auto loaded = load_plugins(constructors, config_text);
  if (loaded) return std::move(*loaded);
  utils::logger(log_target).error("{}", loaded.error());
  return fallback_plugin_set(constructors);
}

// Reads no list, so there is no error to return; empty constructors are left out and logged as in
// load_plugins.
PluginSet fallback_plugin_set(const PluginConstructors& constructors) {
  PluginSet set;
  NotBuilt not_built;
  for (const FallbackRow& fallback : fallback_rows)
    build_row(set, constructors, *find_row(fallback.name), fallback.parts, not_built);
  add_voting_system(set, constructors, not_built);
  not_built.log();
  return set;
}

}  // namespace quillmere::scene
