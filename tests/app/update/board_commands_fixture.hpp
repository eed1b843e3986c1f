#pragma once

// An open, active board for the board screen's commands: the host harness on the null back end with the
// JSON-kept codecs, a content renderer (so fitting sees the boxes), a scripted tool under every id the
// palette activates, and optionally the real select tool in place of the scripted one. A "note" element
// kind holds an editable text under "note.text" ({"text", "lo", "hi"}: the text and its selected range).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "app/board/board_fixture.hpp"
#include "app/update/update_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"

namespace kavelo::app::test {

class ContentRenderer final : public quillmere::renderer::ElementRenderer {
 public:
  std::string_view name() const override { return "content"; }
  bool counts_as_content() const override { return true; }
  std::span<const core::TypeId> watched_components() const override {
    static const core::TypeId types[] = {core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::Transform>()};
    return types;
  }
  bool owns(const core::WorldContext& world, core::Entity entity) const override {
    return static_cast<bool>(world.get<core::BoundingBox>(entity));
  }
};

inline std::optional<nlohmann::json> note_text(const core::WorldContext& world, core::Entity entity) {
  const auto kept = world.get<KeptJson>(entity);
  if (!kept) return std::nullopt;
  const auto found = kept->by_key.find("note.text");
  if (found == kept->by_key.end()) return std::nullopt;
  return found->second;
}

inline void put_note_text(core::WorldContext& world, core::Entity entity, nlohmann::json note) {
  KeptJson kept;
  if (auto current = world.get<KeptJson>(entity)) kept = *current;
  note["type"] = "note.text";
  kept.by_key["note.text"] = std::move(note);
  (void)world.insert_component(entity, std::move(kept));
}

class NoteBehavior final : public core::ElementBehavior {
 public:
  bool edit_with_text(core::WorldContext& world, core::Entity entity, std::optional<std::string> text) const override {
    auto note = note_text(world, entity);
    if (!note) return false;
    if (text) (*note)["text"] = *text;
    const std::size_t end = (*note)["text"].get<std::string>().size();
    (*note)["lo"] = end;
    (*note)["hi"] = end;
    put_note_text(world, entity, std::move(*note));
    return true;
  }
  std::optional<std::string> selected_text(const core::WorldContext& world, core::Entity entity) const override {
    const auto note = note_text(world, entity);
    if (!note) return std::nullopt;
    const std::size_t lo = (*note)["lo"];
    const std::size_t hi = (*note)["hi"];
    if (lo >= hi) return std::nullopt;
    return (*note)["text"].get<std::string>().substr(lo, hi - lo);
  }
  bool replace_selection(core::WorldContext& world, core::Entity entity, std::string_view text) const override {
    auto note = note_text(world, entity);
    if (!note) return false;
    std::string current = (*note)["text"];
    const std::size_t lo = (*note)["lo"];
    const std::size_t hi = (*note)["hi"];
    if (lo == hi && text.empty()) return false;
    current.replace(lo, hi - lo, text);
    (*note)["text"] = current;
    (*note)["lo"] = lo + text.size();
    (*note)["hi"] = lo + text.size();
    put_note_text(world, entity, std::move(*note));
    return true;
  }
};

class NotePlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "note"; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override {
    return note_text(world, entity).has_value();
  }
  void register_components(core::ComponentRegistry& components) const override {
    components.register_factory(std::make_unique<KeptJsonFactory>("note.text"));
  }
  void register_behaviors(core::ElementBehaviors& behaviors) const override {
    behaviors.push_back([](const core::WorldContext& world, core::Entity entity) { return note_text(world, entity).has_value(); },
                        std::make_shared<NoteBehavior>());
  }
};

// A box element with a wire id of the board's range.
inline core::Entity spawn_element(quillmere::renderer::Host& host, float x, float y, float width, float height) {
  const core::Entity entity = kavelo::test::spawn_box(host.world, x, y, width, height);
  host.wire_id_for_entity(entity);
  return entity;
}

class BoardCommandsTest : public UpdateTest {
 protected:
  ~BoardCommandsTest() override {
    // The host reads the harness's clock: it goes first.
    slots().active_board_id.reset();
    slots().board_registry.clear();
  }

  // Builds the board, lets `prepare` put content in it and draw a frame, then registers it as the active
  // board "b1".
  quillmere::renderer::Host& open_board(bool real_select = false,
                                        const std::function<void(kavelo::test::TestHost&)>& prepare = {}) {
    std::vector<std::unique_ptr<core::ElementPlugin>> extra;
    extra.push_back(std::make_unique<NotePlugin>());
    auto options = kept_json_options(std::move(extra));
    options.renderers.push_back(std::make_unique<ContentRenderer>());
    for (const char* id : {"pen", "highlighter", "freedraw", "shape", "line", "frame", "table", "animation", "sticker"}) {
      auto tool = std::make_unique<kavelo::test::ScriptedTool>(id);
      tools[id] = tool.get();
      options.extra_tools.push_back(std::move(tool));
    }
    if (real_select) options.extra_tools.push_back(std::make_unique<quillmere::renderer::SelectTool>());
    harness.emplace(std::move(options));
    if (!real_select) tools["select"] = harness->select;
    if (prepare) prepare(*harness);
    auto instance = std::make_unique<BoardInstance>("b1");
    instance->engine = std::move(harness->host);
    instance->board_runtime = std::make_unique<boost::asio::io_context>();
    quillmere::renderer::Host& host = *instance->engine;
    host.set_id_ordinal(3);  // new elements take wire ids, as on a board the service serves
    slots().board_registry.emplace("b1", std::move(instance));
    slots().active_board_id = "b1";
    return host;
  }

  // How many settings objects each scripted tool was configured with, by tool id.
  std::map<std::string, std::size_t> configure_counts() const {
    std::map<std::string, std::size_t> counts;
    for (const auto& [id, tool] : tools) counts[id] = tool->settings.size();
    return counts;
  }
  kavelo::test::EventRecorder& recorder() { return harness->recorder; }

  std::optional<kavelo::test::TestHost> harness;
  std::map<std::string, kavelo::test::ScriptedTool*> tools;
};

}  // namespace kavelo::app::test
