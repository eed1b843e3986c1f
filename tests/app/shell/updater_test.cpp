/*
 * Drives the updater against a fake shared library that records the calls made into it, and
 * compares that record, the updater's state and the captured log with exact expectations. The
 * binding tests look up functions by name and resolve settings; the start tests pass a whole
 * settings object to start_once. FakeLibrary clears the record when it is built, so in the tests
 * that read calls it has to exist before start_once runs. The record belongs to the loaded library
 * and the quit request is set through a free function, so both outlive a single Updater object.
 */
#include "kavelo/app/shell/updater.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.hpp"

namespace kavelo::app {
namespace {

using Vars = std::map<std::string, std::string, std::less<>>;

// The map moves into the closure, so the lookup owns its variables and stays usable after the
// caller's map is gone. An absent name gives nullopt, while a name stored with an empty string
// gives that empty string, and the blank-value cases below depend on the difference.
quillmere::utils::EnvLookup env_of(Vars vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    const auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

// With no variables given, feed and key both come from the defaults, so a test overrides just the
// value it is about.
UpdaterSettings settings_for(std::string library, Vars vars = {}) {
  UpdaterSettings settings;
  settings.library_path = std::move(library);
  settings.env = env_of(std::move(vars));
  settings.default_appcast_url = "https://updates.example/releases/windows/appcast.xml";
  settings.default_public_key = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  return settings;
}

// The test's own hold on the fake library, through which it reads what the updater called. Holding it
// keeps the library's record alive across the updater's own load and unload.
class FakeLibrary {
 public:
  // The helper functions are looked up by name in this handle. The reset comes last, so a test
  // begins with an empty record whatever an earlier test in the same process left there.
  explicit FakeLibrary(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    EXPECT_NE(handle_, nullptr) << dlerror();
    reset_ = reinterpret_cast<void (*)(int)>(dlsym(handle_, "fake_updater_reset"));
    calls_ = reinterpret_cast<const char* (*)()>(dlsym(handle_, "fake_updater_calls"));
    ask_can_shutdown_ = reinterpret_cast<int (*)()>(dlsym(handle_, "fake_updater_ask_can_shutdown"));
    request_shutdown_ = reinterpret_cast<void (*)()>(dlsym(handle_, "fake_updater_request_shutdown"));
    reset_(1);
  }
  // dlopen counts references, so this gives back one hold; the library stays mapped while an
  // updater still has its own.
  ~FakeLibrary() { dlclose(handle_); }
  // Copies the C string, so a result already taken does not change when the library records more
  // calls.
  std::string calls() const { return calls_(); }
  int ask_can_shutdown() const { return ask_can_shutdown_(); }
  void request_shutdown() const { request_shutdown_(); }
  void* handle() const { return handle_; }

 private:
  void* handle_;
  void (*reset_)(int) = nullptr;
  const char* (*calls_)() = nullptr;
  int (*ask_can_shutdown_)() = nullptr;
  void (*request_shutdown_)() = nullptr;
};

TEST(UpdaterBinding, ANameWithOrWithoutItsFinalNulBindsTheSameFunction) {
  FakeLibrary fake(KAVELO_FAKE_UPDATER);
  const auto plain = get_proc(fake.handle(), "win_sparkle_init");
  // The length 17 is the 16 characters of the name plus its NUL. It has to be given, because a
  // string_view built from the bare literal would stop before the NUL and test the plain name
  // again.
  const auto terminated = get_proc(fake.handle(), std::string_view("win_sparkle_init\0", 17));
  ASSERT_TRUE(plain) << plain.error();
  ASSERT_TRUE(terminated) << terminated.error();
  EXPECT_EQ(*plain, *terminated);
}

TEST(UpdaterBinding, AMissingOrMalformedNameIsAnError) {
  FakeLibrary fake(KAVELO_FAKE_UPDATER);
  const auto missing = get_proc(fake.handle(), "win_sparkle_fly");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("missing win_sparkle_fly: ")) << missing.error();
  // Eleven characters, a NUL and four more make 16. A C lookup would read this as "win_sparkle",
  // so the name must be refused and not silently shortened.
  const auto inner_nul = get_proc(fake.handle(), std::string_view("win_sparkle\0init", 16));
  ASSERT_FALSE(inner_nul);
  EXPECT_TRUE(inner_nul.error().starts_with("missing ")) << inner_nul.error();
}

TEST(UpdaterBinding, EnvOrDefaultTakesNonBlankTextUnchanged) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    std::optional<std::string_view> fallback;
    std::optional<std::string> expected;
  };
  for (const Case& c : {Case{"set", "https://a", "https://d", "https://a"},
                        Case{"spaces only", "   ", "https://d", "https://d"},
                        Case{"padded value kept", "  https://a  ", "https://d", "  https://a  "},
                        Case{"unset, blank default", std::nullopt, "  ", std::nullopt},
                        Case{"unset, no default", std::nullopt, std::nullopt, std::nullopt},
                        Case{"empty", "", "https://d", "https://d"}}) {
    Vars vars;
    // The unset cases leave V out of the map, so they take a different path from the case that
    // stores an empty string.
    if (c.value) vars["V"] = *c.value;
    EXPECT_EQ(env_or_default(env_of(vars), "V", c.fallback), c.expected) << c.name;
  }
}

