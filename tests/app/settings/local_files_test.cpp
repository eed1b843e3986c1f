/*
 * Checks how the settings files are located from environment variables, read leniently and written
 * back. The fixture keeps the variables in a map and a fresh folder per test, and env() hands out
 * a lookup over a copy of that map, so variables must be set before env() is called. The session
 * path decides everything else: preferences, window size and token lie in the same folder, and
 * without that path nothing is read or written. Unusable content gives defaults, not errors.
 */
#include "kavelo/app/settings/local_files.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings/settings_fixture.hpp"

namespace kavelo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Settings = kavelo::testing::SettingsTest;

TEST_F(Settings, SessionPathFollowsTheVariables) {
  const std::string home = (folder / "home").string();
  const std::string xdg = (folder / "xdg").string();
  const std::string explicit_file = (folder / "elsewhere" / "s.json").string();
  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    // Empty when the variables lead to no path at all.
    std::optional<fs::path> session;
  };
  // The order of choice is the explicit file, then XDG_CONFIG_HOME, then .config under HOME.
  // XDG_CONFIG_HOME counts only when HOME is usable too. A value that is not UTF-8 is treated as
  // unset, so a bad explicit file or XDG folder falls through to the next choice, while a bad HOME
  // leaves none. The byte \xc3 opens a two-byte character that "(" cannot complete.
  const Case cases[] = {
      {"home and xdg", {{"HOME", home}, {"XDG_CONFIG_HOME", xdg}}, fs::path(xdg) / "kavelo" / "session.json"},
      {"home alone", {{"HOME", home}}, fs::path(home) / ".config" / "kavelo" / "session.json"},
      {"xdg alone", {{"XDG_CONFIG_HOME", xdg}}, std::nullopt},
      {"nothing", {}, std::nullopt},
      {"explicit file, no home", {{"QUILLMERE_SESSION_FILE", explicit_file}}, fs::path(explicit_file)},
      {"explicit file wins", {{"QUILLMERE_SESSION_FILE", explicit_file}, {"HOME", home}}, fs::path(explicit_file)},
      {"explicit file not UTF-8", {{"QUILLMERE_SESSION_FILE", "/tmp/\xff.json"}, {"HOME", home}},
       fs::path(home) / ".config" / "kavelo" / "session.json"},
      {"home not UTF-8", {{"HOME", "/home/\xc3("}, {"XDG_CONFIG_HOME", xdg}}, std::nullopt},
      {"xdg not UTF-8", {{"HOME", home}, {"XDG_CONFIG_HOME", "\xff"}},
       fs::path(home) / ".config" / "kavelo" / "session.json"},
      // Empty folders would put the files in the working folder.
      {"empty home", {{"HOME", ""}}, std::nullopt},
      {"empty xdg", {{"HOME", home}, {"XDG_CONFIG_HOME", ""}}, fs::path(home) / ".config" / "kavelo" / "session.json"},
  };
  for (const Case& c : cases) {
    vars = c.vars;
    EXPECT_EQ(session_file_path(env()), c.session) << c.name;
    const auto beside = [&](const char* name) {
      return c.session ? std::optional<fs::path>(c.session->parent_path() / name) : std::nullopt;
    };
    EXPECT_EQ(prefs_file_path(env()), beside("prefs.json")) << c.name;
    EXPECT_EQ(window_state_path(env()), beside("window.json")) << c.name;
    EXPECT_EQ(auth_token_path(env()), beside("auth.token")) << c.name;
  }
}

TEST_F(Settings, WithoutASessionPathNoFileIsTouched) {
  // XDG_CONFIG_HOME without HOME gives no session path. It points into the test's folder, so a
  // write that used it anyway would show up in files_written().
  vars = {{"XDG_CONFIG_HOME", folder.string()}};
  save_session(env(), {OpenTab{}, OpenTab{"a", "Plan"}}, 1);
  save_board_view(env(), "list");
  save_window_size(env(), {1280.0F, 720.0F});
  write_auth_token(env(), "tok");
  delete_auth_token(env());
  EXPECT_TRUE(files_written().empty());
  // With no path the readers return the same defaults as for absent files.
  EXPECT_EQ(read_session(env()), SavedSession{});
  EXPECT_EQ(read_board_view(env()), "grid");
  EXPECT_EQ(read_auth_token(env()), std::nullopt);
}

