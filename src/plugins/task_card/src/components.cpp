#include "quillmere/plugins/task_card/components.hpp"

namespace quillmere::plugins::task_card {

std::string task_card_default_color() { return std::string(default_card_color); }

bool TaskCard::has_meta_row() const { return status || assignee || start_date || end_date; }

}  // namespace quillmere::plugins::task_card
