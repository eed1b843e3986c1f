/*
 * Keeps the service's records in one SQLite database and the bytes of uploads and drawn pages as
 * plain files beside it. open_sqlite_store prepares the folder, the connection and the tables
 * before it hands out the store. load gathers the whole database into a StoredState, and the other
 * methods write single changes or read single files, with nothing cached here. Statements with
 * values go through run, fixed scripts through exec_script, and a change that touches two tables
 * is wrapped in in_transaction. They all share one connection and the class takes no lock of its
 * own, so callers must not let calls overlap.
 */
#include "state/sqlite_store.hpp"

#include <fstream>
#include <variant>

#include <sqlite3.h>

#include <quillmere/utils/net/atomic_write.hpp>
#include <quillmere/core/json/json_fields.hpp>

#include "support/crypto.hpp"

namespace kavelo::local_service {

namespace fields = quillmere::core::json_fields;

namespace {

using Value = std::variant<std::string_view, std::int64_t>;

// users, boards, projects, uploads and documents hold a JSON text under their key, so a new member
// in those records needs no new column. The script runs at each opening and leaves existing tables
// untouched, which means that a column added here does not reach an older database by itself;
// add_token_expiry_column does that for "expires_at".
constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, record TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS tokens (hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, expires_at INTEGER);
CREATE TABLE IF NOT EXISTS boards (id TEXT PRIMARY KEY, record TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS projects (id TEXT PRIMARY KEY, record TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS snapshots (board_id TEXT PRIMARY KEY, seq INTEGER NOT NULL, etag TEXT NOT NULL, state TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS events (board_id TEXT NOT NULL, seq INTEGER NOT NULL, session_id TEXT NOT NULL,
  event_type TEXT NOT NULL, client_event_id TEXT, payload TEXT NOT NULL, PRIMARY KEY (board_id, seq));
CREATE TABLE IF NOT EXISTS uploads (object_key TEXT PRIMARY KEY, record TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS documents (id TEXT PRIMARY KEY, record TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS ordinals (session_id TEXT PRIMARY KEY, ordinal INTEGER NOT NULL);
)";

// load looks these members up by the same names: a name changed here must change there too, and
// rows already stored keep the old one.
nlohmann::json upload_to_json(const Upload& upload) {
  return {{"object_key", upload.object_key}, {"board_id", upload.board_id}, {"hash", upload.hash},
          {"content_type", upload.content_type}, {"file_name", upload.file_name}, {"size", upload.size}};
}

// The drawn pages are not mentioned in the record, because page_file_of works out their names from
// the document id and the page number.
nlohmann::json document_to_json(const Document& document) {
  return {{"id", document.id}, {"board_id", document.board_id}, {"page_count", document.page_count},
          {"page_width", document.page_width}, {"page_height", document.page_height},
          {"source_object_key", document.source_object_key}, {"source_name", document.source_name}};
}

class SqliteStore final : public Store {
 public:
  // Takes over an open connection: from here on the destructor closes it, and the caller must not.
  SqliteStore(sqlite3* db, std::filesystem::path folder) : db_(db), folder_(std::move(folder)) {}
  ~SqliteStore() override { sqlite3_close(db_); }

  // Runs statements separated by semicolons and ignores their result rows. It binds nothing, so it
  // gets fixed text only; a statement with a value in it belongs in run.
  std::expected<void, std::string> exec_script(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      // SQLite allocates the message, so it is copied before it is freed. It may be null even
      // though the call failed.
      std::string text = message ? message : "sqlite error";
      sqlite3_free(message);
      return std::unexpected(text);
    }
    return {};
  }

  // Runs one statement with bound values; `row` sees each result row.
  template <typename Row>
  std::expected<void, std::string> run(const char* sql, std::initializer_list<Value> values, Row row) {
    sqlite3_stmt* statement = nullptr;
    // A statement that does not compile leaves the pointer null, so this return has nothing to
    // finalize.
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) return std::unexpected(sqlite3_errmsg(db_));
    // SQLite counts parameters from 1. In put_token the hash goes to 1, the user id to 2 and the
    // expiry to 3, so the list must follow the order of the question marks.
    int index = 1;
    for (const auto& value : values) {
      if (const auto* text = std::get_if<std::string_view>(&value)) {
        // The length is passed because a string_view need not end in a zero byte, and
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        sqlite3_bind_text(statement, index++, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_int64(statement, index++, std::get<std::int64_t>(value));
      }
    }
    // Stepping ends with SQLITE_DONE when all went well, at once for a plain INSERT or DELETE, and
    // with another status on failure. Rows that came before a failure have already reached `row`,
    // so a caller has to discard what it gathered when run returns an error.
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
    sqlite3_finalize(statement);
    if (status != SQLITE_DONE) return std::unexpected(sqlite3_errmsg(db_));
    return {};
  }

  std::expected<void, std::string> run(const char* sql, std::initializer_list<Value> values) {
    return run(sql, values, [](sqlite3_stmt*) {});
  }

  // The text is fetched before its byte count, so the count is that of the text form. NULL becomes
  // an empty string; where NULL means something of its own, load checks the column type first.
  static std::string column_text(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string{};
  }

  // The last argument turns exceptions off: a text that is not JSON gives a discarded value
  // instead of throwing through the row callback.
  static nlohmann::json column_json(sqlite3_stmt* statement, int column) {
    return nlohmann::json::parse(column_text(statement, column), nullptr, false);
  }

  // Each query runs only if those before it succeeded, so the first error is the one reported and
  // a partly filled state is never returned.
  std::expected<StoredState, std::string> load() override {
    StoredState state;
    // A board's metadata, snapshot and events come from three queries and meet here under its id.
    std::map<std::string, Board> boards;
    auto read = run("SELECT id, record FROM users", {}, [&](sqlite3_stmt* row) {
      state.users.push_back(user_from_json(column_json(row, 1)));
    });
    if (read) read = run("SELECT hash, user_id, expires_at FROM tokens", {}, [&](sqlite3_stmt* row) {
      StoredToken token{column_text(row, 0), column_text(row, 1), std::nullopt};
      // Without this check a NULL would be read as 0, a time long past. Left empty, the token is
      // given an expiry by State::restore.
      if (sqlite3_column_type(row, 2) != SQLITE_NULL) token.expires_at_ms = sqlite3_column_int64(row, 2);
      state.tokens.push_back(std::move(token));
    });
    if (read) read = run("SELECT id, record FROM boards", {}, [&](sqlite3_stmt* row) {
      boards[column_text(row, 0)].meta = board_meta_from_json(column_json(row, 1));
    });
    if (read) read = run("SELECT record FROM projects", {}, [&](sqlite3_stmt* row) {
      state.projects.push_back(project_from_json(column_json(row, 0)));
    });
    if (read) read = run("SELECT board_id, seq, etag, state FROM snapshots", {}, [&](sqlite3_stmt* row) {
      // The members are filled by position as seq, state, etag, while the query yields seq, etag,
      // state; hence column 3 before column 2.
      boards[column_text(row, 0)].snapshot = Snapshot{sqlite3_column_int64(row, 1), column_json(row, 3), column_text(row, 2)};
    });
    // The rows are appended as they come, so the ORDER BY is what puts each board's events in
    // rising seq.
    if (read) read = run("SELECT board_id, seq, session_id, event_type, client_event_id, payload FROM events ORDER BY board_id, seq", {},
                         [&](sqlite3_stmt* row) {
      Event event{sqlite3_column_int64(row, 1), column_text(row, 2), column_text(row, 3), std::nullopt, column_json(row, 5)};
      if (sqlite3_column_type(row, 4) != SQLITE_NULL) event.client_event_id = column_text(row, 4);
      boards[column_text(row, 0)].events.push_back(std::move(event));
    });
    if (read) read = run("SELECT record FROM uploads", {}, [&](sqlite3_stmt* row) {
      const auto value = column_json(row, 0);
      // Filled by position: the order must follow the members of Upload, not the order of the
      // names in the JSON.
      state.uploads.push_back({fields::string_or(value, "object_key"), fields::string_or(value, "board_id"),
                               fields::string_or(value, "hash"), fields::string_or(value, "content_type"),
                               fields::string_or(value, "file_name"), fields::unsigned_or(value, "size", 0)});
    });
    if (read) read = run("SELECT record FROM documents", {}, [&](sqlite3_stmt* row) {
      const auto value = column_json(row, 0);
      state.documents.push_back({fields::string_or(value, "id"), fields::string_or(value, "board_id"),
                                 fields::int64_or(value, "page_count", 0), fields::number_or(value, "page_width", 595.5),
                                 fields::number_or(value, "page_height", 842.25),
                                 fields::string_or(value, "source_object_key"), fields::string_or(value, "source_name")});
    });
    if (read) read = run("SELECT session_id, ordinal FROM ordinals", {}, [&](sqlite3_stmt* row) {
      state.ordinals.emplace_back(column_text(row, 0), sqlite3_column_int64(row, 1));
    });
    if (read) read = run("SELECT key, value FROM meta", {}, [&](sqlite3_stmt* row) {
      const std::string key = column_text(row, 0);
      if (key == "signing_key") state.signing_key = column_text(row, 1);
      // put_ordinal writes the number as text. Without such a row the initial value in StoredState
      // stands.
      if (key == "next_ordinal") state.next_ordinal = std::stoll(column_text(row, 1));
    });
    if (!read) return std::unexpected("state: " + read.error());
    for (auto& [id, board] : boards) {
      // The key column decides the id, whatever the JSON says. It also names a board that was
      // found only through its snapshot or events.
      board.meta.id = id;
      state.boards.push_back(std::move(board));
    }
    return state;
  }

  // INSERT OR REPLACE, here and in the other methods that put a row, overwrites the row of the
  // same key, so repeating a write does no harm.
  std::expected<void, std::string> put_signing_key(std::string_view key) override {
    return run("INSERT OR REPLACE INTO meta (key, value) VALUES ('signing_key', ?)", {key});
  }

  std::expected<void, std::string> put_user(const User& user) override {
    // run takes views, not copies. The text made by dump() is a temporary that lives until the
    // whole return expression is done, which is long enough for the binding.
    return run("INSERT OR REPLACE INTO users (id, record) VALUES (?, ?)", {user.id, user_to_json(user).dump()});
  }

  std::expected<void, std::string> put_token(std::string_view token_hash, std::string_view user_id,
                                            std::int64_t expires_at_ms) override {
    return run("INSERT OR REPLACE INTO tokens (hash, user_id, expires_at) VALUES (?, ?, ?)",
               {token_hash, user_id, expires_at_ms});
  }

  // `user` must already be the changed record, as put_user writes it whole. Both steps commit
  // together, so a failure cannot leave the new record stored with the other tokens still there.
  std::expected<void, std::string> put_password(const User& user, std::string_view kept_token_hash) override {
    return in_transaction([&]() -> std::expected<void, std::string> {
      if (auto put = put_user(user); !put) return put;
      return run("DELETE FROM tokens WHERE user_id = ? AND hash != ?", {user.id, kept_token_hash});
    });
  }

  std::expected<void, std::string> drop_expired_tokens(std::int64_t now_ms) override {
    // The limit itself is included: at 1000 a token expiring at 1000 goes and one expiring at 1001
    // stays. A NULL expiry matches no comparison, so those rows survive this; State::restore gives
    // them a time before it calls here.
    return run("DELETE FROM tokens WHERE expires_at <= ?", {now_ms});
  }

  // Databases made before tokens expired lack the column: theirs get an expiry when they are read.
  std::expected<void, std::string> add_token_expiry_column() {
    // table_info returns one row for each column of the table, with the column's name at index 1.
    bool present = false;
    auto read = run("PRAGMA table_info(tokens)", {}, [&](sqlite3_stmt* row) {
      if (column_text(row, 1) == "expires_at") present = true;
    });
    if (!read || present) return read;
    // The rows already there get NULL, which load reports as a token without an expiry.
    return exec_script("ALTER TABLE tokens ADD COLUMN expires_at INTEGER");
  }

  std::expected<void, std::string> put_board(const BoardMeta& meta) override {
    const std::string record = board_meta_to_json(meta).dump();
    return run("INSERT OR REPLACE INTO boards (id, record) VALUES (?, ?)", {meta.id, record});
  }

  std::expected<void, std::string> put_project(const Project& project) override {
    return run("INSERT OR REPLACE INTO projects (id, record) VALUES (?, ?)", {project.id, project_to_json(project).dump()});
  }

  std::expected<void, std::string> put_snapshot(std::string_view board_id, const Snapshot& snapshot) override {
    const std::string state = snapshot.state.dump();
    return run("INSERT OR REPLACE INTO snapshots (board_id, seq, etag, state) VALUES (?, ?, ?, ?)",
               {board_id, snapshot.seq, snapshot.etag, state});
  }

  // The event and the board's raised seq commit together, or neither does.
  std::expected<void, std::string> in_transaction(const std::function<std::expected<void, std::string>()>& body) {
    // IMMEDIATE takes the write lock now, so waiting for another connection happens here and not
    // halfway through `body`. SQLite does not nest BEGIN, so `body` may call run or put_board but
    // no method that opens a transaction itself.
    if (auto begun = exec_script("BEGIN IMMEDIATE"); !begun) return begun;
    auto done = body();
    if (done) done = exec_script("COMMIT");
    // Reached when `body` or the COMMIT failed. The result of the ROLLBACK is dropped so that the
    // caller sees the first error.
    if (!done) exec_script("ROLLBACK");
    return done;
  }

  std::expected<void, std::string> append_event(const BoardMeta& meta, const Event& event) override {
    return in_transaction([&]() -> std::expected<void, std::string> {
      const std::string payload = event.payload.dump();
      // A Value cannot hold NULL, so an event without a client id needs a statement with NULL
      // written into it. This is a plain INSERT on purpose: a second event with the same board and
      // seq breaks the primary key and undoes the transaction instead of overwriting the first.
      auto inserted = event.client_event_id
                          ? run("INSERT INTO events VALUES (?, ?, ?, ?, ?, ?)",
                                {meta.id, event.seq, event.session_id, event.event_type, *event.client_event_id, payload})
                          : run("INSERT INTO events VALUES (?, ?, ?, ?, NULL, ?)",
                                {meta.id, event.seq, event.session_id, event.event_type, payload});
      if (!inserted) return inserted;
      return put_board(meta);
    });
  }

  std::expected<void, std::string> drop_events_below(const BoardMeta& meta, std::int64_t seq) override {
    return in_transaction([&]() -> std::expected<void, std::string> {
      // The event at `seq` itself is kept: with 5, events 1 to 4 go and 5 stays.
      if (auto dropped = run("DELETE FROM events WHERE board_id = ? AND seq < ?", {meta.id, seq}); !dropped) return dropped;
      return put_board(meta);
    });
  }

  // Uploads with the same hash share one file, so removing the file of one would take it from the
  // others.
  std::filesystem::path file_of(const Upload& upload) const { return folder_ / "files" / upload.hash; }

  std::expected<void, std::string> put_upload_file(const Upload& upload, std::string_view bytes) override {
    // The record is tried first: one that cannot be written (text that is not UTF-8) must not leave a file
    // behind.
    if (auto record = upload_record(upload); !record) return std::unexpected(record.error());
    const auto file = file_of(upload);
    // Users' files are for the owner only from their first byte, whatever the umask.
    quillmere::utils::WritePermissions owner_only;
    owner_only.file = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    quillmere::utils::write_atomic(file, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                   owner_only);
    std::error_code error;
    // No result is taken from write_atomic, so the size found on disk decides whether the write
    // succeeded. A missing file sets `error` and fails as well.
    if (std::filesystem::file_size(file, error) != bytes.size() || error) {
      return std::unexpected("could not write " + file.string());
    }
    return {};
  }

  std::expected<void, std::string> put_upload(const Upload& upload) override {
    auto record = upload_record(upload);
    if (!record) return std::unexpected(record.error());
    return run("INSERT OR REPLACE INTO uploads (object_key, record) VALUES (?, ?)", {upload.object_key, *record});
  }

  // dump() throws on text that is not UTF-8. Turning that into an error here lets put_upload_file
  // and put_upload refuse the upload in the same way.
  static std::expected<std::string, std::string> upload_record(const Upload& upload) {
    try {
      return upload_to_json(upload).dump();
    } catch (const nlohmann::json::exception& error) {
      return std::unexpected(std::string("upload record cannot be stored: ") + error.what());
    }
  }

  std::expected<std::string, std::string> upload_bytes(const Upload& upload) override {
    std::ifstream input(file_of(upload), std::ios::binary);
    if (!input) return std::unexpected("missing file");
    return std::string((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  }

  std::expected<void, std::string> put_document(const Document& document) override {
    return run("INSERT OR REPLACE INTO documents (id, record) VALUES (?, ?)", {document.id, document_to_json(document).dump()});
  }

  // Named by a hash of the document id: ids of seeded documents are whatever the seed says.
  std::filesystem::path page_file_of(const Document& document, std::int64_t page) const {
    // Page 3 gives 32 hex digits followed by "-3.svg". Whatever characters the id holds, the name
    // has no path separators and keeps a bounded length.
    return folder_ / "pages" / (sha256_hex(document.id).substr(0, 32) + "-" + std::to_string(page) + ".svg");
  }

  std::expected<void, std::string> put_page_svg(const Document& document, std::int64_t page,
                                               std::string_view svg) override {
    const auto file = page_file_of(document, page);
    quillmere::utils::WritePermissions owner_only;
    owner_only.file = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    // open_sqlite_store makes only "files/", so the permissions for "pages/" have to be given with
    // the write.
    owner_only.folders = std::filesystem::perms::owner_all;
    quillmere::utils::write_atomic(file, {reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()}, owner_only);
    std::error_code error;
    if (std::filesystem::file_size(file, error) != svg.size() || error) {
      return std::unexpected("could not write " + file.string());
    }
    return {};
  }

  // No value means that the page's file could not be opened, as for a page not drawn yet, so it is
  // not reported as an error.
  std::optional<std::string> page_svg(const Document& document, std::int64_t page) override {
    std::ifstream input(page_file_of(document, page), std::ios::binary);
    if (!input) return std::nullopt;
    std::string svg((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    if (!input.good() && !input.eof()) return std::nullopt;
    return svg;
  }

  std::expected<void, std::string> put_ordinal(std::string_view session_id, std::int64_t ordinal,
                                               std::int64_t next_ordinal) override {
    return in_transaction([&]() -> std::expected<void, std::string> {
      // Both rows must be kept together. If ordinal 7 were stored without the next value 8, a
      // restart could give 7 to a second session.
      if (auto put = run("INSERT OR REPLACE INTO ordinals VALUES (?, ?)", {session_id, ordinal}); !put) return put;
      return run("INSERT OR REPLACE INTO meta (key, value) VALUES ('next_ordinal', ?)", {std::to_string(next_ordinal)});
    });
  }

 private:
  sqlite3* db_;
  std::filesystem::path folder_;
};

}  // namespace

std::expected<std::unique_ptr<Store>, std::string> open_sqlite_store(const std::filesystem::path& folder) {
  std::error_code error;
  // Makes missing parent folders too, and a folder that already exists is no error.
  std::filesystem::create_directories(folder / "files", error);
  if (error) return std::unexpected("state folder " + folder.string() + ": " + error.message());
  // Password hashes, tokens and users' uploads: for the owner only, whatever the umask.
  for (const auto& private_folder : {folder, folder / "files"}) {
    std::filesystem::permissions(private_folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 error);
    if (error) return std::unexpected("state folder " + private_folder.string() + ": " + error.message());
  }
  sqlite3* db = nullptr;
  const std::string path = (folder / "state.sqlite3").string();
  // SQLite usually hands back a handle even when opening fails. It carries the error text and must
  // still be closed; it is null only when memory ran out.
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return std::unexpected("open " + path + ": " + message);
  }
  // The journal files SQLite makes beside it take the database's permissions.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, error);
  // The store owns the connection from here, so the early returns below close it through the
  // destructor.
  auto store = std::make_unique<SqliteStore>(db, folder);
  // WAL with NORMAL sync: a committed change survives the process being killed.
  if (auto ready = store->exec_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA busy_timeout=2000;");
      !ready) {
    return std::unexpected("open " + path + ": " + ready.error());
  }
  // The tables come before the column check: in a new database table_info would find no
  // "expires_at", and ALTER TABLE would fail for want of a table.
  if (auto ready = store->exec_script(schema); !ready) return std::unexpected("open " + path + ": " + ready.error());
  if (auto ready = store->add_token_expiry_column(); !ready) return std::unexpected("open " + path + ": " + ready.error());
  return store;
}

}  // namespace kavelo::local_service
