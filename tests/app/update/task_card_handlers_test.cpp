/*
 * Covers the task card's panel: its status, tag, assignee and date menus, and the project's label
 * lists behind them. The first group sends messages to the handlers and checks the panel state,
 * the properties sent to the card and the names of the jobs, without running those jobs. The
 * second group runs the jobs against a local service and dispatches each answer, which may start a
 * further job. Across both, a label edit shows in the list at once, follows on the selected card
 * if it carries the label, and is settled by reading the project's lists again. Lists belong to
 * one board at a time, and answers for a board that is not active are dropped.
 */
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/update/panel_fixture.hpp"
#include "kavelo/app/view/property_popup_rules.hpp"
#include "local_service/service_fixture.hpp"
#include "support/log_capture.hpp"
#include "quillmere/plugins/task_card/components.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;

// The form in which a card stores a tag: a full copy with name and colour, not just the id. This
// is why renames and recolours have to be sent to the card too.
json tag(const char* id, const char* label, const char* color) { return json{{"id", id}, {"label", label}, {"color", color}}; }

// ---- Menus and their lists ----

TEST_F(PanelTest, TheListMenusLoadOncePerBoardAndAgainForAnother) {
  // A label menu and an add form are left open here to show that opening a list menu closes both.
  state.panel.open_label_menu = "status:s1";
  state.panel.adding_label_kind = "tag";
  const Task first_open = send<msg::ToggleMenu>(std::string("tc-status"));
  EXPECT_EQ(job_names(first_open), (std::vector<std::string>{"load_assignee_candidates", "load_task_card_meta"}));
  EXPECT_EQ(state.panel.task_meta_board_id, "b1");
  EXPECT_FALSE(state.panel.open_label_menu);
  EXPECT_FALSE(state.panel.adding_label_kind);
  EXPECT_TRUE(send<msg::ToggleMenu>(std::string("tc-status")).is_none()) << "closing loads nothing";
  EXPECT_TRUE(send<msg::ToggleMenu>(std::string("tc-tags")).is_none()) << "the same board's lists are kept";

  // Fills in what the first board's load would have brought, so that the switch to b2 has
  // something to clear.
  state.panel.task_statuses = {TaskLabel{"s1", "Новая", "#94A3B8"}};
  state.panel.task_project_id = "p1";
  state.session.tabs.push_back(OpenTab{"b2", "Другая"});
  state.session.active_tab = 2;
  const Task other = send<msg::ToggleMenu>(std::string("tc-assignee"));
  // Two jobs again, since the lists are remembered for b1 and the active tab now shows b2.
  EXPECT_EQ(job_names(other).size(), 2u);
  EXPECT_EQ(state.panel.task_meta_board_id, "b2");
  EXPECT_TRUE(state.panel.task_statuses.empty());
  EXPECT_FALSE(state.panel.task_project_id);

  state.session.active_tab = 0;  // home: no board, no load
  // With no menu open the next toggle is an opening, so the empty task comes from the missing
  // board and not from a closing menu.
  state.panel.open_menu.reset();
  EXPECT_TRUE(send<msg::ToggleMenu>(std::string("tc-tags")).is_none());
}

TEST_F(PanelTest, TheDateMenuStartsFromTheCardsDates) {
  state.panel.task_start_date_text = "typed";
  send<msg::ToggleMenu>(std::string("tc-date"));
  EXPECT_EQ(state.panel.task_start_date_text, "typed") << "nothing selected: the texts stay";
  // Closes the menu again; the texts are filled in on opening, so the toggle after the selection
  // has to be an opening one.
  send<msg::ToggleMenu>(std::string("tc-date"));
  select({{first, "task-card", {{"startDate", "2026-01-02"}, {"endDate", "2026-02-03"}}}});
  send<msg::ToggleMenu>(std::string("tc-date"));
  EXPECT_EQ(state.panel.task_start_date_text, "2026-01-02");
  EXPECT_EQ(state.panel.task_end_date_text, "2026-02-03");
  // The text is not checked as a date: it goes to the card as typed. Editing alone sends nothing,
  // so only applying and clearing account for the two properties below.
  send<msg::TaskCardEndDateEdited>(std::string("не дата"));
  send<msg::TaskCardDatesApplied>();
  send<msg::TaskCardDatesCleared>();
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(sent()[0].property, (json{{"startDate", "2026-01-02"}, {"endDate", "не дата"}}));
  EXPECT_EQ(sent()[1].property, (json{{"startDate", ""}, {"endDate", ""}}));
  EXPECT_EQ(state.panel.task_end_date_text, "");
}

