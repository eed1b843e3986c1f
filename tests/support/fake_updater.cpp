// A stand-in for the updater library: it exports the library's ten functions and writes down every call,
// so that a test sees what the program hands it. Built twice: whole, and without its last export.

#include <string>

namespace {

std::string calls;
int accept_key = 1;
int (*can_shutdown)() = nullptr;
void (*shutdown_request)() = nullptr;

// The app details arrive as UTF-16; the test texts are ASCII, so each unit is written as one byte and
// anything else shows as "?".
std::string from_utf16(const char16_t* text) {
  std::string out;
  for (; *text != u'\0'; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

void record(const std::string& line) { calls += line + "\n"; }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const char* fake_updater_calls() { return calls.c_str(); }
__attribute__((visibility("default"))) void fake_updater_reset(int accept) {
  calls.clear();
  accept_key = accept;
  can_shutdown = nullptr;
  shutdown_request = nullptr;
}
__attribute__((visibility("default"))) int fake_updater_ask_can_shutdown() { return can_shutdown ? can_shutdown() : -1; }
__attribute__((visibility("default"))) void fake_updater_request_shutdown() {
  if (shutdown_request) shutdown_request();
}

__attribute__((visibility("default"))) void win_sparkle_init() { record("init"); }
__attribute__((visibility("default"))) void win_sparkle_cleanup() { record("cleanup"); }
__attribute__((visibility("default"))) void win_sparkle_set_appcast_url(const char* url) {
  record(std::string("set_appcast_url ") + url);
}
__attribute__((visibility("default"))) void win_sparkle_set_app_details(const char16_t* company, const char16_t* app,
                                                                       const char16_t* version) {
  record("set_app_details " + from_utf16(company) + "|" + from_utf16(app) + "|" + from_utf16(version));
}
__attribute__((visibility("default"))) int win_sparkle_set_eddsa_public_key(const char* key) {
  record(std::string("set_eddsa_public_key ") + key);
  return accept_key != 0 && std::string(key) != "rejected-key" ? 1 : 0;
}
__attribute__((visibility("default"))) void win_sparkle_set_automatic_check_for_updates(int state) {
  record("set_automatic_check_for_updates " + std::to_string(state));
}
__attribute__((visibility("default"))) void win_sparkle_set_update_check_interval(int seconds) {
  record("set_update_check_interval " + std::to_string(seconds));
}
__attribute__((visibility("default"))) void win_sparkle_set_can_shutdown_callback(int (*callback)()) {
  record("set_can_shutdown_callback");
  can_shutdown = callback;
}
__attribute__((visibility("default"))) void win_sparkle_set_shutdown_request_callback(void (*callback)()) {
  record("set_shutdown_request_callback");
  shutdown_request = callback;
}
#ifndef FAKE_UPDATER_WITHOUT_CHECK
__attribute__((visibility("default"))) void win_sparkle_check_update_with_ui() { record("check_update_with_ui"); }
#endif
}