TEST(UpdaterStart, TheLibraryIsDrivenInOrderAndStaysLoaded) {
  FakeLibrary fake(KAVELO_FAKE_UPDATER);
  kavelo::testing::LogCapture log("info");
  Updater updater;
  // The feed variable holds three spaces, so the default URL must appear in the record below.
  updater.start_once(settings_for(KAVELO_FAKE_UPDATER, {{"KAVELO_WINSPARKLE_APPCAST_URL", "   "}}));
  EXPECT_EQ(updater.state(), UpdaterState::Started);
  // Comparing the whole record checks the order as well as the calls: details, feed, key, schedule
  // and both callbacks are in place before init, and nothing follows it.
  EXPECT_EQ(fake.calls(),
            "set_app_details Kavelo|Kavelo|0.1.12\n"
            "set_appcast_url https://updates.example/releases/windows/appcast.xml\n"
            "set_eddsa_public_key AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n"
            "set_automatic_check_for_updates 1\n"
            "set_update_check_interval 86400\n"
            "set_can_shutdown_callback\n"
            "set_shutdown_request_callback\n"
            "init\n");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"info kavelo::winsparkle: WinSparkle updater started"}));
  // The settings are valid again, so an unchanged line count shows that the call was ignored and
  // did not fail.
  updater.start_once(settings_for(KAVELO_FAKE_UPDATER));
  EXPECT_EQ(log.lines().size(), 1u) << "started once";
}

TEST(UpdaterStart, AShutdownRequestPostsAQuitInsteadOfEndingTheProcess) {
  FakeLibrary fake(KAVELO_FAKE_UPDATER);
  std::atomic<int> quits{0};
  // The handler refers to a local counter, so it is cleared at the end of the test, before the
  // counter goes out of scope.
  set_updater_quit_request([&quits] { ++quits; });
  Updater updater;
  updater.start_once(settings_for(KAVELO_FAKE_UPDATER));
  // The two calls below play the library's side: it first asks whether the application may close,
  // then requests the shutdown. The request must reach the handler once, and the test process must
  // still be running to check it.
  EXPECT_EQ(fake.ask_can_shutdown(), 1);
  fake.request_shutdown();
  EXPECT_EQ(quits.load(), 1);
  set_updater_quit_request(nullptr);
}

TEST(UpdaterStart, ARejectedKeyUnloadsTheLibraryAndIsNotRetried) {
  // A copy of its own: a started updater elsewhere in this process keeps the original loaded for good.
  const std::filesystem::path copy =
      std::filesystem::temp_directory_path() / ("kavelo-fake-updater-" + std::to_string(::getpid()) + ".so");
  // The process id in the name keeps parallel runs apart, and overwriting covers a file left
  // behind by an earlier run with the same id.
  std::filesystem::copy_file(KAVELO_FAKE_UPDATER, copy, std::filesystem::copy_options::overwrite_existing);
  kavelo::testing::LogCapture log("info");
  Updater updater;
  updater.start_once(settings_for(copy.string(), {{"KAVELO_WINSPARKLE_EDDSA_PUBLIC_KEY", "rejected-key"}}));
  EXPECT_EQ(updater.state(), UpdaterState::Off);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"warning kavelo::winsparkle: WinSparkle unavailable: invalid EdDSA public key"}));
  // RTLD_NOLOAD returns a handle just when the library is already loaded and never loads it, so
  // null proves that the updater let go. A FakeLibrary on the copy would itself keep it loaded,
  // which is why this test has none.
  EXPECT_EQ(dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "unloaded";
  // These settings carry the default key instead of the refused one, so staying Off shows that the
  // first failure is final.
  updater.start_once(settings_for(copy.string()));
  EXPECT_EQ(updater.state(), UpdaterState::Off);
  EXPECT_EQ(log.lines().size(), 1u) << "no second attempt";
  std::filesystem::remove(copy);
}