TEST_F(PanelTest, StatusAndAssigneeChoicesCarryTheirNamesAndCloseTheMenu) {
  select({{first, "task-card"}});
  state.panel.task_statuses = {TaskLabel{"s1", "Готово", "#22C55E"}};
  state.panel.assignee_candidates = {AssigneeCandidate{"u1", "Аня", "#EC4899", std::nullopt}};
  // An empty `card` means the choice must send nothing.
  struct Row {
    std::function<void(PanelTest&)> pick;
    std::optional<json> card;
  };
  // The two kinds of unknown id differ. A status missing from the list is ignored, while an
  // assignee missing from the candidates is still sent with an empty name and colour. Clearing
  // sends empty strings for all three keys.
  const Row rows[] = {
      {[](PanelTest& t) { t.send<msg::TaskCardStatusPicked>(std::string("s1")); },
       json{{"status", "s1"}, {"statusLabel", "Готово"}, {"statusColor", "#22C55E"}}},
      {[](PanelTest& t) { t.send<msg::TaskCardStatusPicked>(std::string("gone")); }, std::nullopt},
      {[](PanelTest& t) { t.send<msg::TaskCardStatusCleared>(); }, json{{"status", ""}, {"statusLabel", ""}, {"statusColor", ""}}},
      {[](PanelTest& t) { t.send<msg::TaskCardAssigneePicked>(std::string("u1")); },
       json{{"assignee", "u1"}, {"assigneeName", "Аня"}, {"assigneeColor", "#EC4899"}}},
      {[](PanelTest& t) { t.send<msg::TaskCardAssigneePicked>(std::string("u9")); },
       json{{"assignee", "u9"}, {"assigneeName", ""}, {"assigneeColor", ""}}},
      {[](PanelTest& t) { t.send<msg::TaskCardAssigneeCleared>(); }, json{{"assignee", ""}, {"assigneeName", ""}, {"assigneeColor", ""}}},
  };
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    sent_log->clear();
    // Opened anew for each row, since each choice closes it, even the ignored one.
    state.panel.open_menu = "tc-status";
    rows[row].pick(*this);
    EXPECT_FALSE(state.panel.open_menu) << "row " << row;
    if (!rows[row].card) {
      EXPECT_TRUE(sent().empty()) << "row " << row;
      continue;
    }
    ASSERT_EQ(sent().size(), 1u) << "row " << row;
    EXPECT_EQ(sent()[0].kind, "task-card");
    EXPECT_EQ(sent()[0].property, *rows[row].card) << "row " << row;
  }
}

TEST_F(PanelTest, ATagToggleRemovesAppendsOrKeepsTheCardsTags) {
  // The project lists t1 and t3 while the card carries t1 and t2, so the rows can tell a listed
  // tag from a carried one.
  state.panel.task_tags = {TaskLabel{"t1", "Баг", "#EF4444"}, TaskLabel{"t3", "UI", "#0EA5E9"}};
  const json card_tags = json::array({tag("t1", "Баг", "#EF4444"), tag("t2", "Бэк", "#84CC16")});
  struct Row {
    const char* id;
    json tags;
  };
  // t1 is carried and goes; t3 is listed but not carried and joins at the end; t9 is neither, so
  // the card's tags come back unchanged. The unlisted t2 is kept throughout.
  const Row rows[] = {
      {"t1", json::array({tag("t2", "Бэк", "#84CC16")})},
      {"t3", json::array({tag("t1", "Баг", "#EF4444"), tag("t2", "Бэк", "#84CC16"), tag("t3", "UI", "#0EA5E9")})},
      {"t9", card_tags},
  };
  for (const Row& row : rows) {
    sent_log->clear();
    select({{first, "task-card", {{"tags", card_tags}}}});
    state.panel.open_menu = "tc-tags";
    send<msg::TaskCardTagToggled>(std::string(row.id));
    // Even the unknown id sends one property, holding the same tags as before.
    ASSERT_EQ(sent().size(), 1u) << row.id;
    EXPECT_EQ(sent()[0].property, (json{{"tags", row.tags}})) << row.id;
    // Unlike the status and assignee choices, a toggle leaves its menu open for the next tag.
    EXPECT_EQ(state.panel.open_menu, "tc-tags");
  }
  sent_log->clear();
  // With no card selected there is nothing to toggle on, so nothing is sent.
  state.panel.selection.reset();
  send<msg::TaskCardTagToggled>(std::string("t1"));
  EXPECT_TRUE(sent().empty());
}

TEST_F(PanelTest, ListsForAnotherBoardAreDroppedAndPicturesAreFetchedOnce) {
  // Picture a counts as requested already, b is shared by two members and the fourth has none, so
  // four candidates lead to a single fetch.
  state.board.avatar_requests.insert("https://pic/a");
  std::vector<AssigneeCandidate> members{{"u1", "Аня", "#EC4899", "https://pic/a"},
                                         {"u2", "Боря", "#22C55E", "https://pic/b"},
                                         {"u3", "Вера", "#0EA5E9", "https://pic/b"},
                                         {"u4", "Гена", "#8B5CF6", std::nullopt}};
  // b1 is the active board, so the answer for b2 neither fills the list nor fetches a picture.
  EXPECT_TRUE(send<msg::AssigneeCandidatesLoaded>(std::string("b2"), members).is_none());
  EXPECT_TRUE(state.panel.assignee_candidates.empty());
  const Task fetches = send<msg::AssigneeCandidatesLoaded>(std::string("b1"), members);
  EXPECT_EQ(job_names(fetches), std::vector<std::string>{"fetch_avatar"});
  EXPECT_EQ(state.panel.assignee_candidates.size(), 4u);

  TaskCardMeta meta{"p1", {TaskLabel{"s1", "Новая", "#94A3B8"}}, {TaskLabel{"t1", "Баг", "#EF4444"}}};
  // A late answer for another board must not count as this board's answer either, so the popup
  // goes on showing its loading hint.
  send<msg::TaskCardMetaLoaded>(std::string("b2"), meta);
  EXPECT_FALSE(state.panel.task_project_id);
  EXPECT_FALSE(state.panel.task_meta_answered);
  EXPECT_EQ(task_label_list_rule("status", state.panel.task_meta_answered).empty_hint, "Загрузка…");
  // A board of no project has no lists to wait for: the status popup is empty at once, not loading.
  send<msg::TaskCardMetaLoaded>(std::string("b1"), std::nullopt);
  EXPECT_FALSE(state.panel.task_project_id);
  EXPECT_TRUE(state.panel.task_meta_answered);
  EXPECT_EQ(task_label_list_rule("status", state.panel.task_meta_answered).empty_hint, "Нет статусов");
  // An answer that carries lists replaces the earlier empty one.
  send<msg::TaskCardMetaLoaded>(std::string("b1"), meta);
  EXPECT_EQ(state.panel.task_project_id, "p1");
  EXPECT_EQ(state.panel.task_statuses, meta.statuses);
  EXPECT_EQ(state.panel.task_tags, meta.tags);
}

