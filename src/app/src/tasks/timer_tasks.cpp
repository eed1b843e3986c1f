/*
 * Builds delayed jobs whose work does nothing but create a message.
 */
#include "kavelo/app/tasks/timer_tasks.hpp"

#include <string>

namespace kavelo::app {

using std::chrono::milliseconds;

Job debounce_user_search(std::uint64_t generation) {
  // Nothing here cancels an earlier job, so each message carries its own generation to tell it
  // from the others.
  return Job{"debounce_user_search", {{"generation", std::to_string(generation)}}, milliseconds{300},
             [generation] { return make_message<msg::UserSearchDue>(generation); }};
}

Job expire_copy_notice() {
  return Job{"expire_copy_notice", {}, milliseconds{1800}, [] { return make_message<msg::CopyNoticeExpired>(); }};
}

Job expire_save_notice() {
  return Job{"expire_save_notice", {}, milliseconds{4000}, [] { return make_message<msg::SaveNoticeExpired>(); }};
}

}  // namespace kavelo::app