TEST_F(Settings, EndpointsFromTheEnvironment) {
  const std::string builtin(builtin_service_origin());
  // Guards the cases below, which build their expected addresses from this value.
  ASSERT_TRUE(builtin.starts_with("https://")) << builtin;
  struct Case {
    const char* name;
    std::optional<std::string> value;
    std::string api;
    std::string asset;
  };
  // The built-in origin gets /api/v1 for the API and stays bare for assets. A value from the
  // environment replaces the whole address and is used as it stands, with no path added and no
  // slash or blank removed. Only an empty or non-UTF-8 value counts as unset.
  const Case cases[] = {
      {"unset", std::nullopt, builtin + "/api/v1", builtin},
      {"empty", "", builtin + "/api/v1", builtin},
      {"blank is content", " ", " ", " "},
      {"trailing slash stays", "http://h:1/api/v1/", "http://h:1/api/v1/", "http://h:1/api/v1/"},
      {"not UTF-8", "http://\xff", builtin + "/api/v1", builtin},
  };
  for (const Case& c : cases) {
    // Variables outlive a pass of the loop, so they are cleared to keep the unset case free of the
    // one before.
    vars.clear();
    if (c.value) vars = {{"QUILLMERE_API", *c.value}, {"QUILLMERE_ASSET_BASE", *c.value}};
    EXPECT_EQ(api_base_url(env()), c.api) << c.name;
    EXPECT_EQ(asset_base_url(env()), c.asset) << c.name;
  }
}

TEST(SessionTab, ElementsOfBoards) {
  struct Case {
    const char* name;
    const char* element;
    std::optional<OpenTab> tab;
  };
  // The id decides whether an element is a tab: it must be a text, though an empty one will do.
  // The title is optional, and a missing or non-text one is replaced by the default, while an
  // empty text is kept.
  const Case cases[] = {
      {"id and title", R"({"id": "a", "title": "Plan"})", OpenTab{"a", "Plan"}},
      {"no title", R"({"id": "b"})", OpenTab{"b", "Без названия"}},
      {"numeric title", R"({"id": "b", "title": 5})", OpenTab{"b", "Без названия"}},
      {"empty id and title kept", R"({"id": "", "title": ""})", OpenTab{"", ""}},
      {"numeric id", R"({"id": 7, "title": "x"})", std::nullopt},
      {"no id", R"({"title": "x"})", std::nullopt},
      {"not an object", R"("a")", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_session_tab(json::parse(c.element)), c.tab) << c.name;
  // A default-constructed tab is the home tab, which has no stored form.
  EXPECT_EQ(session_tab_to_json(OpenTab{}), std::nullopt);
  EXPECT_EQ(session_tab_to_json(OpenTab{"a", "Plan"}), json::parse(R"({"id": "a", "title": "Plan"})"));
}

TEST_F(Settings, SessionFileReadsLeniently) {
  const auto path = use_session_file();
  struct Case {
    const char* name;
    std::optional<const char*> text;
    SavedSession saved;
  };
  // The two members are read independently, so a bad boards value still leaves active at 1. In the
  // mixed list, the elements with id 3 and "x" are dropped and two tabs remain, but active stays
  // 2: it is neither shifted nor limited, and the caller must check it against the tabs. An active
  // that is not a whole number of zero or more gives the default.
  const Case cases[] = {
      {"missing file", std::nullopt, {}},
      {"not JSON", R"({"active": 1, "boards": [)", {}},
      {"boards not an array", R"({"active": 1, "boards": {"id": "a"}})", {{}, 1}},
      {"tabs in file order, duplicates kept",
       R"({"active": 2, "boards": [{"id": "a", "title": "Plan"}, {"id": 3}, {"id": "a"}, "x"]})",
       {{OpenTab{"a", "Plan"}, OpenTab{"a", "Без названия"}}, 2}},
      {"active beyond the tabs kept for the caller", R"({"active": 5, "boards": []})", {{}, 5}},
      {"active negative", R"({"active": -1, "boards": []})", {}},
      {"active fraction", R"({"active": 1.5, "boards": []})", {}},
      {"active text", R"({"active": "2", "boards": []})", {}},
      {"an array", R"([1, 2])", {}},
  };
  for (const Case& c : cases) {
    // Removes the previous case's file, so that a case without text really meets a missing one.
    fs::remove(path);
    if (c.text) write_file(path, *c.text);
    EXPECT_EQ(read_session(env()), c.saved) << c.name;
  }
}

TEST_F(Settings, SaveSessionWritesCompactSortedJsonAndCreatesFolders) {
  // Neither a nor b exists yet, so saving has to create both folders.
  const fs::path path = folder / "a" / "b" / "session.json";
  vars["QUILLMERE_SESSION_FILE"] = path.string();
  // A session with just the home tab still writes a file, with an empty list.
  save_session(env(), {OpenTab{}}, 0);
  EXPECT_EQ(read_file(path), R"({"active":0,"boards":[]})");
  save_session(env(), {OpenTab{}, OpenTab{"a", "Plan"}}, 1);
  EXPECT_EQ(read_file(path), R"({"active":1,"boards":[{"id":"a","title":"Plan"}]})");
  // The home tab is left out wherever it stands; the index is written as given.
  save_session(env(), {OpenTab{"x", "X"}, OpenTab{}, OpenTab{"y", "Y"}}, 7);
  EXPECT_EQ(read_file(path), R"({"active":7,"boards":[{"id":"x","title":"X"},{"id":"y","title":"Y"}]})");
  EXPECT_EQ(files_written(), std::vector<std::string>{"a/b/session.json"}) << "no temporary is left";
  // The new folder is open to its owner alone. The mask keeps just the permission bits for the
  // comparison.
  EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::mask, fs::perms::owner_all);
}

