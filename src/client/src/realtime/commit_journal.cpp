#include "quillmere/client/realtime/commit_journal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <quillmere/utils/log.hpp>
#include <quillmere/utils/net/atomic_write.hpp>

namespace quillmere::client {

namespace {

// The file: a magic line, the owner, then one record per sent commit ("K") or confirmation ("D"). Each
// record is a line of decimal lengths followed by exactly those bytes and a newline, so message text is
// copied as it is, never escaped.
constexpr std::string_view magic = "KAVELO-COMMIT-JOURNAL 1\n";
// Ids and names are short; anything longer is a damaged file, not a record.
constexpr std::size_t max_name_size = 4096;
// Rewrite once this many bytes of dropped records outweigh the kept ones.
constexpr std::size_t compaction_floor = std::size_t{1} << 20;
// An emptied journal is cut back to its header once this much of it is dead.
constexpr std::size_t truncation_floor = std::size_t{64} << 10;
// Confirmations wait in memory up to this size for the next write.
constexpr std::size_t pending_drop_limit = 4096;

spdlog::logger& journal_log() { return utils::logger("quillmere_client"); }

void append_number(std::string& out, std::size_t value) {
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), end);
}

void append_header(std::string& out, const JournalOwner& owner) {
  out += magic;
  out += "O ";
  append_number(out, owner.user_id.size());
  out += ' ';
  append_number(out, owner.board_id.size());
  out += '\n';
  out += owner.user_id;
  out += owner.board_id;
  out += '\n';
}

void append_keep(std::string& out, std::string_view client_event_id, std::string_view session_id, std::string_view text) {
  out += "K ";
  append_number(out, client_event_id.size());
  out += ' ';
  append_number(out, session_id.size());
  out += ' ';
  append_number(out, text.size());
  out += '\n';
  out += client_event_id;
  out += session_id;
  out += text;
  out += '\n';
}

void append_drop(std::string& out, std::string_view client_event_id) {
  out += "D ";
  append_number(out, client_event_id.size());
  out += '\n';
  out += client_event_id;
  out += '\n';
}

// Walks the records of a file's bytes.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  bool at_end() const { return rest_.empty(); }

  bool take(std::string_view expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }

  // A record's tag and its lengths, up to the newline; nothing when the line is not such a header.
  std::optional<std::pair<char, std::vector<std::size_t>>> record_header() {
    const std::size_t newline = rest_.find('\n');
    if (newline == std::string_view::npos || newline > 80 || newline < 3 || rest_[1] != ' ') return std::nullopt;
    const char tag = rest_[0];
    std::string_view line = rest_.substr(2, newline - 2);
    std::vector<std::size_t> lengths;
    while (!line.empty()) {
      std::size_t value = 0;
      const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
      if (error != std::errc{} || end == line.data()) return std::nullopt;
      lengths.push_back(value);
      line.remove_prefix(static_cast<std::size_t>(end - line.data()));
      if (!line.empty() && !take_space(line)) return std::nullopt;
    }
    rest_.remove_prefix(newline + 1);
    return std::pair{tag, std::move(lengths)};
  }

  // The record's body of `sizes` pieces and its closing newline; nothing when the bytes run out first.
  std::optional<std::vector<std::string_view>> body(const std::vector<std::size_t>& sizes) {
    std::size_t total = 1;
    for (const std::size_t size : sizes) {
      if (size > rest_.size()) return std::nullopt;
      total += size;
    }
    if (total > rest_.size() || rest_[total - 1] != '\n') return std::nullopt;
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    for (const std::size_t size : sizes) {
      pieces.push_back(rest_.substr(at, size));
      at += size;
    }
    rest_.remove_prefix(total);
    return pieces;
  }

 private:
  static bool take_space(std::string_view& line) {
    if (line.front() != ' ') return false;
    line.remove_prefix(1);
    return true;
  }

  std::string_view rest_;
};

std::expected<std::string, std::string> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected("commit journal " + path.string() + ": read failed");
  return bytes;
}