TEST_F(PanelTest, CandidatesPicturesBecomeTheBoardsCardAvatars) {
  using quillmere::plugins::task_card::AssigneeAvatar;
  using quillmere::plugins::task_card::AssigneeAvatars;
  using quillmere::plugins::task_card::TaskCard;
  FixtureBoard other_board("b2");
  // A second registered board is needed to show that an answer for b2 reaches neither board's
  // world while b1 is active.
  quillmere::renderer::Host& other = register_board(dispatcher.slots(), other_board);
  const core::Entity card = host->world.spawn();
  TaskCard assigned;
  assigned.assignee = "u1";
  ASSERT_TRUE(host->world.insert_component(card, assigned));
  // Inserting the component marks the card as changed by itself; cleared so that the check below
  // sees only what the avatars caused.
  host->world.changes.clear();
  const std::vector<AssigneeCandidate> members{{"u1", "Аня", "#EC4899", "https://pic/a"},
                                               {"u4", "Гена", "#8B5CF6", std::nullopt}};

  send<msg::AssigneeCandidatesLoaded>(std::string("b2"), members);
  EXPECT_EQ(other.world.resource<AssigneeAvatars>(), nullptr) << "b2 is not the active board";
  EXPECT_EQ(host->world.resource<AssigneeAvatars>(), nullptr);

  send<msg::AssigneeCandidatesLoaded>(std::string("b1"), members);
  const AssigneeAvatars* avatars = host->world.resource<AssigneeAvatars>();
  ASSERT_NE(avatars, nullptr);
  // A member without a picture still gets an entry, with an empty avatar.
  EXPECT_EQ(avatars->by_assignee, (std::map<std::string, AssigneeAvatar, std::less<>>{
                                      {"u1", AssigneeAvatar{"https://pic/a"}}, {"u4", AssigneeAvatar{}}}));
  // The card's own component was not edited. It is marked as changed because its assignee's
  // picture arrived.
  EXPECT_TRUE(host->world.changes.changed_entities_of<TaskCard>().contains(card)) << "the card shows the picture";

  // Cleared once more, so a mark found after the repeated answer could only come from that answer.
  // Equal pictures must not mark the cards again.
  host->world.changes.clear();
  send<msg::AssigneeCandidatesLoaded>(std::string("b1"), members);
  EXPECT_FALSE(host->world.changes.changed_entities_of<TaskCard>().contains(card)) << "the same pictures again";
}

TEST_F(PanelTest, TheLabelFormsOpenOneAtATime) {
  state.panel.task_tags = {TaskLabel{"t1", "Баг", "#EF4444"}};
  send<msg::TaskLabelAddStarted>(std::string("tag"));
  // A label menu is keyed by kind and id. Opening it closes the add form and puts the label's
  // current name into the text field.
  send<msg::TaskLabelMenuToggled>(std::string("tag:t1"));
  EXPECT_EQ(state.panel.label_name_text, "Баг");
  EXPECT_FALSE(state.panel.adding_label_kind);
  send<msg::TaskLabelMenuToggled>(std::string("tag:t1"));
  EXPECT_FALSE(state.panel.open_label_menu);
  // The id is looked up in the list of its own kind: t1 is a tag, so under "status" no name is
  // found and the text is emptied.
  send<msg::TaskLabelMenuToggled>(std::string("status:t1"));
  EXPECT_EQ(state.panel.label_name_text, "") << "a status of that id does not exist";
  send<msg::NewTaskLabelColorPicked>(std::string("#EF4444"));
  send<msg::TaskLabelAddStarted>(std::string("status"));
  EXPECT_FALSE(state.panel.open_label_menu);
  // Starting an add resets the colour to this default, whatever was picked before.
  EXPECT_EQ(state.panel.new_label_color, "#94A3B8");
  send<msg::TaskLabelAddCancelled>();
  EXPECT_FALSE(state.panel.adding_label_kind);
}

TEST_F(PanelTest, WithoutAProjectLabelEditsDoNothingButDeleteClosesTheMenu) {
  state.panel.task_tags = {TaskLabel{"t1", "Баг", "#EF4444"}};
  // No project id is set in this half, so there is nowhere to send a label edit.
  send<msg::TaskLabelMenuToggled>(std::string("tag:t1"));
  send<msg::TaskLabelNameEdited>(std::string("Ошибка"));
  EXPECT_TRUE(send<msg::TaskLabelRenamed>().is_none());
  EXPECT_TRUE(send<msg::TaskLabelRecolored>(std::string("#000000")).is_none());
  EXPECT_TRUE(send<msg::TaskLabelDeleted>().is_none());
  // The menu closes although nothing was deleted; the tag is still in the list below.
  EXPECT_FALSE(state.panel.open_label_menu);
  EXPECT_EQ(state.panel.task_tags.size(), 1u);
  send<msg::TaskLabelAddStarted>(std::string("tag"));
  send<msg::NewTaskLabelNameEdited>(std::string("Новый"));
  EXPECT_TRUE(send<msg::TaskLabelAddSubmitted>(std::string("tag")).is_none());
  EXPECT_EQ(state.panel.adding_label_kind, "tag") << "the form stays open with its text";
  EXPECT_EQ(state.panel.new_label_name_text, "Новый");

  // With a project set, the blank name is the only reason left for the rename to do nothing.
  state.panel.task_project_id = "p1";
  send<msg::TaskLabelMenuToggled>(std::string("tag:t1"));
  send<msg::TaskLabelNameEdited>(std::string("   "));
  EXPECT_TRUE(send<msg::TaskLabelRenamed>().is_none()) << "a blank name is no rename";
  EXPECT_TRUE(sent().empty());
}

