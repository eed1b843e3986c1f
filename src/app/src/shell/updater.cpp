/*
 * Loads the WinSparkle update library at run time, binds its functions by name, configures it and
 * starts it. Settings come from the environment first and from build defaults second; without a
 * feed address or key the updater switches itself off. A failure is logged and leaves the state at
 * Off, and the library is unloaded on that way out. When the library asks the app to close, the
 * request goes through a quit handler shared under a lock, which the app sets with
 * set_updater_quit_request.
 */
#include "kavelo/app/shell/updater.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include <fmt/format.h>

#include "quillmere/utils/log.hpp"
#include "quillmere/utils/text.hpp"

#ifndef KAVELO_UPDATE_FEED_URL
#error "KAVELO_UPDATE_FEED_URL names the update feed of this build (a CMake cache variable)"
#endif
#ifndef KAVELO_UPDATE_PUBLIC_KEY
#error "KAVELO_UPDATE_PUBLIC_KEY is the update feed's public key for this build (a CMake cache variable)"
#endif

namespace kavelo::app {

namespace {

constexpr std::string_view log_target = "kavelo::winsparkle";

// Library signatures as the updater's interface publishes them; the app details are UTF-16 strings.
using InitFn = void (*)();
using CleanupFn = void (*)();
using SetTextFn = void (*)(const char*);
using SetAppDetailsFn = void (*)(const char16_t*, const char16_t*, const char16_t*);
using SetKeyFn = int (*)(const char*);
using SetIntFn = void (*)(int);
using CanShutdownFn = int (*)();
using ShutdownRequestFn = void (*)();
using SetCanShutdownFn = void (*)(CanShutdownFn);
using SetShutdownRequestFn = void (*)(ShutdownRequestFn);
using CheckWithUiFn = void (*)();

// The pointers are valid only while the library stays loaded. bind_all returns this struct filled
// completely or not at all, so users of a returned one need no null tests.
struct Bound {
  InitFn init = nullptr;
  CleanupFn cleanup = nullptr;
  SetTextFn set_appcast_url = nullptr;
  SetAppDetailsFn set_app_details = nullptr;
  SetKeyFn set_eddsa_public_key = nullptr;
  SetIntFn set_automatic_check_for_updates = nullptr;
  SetIntFn set_update_check_interval = nullptr;
  SetCanShutdownFn set_can_shutdown_callback = nullptr;
  SetShutdownRequestFn set_shutdown_request_callback = nullptr;
  CheckWithUiFn check_update_with_ui = nullptr;
};

// Unloads the library on every early return of an attempt.
struct LoadedLibrary {
  void* handle = nullptr;
  ~LoadedLibrary() {
    if (handle) dlclose(handle);
  }
  // Hands ownership to the caller and leaves null behind, so the destructor then closes nothing.
  void* release() { return std::exchange(handle, nullptr); }
};

// The function type is deduced from the field passed in, so the cast follows the field's
// declaration. Nothing checks that the exported function really has that signature.
template <typename Fn>
std::expected<void, std::string> bind(void* module, std::string_view name, Fn& into) {
  auto address = get_proc(module, name);
  if (!address) return std::unexpected(std::move(address.error()));
  // Written on success alone; after a failed lookup the field keeps its null.
  into = reinterpret_cast<Fn>(*address);
  return {};
}

std::expected<Bound, std::string> bind_all(void* module) {
  // The unary plus turns each lambda into a plain function pointer. Without it the lambdas would
  // have different types and could not share one list.
  Bound bound;
  // The lookup order is the one the start reports a missing export in.
  for (auto step : {+[](void* m, Bound& b) { return bind(m, "win_sparkle_init", b.init); },
                    +[](void* m, Bound& b) { return bind(m, "win_sparkle_cleanup", b.cleanup); },
                    +[](void* m, Bound& b) { return bind(m, "win_sparkle_set_appcast_url", b.set_appcast_url); },
                    +[](void* m, Bound& b) { return bind(m, "win_sparkle_set_app_details", b.set_app_details); },
                    +[](void* m, Bound& b) { return bind(m, "win_sparkle_set_eddsa_public_key", b.set_eddsa_public_key); },
                    +[](void* m, Bound& b) {
                      return bind(m, "win_sparkle_set_automatic_check_for_updates", b.set_automatic_check_for_updates);
                    },
                    +[](void* m, Bound& b) { return bind(m, "win_sparkle_set_update_check_interval", b.set_update_check_interval); },
                    +[](void* m, Bound& b) { return bind(m, "win_sparkle_set_can_shutdown_callback", b.set_can_shutdown_callback); },
                    +[](void* m, Bound& b) {
                      return bind(m, "win_sparkle_set_shutdown_request_callback", b.set_shutdown_request_callback);
                    },
                    +[](void* m, Bound& b) { return bind(m, "win_sparkle_check_update_with_ui", b.check_update_with_ui); }}) {
    // Stops at the first missing name, so the error names one function even if several are absent.
    if (auto bound_one = step(module, bound); !bound_one) return std::unexpected(std::move(bound_one.error()));
  }
  return bound;
}

// A value handed to the library as a C string; none when it holds a NUL.
std::optional<std::string> c_text(const std::string& value) {
  // A C string ends at its first NUL, so "ab\0cd" would reach the library as "ab". Such a value is
  // refused instead of being cut short.
  if (value.find('\0') != std::string::npos) return std::nullopt;
  return value;
}

// Guards the handler below, which the app sets and the library's thread reads.
std::mutex quit_lock;
std::function<void()>& quit_request() {
  // Built on first use, so it is ready however early another static object calls for it.
  static std::function<void()> quit;
  return quit;
}

// Answers yes without asking the app, so unsaved work has to be dealt with in the quit handler.
int can_shutdown() { return 1; }

// Runs on the library's thread: only posts the quit, never ends the process itself.
void shutdown_requested() {
  std::function<void()> quit;
  {
    // Copies the handler under the lock and calls it after release. Calling it while locked would
    // deadlock if it set a new handler.
    std::lock_guard lock(quit_lock);
    quit = quit_request();
  }
  if (quit) {
    quit();
  } else {
    quillmere::utils::logger(log_target).warn("WinSparkle shutdown request ignored: no quit handler");
  }
}

}  // namespace

std::expected<void*, std::string> get_proc(void* module, std::string_view name) {
  std::string_view bare = name;
  // Accepts a name with one closing NUL, as C-style constants may carry, but refuses a NUL
  // anywhere else because dlsym would look up a shortened name.
  if (!bare.empty() && bare.back() == '\0') bare.remove_suffix(1);
  if (bare.find('\0') != std::string_view::npos) {
    return std::unexpected(fmt::format("missing {}: the name contains a NUL byte", bare));
  }
  const std::string c_name(bare);
  // Clears any older error, so the text read after the lookup belongs to this dlsym call.
  dlerror();
  void* address = dlsym(module, c_name.c_str());
  if (address) return address;
  const char* cause = dlerror();
  return std::unexpected(
      fmt::format("missing {}: {}", bare, cause ? std::string(cause) : std::string("lookup failed without an error")));
}

// The variable wins unless it is unset or blank, and then the fallback gets the same blank test. A
// value of "  " therefore behaves as if unset. The chosen text is returned untrimmed.
std::optional<std::string> env_or_default(const quillmere::utils::EnvLookup& env, std::string_view name,
                                          std::optional<std::string_view> fallback) {
  if (auto value = quillmere::utils::env_text(env, name); value && !quillmere::utils::is_ascii_blank(*value)) {
    return value;
  }
  if (fallback && !quillmere::utils::is_ascii_blank(*fallback)) return std::string(*fallback);
  return std::nullopt;
}

UpdaterSettings default_updater_settings() {
  UpdaterSettings settings;
  settings.default_appcast_url = KAVELO_UPDATE_FEED_URL;
  settings.default_public_key = KAVELO_UPDATE_PUBLIC_KEY;
  return settings;
}

// Holds what must outlive the start: the module handle and two of the bound functions.
struct Updater::Slot {
  void* module = nullptr;
  CleanupFn cleanup = nullptr;
  CheckWithUiFn check_update_with_ui = nullptr;
};

Updater::Updater() = default;
// The started library stays loaded until the process ends: its thread may still run.
Updater::~Updater() = default;

void Updater::start_once(const UpdaterSettings& settings) {
  // Only NotTried goes further, so a failed or disabled attempt is final for this object and later
  // calls return at once.
  if (state_.load() != UpdaterState::NotTried) return;
  auto& log = quillmere::utils::logger(log_target);
  const auto url = env_or_default(settings.env, appcast_url_variable, settings.default_appcast_url);
  if (!url) {
    log.info("WinSparkle disabled: KAVELO_WINSPARKLE_APPCAST_URL is not set");
    state_ = UpdaterState::Off;
    return;
  }
  const auto key = env_or_default(settings.env, public_key_variable, settings.default_public_key);
  if (!key) {
    log.info("WinSparkle disabled: KAVELO_WINSPARKLE_EDDSA_PUBLIC_KEY is not set");
    state_ = UpdaterState::Off;
    return;
  }
  // Used for failures after both settings were found. Returning through it leaves start_once, and
  // the library's guard closes the handle if one was opened.
  const auto fail = [&](std::string_view reason) {
    state_ = UpdaterState::Off;
    log.warn("WinSparkle unavailable: {}", reason);
  };
  // RTLD_NOW resolves the library's function references at load, so a missing dependency fails
  // here and not in a later call. RTLD_LOCAL keeps its symbols out of the lookups of libraries
  // loaded afterwards.
  LoadedLibrary library{dlopen(settings.library_path.c_str(), RTLD_NOW | RTLD_LOCAL)};
  if (!library.handle) {
    // dlerror may return null, and building a string_view from null is undefined, hence the fixed
    // text.
    const char* cause = dlerror();
    return fail(cause ? cause : "the library could not be loaded");
  }
  auto bound = bind_all(library.handle);
  if (!bound) return fail(bound.error());
  const auto c_url = c_text(*url);
  if (!c_url) return fail("appcast URL contains NUL");
  const auto c_key = c_text(*key);
  if (!c_key) return fail("EdDSA public key contains NUL");

  // The configuration is finished before init, since the library may act on it from its own thread
  // once started.
  bound->set_app_details(u"Kavelo", u"Kavelo", u"0.1.12");
  bound->set_appcast_url(c_url->c_str());
  // Any result but 1 means the key was not accepted. Init has not run yet, so unloading on this
  // return leaves no library thread behind.
  if (bound->set_eddsa_public_key(c_key->c_str()) != 1) return fail("invalid EdDSA public key");
  bound->set_automatic_check_for_updates(1);
  bound->set_update_check_interval(update_check_interval_seconds);
  bound->set_can_shutdown_callback(&can_shutdown);
  bound->set_shutdown_request_callback(&shutdown_requested);
  bound->init();

  {
    std::lock_guard lock(slot_lock_);
    if (slot_ && slot_->module) dlclose(slot_->module);
    // Releasing the handle here moves ownership into the slot; otherwise the guard would unload
    // running code when this function returns.
    slot_ = std::make_unique<Slot>(Slot{library.release(), bound->cleanup, bound->check_update_with_ui});
  }
  // Set after the slot is filled, so whoever sees Started can find the module and its functions
  // there.
  state_ = UpdaterState::Started;
  log.info("WinSparkle updater started");
}

Updater& process_updater() {
  // One instance for the whole process, created on the first call.
  static Updater updater;
  return updater;
}

void set_updater_quit_request(std::function<void()> quit) {
  std::lock_guard lock(quit_lock);
  // Replaces any earlier handler; an empty function clears it, and a later shutdown request is
  // then logged and ignored.
  quit_request() = std::move(quit);
}

}  // namespace kavelo::app
