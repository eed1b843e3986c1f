#pragma once

#include <cstdint>

#include "kavelo/app/update/task.hpp"

// Jobs that only wait, then yield their message: notices that hide themselves and the search debounce.
namespace kavelo::app {

// 300 ms, then `Message::UserSearchDue` with the generation it was given.
Job debounce_user_search(std::uint64_t generation);
// 1.8 s, then `Message::CopyNoticeExpired`.
Job expire_copy_notice();
// 4 s, then `Message::SaveNoticeExpired`.
Job expire_save_notice();

}  // namespace kavelo::app
