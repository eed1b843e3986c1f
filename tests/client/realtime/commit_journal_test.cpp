/*
 * Checks the on-disk journal of commits that are still owed, by writing through CommitJournal and
 * reading the file back with read_commit_journal. Keeping a commit adds a record and dropping it
 * marks the commit as settled, so a later read returns what was kept and not dropped, in the order
 * kept. The tests also cover when data is flushed to the device, how the file gives back space,
 * and how much of a damaged file can still be read.
 */
#include "quillmere/client/realtime/commit_journal.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "quillmere/client/util/encoding.hpp"

namespace {

using namespace quillmere::client;

// GoogleTest builds a new fixture for each test, so each gets a folder of its own and tests
// running side by side do not collide.
class CommitJournalTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string bytes() const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void write(std::string_view text) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  // Members are initialised in declaration order, so folder must stay above path. The fixture does
  // not create either directory; starting a journal has to.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kavelo-journal-" + new_uuid_v4_string());
  const std::filesystem::path path = folder / "journal" / "board.journal";
  const JournalOwner owner{"user-1", "board-1"};
};

TEST_F(CommitJournalTest, KeptCommitsSurviveUntilDroppedInSendingOrder) {
  {
    // The inner block closes the journal before the file is read, as a restart of the client
    // would.
    auto journal = CommitJournal::start(path, owner);
    ASSERT_TRUE(journal) << journal.error();
    // Message text is kept byte for byte: newlines, quotes and digits that look like a record's lengths.
    journal->keep("c1", "s1", "{\"a\":\"x\\ny\"}\nK 1 1 1\n");
    journal->keep("c2", "s1", "two");
    journal->keep("c3", "s2", "");
    journal->keep("c2", "s1", "again");  // a second copy is not kept
    journal->drop("c1");
    // Dropping an id that was never kept changes nothing: of c1, c2 and c3, only c1 is gone.
    journal->drop("unknown");
    EXPECT_EQ(journal->kept(), 2u);
  }
  const auto contents = read_commit_journal(path);
  ASSERT_TRUE(contents) << contents.error();
  EXPECT_EQ(contents->owner, owner);
  const std::vector<JournalEntry> expected = {{"c2", "s1", "two"}, {"c3", "s2", ""}};
  EXPECT_EQ(contents->entries, expected);
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::others_read, std::filesystem::perms::none);
}

TEST_F(CommitJournalTest, EachBatchOfKeptCommitsIsFlushedToTheDeviceOnce) {
  auto journal = CommitJournal::start(path, owner);
  ASSERT_TRUE(journal) << journal.error();
  EXPECT_EQ(journal->syncs(), 0u) << "an empty journal owes nothing";
  // A hundred kept commits share one flush, because the cost is paid in sync() and not in keep().
  for (int index = 0; index < 100; ++index) journal->keep("c" + std::to_string(index), "s", "burst");
  journal->sync();
  EXPECT_EQ(journal->syncs(), 1u);
  journal->sync();
  journal->drop("c1");
  journal->sync();
  EXPECT_EQ(journal->syncs(), 1u) << "nothing kept since, and confirmations are not flushed";
  // c1 was dropped above, so keeping it again is a new record and not a refused duplicate, and a
  // flush is owed once more.
  journal->keep("c1", "s", "again");
  journal->sync();
  EXPECT_EQ(journal->syncs(), 2u);

  // The count belongs to the journal object, so the restarted one begins at zero and reaches 1
  // through the entry it was handed.
  auto restarted = CommitJournal::start(path, owner, {{"left", "s", "over"}});
  ASSERT_TRUE(restarted);
  EXPECT_EQ(restarted->syncs(), 1u) << "a journal started with commits is flushed";

  auto buffered = CommitJournal::start(folder / "other.journal", owner, {}, JournalDurability::buffered);
  ASSERT_TRUE(buffered);
  // Buffered mode skips the device flush, yet the record is readable from the file while the
  // journal is still open.
  buffered->keep("c", "s", "kept");
  buffered->sync();
  EXPECT_EQ(buffered->syncs(), 0u);
  EXPECT_EQ(read_commit_journal(folder / "other.journal")->entries.size(), 1u);
}

