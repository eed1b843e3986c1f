#include "quillmere/core/ecs/borrow.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace quillmere::core {

void borrow_conflict(std::string_view type_name, std::string_view suffix) {
  // Written straight to standard error: the logger's filter must not hide why the program stopped.
  fmt::print(stderr, "{}{}\n", type_name, suffix);
  std::fflush(stderr);
  std::abort();
}

}  // namespace quillmere::core