std::expected<JournalContents, std::string> parse_journal(std::string_view bytes, const std::filesystem::path& path) {
  JournalContents contents;
  if (bytes.empty()) return contents;
  Reader reader(bytes);
  const auto not_a_journal = [&] { return std::unexpected("commit journal " + path.string() + ": not a journal"); };
  if (!reader.take(magic)) return not_a_journal();
  const auto owner = reader.record_header();
  if (!owner || owner->first != 'O' || owner->second.size() != 2 || owner->second[0] > max_name_size ||
      owner->second[1] > max_name_size) {
    return not_a_journal();
  }
  const auto names = reader.body(owner->second);
  if (!names) return not_a_journal();
  contents.owner = {std::string((*names)[0]), std::string((*names)[1])};

  std::vector<JournalEntry> kept;
  std::unordered_set<std::string> dropped;
  while (!reader.at_end()) {
    const auto header = reader.record_header();
    if (!header) break;
    const auto& [tag, sizes] = *header;
    const bool keep = tag == 'K' && sizes.size() == 3;
    const bool drop = tag == 'D' && sizes.size() == 1;
    if ((!keep && !drop) || sizes[0] > max_name_size || (keep && sizes[1] > max_name_size)) break;
    const auto pieces = reader.body(sizes);
    if (!pieces) break;
    if (keep) {
      kept.push_back({std::string((*pieces)[0]), std::string((*pieces)[1]), std::string((*pieces)[2])});
    } else {
      dropped.emplace((*pieces)[0]);
    }
  }
  if (!reader.at_end()) journal_log().warn("commit journal {}: a cut or damaged record ends it; the records before it are kept", path.string());
  // A commit handed over twice keeps its first place, as the connection's own list does.
  std::unordered_set<std::string> seen;
  for (auto& entry : kept) {
    if (dropped.contains(entry.client_event_id) || !seen.insert(entry.client_event_id).second) continue;
    contents.entries.push_back(std::move(entry));
  }
  return contents;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}


constexpr utils::WritePermissions private_file{std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                               std::filesystem::perms::owner_all};

}  // namespace

std::expected<JournalContents, std::string> read_commit_journal(const std::filesystem::path& path) {
  auto bytes = read_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return parse_journal(*bytes, path);
}

namespace detail {

// Lets the kept ids be looked up by a view, without a copy per confirmation. Not file-local:
// CommitJournal::State, which has linkage, is keyed with it.
struct JournalIdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};

}  // namespace detail

struct CommitJournal::State {
  std::filesystem::path path;
  JournalOwner owner;
  int fd = -1;
  std::size_t header_size = 0;
  // Each kept id with the size of its record, so that a drop knows how much of the file died with it.
  std::unordered_map<std::string, std::size_t, detail::JournalIdHash, std::equal_to<>> live;
  std::size_t live_bytes = 0;
  std::size_t dead_bytes = 0;
  std::string buffer;  // reused for every record
  // Confirmations not yet written. They go out with the next kept commit, in one write: a confirmation
  // lost to a crash only makes the next start resend a commit, which the service then ignores.
  std::string pending_drops;
  bool failed = false;
  JournalDurability durability = JournalDurability::synced;
  bool unsynced = false;  // commits written since the last flush
  std::uint64_t syncs = 0;

  ~State() {
    flush();
    sync();
    if (fd >= 0) ::close(fd);
  }

  void flush() {
    if (pending_drops.empty()) return;
    append(pending_drops);
    pending_drops.clear();
  }

  // Writes the header and `entries` atomically and reopens the file for appending.
  std::expected<void, std::string> rewrite(const std::vector<JournalEntry>& entries) {
    std::string bytes;
    append_header(bytes, owner);
    header_size = bytes.size();
    live.clear();
    live_bytes = 0;
    dead_bytes = 0;
    pending_drops.clear();
    for (const auto& entry : entries) {
      const std::size_t before = bytes.size();
      append_keep(bytes, entry.client_event_id, entry.session_id, entry.text);
      if (!live.emplace(entry.client_event_id, bytes.size() - before).second) {
        bytes.resize(before);
        continue;
      }
      live_bytes += bytes.size() - before;
    }
    utils::write_atomic(path, as_bytes(bytes), private_file);
    if (fd >= 0) ::close(fd);
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return std::unexpected("commit journal " + path.string() + ": " + std::strerror(errno));
    unsynced = !live.empty();
    if (unsynced) {
      sync();
      sync_folder();
    }
    return {};
  }

