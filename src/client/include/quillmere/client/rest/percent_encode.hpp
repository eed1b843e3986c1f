#pragma once

#include "quillmere/utils/text.hpp"

namespace quillmere::client {

// The text's UTF-8 bytes with every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" written as "%" and two
// upper-case hexadecimal digits: a query value or one path segment ("a b/" gives "a%20b%2F").
using utils::percent_encode;

}  // namespace quillmere::client
