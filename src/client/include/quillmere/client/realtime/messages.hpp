#pragma once

#include <cstdint>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quillmere/client/realtime/channel.hpp"
#include "quillmere/client/realtime/commit_journal.hpp"
#include "quillmere/client/rest/participant.hpp"
#include "quillmere/core/commands/remote_event.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/interaction/commit_record.hpp"

// The records a board's realtime connection exchanges with the rest of the program, and the JSON messages
// of the wire.
namespace quillmere::client {

// What the connection hands to the board host.
using RealtimeEvent = core::RemoteEvent;

// Another user's presence: their id and the preview payload as received.
struct RemotePreview {
  std::string user_id;
  nlohmann::json payload;
};

// What the application asks the connection to send.
struct RealtimeOutgoing {
  struct Commit {
    std::string event_type;
    std::optional<std::string> client_event_id;
    nlohmann::json payload;
    // The engine's merged commit; when present the payload is written from it and `payload` is not read.
    std::shared_ptr<const core::CommitRecord> record = nullptr;
  };
  struct Preview {
    nlohmann::json payload;
  };

  std::variant<Commit, Preview> value;
};

using ParticipantList = std::vector<Participant>;

// The display name a connection announces: "Desktop" for a name that is empty or only white space (Unicode
// white space included), any other name unchanged.
std::string realtime_display_name(std::string_view user_name);

// The board's WebSocket URL: the API base with "https://" turned into "wss://" and "http://" into "ws://"
// (any other base unchanged), then "/boards/{board id}/ws?session_id={session id}&display_name={name}". The
// board id and the name (after the "Desktop" rule) are percent-encoded; the session id is inserted as is.
std::string realtime_ws_url(std::string_view api_base, std::string_view board_id, std::string_view session_id,
                            std::string_view display_name);

// The text of one outgoing message, compact with members in ascending key order. A commit is
// {"client_event_id", "event_type", "payload", "session_id", "type": "commit"} ("client_event_id" null without
// one); a preview is {"payload", "session_id", "type": "preview"}, its object payload given "display_name"
// when it has none and the name is not empty. Text that is not UTF-8 is written with replacement characters.
std::string outgoing_message_text(RealtimeOutgoing item, std::string_view session_id, std::string_view display_name);

// Commits sent with a client event id and not yet seen back from the service, oldest first. The service
// appends an id once, so re-sending a kept commit after a reconnection is safe.
class UnconfirmedCommits {
 public:
  struct Entry {
    std::string client_event_id;
    std::shared_ptr<const std::string> text;  // the message as sent
    std::string session_id;                   // the session whose echo confirms it
    bool earlier_run = false;                 // left unconfirmed by an earlier run of the program
    std::uint64_t serial = 0;                 // the order of keeping: larger is later
  };

 private:
  // A kept commit in sending order; a confirmed one stays as a dead slot until the next compaction.
  struct Slot {
    Entry entry;
    std::size_t hash = 0;
    bool live = true;
  };

 public:
  // The live entries in sending order.
  class EntryRange {
   public:
    class iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = Entry;
      using difference_type = std::ptrdiff_t;
      using pointer = const Entry*;
      using reference = const Entry&;

      iterator() = default;
      reference operator*() const { return slot_->entry; }
      pointer operator->() const { return &slot_->entry; }
      iterator& operator++() {
        ++slot_;
        skip_dead();
        return *this;
      }
      iterator operator++(int) {
        iterator before = *this;
        ++*this;
        return before;
      }
      bool operator==(const iterator& other) const { return slot_ == other.slot_; }

     private:
      friend class EntryRange;
      iterator(const Slot* slot, const Slot* end) : slot_(slot), end_(end) { skip_dead(); }
      void skip_dead() {
        while (slot_ != end_ && !slot_->live) ++slot_;
      }
      const Slot* slot_ = nullptr;
      const Slot* end_ = nullptr;
    };

    iterator begin() const { return {first_, last_}; }
    iterator end() const { return {last_, last_}; }
    const Entry& front() const { return *begin(); }
    bool empty() const { return begin() == end(); }

   private:
    friend class UnconfirmedCommits;
    EntryRange(const Slot* first, const Slot* last) : first_(first), last_(last) {}
    const Slot* first_;
    const Slot* last_;
  };

  void keep(std::string client_event_id, std::shared_ptr<const std::string> text, std::string session_id = {},
            bool earlier_run = false);
  // An echo of `session_id`'s commit `client_event_id`: the commit kept under both is stored, no resend
  // needed. The service stores an id once per board and stamps it with the session of the connection that
  // sent it, so only that session's echo confirms a commit.
  void confirm(std::string_view client_event_id, std::string_view session_id);
  // Confirms every id carried (as "client_event_id") by these events: a board's event log holds an id
  // once, so a logged id is stored whoever logged it.
  void confirm_events(std::span<const nlohmann::json> events);

  // From now on every kept and confirmed commit is written to `journal` as well (none: memory only).
  void attach(CommitJournal* journal) { journal_ = journal; }
  // Flushes the commits kept since the last flush to the journal's device: called once per batch of kept
  // commits, before any of them is sent.
  void sync_journal() {
    if (journal_ != nullptr) journal_->sync();
  }
  std::uint64_t journal_syncs() const { return journal_ == nullptr ? 0 : journal_->syncs(); }
  // The serial the next kept commit will get.
  std::uint64_t next_serial() const { return next_serial_; }

  // In sending order, the order they are resent in.
  EntryRange entries() const { return {slots_.data() + first_live_, slots_.data() + slots_.size()}; }
  std::size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }

 private:
  // The slot of a live commit with this id, or none.
  std::optional<std::size_t> find(std::string_view client_event_id, std::size_t hash) const;
  void erase(std::size_t slot);
  // Drops the dead slots when they outnumber the live ones, then sizes the index for one more slot.
  void make_room();
  void rebuild_index(std::size_t capacity);

  // Commits in one array and an open-addressing index of slot numbers, so that keeping and confirming
  // cost the same with thirty thousand commits pending as with one, with no allocation per commit beyond
  // the array's growth. Index cells hold slot + 1; 0 is an empty cell. A dead slot's cell stays until the
  // next rebuild and is probed past like a tombstone.
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> index_;
  std::size_t first_live_ = 0;  // no live slot before it
  std::size_t live_ = 0;
  std::uint64_t next_serial_ = 0;
  CommitJournal* journal_ = nullptr;
};

// Whether a connection goes on after a frame.
enum class FrameVerdict : std::uint8_t { Continue, Stop };

// What handling an incoming frame may read and change.
struct IncomingContext {
  std::string_view session_id;
  std::int64_t& last_seq;
  const Sender<RealtimeEvent>& events_tx;
  const Sender<RemotePreview>& presence_tx;
  const Sender<ParticipantList>& participants_tx;
  UnconfirmedCommits* unconfirmed = nullptr;
};

// One incoming text frame, dispatched on its "type". Text that is not a JSON object (or nests too deeply),
// has no text "type", or has an unknown one changes nothing. Stop on "resync" and on a commit whose
// forwarding failed.
FrameVerdict handle_incoming_text(std::string_view text, IncomingContext& context);

}  // namespace quillmere::client
