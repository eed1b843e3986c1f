/*
 * Drives copy, cut and paste by sending messages to a board, then checks the returned Task, the
 * host's world, its undo history and captured log lines. A clipboard write shows up as a toolkit
 * operation holding the text, and a clipboard read as one whose answer function builds the
 * follow-up paste message, so the tests play the toolkit's part by hand. Element pastes go through
 * the select tool, and host events are flushed before boxes are counted. Text pastes work on a
 * note whose JSON holds the text and its selected range, and a table checks how pasted lists are
 * rewritten.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/update/board_commands_fixture.hpp"
#include "kavelo/app/update/board_commands.hpp"
#include "quillmere/core/clipboard/clipboard_payload.hpp"
#include "quillmere/renderer/host/clipboard.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "support/log_capture.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;
using quillmere::renderer::Host;
using quillmere::renderer::SelectTool;

// A valid payload that merely has nothing in it, so it gets past the version check and reaches the
// paste itself.
constexpr const char* empty_payload =
    R"({"schema_version":1,"components":[],"source_entities":[],"center":[0.0,0.0],"groups":[]})";
// Differs from empty_payload in the version number alone, so a rejection can have no other cause.
constexpr const char* schema_two_payload =
    R"({"schema_version":2,"components":[],"source_entities":[],"center":[0.0,0.0],"groups":[]})";

// Compares whole lines, so the level and the logging target must match as well as the message.
bool has_line(const kavelo::testing::LogCapture& log, const std::string& line) {
  const auto lines = log.lines();
  return std::ranges::find(lines, line) != lines.end();
}

// Counts entities that carry a BoundingBox, which makes a pasted element visible as a higher
// count.
std::size_t live_boxes(const Host& host) {
  std::size_t count = 0;
  for (auto [entity, box] : host.world.query<const quillmere::core::BoundingBox>()) {
    (void)entity, (void)box;
    ++count;
  }
  return count;
}

// Null when the task holds no toolkit operation or a different one. The result points into the
// operation, so the task must stay alive in a named variable while it is read.
const toolkit::ClipboardWrite* written(const Task& task) {
  const ToolkitOp* op = task.as_toolkit();
  return op ? std::get_if<toolkit::ClipboardWrite>(op) : nullptr;
}

class ClipboardTest : public BoardCommandsTest {
 protected:
  // Dereferences the cast unchecked, so call it on a board opened with open_board(true), where the
  // tool registered as "select" really is a SelectTool.
  SelectTool& select(Host& host) { return *dynamic_cast<SelectTool*>(host.tools.tool("select")); }
  // The clipboard text of one box at (100, 100), copied on this board.
  std::string copied_box(Host& host) {
    // The original stays on the board after the copy, so a successful paste brings the count to 2
    // and a refused one leaves it at 1.
    box = spawn_element(host, 100.0f, 100.0f, 20.0f, 10.0f);
    const std::vector<quillmere::core::Entity> selection{box};
    return quillmere::renderer::copy_selection(host.world, *host.component_registry, host.plugin_registry->plugins,
                                               selection)
        .value();
  }
  // Set by copied_box; it names no element of the board before that call.
  quillmere::core::Entity box;
};

TEST_F(ClipboardTest, ReadsAreAnsweredByThePasteMessages) {
  const Task elements = send<msg::PasteRequested>();
  ASSERT_NE(elements.as_toolkit(), nullptr);
  const auto* read = std::get_if<toolkit::ClipboardRead>(elements.as_toolkit());
  ASSERT_NE(read, nullptr);
  // Calling answer stands in for the toolkit delivering the clipboard's text.
  EXPECT_EQ(get<msg::PasteElements>(*read->answer("x")).text, "x");
  const Task text = send<msg::PasteTextRequested>();
  const auto* text_read = std::get_if<toolkit::ClipboardRead>(text.as_toolkit());
  ASSERT_NE(text_read, nullptr);
  // A clipboard without text arrives as nullopt and is not turned into an empty string.
  EXPECT_EQ(get<msg::PasteText>(*text_read->answer(std::nullopt)).text, std::nullopt);
}

TEST_F(ClipboardTest, CopyWritesThePayloadOfTheSelectionAndNothingWithoutOne) {
  Host& host = open_board(true);
  // The board is open but nothing is selected, so there must be no write that would replace what
  // the clipboard holds.
  EXPECT_TRUE(send<msg::CopySelection>().is_none());
  const auto box = spawn_element(host, 10.0f, 20.0f, 30.0f, 40.0f);
  host.select_single(box);
  const Task task = send<msg::CopySelection>();
  ASSERT_NE(written(task), nullptr);
  const auto payload = quillmere::core::read_pasted_clipboard(written(task)->text);
  ASSERT_TRUE(payload) << payload.error();
  // The payload names its source by the entity's 64-bit form, which ties the text to the box that
  // was selected.
  EXPECT_EQ(payload->source_entities, std::vector<std::uint64_t>{box.to_bits()});
}

TEST_F(ClipboardTest, APastedPayloadIsPlacedAsOneStepAndKept) {
  Host& host = open_board(true);
  const std::string text = copied_box(host);
  host.input.world_position = {500.0f, 400.0f};
  send<msg::PasteElements>(text);
  // Flush first, so that whatever the paste queued has been applied when the world is inspected.
  host.flush_events();
  EXPECT_EQ(live_boxes(host), 2u);
  const auto selected = host.selected_entities();
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_NE(selected[0], box);  // the new element, selected; where it lands is the host's placing
  ASSERT_TRUE(select(host).clipboard().has_value());
  // The tool keeps the parsed payload, so it is compared with a fresh parse of the same text.
  EXPECT_EQ(*select(host).clipboard(), *quillmere::core::read_pasted_clipboard(text));
  // Spawning the box in copied_box adds no undo entry, so the single entry belongs to the paste.
  EXPECT_EQ(host.history().undo_list().size(), 1u);
}

TEST_F(ClipboardTest, ASchemaTwoPayloadIsRejectedAndTheStoredClipboardKept) {
  Host& host = open_board(true);
  const std::string text = copied_box(host);
  // A good paste comes first, so that there is a stored clipboard which the bad ones could
  // overwrite.
  send<msg::PasteElements>(text);
  host.flush_events();
  const auto kept = select(host).clipboard();
  const std::size_t boxes = live_boxes(host);
  kavelo::testing::LogCapture log;
  send<msg::PasteElements>(schema_two_payload);
  EXPECT_TRUE(has_line(log, "warning quillmere_renderer::host: paste_clipboard_payload rejected: "
                            "unsupported clipboard schema version: 2"));
  EXPECT_EQ(select(host).clipboard(), kept);
  // Text that does not parse as JSON must leave the stored clipboard alone, just like a wrong
  // version.
  send<msg::PasteElements>("{not json");
  EXPECT_EQ(select(host).clipboard(), kept);
  host.flush_events();
  EXPECT_EQ(live_boxes(host), boxes);
}

TEST_F(ClipboardTest, AnEmptyComponentListLogsTheInfoLineAndPastesNothing) {
  Host& host = open_board(true);
  kavelo::testing::LogCapture log;
  send<msg::PasteElements>(empty_payload);
  host.flush_events();
  EXPECT_TRUE(has_line(log, "info quillmere_renderer::tools::select: Paste: clipboard is empty (copy not yet fully implemented)"));
  EXPECT_EQ(live_boxes(host), 0u);
  // No element was made, so there must be no empty step for the user to undo.
  EXPECT_TRUE(host.history().undo_list().empty());
}

TEST_F(ClipboardTest, ElementPasteIsRefusedWhereItCannotApply) {
  {
    // The inner scope ends this capture before the board is opened and the second one begins.
    kavelo::testing::LogCapture log;
    // On an open board this payload logs a version warning, so a silent log shows that parsing was
    // never reached.
    send<msg::PasteElements>(schema_two_payload);  // no board: not even read
    EXPECT_TRUE(log.lines().empty());
  }
  Host& host = open_board(true);
  const std::string text = copied_box(host);
  kavelo::testing::LogCapture log;
  // Absent text and text of nothing but whitespace are both dropped without a log line.
  for (const std::optional<std::string>& blank : {std::optional<std::string>(), std::optional<std::string>(" \n\t")}) {
    send<msg::PasteElements>(blank);
  }
  // The text is a valid payload, so read_only is the one thing left that can stop this paste.
  host.read_only = true;
  send<msg::PasteElements>(text);
  host.flush_events();
  // The one box is the original from copied_box.
  EXPECT_EQ(live_boxes(host), 1u);
  EXPECT_FALSE(select(host).clipboard().has_value());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(BoardCommandsTest, ABoardWhoseSelectToolIsAnotherToolTakesNoElementPaste) {
  Host& host = open_board(false);
  kavelo::testing::LogCapture log;
  // A SelectTool would answer this payload with its info line, so an empty log shows that the
  // paste never got that far.
  send<msg::PasteElements>(empty_payload);
  EXPECT_TRUE(log.lines().empty());
  host.flush_events();
  EXPECT_TRUE(host.history().undo_list().empty());
}

// Rewriting starts with a newline in the text: "- a" stays, while "* x\n" becomes "• x\n". A
// marker needs a blank after it, and a tab will do only after "•". A rewritten line loses its
// indentation, so "  12) milk" becomes "12. milk", but a plain line keeps it. Broken UTF-8 passes
// through byte for byte.
TEST(PastedText, ListMarkersAndNumbersOfSeveralLines) {
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"dash, number, plain", "- a\n2) b\nc", "• a\n2. b\nc"},
      {"a single line is unchanged", "- a", "- a"},
      {"star", "* x\n", "• x\n"},
      {"plus", "+ x\ny", "• x\ny"},
      {"bullet and tab", "•\tx\ny", "• x\ny"},
      {"bullet and space", "• x\ny", "• x\ny"},
      {"middle dot", "· x\ny", "• x\ny"},
      {"triangle", "‣ x\ny", "• x\ny"},
      {"white bullet", "◦ x\ny", "• x\ny"},
      {"square", "▪ x\ny", "• x\ny"},
      {"en dash", "– x\ny", "• x\ny"},
      {"em dash", "— x\ny", "• x\ny"},
      {"indented marker loses its indentation", "   - x\n\t* y", "• x\n• y"},
      {"indented plain line keeps it", "  plain\n  12) milk", "  plain\n12. milk"},
      {"no blank after the parenthesis", "10)x\nz", "10)x\nz"},
      {"letters before the parenthesis", "a1) x\nz", "a1) x\nz"},
      {"nothing before the parenthesis", ") x\nz", ") x\nz"},
      {"a dash without a blank", "-x\nz", "-x\nz"},
      {"empty lines kept, the last one too", "\n- a\n\n", "\n• a\n\n"},
      {"carriage returns stay", "- a\r\n- b", "• a\r\n• b"},
      {"a bullet without a blank", "•x\n·x", "•x\n·x"},
      {"only the bullet takes a tab", "—\tx\n·\tx", "—\tx\n·\tx"},
      {"a cut-off character", "\xE2\x80\n\xE2", "\xE2\x80\n\xE2"},
      {"a marker alone", "-\n- ", "-\n• "},
  };
  // EXPECT lets the remaining rows run after a failure, and the name tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(normalize_pasted_text(c.text), c.expected) << c.name;
}

// Starts each test with a note reading "hello world" in which 0 to 5, "hello", is selected.
// Editing is off until start_editing is called, because the paste handler treats an edited note
// and a merely selected one differently.
class TextPasteTest : public BoardCommandsTest {
 protected:
  void SetUp() override {
    BoardCommandsTest::SetUp();
    host = &open_board(true);
    note = spawn_element(*host, 0, 0, 100, 40);
    put_note_text(host->world, note, json{{"text", "hello world"}, {"lo", 0}, {"hi", 5}});
  }
  void start_editing() { host->interaction.borrow_mut()->push_editing_entity(note); }
  std::string text() const { return note_text(host->world, note).value()["text"]; }

  Host* host = nullptr;
  quillmere::core::Entity note;
};

TEST_F(TextPasteTest, CopyAndCutTakeTheSelectedTextOfTheEditedBox) {
  EXPECT_TRUE(send<msg::CopyEditedText>().is_none());  // nothing edited
  start_editing();
  const Task copy = send<msg::CopyEditedText>();
  ASSERT_NE(written(copy), nullptr);
  EXPECT_EQ(written(copy)->text, "hello");
  EXPECT_EQ(text(), "hello world");
  const Task cut = send<msg::CutEditedText>();
  ASSERT_NE(written(cut), nullptr);
  EXPECT_EQ(written(cut)->text, "hello");
  // Cutting 0 to 5 leaves the space that followed the word.
  EXPECT_EQ(text(), " world");
}

TEST_F(TextPasteTest, CutWithNothingSelectedDeletesAndWritesNothing) {
  // Equal ends make a caret between "he" and "llo", not a selection.
  put_note_text(host->world, note, json{{"text", "hello"}, {"lo", 2}, {"hi", 2}});
  start_editing();
  EXPECT_TRUE(send<msg::CutEditedText>().is_none());
  EXPECT_EQ(text(), "hello");
  EXPECT_TRUE(host->history().undo_list().empty());
}

TEST_F(TextPasteTest, PasteIntoTheEditedBoxNormalisesAList) {
  start_editing();
  send<msg::PasteText>(std::string("- a\n2) b\nc"));
  // The paste replaces the selected "hello", so the last pasted line runs straight into the
  // remaining " world".
  EXPECT_EQ(text(), "• a\n2. b\nc world");
}

TEST_F(TextPasteTest, PasteOnTheOneSelectedElementEntersEditingAsOneUndoableStep) {
  host->select_single(note);
  send<msg::PasteText>(std::string("new"));
  // Outside editing the paste replaces the whole text; the stored range 0 to 5 would have left "
  // world" behind.
  EXPECT_EQ(text(), "new");
  EXPECT_EQ(host->interaction.borrow()->editing_entities, std::vector<quillmere::core::Entity>{note});
  send<msg::Undo>();
  EXPECT_EQ(text(), "hello world");  // the undo brings back the text from before the paste
  // One undo moved the whole paste to the redo list, so entering editing and changing the text
  // form a single step.
  EXPECT_EQ(host->history().redo_list().size(), 1u);
}

TEST_F(TextPasteTest, PasteWithTwoSelectedOrNoTextDoesNothing) {
  const auto other = spawn_element(*host, 200, 0, 10, 10);
  const std::vector<quillmere::core::Entity> both{note, other};
  host->select_entities(both);
  send<msg::PasteText>(std::string("x"));
  // Absent and empty text are separate inputs, and neither may clear the note or start editing.
  send<msg::PasteText>(std::optional<std::string>());
  send<msg::PasteText>(std::string());
  EXPECT_EQ(text(), "hello world");
  EXPECT_EQ(host->selected_entities(), both);
  EXPECT_TRUE(host->interaction.borrow()->editing_entities.empty());
  EXPECT_TRUE(host->history().undo_list().empty());
  // An element without text takes nothing either.
  host->select_single(other);
  send<msg::PasteText>(std::string("x"));
  EXPECT_TRUE(host->interaction.borrow()->editing_entities.empty());
  EXPECT_TRUE(host->history().undo_list().empty());
}

}  // namespace
}  // namespace kavelo::app::test