TEST_F(PanelTest, ABlankNameKeepsTheAddRowAndAStartBeginsAfresh) {
  state.panel.task_project_id = "p1";
  send<msg::TaskLabelAddStarted>(std::string("status"));
  send<msg::NewTaskLabelNameEdited>(std::string("   "));
  EXPECT_TRUE(send<msg::TaskLabelAddSubmitted>(std::string("status")).is_none());
  EXPECT_EQ(state.panel.adding_label_kind, "status") << "still in edit mode";
  // A refused submit leaves the typed text as it was, spaces included.
  EXPECT_EQ(state.panel.new_label_name_text, "   ");
  send<msg::NewTaskLabelColorPicked>(std::string("#EF4444"));
  send<msg::TaskLabelAddCancelled>();
  EXPECT_FALSE(state.panel.adding_label_kind);
  EXPECT_EQ(state.panel.new_label_color, "#EF4444") << "kept until the next start";

  send<msg::TaskLabelAddStarted>(std::string("tag"));
  EXPECT_EQ(state.panel.new_label_name_text, "");
  EXPECT_EQ(state.panel.new_label_color, "#94A3B8");
  // The spaces around the name are trimmed before it goes to the service, as the job's input below
  // shows.
  send<msg::NewTaskLabelNameEdited>(std::string(" Срочно "));
  // Submitting closes the form at once, but the label appears neither in the list nor on the card
  // until the answer arrives with its id.
  const Task create = send<msg::TaskLabelAddSubmitted>(std::string("tag"));
  ASSERT_EQ(create.jobs().size(), 1u);
  EXPECT_EQ(create.jobs()[0]->name, "create_task_label");
  EXPECT_EQ(create.jobs()[0]->input("name"), "Срочно");
  EXPECT_EQ(create.jobs()[0]->input("color"), "#94A3B8");
  EXPECT_EQ(create.jobs()[0]->input("kind"), "tag");
  EXPECT_FALSE(state.panel.adding_label_kind);
  EXPECT_EQ(state.panel.new_label_name_text, "");
  EXPECT_TRUE(sent().empty()) << "nothing reaches the card before the service answers";
}

TEST_F(PanelTest, ACreatedLabelJoinsItsListAndTheSelectedCardThenTheListsAreReadAgain) {
  // The refresh reads the lists of this board; without it no reload would be started.
  state.panel.task_meta_board_id = "b1";
  const TaskLabel urgent{"t9", "Срочно", "#EF4444"};
  const TaskLabel review{"s9", "Ревью", "#F59E0B"};
  struct Row {
    // `statuses` and `tags` are the list sizes expected after the answer. Both lists start with
    // one entry, so 2 means that the label joined.
    const char* name;
    std::optional<TaskLabel> label;
    const char* kind;
    bool selected;
    std::size_t statuses;
    std::size_t tags;
    std::optional<json> card;
  };
  // A status replaces the card's status, while a tag is appended to those it has. Without a
  // selection the list still grows but nothing is sent, and without a label neither list changes.
  const Row rows[] = {
      {"a status on the selected card", review, "status", true, 2, 1,
       json{{"status", "s9"}, {"statusLabel", "Ревью"}, {"statusColor", "#F59E0B"}}},
      {"a tag after the card's own", urgent, "tag", true, 1, 2,
       json{{"tags", json::array({tag("t1", "Баг", "#EF4444"), tag("t9", "Срочно", "#EF4444")})}}},
      {"a tag with nothing selected", urgent, "tag", false, 1, 2, std::nullopt},
      {"no label", std::nullopt, "tag", true, 1, 1, std::nullopt},
  };
  for (const Row& row : rows) {
    sent_log->clear();
    // Set back for each row, since the answer adds to these lists.
    state.panel.task_statuses = {TaskLabel{"s1", "Новая", "#94A3B8"}};
    state.panel.task_tags = {TaskLabel{"t1", "Баг", "#EF4444"}};
    state.panel.selection.reset();
    if (row.selected) select({{first, "task-card", {{"tags", json::array({tag("t1", "Баг", "#EF4444")})}}}});
    const Task refresh = send<msg::TaskLabelCreated>(row.label, std::string(row.kind));
    // The reload is expected in all four rows, including the one whose answer holds no label.
    EXPECT_EQ(job_names(refresh), std::vector<std::string>{"load_task_card_meta"}) << row.name;
    EXPECT_EQ(state.panel.task_statuses.size(), row.statuses) << row.name;
    EXPECT_EQ(state.panel.task_tags.size(), row.tags) << row.name;
    if (!row.card) {
      EXPECT_TRUE(sent().empty()) << row.name;
      continue;
    }
    ASSERT_EQ(sent().size(), 1u) << row.name;
    EXPECT_EQ(sent()[0].property, *row.card) << row.name;
  }
}