TEST_F(Settings, BoardViewPreference) {
  const auto prefs = use_session_file().parent_path() / "prefs.json";
  struct Case {
    const char* name;
    std::optional<const char*> text;
    const char* view;
  };
  // Only the exact lower-case text "list" selects the list; anything else, including the bare word
  // list, which is not JSON, gives the grid.
  const Case cases[] = {
      {"missing", std::nullopt, "grid"},       {"list", R"({"boardView": "list"})", "list"},
      {"List", R"({"boardView": "List"})", "grid"}, {"grid", R"({"boardView": "grid"})", "grid"},
      {"not a text", R"({"boardView": 1})", "grid"}, {"not JSON", "list", "grid"},
      {"empty file", "", "grid"},
  };
  for (const Case& c : cases) {
    fs::remove(prefs);
    if (c.text) write_file(prefs, *c.text);
    EXPECT_EQ(read_board_view(env()), c.view) << c.name;
  }
  // The last case left an empty file in place, so this also shows that saving replaces a file that
  // cannot be parsed.
  save_board_view(env(), "list");
  EXPECT_EQ(read_file(prefs), R"({"boardView":"list"})");
}

TEST_F(Settings, WindowSizeIsWrittenAsReals) {
  const auto window = use_session_file().parent_path() / "window.json";
  // Whole sizes keep their ".0", so the file holds reals throughout. 200.5 has an exact float
  // value and is therefore written without stray digits.
  save_window_size(env(), {1280.0F, 720.0F});
  EXPECT_EQ(read_file(window), R"({"height":720.0,"width":1280.0})");
  save_window_size(env(), {200.5F, 300.0F});
  EXPECT_EQ(read_file(window), R"({"height":300.0,"width":200.5})");
}

TEST_F(Settings, TokenFileIsTrimmed) {
  const auto token_file = use_session_file().parent_path() / "auth.token";
  struct Case {
    const char* name;
    std::optional<const char*> text;
    std::optional<std::string> token;
  };
  // Blanks and line breaks are cut at both ends but kept inside, so " \t tok en\r\n " becomes "tok
  // en". If nothing is left, the result is no token, not an empty one, so callers don't mistake a
  // blank file for a login.
  const Case cases[] = {
      {"missing", std::nullopt, std::nullopt},
      {"line break", "tok\n", "tok"},
      {"blanks around", " \t tok en\r\n ", "tok en"},
      {"blanks only", "  \n\n\t", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    fs::remove(token_file);
    if (c.text) write_file(token_file, *c.text);
    EXPECT_EQ(read_auth_token(env()), c.token) << c.name;
  }
}

TEST_F(Settings, TokenIsWrittenPrivatelyWhateverTheUmask) {
  const auto token_file = use_session_file().parent_path() / "auth.token";
  // With a umask of 0 the system removes no permission bits, so the restricted modes checked below
  // must come from the writing code. The umask belongs to the whole process and is put back right
  // after the write.
  const ::mode_t previous = ::umask(0);
  write_auth_token(env(), "secret-token");
  ::umask(previous);
  EXPECT_EQ(read_file(token_file), "secret-token");
  // Read and write for the owner and nothing for others; the folder created for the file is closed
  // to others as well.
  EXPECT_EQ(fs::status(token_file).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(token_file.parent_path()).permissions() & fs::perms::mask, fs::perms::owner_all);
  EXPECT_EQ(read_auth_token(env()), "secret-token");
  // The token is the only file left, so no temporary copy of it stays behind.
  EXPECT_EQ(files_written(), std::vector<std::string>{"config/auth.token"});

  delete_auth_token(env());
  EXPECT_FALSE(fs::exists(token_file));
  delete_auth_token(env());  // no file: nothing happens, nothing is reported
  EXPECT_TRUE(files_written().empty());
}

}  // namespace
}  // namespace kavelo::app
