// Entering and leaving in-place text editing through the select tool, on recording text behaviours, and the
// "textScroll" click event.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/text_scroll_request.hpp"
#include "quillmere/core/interaction/edited_entities.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/interaction/ui_event.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/text_editing.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::renderer {
namespace {

using core::Entity;
using core::Vec2;

using Log = std::vector<std::pair<std::string, Entity>>;

// Writes begin, word and end calls with their entity into a log owned jointly with the fixture.
// The hooks are const, so they write through the pointer, and the doubles for note, shape and
// label share one log, which keeps the order of calls across element types.
class TextDouble final : public core::ElementBehavior {
 public:
  explicit TextDouble(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  bool has_text(const core::WorldContext&, Entity) const override { return true; }
  void begin_editing(core::WorldContext&, Entity e, std::optional<Vec2>) const override { log_->emplace_back("begin", e); }
  void select_word_at(core::WorldContext&, Entity e, Vec2) const override { log_->emplace_back("word", e); }
  void end_editing(core::WorldContext&, Entity e) const override { log_->emplace_back("end", e); }

 private:
  std::shared_ptr<Log> log_;
};

// Adds a text double for three element types to the common fixture. The members f and log have
// their initialisers run before the constructor body, so the log already exists when the doubles
// take it.
struct TextFixture {
  TextFixture() {
    // The doubles go to the front because a typed_box also has a BoundingBox and would match the
    // fixture's general box rule. Types other than these three keep the behaviour the fixture
    // gives them.
    for (const char* type : {"note", "shape", "label"}) {
      f.behaviors.push_front([type](const core::WorldContext& w, Entity e) { return test::has_type(w, e, type); },
                             std::make_shared<TextDouble>(log));
    }
  }

  // The child sits at its parent's origin and measures 20 by 20, so the default pointer (5, 5)
  // lies inside both it and a parent placed at (0, 0).
  Entity child(std::string type, Entity parent) {
    const Entity e = f.typed_box(std::move(type), 0, 0, 20, 20);
    (void)f.world.insert_component(e, core::Parent{parent});
    return e;
  }

  // Passes a fresh SelectState on each call and drops it afterwards. A test that wants to know
  // whether the state was stored has to ask select_state on the interaction.
  core::ToolResponse double_click(Vec2 world = {5, 5}) {
    f.input.world_position = world;
    auto context = f.context();
    SelectState state;
    return begin_text_editing_at_pointer(context, state);
  }

