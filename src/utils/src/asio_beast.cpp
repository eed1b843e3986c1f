// The compiled part of Asio and Beast, built once for every program: every file that includes them sees
// BOOST_ASIO_SEPARATE_COMPILATION and BOOST_BEAST_SEPARATE_COMPILATION (top-level CMakeLists.txt) and only
// declares what is defined here.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