TEST_F(PanelTest, ATagRowPressedTwiceAddsThenRemovesAndADoubledTagLosesItsFirstEntry) {
  state.panel.task_tags = {TaskLabel{"t1", "Баг", "#EF4444"}};
  state.panel.open_menu = "tc-tags";
  select({{first, "task-card"}});
  send<msg::TaskCardTagToggled>(std::string("t1"));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].property, (json{{"tags", json::array({tag("t1", "Баг", "#EF4444")})}}));
  // The selection holds its own copy of the card's properties. Selecting again with what was just
  // sent stands for the card having taken it, so the second press finds the tag and removes it.
  select({{first, "task-card", sent()[0].property}});
  send<msg::TaskCardTagToggled>(std::string("t1"));
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(sent()[1].property, (json{{"tags", json::array()}}));
  EXPECT_EQ(state.panel.open_menu, "tc-tags") << "the tag popup stays open";

  // The id t1 appears twice under different names. One press removes only the first entry, so t2
  // and the second t1 stay in their order.
  select({{first, "task-card",
           {{"tags", json::array({tag("t1", "первый", "#EF4444"), tag("t2", "Бэк", "#84CC16"), tag("t1", "второй", "#000000")})}}}});
  send<msg::TaskCardTagToggled>(std::string("t1"));
  ASSERT_EQ(sent().size(), 3u);
  EXPECT_EQ(sent()[2].property,
            (json{{"tags", json::array({tag("t2", "Бэк", "#84CC16"), tag("t1", "второй", "#000000")})}}));
}

// Renames, recolours and deletions change the list at once, follow on the selected card when it carries
// the label, and go to the service.
TEST_F(PanelTest, LabelEditsFollowOnTheCardThatCarriesTheLabel) {
  // The card carries t1 and t2, and each row selects it with status s1. That leaves s2 and t3 as
  // the labels whose edits must not reach it.
  const json card_tags = json::array({tag("t1", "Баг", "#EF4444"), tag("t2", "Бэк", "#84CC16")});
  // `menu` names the label being edited as kind and id, and `rename` is typed before `act` runs.
  // `statuses` and `tags` are the complete lists expected right after the act.
  struct Row {
    const char* name;
    const char* menu;
    const char* rename;
    std::function<Task(PanelTest&)> act;
    std::optional<json> card;
    std::vector<std::string> jobs;
    bool menu_open;
    std::vector<TaskLabel> statuses;
    std::vector<TaskLabel> tags;
  };
  const std::vector<TaskLabel> statuses{{"s1", "Новая", "#94A3B8"}, {"s2", "Готово", "#22C55E"}};
  const std::vector<TaskLabel> tags{{"t1", "Баг", "#EF4444"}, {"t2", "Бэк", "#84CC16"}, {"t3", "UI", "#0EA5E9"}};
  const auto rename = [](PanelTest& t) { return t.send<msg::TaskLabelRenamed>(); };
  // An edit of a label the card lacks changes the list and starts a job but sends no property. A
  // rename to blanks does none of these. Deleting a carried status clears all three status keys,
  // and deleting a tag sends the remaining ones. Only a deletion closes the label menu.
  const Row rows[] = {
      {"rename of the card's status", "status:s1", " Ревью ", rename,
       json{{"status", "s1"}, {"statusLabel", "Ревью"}, {"statusColor", "#94A3B8"}}, {"update_task_label"}, true,
       {{"s1", "Ревью", "#94A3B8"}, statuses[1]}, tags},
      {"rename of another status", "status:s2", "Сделано", rename, std::nullopt, {"update_task_label"}, true,
       {statuses[0], {"s2", "Сделано", "#22C55E"}}, tags},
      {"rename to nothing", "status:s1", "  ", rename, std::nullopt, {}, true, statuses, tags},
      {"recolour of a carried tag", "tag:t2", "", [](PanelTest& t) { return t.send<msg::TaskLabelRecolored>(std::string("#F97316")); },
       json{{"tags", json::array({tag("t1", "Баг", "#EF4444"), tag("t2", "Бэк", "#F97316")})}}, {"update_task_label"}, true,
       statuses, {tags[0], {"t2", "Бэк", "#F97316"}, tags[2]}},
      {"recolour of a tag the card lacks", "tag:t3", "", [](PanelTest& t) { return t.send<msg::TaskLabelRecolored>(std::string("#000000")); },
       std::nullopt, {"update_task_label"}, true, statuses, {tags[0], tags[1], {"t3", "UI", "#000000"}}},
      {"deletion of the card's status", "status:s1", "", [](PanelTest& t) { return t.send<msg::TaskLabelDeleted>(); },
       json{{"status", ""}, {"statusLabel", ""}, {"statusColor", ""}}, {"delete_task_label"}, false, {statuses[1]}, tags},
      {"deletion of a carried tag", "tag:t1", "", [](PanelTest& t) { return t.send<msg::TaskLabelDeleted>(); },
       json{{"tags", json::array({tag("t2", "Бэк", "#84CC16")})}}, {"delete_task_label"}, false, statuses, {tags[1], tags[2]}},
  };
  for (const Row& row : rows) {
    sent_log->clear();
    state.panel.task_project_id = "p1";
    state.panel.task_statuses = statuses;
    state.panel.task_tags = tags;
    select({{first, "task-card", {{"status", "s1"}, {"tags", card_tags}}}});
    send<msg::TaskLabelMenuToggled>(std::string(row.menu));
    ASSERT_EQ(state.panel.open_label_menu, row.menu) << row.name;
    // The recolour rows type an empty name on purpose: the label keeps its listed name, so the
    // colour change does not pick up the text field.
    send<msg::TaskLabelNameEdited>(std::string(row.rename));
    const Task task = row.act(*this);
    // The jobs are not run, so the lists checked below are the immediate change and owe nothing to
    // an answer.
    EXPECT_EQ(job_names(task), row.jobs) << row.name;
    EXPECT_EQ(state.panel.open_label_menu.has_value(), row.menu_open) << row.name;
    EXPECT_EQ(state.panel.task_statuses, row.statuses) << row.name;
    EXPECT_EQ(state.panel.task_tags, row.tags) << row.name;
    if (!row.card) {
      EXPECT_TRUE(sent().empty()) << row.name;
    } else {
      ASSERT_EQ(sent().size(), 1u) << row.name;
      EXPECT_EQ(sent()[0].property, *row.card) << row.name;
    }
    // Leaves no label menu open, so the toggle in the next row opens one whatever key it uses.
    state.panel.open_label_menu.reset();
  }
}

