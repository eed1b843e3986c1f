/*
 * Sends messages one at a time through a Dispatcher and checks what the home handlers leave in the
 * state, in the dispatcher's slots and in the session file, and which jobs they return. Most jobs
 * are only inspected by name and input; the test then plays the service's part by sending the
 * result message with a made-up success or error. answer() is the exception, since it runs the
 * job's work and feeds its message back. Steps inside a test build on each other, because state,
 * slots and dialog answers last until the test ends.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/update/update_fixture.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/view/home_rules.hpp"
#include "support/log_capture.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;

// Answers the open and save dialogs with set paths and keeps what they were asked.
class AnsweringDialogs final : public FileDialogs {
 public:
  // Records the question before answering, so a test can tell a dialog that was never shown
  // (open_asked still empty) from one that was cancelled (open_answer empty).
  std::optional<fs::path> open_file(const std::string& title, const FileFilter& filter) override {
    open_asked = {title, filter};
    return open_answer;
  }
  std::vector<fs::path> open_files(const std::string&, const FileFilter&) override { return {}; }
  // Goes through the titled version with an empty title, so save_asked holds the proposed name
  // whichever of the two a handler calls. The filter is not kept.
  std::optional<fs::path> save_file(const std::string& proposed_name, const FileFilter& filter) override {
    return save_file_titled({}, proposed_name, filter);
  }
  std::optional<fs::path> save_file_titled(const std::string& title, const std::string& proposed_name,
                                           const FileFilter&) override {
    save_asked = {title, proposed_name};
    return save_answer;
  }

  // An empty answer stands for a cancelled dialog, and that is what a test gets unless it sets a
  // path.
  std::optional<fs::path> open_answer;
  std::optional<fs::path> save_answer;
  std::optional<std::pair<std::string, FileFilter>> open_asked;
  std::optional<std::pair<std::string, std::string>> save_asked;
};

// Works on the state and clock inherited from UpdateTest, but sends everything through
// home_dispatcher, whose dialogs give the answers a test has set.
class HomeHandlersTest : public UpdateTest {
 protected:
  // The message type is named by the caller and the arguments go to its constructor helper. The
  // returned task has not been run: its jobs do nothing until a test calls work() or answer().
  template <typename Variant, typename... Args>
  Task home(Args&&... args) {
    MessagePtr message = make_message<Variant>(std::forward<Args>(args)...);
    return home_dispatcher.update(state, std::move(*message));
  }
  // Runs a job and hands its message to the dispatcher, as the window layer does.
  Task answer(const Job& job) {
    // The work runs right here on the test's thread, so its effects on the state are complete when
    // answer() returns. Jobs in the task that comes back are again left to the caller.
    MessagePtr message = job.work();
    return home_dispatcher.update(state, std::move(*message));
  }
  // The shown board is held twice: as a tab index in the state and as a board id in these slots.
  // Tests that move tabs check both, since the two must agree.
  UiThreadSlots& home_slots() { return home_dispatcher.slots(); }

  void with_projects() {
    state.home.projects = std::vector<ProjectSummary>{{"p1", "Первый", "", "", false}, {"p2", "Второй", "", "", false}};
  }
  // Tab 0 is a home tab without a board id, so the given boards start at index 1 and `active`
  // counts the home tab too: with two boards, 2 shows the second. Only the state is set; a test
  // that needs the slots to match beforehand calls set_active_board itself.
  void with_tabs(std::vector<OpenTab> boards, std::size_t active) {
    state.session.tabs = {OpenTab{}};
    for (auto& tab : boards) state.session.tabs.push_back(std::move(tab));
    state.session.active_tab = active;
  }
  std::vector<std::string> tab_ids() const {
    std::vector<std::string> ids;
    for (const auto& tab : state.session.tabs) ids.push_back(tab.board_id.value_or("home"));
    return ids;
  }

  // Must stay above home_dispatcher, which is constructed from it; members are initialised in the
  // order they are declared.
  AnsweringDialogs answering;
  Dispatcher home_dispatcher{clock, answering};
};

// ---- Lists and navigation

TEST_F(HomeHandlersTest, OnlyBoardsWithAPreviewNotYetDownloadedFetchOne) {
  // An entry in board_previews is what marks b2 as downloaded. Of the three boards, b1 has no
  // address and b2 has its picture, which leaves b3 as the single fetch.
  state.home.board_previews["b2"] = std::make_shared<const EncodedPicture>(EncodedPicture{{1, 2}});
  std::vector<BoardSummary> boards(3);
  boards[0].id = "b1";  // no preview address
  boards[1].id = "b2";
  boards[1].preview_url = "/previews/b2.png";  // downloaded already
  boards[2].id = "b3";
  boards[2].preview_url = "/previews/b3.png";
  const Task task = home<msg::BoardsLoaded>(boards);
  const auto jobs = task.jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]->name, "fetch_board_preview");
  EXPECT_EQ(jobs[0]->input("board_id"), "b3");
  ASSERT_TRUE(state.home.boards);
  EXPECT_EQ(state.home.boards->size(), 3u);

  // An empty list is a real answer: it replaces the three boards from before, and the optional
  // stays set with nothing in it.
  EXPECT_TRUE(home<msg::BoardsLoaded>(std::vector<BoardSummary>{}).is_none());
  EXPECT_TRUE(state.home.boards->empty());
}

TEST_F(HomeHandlersTest, PreviewsKeepTheirBytesAndAFailedFetchIsDropped) {
  // Empty bytes are how a failed fetch arrives. No entry may be stored for them, because an entry
  // would count as a finished download when the next boards list comes in.
  home<msg::BoardPreviewFetched>("b1", Bytes{});
  EXPECT_FALSE(state.home.board_previews.contains("b1"));
  // Two answers for the same board: the later one wins, so ff d8 is kept and 89 50 is gone.
  home<msg::BoardPreviewFetched>("b1", Bytes{0x89, 0x50});
  home<msg::BoardPreviewFetched>("b1", Bytes{0xff, 0xd8});
  ASSERT_TRUE(state.home.board_previews.contains("b1"));
  EXPECT_EQ(state.home.board_previews["b1"]->bytes, (Bytes{0xff, 0xd8}));
}

TEST_F(HomeHandlersTest, NavigationLeavesAProjectPage) {
  home<msg::ProjectOpened>(ProjectChoice{"p1", "Первый"});
  EXPECT_EQ(state.home.open_project, (ProjectChoice{"p1", "Первый"}));
  // Choosing a page has to clear the open project as well as set home_page; ProjectClosed below is
  // the other way out of a project.
  home<msg::HomePageSelected>("boards");
  EXPECT_EQ(state.home.home_page, "boards");
  EXPECT_FALSE(state.home.open_project);
  home<msg::ProjectOpened>(ProjectChoice{"p2", "Второй"});
  home<msg::ProjectClosed>();
  EXPECT_FALSE(state.home.open_project);
  home<msg::ProjectsViewSelected>("list");
  home<msg::ProjectsSortSelected>(BoardSort::ByName);
  EXPECT_EQ(state.home.projects_view, "list");
  EXPECT_EQ(state.home.projects_sort, BoardSort::ByName);
}

TEST_F(HomeHandlersTest, AccountSettingsFromAProjectPageShowTheAccountPage) {
  home<msg::ProjectOpened>(ProjectChoice{"p1", "Первый"});
  // Makes sure the start is what the test needs: with a project open, home_page_of gives
  // ProjectBoards. OpenSettings then has to drop the project and the open menu along with showing
  // the account page.
  ASSERT_EQ(home_page_of(state.home), HomePage::ProjectBoards);
  state.home.account_menu_open = true;
  home<msg::OpenSettings>();
  EXPECT_EQ(home_page_of(state.home), HomePage::Account);
  EXPECT_FALSE(state.home.open_project);
  EXPECT_FALSE(state.home.account_menu_open);
}

TEST_F(HomeHandlersTest, ProjectMenuFollowsThePointerAndItsRenameFillsTheDialog) {
  // The rename takes its target from the open project menu, so without a menu there is nothing to
  // rename and the message is ignored.
  EXPECT_TRUE(home<msg::ProjectRenameRequested>().is_none());
  EXPECT_FALSE(state.home.rename_open) << "no menu, no dialog";
  // The pointer moves between two openings, so the second one must replace both the project and
  // the position: p1 at 10,20 gives way to p2 at 30,40.
  state.session.cursor_position = {10, 20};
  home<msg::ProjectMenuOpened>(ProjectChoice{"p1", "Первый"});
  state.session.cursor_position = {30, 40};
  home<msg::ProjectMenuOpened>(ProjectChoice{"p2", "Второй"});
  EXPECT_EQ(state.home.project_menu, (ProjectChoice{"p2", "Второй"}));
  EXPECT_EQ(state.home.project_menu_position, (Point{30, 40}));
  // A flag left over from an earlier rename has to be cleared when the dialog opens, because
  // SubmitRename starts nothing while a rename is running.
  state.home.renaming = true;
  home<msg::ProjectRenameRequested>();
  EXPECT_FALSE(state.home.project_menu);
  EXPECT_TRUE(state.home.rename_open);
  EXPECT_FALSE(state.home.renaming);
  EXPECT_TRUE(state.home.rename_is_project);
  EXPECT_EQ(state.home.rename_target_id, "p2");
  EXPECT_EQ(state.home.rename_text, "Второй");
}

// ---- Create and import

TEST_F(HomeHandlersTest, CreateStartsOneRequestAndOpensTheNewBoard) {
  with_projects();
  home<msg::OpenCreateBoard>();
  EXPECT_TRUE(state.home.create_board_open);
  EXPECT_EQ(state.home.new_board_project, (ProjectChoice{"p1", "Первый"})) << "the first project is preselected";
  home<msg::NewBoardProjectSelected>(ProjectChoice{"p2", "Второй"});
  home<msg::NewBoardPublicToggled>(true);
  // The spaces around the name are trimmed when the request is made, so the job's title is the
  // bare word.
  home<msg::NewBoardNameChanged>("  План  ");
  const Task task = home<msg::CreateBoard>();
  ASSERT_NE(task.as_job(), nullptr);
  EXPECT_EQ(task.as_job()->name, "create_board");
  EXPECT_EQ(task.as_job()->input("title"), "План");
  EXPECT_EQ(task.as_job()->input("project_id"), "p2");
  EXPECT_EQ(task.as_job()->input("visibility"), "public");
  EXPECT_TRUE(state.home.creating_board);
  EXPECT_TRUE(home<msg::CreateBoard>().is_none()) << "a second press while busy starts nothing";

  // Plays the service's success. It ends the busy state, closes the dialog and empties the name,
  // so the next dialog does not start with the old text.
  const Task done = home<msg::BoardCreated>(Outcome<BoardRef>(BoardRef{"new-1", "План"}));
  EXPECT_FALSE(state.home.creating_board);
  EXPECT_FALSE(state.home.create_board_open);
  EXPECT_TRUE(state.home.new_board_name.empty());
  ASSERT_NE(done.as_batch(), nullptr) << "one batch";
  EXPECT_EQ(job_names(done), (std::vector<std::string>{"load_boards", "open_board"}));
  // Index 1 is the open_board job from the list just checked, so the order of the batch matters
  // here. After its message is handled, new-1 sits at index 1 behind the home tab and is the
  // active board in the slots.
  answer(*done.jobs()[1]);
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{"home", "new-1"}));
  EXPECT_EQ(state.session.active_tab, 1u);
  EXPECT_EQ(state.session.tabs[1].title, "План");
  EXPECT_EQ(home_slots().active_board_id, "new-1");
}

// First a name without a project, then a project with a name of only blanks and a tab, which trims
// to nothing. Either gap is enough to stop the request, and the busy flag must stay off.
TEST_F(HomeHandlersTest, CreateWithoutANameOrProjectStartsNothing) {
  home<msg::OpenCreateBoard>();
  EXPECT_FALSE(state.home.new_board_project) << "no projects, none chosen";
  home<msg::NewBoardNameChanged>("Доска");
  EXPECT_TRUE(home<msg::CreateBoard>().is_none());
  with_projects();
  home<msg::NewBoardProjectSelected>(ProjectChoice{"p1", "Первый"});
  home<msg::NewBoardNameChanged>(" \t ");
  EXPECT_TRUE(home<msg::CreateBoard>().is_none());
  EXPECT_FALSE(state.home.creating_board);
}

TEST_F(HomeHandlersTest, AFailedCreateKeepsTheDialogAndLogs) {
  kavelo::testing::LogCapture log{"warning"};
  // Sets up the state of a request under way by hand. On failure only the busy flag is reset, so
  // the user finds the typed name in the open dialog and can press again.
  state.home.create_board_open = true;
  state.home.creating_board = true;
  state.home.new_board_name = "Доска";
  EXPECT_TRUE(home<msg::BoardCreated>(Outcome<BoardRef>(std::unexpected(std::string("create board failed: HTTP 500")))).is_none());
  EXPECT_FALSE(state.home.creating_board);
  EXPECT_TRUE(state.home.create_board_open);
  EXPECT_EQ(state.home.new_board_name, "Доска");
  // The text appears twice because the handler puts its own prefix before the job's error, which
  // already begins with the same words.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning kavelo::update: create board failed: create board failed: HTTP 500"});
}

TEST_F(HomeHandlersTest, ImportNeedsAFileAndAProjectAndIgnoresASecondPress) {
  with_projects();
  // A choice left from an earlier import; opening the dialog has to clear it, while the project is
  // preselected as for a new board.
  state.home.import_file = "/old/choice.kavelo";
  home<msg::OpenImportBoard>();
  EXPECT_FALSE(state.home.import_file) << "the file is chosen afresh";
  EXPECT_EQ(state.home.import_project, (ProjectChoice{"p1", "Первый"}));
  // The project is set but the file is not, so the import must not start yet.
  EXPECT_TRUE(home<msg::ImportBoard>().is_none());

  answering.open_answer = fs::path("/backups/Q3 plan.kavelo");
  home<msg::PickBackupFile>();
  ASSERT_TRUE(answering.open_asked);
  EXPECT_EQ(answering.open_asked->first, "Выберите файл доски");
  EXPECT_EQ(answering.open_asked->second, (FileFilter{"Резервная копия Kavelo", {"kavelo", "zip"}}));
  EXPECT_EQ(state.home.import_file, "/backups/Q3 plan.kavelo");

  const Task task = home<msg::ImportBoard>();
  ASSERT_NE(task.as_job(), nullptr);
  EXPECT_EQ(task.as_job()->name, "import_board_backup");
  EXPECT_EQ(task.as_job()->input("path"), "/backups/Q3 plan.kavelo");
  EXPECT_EQ(task.as_job()->input("project_id"), "p1");
  EXPECT_TRUE(state.home.importing);
  EXPECT_TRUE(home<msg::ImportBoard>().is_none());

  // Success clears the chosen file along with the dialog, and follows the same path as a created
  // board: reload the list, then open the new board.
  const Task done = home<msg::BoardImported>(Outcome<BoardRef>(BoardRef{"imp-1", "Q3 plan"}));
  EXPECT_FALSE(state.home.importing);
  EXPECT_FALSE(state.home.import_open);
  EXPECT_FALSE(state.home.import_file);
  EXPECT_EQ(job_names(done), (std::vector<std::string>{"load_boards", "open_board"}));

  // Cancelling the picker forgets the earlier choice.
  state.home.import_file = "/backups/a.kavelo";
  answering.open_answer.reset();
  home<msg::PickBackupFile>();
  EXPECT_FALSE(state.home.import_file);
  EXPECT_TRUE(home<msg::ImportBoard>().is_none());
}

// The unreadable file ends the import with its text before anything is sent.
TEST_F(HomeHandlersTest, AnUnreadableBackupEndsTheImport) {
  kavelo::testing::LogCapture log{"warning"};
  state.home.import_project = ProjectChoice{"p1", "Первый"};
  // The parent folder does not exist, so opening the file fails and the job ends with a read
  // error.
  state.home.import_file = (fs::temp_directory_path() / "kavelo-no-such-dir" / "missing.kavelo").string();
  const Task task = home<msg::ImportBoard>();
  ASSERT_NE(task.as_job(), nullptr);
  // The work is run twice: here to look at the message itself, and again inside answer() to see
  // what the handler does with it.
  MessagePtr message = task.as_job()->work();
  const auto& imported = get<msg::BoardImported>(*message);
  ASSERT_FALSE(imported.result);
  EXPECT_EQ(imported.result.error(), "read backup: No such file or directory");
  answer(*task.as_job());
  EXPECT_FALSE(state.home.importing);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"warning kavelo::update: import board failed: read backup: No such file or directory"});
}

// ---- Opening

TEST_F(HomeHandlersTest, OpeningAnOpenBoardOnlySwitchesToItsTab) {
  // The second board is shown at first, so the switch to b1 is a visible change from index 2 to 1.
  with_tabs({OpenTab{"b1", "Первая"}, OpenTab{"b2", "Вторая"}}, 2);
  // Open board menus must not carry over to the tab that is switched to.
  state.board.open_tool_menu = "shape";
  state.board.zoom_menu_open = true;
  // The message carries a different title from the tab's. For a board that is already open the tab
  // keeps its own title, and no second tab is added.
  const Task task = home<msg::OpenBoard>(BoardRef{"b1", "Другое имя"});
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{"home", "b1", "b2"}));
  EXPECT_EQ(state.session.tabs[1].title, "Первая");
  EXPECT_EQ(state.session.active_tab, 1u);
  EXPECT_FALSE(state.board.open_tool_menu);
  EXPECT_FALSE(state.board.zoom_menu_open);
  EXPECT_EQ(home_slots().active_board_id, "b1");
  const auto saved = read_file(session_file());
  ASSERT_TRUE(saved);
  // The home tab is left out of the saved boards, yet `active` still counts it: 1 means b1, which
  // is entry 0 of the list.
  EXPECT_EQ(json::parse(*saved), json::parse(R"({"active":1,"boards":[{"id":"b1","title":"Первая"},{"id":"b2","title":"Вторая"}]})"));
  const auto names = job_names(task);
  // Looks for one job among the names instead of comparing the whole list, so the test does not
  // depend on what else a tab switch starts.
  EXPECT_NE(std::ranges::find(names, "load_member_avatars"), names.end());
}

// ---- Board menu

TEST_F(HomeHandlersTest, DeletingTheActiveLastTabShowsAndDrivesThePreviousOne) {
  with_tabs({OpenTab{"b1", "Первая"}, OpenTab{"b2", "Вторая"}}, 2);
  // with_tabs changes only the state, so the slot is set to b2 here to show later that the handler
  // moves it.
  set_active_board(home_slots(), std::string("b2"));
  state.home.delete_target = BoardRef{"b2", "Вторая"};
  const Task task = home<msg::ConfirmDeleteBoard>("b2");
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{"home", "b1"}));
  // With b2 gone only indexes 0 and 1 are left. The old active index 2 would point past the end,
  // so it falls back to 1, where b1 is.
  EXPECT_EQ(state.session.active_tab, 1u);
  EXPECT_EQ(home_slots().active_board_id, "b1") << "the shown tab is the one drawn";
  EXPECT_FALSE(state.home.delete_target);
  EXPECT_EQ(job_names(task), std::vector<std::string>{"delete_board"});
  const auto saved = read_file(session_file());
  ASSERT_TRUE(saved);
  EXPECT_EQ(json::parse(*saved)["active"], 1);
}

// Removing b1 shifts b2 from index 2 to 1. The active index has to go down with it, or it would no
// longer point at the board the user is looking at.
TEST_F(HomeHandlersTest, DeletingABoardLeftOfTheShownTabKeepsItShown) {
  with_tabs({OpenTab{"b1", "Первая"}, OpenTab{"b2", "Вторая"}}, 2);
  home<msg::ConfirmDeleteBoard>("b1");
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{"home", "b2"}));
  EXPECT_EQ(state.session.active_tab, 1u);
  // Nothing in this test set the slot beforehand, so b2 can be here only because the handler wrote
  // it.
  EXPECT_EQ(home_slots().active_board_id, "b2");
}

// The delete request still goes out for a board without a tab, but the tabs, the active board and
// the session file are left alone.
TEST_F(HomeHandlersTest, DeletingABoardNotOpenTouchesNoTab) {
  with_tabs({OpenTab{"b1", "Первая"}}, 1);
  set_active_board(home_slots(), std::string("b1"));
  const Task task = home<msg::ConfirmDeleteBoard>("elsewhere");
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{"home", "b1"}));
  EXPECT_EQ(state.session.active_tab, 1u);
  EXPECT_EQ(home_slots().active_board_id, "b1");
  // The session file does not exist when the test starts, so any write would show up as a readable
  // file.
  EXPECT_FALSE(read_file(session_file())) << "no session write";
  EXPECT_EQ(job_names(task), std::vector<std::string>{"delete_board"});
}

TEST_F(HomeHandlersTest, RenamingAnOpenBoardRetitlesItsTabAtOnce) {
  with_tabs({OpenTab{"b1", "Старое"}}, 1);
  state.session.cursor_position = {5, 6};
  home<msg::OpenBoardMenu>(BoardRef{"b1", "Старое"});
  EXPECT_EQ(state.home.board_menu_position, (Point{5, 6}));
  home<msg::StartRenameBoard>();
  EXPECT_FALSE(state.home.board_menu);
  EXPECT_TRUE(state.home.rename_open);
  EXPECT_FALSE(state.home.rename_is_project);
  EXPECT_EQ(state.home.rename_text, "Старое");
  // Spaces alone trim to an empty name, so the submit is ignored; the next name is sent without
  // its outer spaces.
  home<msg::RenameTextChanged>("   ");
  EXPECT_TRUE(home<msg::SubmitRename>().is_none()) << "a blank name does nothing";
  home<msg::RenameTextChanged>("  Новое  ");
  const Task task = home<msg::SubmitRename>();
  ASSERT_NE(task.as_job(), nullptr);
  EXPECT_EQ(task.as_job()->name, "rename_board");
  EXPECT_EQ(task.as_job()->input("title"), "Новое");
  EXPECT_EQ(state.session.tabs[1].title, "Новое") << "before the service answers";
  // The title is written to the slots as well as to the tab. If only the tab were changed, a later
  // tick would bring the old title back from board_titles.
  ASSERT_TRUE(home_slots().board_titles);
  EXPECT_EQ(home_slots().board_titles->at("b1"), "Новое");
  EXPECT_TRUE(home<msg::SubmitRename>().is_none()) << "ignored while the rename runs";

  kavelo::testing::LogCapture log{"warning"};
  // A refused rename reloads nothing and leaves the dialog open for another try.
  EXPECT_TRUE(home<msg::BoardRenamed>(Done(std::unexpected(std::string("board patch failed: HTTP 403 Forbidden")))).is_none());
  EXPECT_TRUE(state.home.rename_open) << "the dialog stays open";
  EXPECT_EQ(state.session.tabs[1].title, "Новое") << "the local change is not undone";
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning kavelo::update: rename failed: board patch failed: HTTP 403 Forbidden"});
  // A success sent straight after the failure, without a new submit, is enough to check the other
  // branch: the list is reloaded and the dialog closes.
  EXPECT_EQ(job_names(home<msg::BoardRenamed>(Done{})), std::vector<std::string>{"load_boards"});
  EXPECT_FALSE(state.home.rename_open);
}

// A rename made elsewhere reaches the open tab with the next boards list, and stays there on later ticks.
TEST_F(HomeHandlersTest, TheBoardsListRetitlesOpenTabs) {
  with_tabs({OpenTab{"b1", "Старое"}, OpenTab{"b2", "Другое"}}, 1);
  // The list is in a different order from the tabs, with b2 first, so titles have to be matched by
  // board id and not by position.
  std::vector<BoardSummary> boards(3);
  boards[0].id = "b2";
  boards[0].title = "Другое";
  boards[1].id = "b1";
  boards[1].title = "Новое имя";
  boards[2].id = "b3";
  boards[2].title = "Не открыта";
  home<msg::BoardsLoaded>(boards);
  EXPECT_EQ(state.session.tabs[1].title, "Новое имя");
  EXPECT_EQ(state.session.tabs[2].title, "Другое");
  EXPECT_EQ(state.session.tabs.size(), 3u) << "a listed board that is not open opens no tab";
  ASSERT_TRUE(home_slots().board_titles);
  EXPECT_EQ(home_slots().board_titles->at("b1"), "Новое имя") << "the next tick would restore an old title";
}

TEST_F(HomeHandlersTest, AListOlderThanARenameUnderWayLeavesItsTab) {
  with_tabs({OpenTab{"b1", "Старое"}}, 1);
  home<msg::OpenBoardMenu>(BoardRef{"b1", "Старое"});
  home<msg::StartRenameBoard>();
  home<msg::RenameTextChanged>("Новое");
  ASSERT_NE(home<msg::SubmitRename>().as_job(), nullptr);
  // A list the service made before it handled the rename: it still has the old title. Taking it
  // over would make the tab flip back to the old name while the rename is running.
  std::vector<BoardSummary> boards(1);
  boards[0].id = "b1";
  boards[0].title = "Старое";
  home<msg::BoardsLoaded>(boards);
  EXPECT_EQ(state.session.tabs[1].title, "Новое");
  // Ends the rename, after which the list carries the new title and the tab stays as it is.
  home<msg::BoardRenamed>(Done{});
  boards[0].title = "Новое";
  home<msg::BoardsLoaded>(boards);
  EXPECT_EQ(state.session.tabs[1].title, "Новое");
}

TEST_F(HomeHandlersTest, ProjectRenameAndChanges) {
  // Sets the menu directly, since the rename reads only its project; the pointer position plays no
  // part here.
  state.home.project_menu = ProjectChoice{"p1", "Первый"};
  home<msg::ProjectRenameRequested>();
  home<msg::RenameTextChanged>("Другой");
  const Task task = home<msg::SubmitRename>();
  ASSERT_NE(task.as_job(), nullptr);
  EXPECT_EQ(task.as_job()->name, "rename_project");
  EXPECT_EQ(task.as_job()->input("project_id"), "p1");
  // A project change reloads boards as well as projects, where a board rename reloads the boards
  // only.
  EXPECT_EQ(job_names(home<msg::ProjectChangeDone>(Done{})), (std::vector<std::string>{"load_boards", "load_projects"}));
  EXPECT_FALSE(state.home.rename_open);
  EXPECT_FALSE(state.home.renaming);

  // Both the page and the menu point at the project about to be deleted, so both have to be
  // cleared without waiting for the service.
  state.home.open_project = ProjectChoice{"p1", "Первый"};
  state.home.project_menu = ProjectChoice{"p1", "Первый"};
  EXPECT_EQ(job_names(home<msg::DeleteProject>("p1")), std::vector<std::string>{"delete_project"});
  EXPECT_FALSE(state.home.open_project) << "the page of the deleted project is left at once";
  EXPECT_FALSE(state.home.project_menu);
  EXPECT_EQ(job_names(home<msg::ToggleProjectFavorite>("p2")), std::vector<std::string>{"toggle_project_favorite"});

  kavelo::testing::LogCapture log{"warning"};
  // Rename, delete and favourite share this result message, so the log prefix is general and the
  // error text tells which action failed. Nothing is reloaded.
  EXPECT_TRUE(home<msg::ProjectChangeDone>(Done(std::unexpected(std::string("delete project failed: HTTP 403 Forbidden")))).is_none());
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"warning kavelo::update: project action failed: delete project failed: HTTP 403 Forbidden"});
}

// Follows the same rules as creating a board: blank names are ignored, outer spaces are trimmed
// and a second press starts nothing until the first is answered.
TEST_F(HomeHandlersTest, CreateProjectIgnoresBlankNamesAndPressesWhileBusy) {
  home<msg::OpenCreateProject>();
  home<msg::NewProjectNameChanged>("  ");
  EXPECT_TRUE(home<msg::CreateProject>().is_none());
  home<msg::NewProjectNameChanged>(" Проект ");
  const Task task = home<msg::CreateProject>();
  ASSERT_NE(task.as_job(), nullptr);
  EXPECT_EQ(task.as_job()->input("name"), "Проект");
  EXPECT_TRUE(home<msg::CreateProject>().is_none());
  // A new project reloads only the projects list; the boards are not asked for again.
  EXPECT_EQ(job_names(home<msg::ProjectCreated>(Outcome<std::string>("p9"))), std::vector<std::string>{"load_projects"});
  EXPECT_FALSE(state.home.create_project_open);
  EXPECT_FALSE(state.home.creating_project);
}

// Starting the action closes the board menu at once, but the lists are reloaded only when a
// success comes back. A failure leaves one log line and no jobs.
TEST_F(HomeHandlersTest, FavouriteAndDeleteResultsReloadBothListsOnlyOnSuccess) {
  state.home.board_menu = BoardRef{"b1", "Доска"};
  EXPECT_EQ(job_names(home<msg::ToggleBoardFavorite>("b1")), std::vector<std::string>{"toggle_board_favorite"});
  EXPECT_FALSE(state.home.board_menu);
  EXPECT_EQ(job_names(home<msg::BoardChangeDone>(Done{})), (std::vector<std::string>{"load_boards", "load_projects"}));
  kavelo::testing::LogCapture log{"warning"};
  EXPECT_TRUE(home<msg::BoardChangeDone>(Done(std::unexpected(std::string("favorite failed: HTTP 500 Internal Server Error")))).is_none());
  EXPECT_EQ(log.lines().size(), 1u);
}

// ---- Backups

TEST_F(HomeHandlersTest, AnExportIsWrittenUnchangedWhereTheUserChose) {
  const fs::path target = session_file().parent_path() / "out.kavelo";
  // The folder may not be there yet, and the older file below can be created only inside an
  // existing one.
  fs::create_directories(target.parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement. Its
  // text is longer than the seven archive bytes, so a write that did not cut the file short would
  // leave a tail behind.
  std::ofstream(target) << "older and longer content than the archive";
  state.home.board_menu = BoardRef{"b1", " Plan "};
  const Task task = home<msg::ExportBoard>(BoardRef{"b1", " Plan "});
  EXPECT_FALSE(state.home.board_menu);
  ASSERT_NE(task.as_job(), nullptr);
  EXPECT_EQ(task.as_job()->name, "export_board");

  answering.save_answer = target;
  // Holds a zero byte, a byte above 127 and a CR LF pair, which would be cut or changed if the
  // archive were handled as text.
  const Bytes archive{'P', 'K', 0, 0xff, '\r', '\n', 7};
  EXPECT_TRUE(home<msg::BoardExported>(Outcome<Bytes>(archive), " Plan ").is_none());
  ASSERT_TRUE(answering.save_asked);
  EXPECT_EQ(answering.save_asked->first, "Сохранить доску");
  // The proposed file name is the trimmed board title with the extension added, so \" Plan \"
  // gives Plan.kavelo.
  EXPECT_EQ(answering.save_asked->second, "Plan.kavelo");
  EXPECT_EQ(read_file(target), std::string(archive.begin(), archive.end()));
}

TEST_F(HomeHandlersTest, ExportFailuresAreLogged) {
  kavelo::testing::LogCapture log{"warning"};
  // The chosen folder does not exist, so the first export fails while writing. The second one
  // brings an error from the service, and the two are logged with different prefixes.
  answering.save_answer = session_file().parent_path() / "no-such-folder" / "out.kavelo";
  home<msg::BoardExported>(Outcome<Bytes>(Bytes{1, 2, 3}), "T");
  home<msg::BoardExported>(Outcome<Bytes>(std::unexpected(std::string("export failed: HTTP 404 Not Found"))), "T");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning kavelo::update: export write failed: No such file or directory",
                                                   "warning kavelo::update: export failed: export failed: HTTP 404 Not Found"}));
  // Cancelling writes nothing.
  answering.save_answer.reset();
  home<msg::BoardExported>(Outcome<Bytes>(Bytes{1}), "T");
  // Still the two lines from before: a cancelled save is not a failure and is not logged.
  EXPECT_EQ(log.lines().size(), 2u);
}

}  // namespace
}  // namespace kavelo::app::test
