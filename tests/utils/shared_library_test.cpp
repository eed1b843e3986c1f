/*
 * Opens shared libraries by name and binds their functions to typed pointers, with the C library
 * as the one that works. Failures come back as values whose text names what was not found.
 */
#include "quillmere/utils/shared_library.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using quillmere::utils::SharedLibrary;

TEST(SharedLibrary, BindsAFunctionThatCanBeCalled) {
  auto library = SharedLibrary::open("libc.so.6");
  ASSERT_TRUE(library) << library.error();
  // Taking the type from std::strlen itself gives the bound pointer the right signature for the
  // call below.
  decltype(&std::strlen) length = nullptr;
  ASSERT_TRUE(library->bind("strlen", length));
  EXPECT_EQ(length("Без названия"), std::strlen("Без названия"));
}

TEST(SharedLibrary, AMissingLibraryIsAnErrorNamingIt) {
  auto library = SharedLibrary::open("libkavelo-no-such-library.so.1");
  ASSERT_FALSE(library);
  EXPECT_NE(library.error().find("libkavelo-no-such-library.so.1"), std::string::npos) << library.error();
}

TEST(SharedLibrary, ANameThatCannotBeOneIsRefused) {
  EXPECT_FALSE(SharedLibrary::open(""));
  // The length of 11 keeps the NUL and the "x" after the nine characters of "libc.so.6". Read as a
  // C string, the name would end at the NUL and open the C library.
  EXPECT_FALSE(SharedLibrary::open(std::string("libc.so.6\0x", 11)));
}

TEST(SharedLibrary, AMissingFunctionIsAnErrorNamingItAndTheLibraryAndLeavesThePointer) {
  auto library = SharedLibrary::open("libc.so.6");
  ASSERT_TRUE(library) << library.error();
  void (*function)() = nullptr;
  auto bound = library->bind("kavelo_no_such_function", function);
  ASSERT_FALSE(bound);
  EXPECT_NE(bound.error().find("kavelo_no_such_function"), std::string::npos) << bound.error();
  EXPECT_NE(bound.error().find("libc.so.6"), std::string::npos) << bound.error();
  // Still null, so a failed bind wrote nothing to the caller's pointer.
  EXPECT_EQ(function, nullptr);
}

}  // namespace
