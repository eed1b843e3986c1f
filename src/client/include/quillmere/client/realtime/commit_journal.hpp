#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Commits sent and not yet seen back from the service, kept in a file per board so that a crash or a quit
// with the service out of reach loses none of them: the next start sends them again under their original
// client event ids, which the service stores once.
namespace quillmere::client {

// Whose journal a file is: commits are only ever resent for the account and board that made them.
struct JournalOwner {
  std::string user_id;
  std::string board_id;
  friend bool operator==(const JournalOwner&, const JournalOwner&) = default;
};

// One kept commit: its id, the session it was first sent under and the message text as sent.
struct JournalEntry {
  std::string client_event_id;
  std::string session_id;
  std::string text;
  friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

// What a journal file held when it was opened.
struct JournalContents {
  JournalOwner owner;
  std::vector<JournalEntry> entries;  // kept and not dropped, in sending order
};

// Reads the file: nothing for a missing or empty file. The records are read up to the first that is
// incomplete or malformed (the tail a crash cut short); a file whose header is not a journal's is an error.
std::expected<JournalContents, std::string> read_commit_journal(const std::filesystem::path& path);

// How kept commits reach the disk.
enum class JournalDurability : std::uint8_t {
  synced,    // each batch of kept commits is flushed to the device (fdatasync): it survives a power loss
  buffered,  // left to the kernel: it survives a killed program, not a power loss (to measure the flush)
};

// An open journal, appended to as commits are sent and confirmed. Each sent commit is one write to a file
// opened for appending, made before the commit goes out, so that a process killed at any point leaves
// whole records followed at most by one cut record; `sync` then flushes what was kept since the last one
// to the device, once for a whole batch of commits. Confirmations ride along with the next write (a lost
// one only costs a resend the service ignores) and are never flushed on their own. The file is rewritten
// atomically (through a temporary and a rename, flushed when it holds commits) when it is started and when
// dropped records outweigh the kept ones, and cut back to its header when nothing is owed.
class CommitJournal {
 public:
  // Starts the file afresh for `owner` with `entries` (those an earlier run left, when they are resent):
  // an error when the folder or the file can't be written.
  static std::expected<CommitJournal, std::string> start(const std::filesystem::path& path, JournalOwner owner,
                                                         std::vector<JournalEntry> entries = {},
                                                         JournalDurability durability = JournalDurability::synced);

  CommitJournal(CommitJournal&&) noexcept;
  CommitJournal& operator=(CommitJournal&&) noexcept;
  ~CommitJournal();

  // Appends a sent commit. A failed write is logged once and leaves the commit in memory only.
  void keep(std::string_view client_event_id, std::string_view session_id, std::string_view text);
  // Appends the confirmation of `client_event_id`; an id that is not kept writes nothing.
  void drop(std::string_view client_event_id);
  // Flushes the commits kept since the last flush to the device; nothing when none was kept since.
  void sync();

  std::size_t kept() const;
  // Flushes to the device so far, rewrites included.
  std::uint64_t syncs() const;
  const std::filesystem::path& path() const;

 private:
  struct State;
  explicit CommitJournal(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Removes the journal file, if any.
void discard_commit_journal(const std::filesystem::path& path);

}  // namespace quillmere::client
