#pragma once

#include <string>
#include <string_view>

namespace quillmere::client {

// The text's UTF-8 bytes with every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" written as "%" and two
// upper-case hexadecimal digits: a query value or one path segment ("a b/" gives "a%20b%2F").
std::string percent_encode(std::string_view text);

}  // namespace quillmere::client