TEST_F(PanelTest, AFailedChangeOnlyReadsTheListsAgain) {
  state.panel.task_meta_board_id = "b1";
  // The failed result carries only a text, not which label it concerned; reading the lists again
  // is what brings the panel back in line with the service.
  const Task refresh = send<msg::TaskLabelsChanged>(Done(std::unexpected(std::string("delete tag failed: HTTP 404 Not Found"))));
  EXPECT_EQ(job_names(refresh), std::vector<std::string>{"load_task_card_meta"});
  EXPECT_FALSE(state.board.save_notice) << "nothing is shown to the user";
  state.panel.task_meta_board_id.reset();
  // Even a successful change starts no reload when no board is remembered for the lists.
  EXPECT_TRUE(send<msg::TaskLabelsChanged>(Done{}).is_none()) << "no board whose lists to read";
}

// ---- Label flows against the local service ----

// The demo board "demo-welcome" of the project "demo-project", open with one selected task card whose
// property changes are recorded.
class TaskLabelServiceTest : public kavelo::testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // The jobs take the service's address and the token from the session state, so a test can
    // change user by replacing the token.
    state.session.api_base = service->api_base();
    state.session.auth_token = owner_token;
    state.session.tabs = {OpenTab{}, OpenTab{"demo-welcome", "Добро пожаловать"}};
    state.session.active_tab = 1;
    std::vector<std::unique_ptr<core::ElementPlugin>> plugins;
    // Stands in for the task card plugin and writes the properties it receives into `sent`, which
    // it shares with the fixture.
    plugins.push_back(std::make_unique<KindRecorder>("task-card", sent));
    board = std::make_unique<FixtureBoard>("demo-welcome", std::move(plugins));
    host = &register_board(dispatcher.slots(), *board);
    dispatcher.slots().active_board_id = "demo-welcome";
    // A plain box supplies a real entity id; what makes it a task card for the panel is the kind
    // given in `show_card`.
    card = kavelo::test::spawn_box(host->world, 0, 0, 10, 10);
    show_card(json::object());
  }
  void TearDown() override {
    dispatcher.slots().active_board_id.reset();
    // `board` is declared after the dispatcher and so destroyed before it; clearing the registry
    // here drops its entry while the board still exists.
    dispatcher.slots().board_registry.clear();
  }

  // Replaces the selection with this one card and the given properties. The panel reads those, so
  // a test calls this again when the card should carry something new.
  void show_card(json ui) {
    state.panel.selection = std::vector<SelectionItem>{SelectionItem{card.to_bits(), "task-card", {}, false, std::move(ui)}};
  }
  template <typename Variant, typename... Args>
  Task send(Args&&... args) {
    MessagePtr message = make_message<Variant>(std::forward<Args>(args)...);
    return dispatcher.update(state, std::move(*message));
  }
  // Runs every job of the task and hands its answer back to the dispatcher; the tasks those answers return.
  std::vector<Task> run(const Task& task) {
    // Holds one task for each job, in job order. They are returned without being run, which lets a
    // test look at the state between an answer and the reload it starts.
    std::vector<Task> next;
    for (const Job* job : task.jobs()) {
      MessagePtr answer = job->work();
      next.push_back(dispatcher.update(state, std::move(*answer)));
    }
    return next;
  }
  // Runs the task and whatever its answers start, to the end.
  void settle(const Task& task) {
    // Ends when the answers return tasks without jobs. A create, for example, leads to its answer,
    // then to the reload, whose answer starts nothing more.
    for (const Task& next : run(task)) settle(next);
  }

  quillmere::utils::ManualClock clock{1'700'000'000'000};
  NoDialogs dialogs;
  Dispatcher dispatcher{clock, dialogs};
  AppState state;
  std::shared_ptr<std::vector<SentProperty>> sent = std::make_shared<std::vector<SentProperty>>();
  std::unique_ptr<FixtureBoard> board;
  quillmere::renderer::Host* host = nullptr;
  core::Entity card;
};

// The demo project's statuses and tags as the service holds them.
const std::vector<TaskLabel> demo_statuses{{"demo-status-todo", "Сделать", "#94A3B8"},
                                           {"demo-status-progress", "В работе", "#3B82F6"},
                                           {"demo-status-done", "Готово", "#22C55E"}};
// The tests compare these lists as a whole, so ids, names, colours and order all count.
const std::vector<TaskLabel> demo_tags{{"demo-tag-design", "Дизайн", "#A855F7"}, {"demo-tag-backend", "Бэкенд", "#14B8A6"}};

