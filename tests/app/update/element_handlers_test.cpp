/*
 * Tests the messages that act on the selected element: editing its link, sorting a layout,
 * stepping through or expanding PDF pages, and saving its file. The fixture registers a board
 * whose plug-ins record the property changes they receive in one shared list, so most tests set up
 * a panel selection, send a message and read that list. Links are read back from the host's world,
 * while downloads and clipboard writes are checked in the returned task. The panel's selection and
 * the host's selection are separate state, and which one matters depends on the message.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/board/board_fixture.hpp"
#include "app/update/update_fixture.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "kavelo/app/update/dispatcher.hpp"
#include "kavelo/app/update/file_dialogs.hpp"
#include "quillmere/utils/clock.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;
using quillmere::renderer::Host;

// Keeps the first page's "pdf.page" as its JSON, as the board host serialises it.
class PdfPagePlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "pdf-page-json"; }
  // Claims no element, so the plug-in adds the component type and leaves page changes to the
  // recording "pdf" plug-in.
  bool owns(const core::WorldContext&, core::Entity) const override { return false; }
  void register_components(core::ComponentRegistry& components) const override {
    components.register_factory(std::make_unique<KeptJsonFactory>("pdf.page"));
  }
};

// Opens board "b1" with one selected box and recording plug-ins for the kinds "layout" and "pdf".
// The tab, the active board id and the registered board all have to name "b1", because handlers
// reach the board through them.
class ElementHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Index 0 is the home tab without a board and index 1 is the board's tab, so switching
    // active_tab is enough to leave the board.
    state.session.tabs = {OpenTab{}, OpenTab{"b1", "Доска"}};
    state.session.active_tab = 1;
    // The trailing slash is deliberate input: the favicon address must not end up with two.
    state.session.api_base = "http://api.test/v1/";
    dispatcher.slots().active_board_id = "b1";
    std::vector<std::unique_ptr<core::ElementPlugin>> plugins;
    // Both recorders append to the same list, so a test can count the calls without asking which
    // plug-in got them.
    plugins.push_back(std::make_unique<RecordingPlugin>("layout", calls));
    plugins.push_back(std::make_unique<RecordingPlugin>("pdf", calls));
    plugins.push_back(std::make_unique<PdfPagePlugin>());
    board = std::make_unique<FixtureBoard>("b1", std::move(plugins));
    host = &register_board(dispatcher.slots(), *board);
    element = kavelo::test::spawn_box(host->world, 0, 0, 10, 10);
    // Selects the box in the host alone; the panel's selection stays unset until a test calls
    // select_item.
    host->select_entities(std::vector<core::Entity>{element});
  }

  template <typename Variant, typename... Args>
  Task send(Args&&... args) {
    MessagePtr message = make_message<Variant>(std::forward<Args>(args)...);
    return dispatcher.update(state, std::move(*message));
  }
  // Describes the element to the panel with the given kind and properties. The element in the
  // world stays a plain box, so a test can give it any kind without building one.
  void select_item(std::string kind, json ui) {
    state.panel.selection = std::vector<SelectionItem>{SelectionItem{element.to_bits(), std::move(kind), {}, false, std::move(ui)}};
  }
  // Reads the component from the world as JSON, or nullopt when the element has no link, so a
  // removed link differs from an empty one.
  std::optional<json> link() const { return host->component_registry->serialize_component(host->world, element, "link"); }

  quillmere::utils::ManualClock clock{1'700'000'000'000};
  SaveDialogs dialogs;
  Dispatcher dispatcher{clock, dialogs};
  AppState state;
  // Shared with the recording plug-ins, so tests empty the list with clear() and do not replace
  // it.
  std::shared_ptr<std::vector<RecordingPlugin::Call>> calls = std::make_shared<std::vector<RecordingPlugin::Call>>();
  std::unique_ptr<FixtureBoard> board;
  Host* host = nullptr;
  core::Entity element;
};

// ---- Links ----

TEST_F(ElementHandlersTest, TheEditorOpensOnTheCurrentLinkWithFocusAndClosesKeepingTheText) {
  select_item("shape", json{{"link", {{"url", "https://example.test/a"}}}});
  const Task opened = send<msg::ToggleLinkEditor>();
  EXPECT_TRUE(state.panel.link_editor_open);
  EXPECT_EQ(state.panel.link_input_text, "https://example.test/a");
  ASSERT_TRUE(opened.as_toolkit());
  // Opening also returns a task that moves the keyboard focus to the field with this id.
  EXPECT_EQ(std::get<toolkit::FocusWidget>(*opened.as_toolkit()).widget_id, "sel-link-input");

  send<msg::LinkInputChanged>(std::string("typed"));
  EXPECT_TRUE(send<msg::ToggleLinkEditor>().is_none());
  EXPECT_FALSE(state.panel.link_editor_open);
  EXPECT_EQ(state.panel.link_input_text, "typed");
  EXPECT_FALSE(link()) << "closing changes no link";

  // The editor is closed at this point, so the next toggle opens it and refills the field, which
  // drops "typed".
  state.panel.selection.reset();
  send<msg::ToggleLinkEditor>();
  EXPECT_EQ(state.panel.link_input_text, "") << "nothing selected: an empty field";
}

TEST_F(ElementHandlersTest, ASubmittedLinkIsTrimmedAndGetsItsFavicon) {
  state.panel.link_editor_open = true;
  send<msg::LinkInputChanged>(std::string("  https://a.test/x y  "));
  send<msg::LinkSubmitted>();
  // Trimming removes the outer blanks and keeps the inner one in the url. In the favicon address
  // the whole link is one query value, so ":" becomes %3A, "/" becomes %2F and the space becomes
  // %20.
  EXPECT_EQ(link(), (json{{"type", "link"},
                          {"url", "https://a.test/x y"},
                          {"faviconUrl", "http://api.test/v1/link/favicon?url=https%3A%2F%2Fa.test%2Fx%20y"}}));
  EXPECT_FALSE(state.panel.link_editor_open);
  EXPECT_EQ(state.panel.link_input_text, "  https://a.test/x y  ") << "the field keeps its text";
}

TEST_F(ElementHandlersTest, ANonWebLinkHasNoFaviconAndAnEmptyOneRemovesTheLink) {
  send<msg::LinkInputChanged>(std::string("ftp://x"));
  send<msg::LinkSubmitted>();
  // The link is stored as typed; without a web scheme it just gets no faviconUrl.
  EXPECT_EQ(link(), (json{{"type", "link"}, {"url", "ftp://x"}}));

  // Blanks trim down to nothing, and submitting nothing removes the link that was there.
  send<msg::LinkInputChanged>(std::string("   "));
  send<msg::LinkSubmitted>();
  EXPECT_FALSE(link());

  // Sets a link again, so that LinkRemoved has something to remove.
  send<msg::LinkInputChanged>(std::string("https://b.test"));
  send<msg::LinkSubmitted>();
  ASSERT_TRUE(link());
  state.panel.link_editor_open = true;
  send<msg::LinkRemoved>();
  EXPECT_FALSE(link());
  EXPECT_EQ(state.panel.link_input_text, "");
  EXPECT_FALSE(state.panel.link_editor_open);
}

TEST_F(ElementHandlersTest, TheCopiedLinkNamesTheBoardAndTheElementUnderTheWebBase) {
  // Two items show that the first one names the link. Neither id belongs to an element in the
  // world, so the address is built from the panel's data alone.
  state.panel.selection = std::vector<SelectionItem>{SelectionItem{42, "shape", {}, false, json::object()},
                                                     SelectionItem{43, "shape", {}, false, json::object()}};
  // Both trailing slashes must go, or the address would contain "test///board".
  state.session.asset_base = "https://web.test//";
  const Task copied = send<msg::CopyElementLink>();
  ASSERT_TRUE(copied.as_toolkit());
  EXPECT_EQ(std::get<toolkit::ClipboardWrite>(*copied.as_toolkit()).text, "https://web.test/board/b1?entity_id=42");

  // An empty base falls back to the built-in origin instead of giving an address without a host.
  state.session.asset_base.clear();
  const Task built_in = send<msg::CopyElementLink>();
  EXPECT_EQ(std::get<toolkit::ClipboardWrite>(*built_in.as_toolkit()).text,
            std::string(builtin_service_origin()) + "/board/b1?entity_id=42");

  state.session.active_tab = 0;  // the home tab has no board
  EXPECT_TRUE(send<msg::CopyElementLink>().is_none());
  state.session.active_tab = 1;
  // An empty list is a different state from no selection at all, and it too must yield no link.
  state.panel.selection = std::vector<SelectionItem>{};
  EXPECT_TRUE(send<msg::CopyElementLink>().is_none());
}

// ---- Layout sort ----

TEST_F(ElementHandlersTest, ChoosingASortKey) {
  struct Case {
    const char* name;
    json ui;
    std::string key;
    // The value expected under layout.sort: null for manual order, otherwise an object with both
    // key and direction.
    json sort;
  };
  // The new key takes over the direction already set, so "desc" survives the change from name to
  // date. Where none is set it becomes "asc", and "manual" drops the whole sort object.
  const std::vector<Case> cases{
      {"manual sends null", json{{"layout", {{"sort", {{"key", "name"}, {"direction", "desc"}}}}}}, "manual", nullptr},
      {"no direction gives asc", json{{"layout", {{"sort", {{"key", "manual"}}}}}}, "name", json{{"direction", "asc"}, {"key", "name"}}},
      {"the current direction stays", json{{"layout", {{"sort", {{"key", "name"}, {"direction", "desc"}}}}}}, "date",
       json{{"direction", "desc"}, {"key", "date"}}},
  };
  for (const Case& c : cases) {
    // The list is shared across cases, so without this the count of 1 below would fail from the
    // second case on.
    calls->clear();
    select_item("layout", c.ui);
    state.panel.open_menu = "layout-sort";
    send<msg::LayoutSortKeyChosen>(c.key);
    ASSERT_EQ(calls->size(), 1u) << c.name;
    EXPECT_EQ(calls->front().property, (json{{"layout", {{"sort", c.sort}}}})) << c.name;
    EXPECT_EQ(calls->front().entities, (std::vector<core::Entity>{element})) << c.name;
    EXPECT_EQ(state.panel.open_menu, std::nullopt) << c.name;
  }
}

TEST_F(ElementHandlersTest, ChoosingADirection) {
  select_item("layout", json{{"layout", {{"sort", {{"key", "manual"}}}}}});
  state.panel.open_menu = "layout-dir";
  send<msg::LayoutSortDirectionChosen>(std::string("desc"));
  // The menu still closes, although nothing was sent to the plug-in.
  EXPECT_TRUE(calls->empty()) << "a manual order has no direction";
  EXPECT_EQ(state.panel.open_menu, std::nullopt);

  select_item("layout", json{{"layout", {{"sort", {{"key", "name"}}}}}});
  send<msg::LayoutSortDirectionChosen>(std::string("desc"));
  ASSERT_EQ(calls->size(), 1u);
  // The key is sent along with the new direction, because the property carries the whole sort
  // object.
  EXPECT_EQ(calls->front().property, (json{{"layout", {{"sort", {{"direction", "desc"}, {"key", "name"}}}}}}));

  calls->clear();
  state.panel.selection.reset();
  state.panel.open_menu = "layout-dir";
  send<msg::LayoutSortDirectionChosen>(std::string("asc"));
  EXPECT_TRUE(calls->empty());
  EXPECT_EQ(state.panel.open_menu, std::nullopt);
}

// ---- PDF ----

TEST_F(ElementHandlersTest, PageStepsStayWithinTheDocument) {
  struct Case {
    std::int32_t index;
    std::int32_t count;
    std::int32_t delta;
    // The page expected to be sent, or nullopt when the step must send nothing.
    std::optional<std::int32_t> sent;
  };
  // The target is held between 0 and count - 1 and sent if it differs from the current index. From
  // 2 of 3, +1 stays at 2, so nothing is sent. From the out-of-range index 7, +1 gives 8 and -1
  // gives 6; both are held to 2, which differs from 7 and is sent.
  const std::vector<Case> cases{{2, 3, +1, std::nullopt}, {0, 3, -1, std::nullopt}, {0, 1, +1, std::nullopt},
                                {1, 3, +1, 2},           {7, 3, +1, 2},           {7, 3, -1, 2}};
  for (const Case& c : cases) {
    calls->clear();
    // The template has {n} twice, to check that each occurrence is replaced.
    select_item("pdf", json{{"pdf", {{"urlTemplate", "https://d.test/p{n}.svg?n={n}"}, {"pageIndex", c.index}, {"pageCount", c.count}}}});
    send<msg::PdfPageStep>(c.delta);
    if (!c.sent) {
      EXPECT_TRUE(calls->empty()) << c.index << " " << c.delta;
      continue;
    }
    ASSERT_EQ(calls->size(), 1u) << c.index << " " << c.delta;
    const std::string n = std::to_string(*c.sent);
    EXPECT_EQ(calls->front().property, (json{{"pageIndex", *c.sent}, {"svgUrl", "https://d.test/p" + n + ".svg?n=" + n}}));
  }
  calls->clear();
  // The step from 0 to 1 would be within range, so the missing urlTemplate alone stops it.
  select_item("pdf", json{{"pdf", {{"pageIndex", 0}, {"pageCount", 3}}}});
  send<msg::PdfPageStep>(1);
  EXPECT_TRUE(calls->empty()) << "no page template, no step";
}

// The page controls step through a toy kind's pages once its rules call it paged, and the step goes to the
// toy kind's own plug-in.
TEST_F(ElementHandlersTest, AToyPagedKindStepsThroughItsPages) {
  std::vector<std::unique_ptr<core::ElementPlugin>> plugins;
  plugins.push_back(std::make_unique<RecordingPlugin>("toy-book", calls));
  FixtureBoard book_board("b2", std::move(plugins));
  Host& book_host = register_board(dispatcher.slots(), book_board);
  // Makes the second board the target of the steps, although the open tab still names "b1".
  dispatcher.slots().active_board_id = "b2";
  const core::Entity book = kavelo::test::spawn_box(book_host.world, 0, 0, 10, 10);
  // The pages' address both at the top of the properties and under the kind's name: the readers may look
  // at either.
  const json pages = {{"urlTemplate", "https://d.test/b{n}.svg"}, {"pageIndex", 0}, {"pageCount", 3}};
  json ui = pages;
  ui["toy-book"] = pages;
  state.panel.selection = std::vector<SelectionItem>{SelectionItem{book.to_bits(), "toy-book", {}, false, ui}};

  // The same message as further down, sent before the kind is declared paged, shows that the rule
  // makes the difference and not the properties.
  send<msg::PdfPageStep>(1);
  EXPECT_TRUE(calls->empty()) << "the built-in rules know no paged toy";

  ElementKindRules toy;
  toy.kind = "toy-book";
  toy.paged = true;
  // Starts from the built-in rules and adds to them, since the new set replaces the old one as a
  // whole.
  std::vector<ElementKindRules> kinds = builtin_kind_rules();
  kinds.push_back(std::move(toy));
  dispatcher.slots().element_rules = std::make_shared<const ElementRules>(std::move(kinds));
  send<msg::PdfPageStep>(1);
  ASSERT_EQ(calls->size(), 1u);
  EXPECT_EQ(calls->front().entities, (std::vector<core::Entity>{book}));
  EXPECT_EQ(calls->front().property, (json{{"pageIndex", 1}, {"svgUrl", "https://d.test/b1.svg"}}));
  // Points back to a registered board before "b2" goes, so the active id never names a board that
  // has been erased.
  dispatcher.slots().active_board_id = "b1";
  dispatcher.slots().board_registry.erase("b2");  // before the harness its host uses
}

TEST_F(ElementHandlersTest, ExpandingTwelvePagesLaysThemOutInRowsOfTen) {
  auto tool = std::make_unique<kavelo::test::ScriptedTool>("pdf");
  // Kept because ownership of the tool moves to the host on the next line; the pointer stays
  // usable as long as the host keeps the tool.
  auto* pdf_tool = tool.get();
  host->tools.register_tool(std::move(tool));
  // The page data comes from the component in the world this time; no panel selection is set.
  put_component(*host, element,
                json{{"type", "pdf.page"}, {"pageCount", 12}, {"urlTemplate", "https://d.test/p{n}.svg"}, {"docId", "D"},
                     {"width", 400.0}, {"height", 500.0}, {"x", 100.0}, {"y", 50.0}});
  state.panel.open_menu = "pdf";
  send<msg::PdfExpandPages>();
  ASSERT_EQ(calls->size(), 1u);
  // The existing element becomes page 0 and is reused, so it is not created again.
  EXPECT_EQ(calls->front().property, (json{{"pageIndex", 0}, {"svgUrl", "https://d.test/p0.svg"}}));
  // One call for each new element: pages 1 to 11.
  ASSERT_EQ(pdf_tool->settings.size(), 11u);
  const json& page11 = pdf_tool->settings.back();
  EXPECT_EQ(page11["pageIndex"], 11);
  // Page 11 sits in column 11 % 10 = 1 and row 11 / 10 = 1. A column is the width plus a gap of
  // 30, so x is 100 + 430 = 530, and a row is the height plus 30, so y is 50 + 530 = 580.
  EXPECT_EQ(page11["x"], 100.0 + 430.0);
  EXPECT_EQ(page11["y"], 50.0 + 530.0);
  EXPECT_EQ(page11["svgUrl"], "https://d.test/p11.svg");
  EXPECT_EQ(state.panel.open_menu, std::nullopt);
}

TEST_F(ElementHandlersTest, ExpandingWithoutAPageTemplateOnlyClosesTheMenu) {
  // A page count without urlTemplate gives no address for any page, so not even page 0 is sent.
  put_component(*host, element, json{{"type", "pdf.page"}, {"pageCount", 12}});
  state.panel.open_menu = "pdf";
  send<msg::PdfExpandPages>();
  EXPECT_TRUE(calls->empty());
  EXPECT_EQ(state.panel.open_menu, std::nullopt);
}

// ---- Saving the file ----

TEST_F(ElementHandlersTest, TheSaveStartsTheDownloadWithTheChosenPathAndASafeName) {
  // The path that the dialog hands back, as if the user had chosen it.
  dialogs.answer = "/tmp/saved.bin";
  state.session.auth_token = "secret";
  // The name holds a slash, a backslash and a control character; each becomes one underscore in
  // the proposed name.
  select_item("file", json{{"fileName", "a/b\\c\x01.txt"}, {"object_key", "boards/b1/files/k"}, {"url", "https://f.test/x"}});
  const Task task = send<msg::DownloadSelectedFile>();
  ASSERT_EQ(dialogs.proposed, (std::vector<std::string>{"a_b_c_.txt"}));
  EXPECT_EQ(dialogs.titles, (std::vector<std::string>{"Сохранить"}));
  const Job* job = task.as_job();
  ASSERT_TRUE(job);
  EXPECT_EQ(job->name, "download_file");
  EXPECT_EQ(job->input("object_key"), "boards/b1/files/k");
  EXPECT_EQ(job->input("url"), "https://f.test/x");
  // The board id comes from the session and not from the selected item's properties.
  EXPECT_EQ(job->input("board_id"), "b1");
  EXPECT_EQ(job->input("path"), "/tmp/saved.bin");
  EXPECT_EQ(job->input("token"), "present") << "the token itself is not shown among the inputs";
}

TEST_F(ElementHandlersTest, APdfIsSavedFromItsSourceFile) {
  dialogs.answer = "/tmp/doc.pdf";
  struct Case {
    json pdf;
    std::string key;
  };
  // The key is looked for in order: sourceObjectKey wins even when docId is present, then a path
  // is built from the board id and docId, here "boards/b1/pdf/D/original.pdf". With neither, the
  // key stays empty and the URL alone is enough to start the job.
  const std::vector<Case> cases{
      {json{{"sourceObjectKey", "src/key"}, {"docId", "D"}}, "src/key"},
      {json{{"docId", "D"}}, "boards/b1/pdf/D/original.pdf"},
      {json{{"url", "https://f.test/doc.pdf"}}, ""},
  };
  for (const Case& c : cases) {
    select_item("pdf", json{{"pdf", c.pdf}, {"url", "https://f.test/doc.pdf"}});
    const Task task = send<msg::DownloadSelectedFile>();
    ASSERT_TRUE(task.as_job()) << c.key;
    EXPECT_EQ(task.as_job()->input("object_key"), c.key);
  }
  // None of the cases has a file name, so the proposal falls back to a fixed one.
  EXPECT_EQ(dialogs.proposed.back(), "document.pdf");
}

TEST_F(ElementHandlersTest, NothingToSaveOrACancelledDialogStartsNothing) {
  select_item("image", json::object());
  EXPECT_TRUE(send<msg::DownloadSelectedFile>().is_none());
  // The check for a source comes before the dialog, so the user is never asked for a path that
  // could not be used.
  EXPECT_TRUE(dialogs.proposed.empty()) << "no dialog without a key or a URL";

  select_item("image", json{{"url", "https://f.test/i.png"}});
  // dialogs.answer is still unset, which the fixture treats as a cancelled dialog; the proposal
  // recorded below shows that the dialog did open.
  EXPECT_TRUE(send<msg::DownloadSelectedFile>().is_none()) << "cancelled";
  EXPECT_EQ(dialogs.proposed, (std::vector<std::string>{"image"}));

  // With an answer ready and a URL present, the element's kind is the one reason left to refuse.
  dialogs.answer = "/tmp/x";
  select_item("shape", json{{"url", "https://f.test/i.png"}});
  EXPECT_TRUE(send<msg::DownloadSelectedFile>().is_none()) << "not a file element";
}

}  // namespace
}  // namespace kavelo::app::test
