// Included ahead of every C++ file compiled by clang (see the top-level CMakeLists.txt). libstdc++ 12's
// std::stable_sort and std::inplace_merge get their buffer from std::get_temporary_buffer, deprecated since
// C++17, inside its own header; clang 19 reports that use at every instantiation in our code. The header is
// read here once with that one diagnostic off, so the report goes for those library lines only and every
// deprecated name our own code uses is still reported.
#ifndef KAVELO_COMPAT_LIBSTDCXX_TEMPBUF_HPP
#define KAVELO_COMPAT_LIBSTDCXX_TEMPBUF_HPP

#if defined(__clang__) && __has_include(<bits/c++config.h>)
#include <bits/c++config.h>
#if defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE <= 12 && __has_include(<bits/stl_tempbuf.h>)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
#include <bits/stl_tempbuf.h>
#pragma clang diagnostic pop
#endif
#endif

#endif  // KAVELO_COMPAT_LIBSTDCXX_TEMPBUF_HPP