TEST(UpdaterStart, FailuresBeforeAnyCallEndInOneLine) {
  struct Case {
    const char* name;
    std::string library;
    Vars vars;
    std::string line;  // prefix
  };
  const std::vector<Case> cases{
      {"no library", "/nonexistent/WinSparkle.dll", {}, "warning kavelo::winsparkle: WinSparkle unavailable: /nonexistent/WinSparkle.dll: "},
      {"missing export", KAVELO_FAKE_UPDATER_PARTIAL, {},
       "warning kavelo::winsparkle: WinSparkle unavailable: missing win_sparkle_check_update_with_ui: "},
      {"NUL in the URL", KAVELO_FAKE_UPDATER, {{"KAVELO_WINSPARKLE_APPCAST_URL", std::string("https://a\0b", 11)}},
       "warning kavelo::winsparkle: WinSparkle unavailable: appcast URL contains NUL"},
      {"NUL in the key", KAVELO_FAKE_UPDATER, {{"KAVELO_WINSPARKLE_EDDSA_PUBLIC_KEY", std::string("k\0", 2) + "ey"}},
       "warning kavelo::winsparkle: WinSparkle unavailable: EdDSA public key contains NUL"},
  };
  // Both records are cleared once, before the loop, so a call made in one case would also show up
  // in the cases after it.
  FakeLibrary fake(KAVELO_FAKE_UPDATER);
  FakeLibrary partial(KAVELO_FAKE_UPDATER_PARTIAL);
  for (const Case& c : cases) {
    kavelo::testing::LogCapture log("info");
    Updater updater;
    updater.start_once(settings_for(c.library, c.vars));
    // The repeated start must stay silent, which the count of one line below confirms.
    updater.start_once(settings_for(c.library, c.vars));
    EXPECT_EQ(updater.state(), UpdaterState::Off) << c.name;
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_TRUE(lines[0].starts_with(c.line)) << lines[0];
    // An empty record for the partial library means that the missing export is noticed before the
    // first call, so the library is never left half configured.
    EXPECT_EQ(fake.calls(), "") << c.name << ": none of the library's functions is called";
    EXPECT_EQ(partial.calls(), "") << c.name;
  }
}

TEST(UpdaterStart, WithoutAFeedOrKeyTheUpdaterIsOff) {
  struct Case {
    const char* name;
    bool url;
    bool key;
    const char* line;
  };
  // A missing feed or key is a configuration choice, so it is logged as info and "disabled", not
  // as a warning and "unavailable". The feed is made blank and the key removed altogether; both
  // count as not set.
  for (const Case& c : {Case{"no feed", false, true, "info kavelo::winsparkle: WinSparkle disabled: KAVELO_WINSPARKLE_APPCAST_URL is not set"},
                        Case{"no key", true, false, "info kavelo::winsparkle: WinSparkle disabled: KAVELO_WINSPARKLE_EDDSA_PUBLIC_KEY is not set"}}) {
    kavelo::testing::LogCapture log("info");
    UpdaterSettings settings = settings_for(KAVELO_FAKE_UPDATER);
    if (!c.url) settings.default_appcast_url = " ";
    if (!c.key) settings.default_public_key.reset();
    Updater updater;
    updater.start_once(settings);
    EXPECT_EQ(updater.state(), UpdaterState::Off) << c.name;
    EXPECT_EQ(log.lines(), (std::vector<std::string>{c.line})) << c.name;
  }
}

}  // namespace
}  // namespace kavelo::app