  // The renamed file's name must reach the device as well as its bytes.
  void sync_folder() const {
    if (durability != JournalDurability::synced) return;
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    ::fsync(folder);
    ::close(folder);
  }

  void sync() {
    if (!unsynced || fd < 0) return;
    unsynced = false;
    if (durability != JournalDurability::synced) return;
    ++syncs;
    while (::fdatasync(fd) != 0 && errno == EINTR) {
    }
  }

  // True when the bytes were written.
  bool append(std::string_view bytes) {
    if (fd >= 0 && write_all(fd, bytes)) return true;
    if (!failed) journal_log().warn("commit journal {}: write failed ({}); unconfirmed commits are kept in memory only", path.string(), std::strerror(errno));
    failed = true;
    return false;
  }

  void compact_if_needed() {
    if (live.empty()) {
      // Nothing is owed any more: back to the bare header, which a cut truncation also leaves whole.
      if (dead_bytes >= truncation_floor && fd >= 0 && ::ftruncate(fd, static_cast<off_t>(header_size)) == 0) {
        dead_bytes = 0;
        pending_drops.clear();
      }
    } else if (dead_bytes >= compaction_floor && dead_bytes >= 2 * live_bytes) {
      compact();
      return;
    }
    if (pending_drops.size() >= pending_drop_limit) flush();
  }

  void compact() {
    flush();
    auto contents = read_commit_journal(path);
    if (!contents) return;
    if (auto rewritten = rewrite(contents->entries); !rewritten) journal_log().warn("{}", rewritten.error());
  }
};

CommitJournal::CommitJournal(std::unique_ptr<State> state) : state_(std::move(state)) {}
CommitJournal::CommitJournal(CommitJournal&&) noexcept = default;
CommitJournal& CommitJournal::operator=(CommitJournal&&) noexcept = default;
CommitJournal::~CommitJournal() = default;

std::expected<CommitJournal, std::string> CommitJournal::start(const std::filesystem::path& path, JournalOwner owner,
                                                               std::vector<JournalEntry> entries,
                                                               JournalDurability durability) {
  auto state = std::make_unique<State>();
  state->path = path;
  state->owner = std::move(owner);
  state->durability = durability;
  if (auto written = state->rewrite(entries); !written) return std::unexpected(std::move(written.error()));
  return CommitJournal(std::move(state));
}

void CommitJournal::keep(std::string_view client_event_id, std::string_view session_id, std::string_view text) {
  State& state = *state_;
  if (state.live.contains(client_event_id)) return;
  state.buffer.clear();
  state.buffer.swap(state.pending_drops);
  const std::size_t before = state.buffer.size();
  append_keep(state.buffer, client_event_id, session_id, text);
  state.live.emplace(std::string(client_event_id), state.buffer.size() - before);
  state.live_bytes += state.buffer.size() - before;
  if (state.append(state.buffer)) state.unsynced = true;
}

void CommitJournal::sync() { state_->sync(); }

std::uint64_t CommitJournal::syncs() const { return state_->syncs; }

void CommitJournal::drop(std::string_view client_event_id) {
  State& state = *state_;
  const auto found = state.live.find(client_event_id);
  if (found == state.live.end()) return;
  state.live_bytes -= found->second;
  state.dead_bytes += found->second;
  state.live.erase(found);
  const std::size_t before = state.pending_drops.size();
  append_drop(state.pending_drops, client_event_id);
  state.dead_bytes += state.pending_drops.size() - before;
  state.compact_if_needed();
}

std::size_t CommitJournal::kept() const { return state_->live.size(); }

const std::filesystem::path& CommitJournal::path() const { return state_->path; }

void discard_commit_journal(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace quillmere::client