  test::ToolFixture f;
  std::shared_ptr<Log> log = std::make_shared<Log>();
};

// Keeps the order of the response and leaves out events of other names, so a test can compare the
// whole sequence at once. A payload without a reason gives an empty string instead of dropping out
// of the list.
std::vector<std::string> reasons(const core::ToolResponse& response) {
  std::vector<std::string> out;
  for (const core::UiEvent& event : response.events) {
    if (event.name == "selection") out.push_back(event.payload->value("reason", std::string{}));
  }
  return out;
}

TEST(BeginTextEditing, ElementHeldByAnotherUserChangesNothing) {
  TextFixture t;
  const Entity note = t.f.typed_box("note", 0, 0, 40, 40);
  // The lock has to be in the world before the double click, since it is what turns an otherwise
  // editable note into one that may not be touched.
  t.f.world.insert_resource(RemoteLocks{{{note, "user-2"}}});

  const core::ToolResponse response = t.double_click();
  // The click counts as handled although nothing happens, which tells this case apart from a click
  // on empty canvas, where is_handled is false.
  EXPECT_TRUE(response.is_handled);
  EXPECT_TRUE(response.events.empty());
  EXPECT_TRUE(t.f.interaction.selection.empty());
  EXPECT_TRUE(t.f.interaction.editing_entities.empty());
  EXPECT_TRUE(t.log->empty());
  // A null result shows that the refused click did not store its select state either.
  EXPECT_EQ(select_state(t.f.interaction), nullptr);
}

TEST(BeginTextEditing, DoubleClickWhileEditingSelectsAWord) {
  TextFixture t;
  const Entity shape = t.f.typed_box("shape", 0, 0, 40, 40);
  // Selection and editing are set by hand, which gives the situation after a first double click
  // without any earlier entries in the log.
  t.f.interaction.selection = {shape};
  t.f.interaction.editing_entities = {shape};

  const core::ToolResponse response = t.double_click();
  EXPECT_EQ(reasons(response), std::vector<std::string>{"toolbar_show"});
  // The shape is listed once, so entering editing again must not append a duplicate.
  EXPECT_EQ(t.f.interaction.editing_entities, std::vector<Entity>{shape});
  // Begin is logged again even though the shape was already being edited, and the word is selected
  // after it.
  EXPECT_EQ(*t.log, (Log{{"begin", shape}, {"word", shape}}));
  EXPECT_NE(select_state(t.f.interaction), nullptr);
}

TEST(BeginTextEditing, LabelChildSelectsByItsParent) {
  {
    TextFixture t;
    // The parent is made NonSelectable, so it cannot stand in for its label and the label itself
    // becomes the selection. The reported reason is then toolbar_hide alone.
    const Entity hidden = t.f.typed_box("box", 0, 0, 40, 40);
    (void)t.f.world.insert_component(hidden, core::NonSelectable{});
    const Entity label = t.child("label", hidden);
    const core::ToolResponse response = t.double_click();
    EXPECT_EQ(reasons(response), std::vector<std::string>{"toolbar_hide"});
    EXPECT_EQ(t.f.interaction.editing_entities, std::vector<Entity>{label});
    EXPECT_EQ(t.f.interaction.selection, std::vector<Entity>{label});
  }
  {
    TextFixture t;
    const Entity parent = t.f.typed_box("box", 0, 0, 40, 40);
    // The parent now belongs to a group, so the click resolves to three different entities: the
    // label is edited, the group is selected and the parent appears in neither list.
    const Entity group = t.f.group_of({parent});
    const Entity label = t.child("label", parent);
    const core::ToolResponse response = t.double_click();
    EXPECT_EQ(reasons(response), std::vector<std::string>{"interactive_changed"});
    EXPECT_EQ(t.f.interaction.editing_entities, std::vector<Entity>{label});
    EXPECT_EQ(t.f.interaction.selection, std::vector<Entity>{group});
    EXPECT_EQ(*t.log, (Log{{"begin", label}, {"word", label}}));
  }
}

TEST(BeginTextEditing, TopLevelShapeWithText) {
  TextFixture t;
  const Entity shape = t.f.typed_box("shape", 0, 0, 40, 40);

  core::ToolResponse response = t.double_click();
  // Two selection events come back in a fixed order: first the one for the new selection, then the
  // one for the editing that follows it.
  EXPECT_EQ(reasons(response), (std::vector<std::string>{"toolbar_show", "interactive_changed"}));
  EXPECT_EQ(t.f.interaction.selection, std::vector<Entity>{shape});
  EXPECT_EQ(t.f.interaction.editing_entities, std::vector<Entity>{shape});

  // Already selected: the selection is kept and only the editing is reported.
  t.f.interaction.editing_entities.clear();
  // Only editing_entities was cleared, so the shape is still selected and toolbar_show must not be
  // sent a second time.
  response = t.double_click();
  EXPECT_EQ(reasons(response), std::vector<std::string>{"interactive_changed"});
}

TEST(BeginTextEditing, NothingEditableIsNotHandled) {
  TextFixture t;
  const Entity box = t.f.typed_box("box", 0, 0, 40, 40);
  // The point (500, 500) misses the 40 by 40 box, while (5, 5) hits it. The type "box" has no text
  // double, so the second click finds an element but nothing to edit.
  EXPECT_FALSE(t.double_click({500, 500}).is_handled) << "empty canvas";
  EXPECT_FALSE(t.double_click({5, 5}).is_handled) << "an element without text";
  EXPECT_TRUE(t.f.interaction.selection.empty());
  (void)box;
}

TEST(EndTextEditing, EndsTextChildrenFirstAndRecordsTheElement) {
  TextFixture t;
  const Entity shape = t.f.typed_box("shape", 0, 0, 40, 40);
  const Entity label = t.child("label", shape);
  (void)t.child("box", shape);
  // An entity recorded by an earlier edit. It must stay in front of the new entry, which shows
  // that the record is extended and not replaced.
  const Entity earlier = t.f.world.spawn();
  t.f.world.insert_resource(core::EditedEntities{{earlier}});
  // Only the shape is listed as edited. Its label has to be found through the Parent component.
  t.f.interaction.editing_entities = {shape};

  auto context = t.f.context();
  SelectState state;
  end_text_editing(context, state);
  // The label ends before the shape that holds it. The plain box child leaves no entry because no
  // text double answers for its type.
  EXPECT_EQ(*t.log, (Log{{"end", label}, {"end", shape}}));
  EXPECT_TRUE(t.f.interaction.editing_entities.empty());
  // The record takes the edited element alone, so the label does not appear although its editing
  // was ended too.
  EXPECT_EQ(t.f.world.resource<core::EditedEntities>()->entities, (std::vector<Entity>{earlier, shape}));
  EXPECT_NE(select_state(t.f.interaction), nullptr);
}

TEST(EndTextEditing, CreatesTheRecordAndDoesNothingWithoutEditing) {
  TextFixture t;
  auto context = t.f.context();
  SelectState state;
  // With nothing being edited the call returns without a trace: no EditedEntities resource is
  // created and no select state is stored.
  end_text_editing(context, state);
  EXPECT_EQ(t.f.world.resource<core::EditedEntities>(), nullptr);
  EXPECT_EQ(select_state(t.f.interaction), nullptr);

  const Entity note = t.f.typed_box("note", 0, 0, 40, 40);
  t.f.interaction.editing_entities = {note};
  // The context from the top of the test is used again, so this relies on it seeing the note that
  // was added to the fixture after it was built.
  end_text_editing(context, state);
  ASSERT_NE(t.f.world.resource<core::EditedEntities>(), nullptr);
  EXPECT_EQ(t.f.world.resource<core::EditedEntities>()->entities, std::vector<Entity>{note});
}

// Whether an event is consumed depends on its name alone, while a request is written only for a
// payload that names a living entity. A malformed textScroll is therefore swallowed without
// effect.
TEST(TextScrollEvent, ConsumesEveryTextScrollAndScrollsOnlyLiveElements) {
  core::WorldContext world;
  const Entity live = world.spawn();
  const Entity gone = world.spawn();
  (void)world.despawn(gone);
  // Takes the entity as JSON so that a case can pass a string or a negative number. Without a
  // delta the key is absent, not null.
  const auto payload = [](nlohmann::json entity, std::optional<double> delta) {
    nlohmann::json p = nlohmann::json::object();
    p["entity"] = std::move(entity);
    if (delta) p["delta"] = *delta;
    return p;
  };
  struct Case {
    const char* name;
    core::UiEvent event;
    bool consumed;
    // No value means that the live element got no request at all, which differs from 0, the delta
    // of a request whose event carried none.
    std::optional<float> delta_on_live;
  };
  const Case cases[] = {
      {"another event", {"click", payload(live.to_bits(), 3.0)}, false, std::nullopt},
      {"no payload", {"textScroll", std::nullopt}, true, std::nullopt},
      {"non-object payload", {"textScroll", nlohmann::json::array({1, 2})}, true, std::nullopt},
      {"despawned element", {"textScroll", payload(gone.to_bits(), 3.0)}, true, std::nullopt},
      {"entity not a number", {"textScroll", payload("1", 3.0)}, true, std::nullopt},
      {"negative entity", {"textScroll", payload(-5, 3.0)}, true, std::nullopt},
      {"generation 0", {"textScroll", payload(live.index, 3.0)}, true, std::nullopt},
      {"without delta", {"textScroll", payload(live.to_bits(), std::nullopt)}, true, 0.0f},
      {"with delta", {"textScroll", payload(live.to_bits(), -12.5)}, true, -12.5f},
  };
  // The request is removed before each case, otherwise one left by an earlier case would pass for
  // the result of the next.
  for (const Case& c : cases) {
    (void)world.remove_component<core::TextScrollRequest>(live);
    EXPECT_EQ(handle_text_scroll_event(world, c.event), c.consumed) << c.name;
    const auto request = world.get<core::TextScrollRequest>(live);
    EXPECT_EQ(request ? std::optional<float>(request->delta) : std::nullopt, c.delta_on_live) << c.name;
  }
  EXPECT_FALSE(world.get<core::TextScrollRequest>(gone));
}

}  // namespace
}  // namespace quillmere::renderer