TEST_F(TaskLabelServiceTest, CreatedRenamedAndDeletedStatusesFollowTheServiceAndTheCard) {
  // Opening the menu starts the loads, and settling them fills in the project id that the label
  // edits below need.
  settle(send<msg::ToggleMenu>(std::string("tc-status")));
  ASSERT_EQ(state.panel.task_project_id, "demo-project");
  EXPECT_EQ(state.panel.task_statuses, demo_statuses);
  EXPECT_EQ(state.panel.task_tags, demo_tags);
  EXPECT_FALSE(state.panel.assignee_candidates.empty()) << "the board's members";

  send<msg::TaskLabelAddStarted>(std::string("status"));
  send<msg::NewTaskLabelNameEdited>(std::string("На проверке "));
  const Task create = send<msg::TaskLabelAddSubmitted>(std::string("status"));
  ASSERT_EQ(job_names(create), std::vector<std::string>{"create_task_label"});
  EXPECT_FALSE(state.panel.adding_label_kind);
  // One step only: the create is answered but the reload it starts is held back, so the appended
  // label can be seen before the service's list replaces it.
  const std::vector<Task> reload = run(create);
  ASSERT_EQ(state.panel.task_statuses.size(), 4u) << "appended when the answer arrives";
  // The service chooses the id, so it is read back from the list and used in the expectations that
  // follow.
  const TaskLabel created = state.panel.task_statuses.back();
  EXPECT_EQ(created.label, "На проверке");
  EXPECT_EQ(created.color, "#94A3B8");
  ASSERT_EQ(sent->size(), 1u);
  EXPECT_EQ(sent->back().property, (json{{"status", created.id}, {"statusLabel", "На проверке"}, {"statusColor", "#94A3B8"}}));
  ASSERT_EQ(reload.size(), 1u);
  EXPECT_EQ(job_names(reload[0]), std::vector<std::string>{"load_task_card_meta"});
  settle(reload[0]);
  std::vector<TaskLabel> listed = demo_statuses;
  listed.push_back(created);
  EXPECT_EQ(state.panel.task_statuses, listed) << "the service's list";

  // The card now carries the new status by id only. The rename still sends name and colour as
  // well, taken from the list.
  show_card(json{{"status", created.id}});
  send<msg::TaskLabelMenuToggled>("status:" + created.id);
  EXPECT_EQ(state.panel.label_name_text, "На проверке");
  send<msg::TaskLabelNameEdited>(std::string("  Ревью "));
  // Settling includes the reload, so the name checked below has come back from the service.
  settle(send<msg::TaskLabelRenamed>());
  ASSERT_EQ(sent->size(), 2u);
  EXPECT_EQ(sent->back().property, (json{{"status", created.id}, {"statusLabel", "Ревью"}, {"statusColor", "#94A3B8"}}));
  ASSERT_EQ(state.panel.task_statuses.size(), 4u);
  EXPECT_EQ(state.panel.task_statuses.back().label, "Ревью") << "renamed on the service too";

  // No label is named here: the deletion applies to the one whose menu the rename left open.
  const Task removal = send<msg::TaskLabelDeleted>();
  EXPECT_EQ(job_names(removal), std::vector<std::string>{"delete_task_label"});
  EXPECT_EQ(state.panel.task_statuses, demo_statuses);
  ASSERT_EQ(sent->size(), 3u);
  EXPECT_EQ(sent->back().property, (json{{"status", ""}, {"statusLabel", ""}, {"statusColor", ""}}));
  // The list is checked again after the reload, which would bring the status back if the service
  // still had it.
  settle(removal);
  EXPECT_EQ(state.panel.task_statuses, demo_statuses);
  // Asks the service directly, past the panel: the three demo statuses remain, without the created
  // one.
  EXPECT_EQ(json::parse(call("GET", "/projects/demo-project/statuses", owner_token).body).size(), 3u);
}

TEST_F(TaskLabelServiceTest, ACreatedTagJoinsTheCardAndAFailedCreateStillReloads) {
  settle(send<msg::ToggleMenu>(std::string("tc-tags")));
  // This tag is not in the project's list, which shows that a created tag is added after whatever
  // the card carries.
  show_card(json{{"tags", json::array({tag("old", "Старый", "#64748B")})}});
  send<msg::TaskLabelAddStarted>(std::string("tag"));
  send<msg::NewTaskLabelNameEdited>(std::string("Срочно"));
  // Picked after the form is opened, because opening it resets the colour to the default.
  send<msg::NewTaskLabelColorPicked>(std::string("#EF4444"));
  settle(send<msg::TaskLabelAddSubmitted>(std::string("tag")));
  ASSERT_EQ(state.panel.task_tags.size(), 3u);
  const TaskLabel created = state.panel.task_tags.back();
  EXPECT_EQ(created.label, "Срочно");
  ASSERT_EQ(sent->size(), 1u);
  EXPECT_EQ(sent->back().property,
            (json{{"tags", json::array({tag("old", "Старый", "#64748B"), tag(created.id.c_str(), "Срочно", "#EF4444")})}}));

  // Capture begins after the successful create, so the single line expected below belongs to the
  // failed one.
  kavelo::testing::LogCapture log("warn");
  // The service does not know this project and answers the create with 404.
  state.panel.task_project_id = "no-such-project";
  send<msg::TaskLabelAddStarted>(std::string("tag"));
  send<msg::NewTaskLabelNameEdited>(std::string("Ещё"));
  const std::vector<Task> after = run(send<msg::TaskLabelAddSubmitted>(std::string("tag")));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(job_names(after[0]), std::vector<std::string>{"load_task_card_meta"}) << "a failed create still reloads";
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning kavelo::actions: create tag failed: HTTP 404 Not Found"});
  // The two demo tags and the one created earlier; the failed create added nothing to the list or
  // the card.
  EXPECT_EQ(state.panel.task_tags.size(), 3u);
  EXPECT_EQ(sent->size(), 1u);
  // The reload goes by the board, not by the wrong project id, so its answer puts the right one
  // back.
  settle(after[0]);
  EXPECT_EQ(state.panel.task_project_id, "demo-project");
}