TEST_F(CommitJournalTest, StartingAgainKeepsOnlyTheEntriesHandedOver) {
  auto first = CommitJournal::start(path, owner);
  ASSERT_TRUE(first);
  first->keep("old", "s0", "left over");
  // Starting replaces the file's contents, so a caller must hand over whatever it still owes.
  // Without the entry passed here, "old" would be lost.
  auto second = CommitJournal::start(path, owner, {{"old", "s0", "left over"}});
  ASSERT_TRUE(second);
  second->keep("new", "s1", "fresh");
  const auto contents = read_commit_journal(path);
  ASSERT_TRUE(contents);
  const std::vector<JournalEntry> expected = {{"old", "s0", "left over"}, {"new", "s1", "fresh"}};
  EXPECT_EQ(contents->entries, expected);
}

TEST_F(CommitJournalTest, AnEmptiedJournalShrinksBackToItsHeader) {
  auto journal = CommitJournal::start(path, owner);
  ASSERT_TRUE(journal);
  const auto header = std::filesystem::file_size(path);
  // The message text alone comes to 80,000 bytes, so the size can match the bare header again only
  // if the file was truncated.
  for (int index = 0; index < 400; ++index) journal->keep("c" + std::to_string(index), "s", std::string(200, 'x'));
  for (int index = 0; index < 400; ++index) journal->drop("c" + std::to_string(index));
  EXPECT_EQ(std::filesystem::file_size(path), header);
  // The next record must land right after the header. Writing at the old offset would leave a gap
  // that the reader could not parse.
  journal->keep("later", "s", "still appended after the truncation");
  const auto contents = read_commit_journal(path);
  ASSERT_TRUE(contents);
  ASSERT_EQ(contents->entries.size(), 1u);
  EXPECT_EQ(contents->entries[0].client_event_id, "later");
}

TEST_F(CommitJournalTest, ALongLivedJournalIsCompactedWithoutLosingWhatIsOwed) {
  {
    auto journal = CommitJournal::start(path, owner);
    ASSERT_TRUE(journal);
    // One commit stays owed throughout, so the journal never becomes empty and cannot simply
    // shrink to its header.
    journal->keep("owed", "s", "kept throughout");
    const std::string big(4096, 'b');
    // The texts total 600 * 4096 = 2,457,600 bytes, well above the limit of 1,572,864 checked
    // below, so the file must be rewritten along the way.
    for (int index = 0; index < 600; ++index) {
      journal->keep("c" + std::to_string(index), "s", big);
      journal->drop("c" + std::to_string(index));
    }
    EXPECT_LT(std::filesystem::file_size(path), 1.5 * 1024 * 1024) << "dropped records are never reclaimed";
  }  // the last confirmation is written when the journal closes
  const auto contents = read_commit_journal(path);
  ASSERT_TRUE(contents);
  const std::vector<JournalEntry> expected = {{"owed", "s", "kept throughout"}};
  EXPECT_EQ(contents->entries, expected);
}

TEST_F(CommitJournalTest, DamagedFilesKeepWhatIsWholeOrAreRefused) {
  auto journal = CommitJournal::start(path, owner);
  ASSERT_TRUE(journal);
  journal->keep("c1", "s", "one");
  journal->keep("c2", "s", "two");
  const std::string whole = bytes();
  struct Case {
    const char* name;
    std::string text;
    bool readable;
    std::size_t entries;
  };
  // A record is a line with K and three byte lengths, then the id, session and text run together:
  // "K 2 1 3" with "c3sthr" means c3, s and thr. Reading stops at the first record that makes no
  // sense, so the sound c3 after the unknown X record is not counted. A file that is not empty but
  // lacks a whole header is refused.
  const Case cases[] = {
      {"cut inside the last record", whole.substr(0, whole.size() - 3), true, 1},
      {"cut inside a record's header", whole + "K 2 1", true, 2},
      {"a length beyond the file", whole + "K 2 1 999999999999\nc3s", true, 2},
      {"a length that overflows", whole + "K 99999999999999999999999 1 1\n", true, 2},
      {"an unknown record", whole + "X 1\na\nK 2 1 3\nc3sthr\n", true, 2},
      {"garbage after a record", whole + "\x01\x02", true, 2},
      {"empty file", "", true, 0},
      {"another format", "{\"entries\":[]}\n", false, 0},
      {"header only, cut", whole.substr(0, 10), false, 0},
  };
  for (const auto& c : cases) {
    write(c.text);
    const auto contents = read_commit_journal(path);
    EXPECT_EQ(contents.has_value(), c.readable) << c.name;
    if (contents) {
      EXPECT_EQ(contents->entries.size(), c.entries) << c.name;
    }
  }
  // A missing file counts as an empty journal, not an error; value() would throw if an error came
  // back.
  EXPECT_TRUE(read_commit_journal(folder / "missing.journal").value().entries.empty());
}

}  // namespace
