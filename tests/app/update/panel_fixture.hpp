#pragma once

// The active board "b1" on the host harness with a recording element plug-in under every kind the property
// setters name, two box elements and a save dialog that answers with a set path: what a property-panel
// message sent, to which plug-in and for which elements, is read back from `sent`.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/board/board_fixture.hpp"
#include "app/update/update_fixture.hpp"
#include "kavelo/app/update/dispatcher.hpp"
#include "kavelo/app/update/file_dialogs.hpp"
#include "quillmere/utils/clock.hpp"

namespace kavelo::app::test {

struct SentProperty {
  std::string kind;
  std::vector<core::Entity> entities;
  nlohmann::json property;
};

// Records each property change with the kind it was sent through.
class KindRecorder final : public core::ElementPlugin {
 public:
  KindRecorder(std::string kind, std::shared_ptr<std::vector<SentProperty>> sent) : kind_(std::move(kind)), sent_(std::move(sent)) {}
  std::string_view kind() const override { return kind_; }
  bool owns(const core::WorldContext&, core::Entity) const override { return false; }
  void apply_property(core::WorldContext&, std::span<const core::Entity> entities, const nlohmann::json& property) const override {
    sent_->push_back(SentProperty{kind_, {entities.begin(), entities.end()}, property});
  }

 private:
  std::string kind_;
  std::shared_ptr<std::vector<SentProperty>> sent_;
};

// Public, so that rows of a table can drive it.
class PanelTest : public ::testing::Test {
 public:
  void SetUp() override {
    state.session.tabs = {OpenTab{}, OpenTab{"b1", "План"}};
    state.session.active_tab = 1;
    state.session.api_base = "http://127.0.0.1:9/api/v1";
    dispatcher.slots().active_board_id = "b1";
    std::vector<std::unique_ptr<core::ElementPlugin>> plugins;
    for (const char* kind : {"shape", "frame", "line", "pen-element", "highlighter", "freedraw", "mindmap-node", "text",
                             "task-card", "layout"}) {
      plugins.push_back(std::make_unique<KindRecorder>(kind, sent_log));
    }
    board = std::make_unique<FixtureBoard>("b1", std::move(plugins));
    host = &register_board(dispatcher.slots(), *board);
    first = kavelo::test::spawn_box(host->world, 0, 0, 10, 10);
    second = kavelo::test::spawn_box(host->world, 40, 0, 10, 10);
  }
  void TearDown() override {
    dispatcher.slots().active_board_id.reset();
    dispatcher.slots().board_registry.clear();
  }

  template <typename Variant, typename... Args>
  Task send(Args&&... args) {
    MessagePtr message = make_message<Variant>(std::forward<Args>(args)...);
    return dispatcher.update(state, std::move(*message));
  }

  // The selection as the tick reports it: one record per (element, kind), with the element's ui properties.
  struct Selected {
    core::Entity entity;
    std::string kind;
    nlohmann::json ui = nlohmann::json::object();
    std::vector<std::string> capabilities = {};
  };
  void select(std::vector<Selected> items) {
    std::vector<SelectionItem> records;
    for (auto& item : items) {
      records.push_back(SelectionItem{item.entity.to_bits(), item.kind, item.capabilities, false, item.ui});
    }
    state.panel.selection = std::move(records);
  }
  const std::vector<SentProperty>& sent() const { return *sent_log; }

  quillmere::utils::ManualClock clock{1'700'000'000'000};
  SaveDialogs dialogs;
  Dispatcher dispatcher{clock, dialogs};
  AppState state;
  std::shared_ptr<std::vector<SentProperty>> sent_log = std::make_shared<std::vector<SentProperty>>();
  std::unique_ptr<FixtureBoard> board;
  quillmere::renderer::Host* host = nullptr;
  core::Entity first;
  core::Entity second;
};

}  // namespace kavelo::app::test