TEST_F(TaskLabelServiceTest, AnEmptyCreateAnswerAddsNothingAndTheRefreshShowsTheServicesList) {
  settle(send<msg::ToggleMenu>(std::string("tc-status")));
  // The forced answer has status 201 and no body: the create counts as done but yields no label to
  // append.
  ASSERT_TRUE(service->force("POST /projects/{id}/statuses", [] {
    local_service::ForcedAnswer answer;
    answer.status = 201;
    return answer;
  }()));
  send<msg::TaskLabelAddStarted>(std::string("status"));
  send<msg::NewTaskLabelNameEdited>(std::string("Ревью"));
  const std::vector<Task> after = run(send<msg::TaskLabelAddSubmitted>(std::string("status")));
  EXPECT_EQ(state.panel.task_statuses, demo_statuses) << "no label in the answer";
  EXPECT_TRUE(sent->empty());
  ASSERT_EQ(after.size(), 1u);
  // What the service lists meanwhile shows with the refresh.
  ASSERT_EQ(call("POST", "/projects/demo-project/statuses", owner_token, R"({"label":"Ревью","color":"#94A3B8"})").status, 201);
  // The label was added to the service by a direct call, so until this reload the panel does not
  // know of it: three demo statuses become four.
  settle(after[0]);
  ASSERT_EQ(state.panel.task_statuses.size(), 4u);
  EXPECT_EQ(state.panel.task_statuses.back().label, "Ревью");
}

// A change the service refuses is logged once, shown to nobody, and undone by the refresh that follows.
TEST_F(TaskLabelServiceTest, AFailedRenameRevertsAndADeletionAnswered404ReappearsWithTheRefresh) {
  settle(send<msg::ToggleMenu>(std::string("tc-tags")));
  show_card(json{{"tags", json::array({tag("demo-tag-design", "Дизайн", "#A855F7")})}});
  // Makes the service refuse the rename with 500, so it still holds the old name when the lists
  // are read again.
  ASSERT_TRUE(service->force("PATCH /projects/{id}/tags/{option}", [] {
    local_service::ForcedAnswer answer;
    answer.status = 500;
    return answer;
  }()));
  kavelo::testing::LogCapture log("warn");
  send<msg::TaskLabelMenuToggled>(std::string("tag:demo-tag-design"));
  send<msg::TaskLabelNameEdited>(std::string("Макеты"));
  // The jobs have not run yet at this point, so the new name in the list and on the card is the
  // panel's own immediate change.
  const Task rename = send<msg::TaskLabelRenamed>();
  EXPECT_EQ(state.panel.task_tags[0].label, "Макеты") << "at once";
  ASSERT_EQ(sent->size(), 1u);
  EXPECT_EQ(sent->back().property, (json{{"tags", json::array({tag("demo-tag-design", "Макеты", "#A855F7")})}}));
  settle(rename);
  // The reload that follows the failure overwrites the new name with the service's list.
  EXPECT_EQ(state.panel.task_tags, demo_tags) << "the service kept the old name";
  EXPECT_EQ(state.panel.open_label_menu, "tag:demo-tag-design") << "the menu stays open";
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning kavelo::actions: update tag failed: HTTP 500 Internal Server Error"});

  ASSERT_TRUE(service->force("DELETE /projects/{id}/tags/{option}", [] {
    local_service::ForcedAnswer answer;
    answer.status = 404;
    return answer;
  }()));
  // The label menu survived the failed rename, so this deletes the same tag.
  const Task removal = send<msg::TaskLabelDeleted>();
  // Gone from the list before the service is asked, which leaves only the second demo tag.
  EXPECT_EQ(state.panel.task_tags, std::vector<TaskLabel>{demo_tags[1]});
  settle(removal);
  EXPECT_EQ(state.panel.task_tags, demo_tags) << "the service still lists it";
  EXPECT_FALSE(state.board.save_notice);
  // One warning for the refused rename and one for the refused deletion; the reloads add none.
  EXPECT_EQ(log.lines().size(), 2u);
}

// A member of the board who does not own the project reads its statuses and tags and, as an editor of the
// board, adds to them.
TEST_F(TaskLabelServiceTest, AnEditorOfTheBoardSeesAndExtendsTheProjectsLabels) {
  // Replaced before the first load, so each request of this test is made as the guest and not as
  // the owner the setup signed in.
  state.session.auth_token = guest_token;
  settle(send<msg::ToggleMenu>(std::string("tc-status")));
  ASSERT_EQ(state.panel.task_project_id, "demo-project");
  EXPECT_EQ(state.panel.task_statuses, demo_statuses);
  EXPECT_EQ(state.panel.task_tags, demo_tags);
  send<msg::TaskLabelAddStarted>(std::string("tag"));
  send<msg::NewTaskLabelNameEdited>(std::string("Гостевой"));
  settle(send<msg::TaskLabelAddSubmitted>(std::string("tag")));
  // The two demo tags plus the guest's own, counted after the reload, so the service has accepted
  // it.
  ASSERT_EQ(state.panel.task_tags.size(), 3u);
  EXPECT_EQ(state.panel.task_tags.back().label, "Гостевой");
}

}  // namespace
}  // namespace kavelo::app::test
