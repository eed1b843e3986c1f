/*
 * Checks how the TIFF, WebP, EXIF and GIF libraries are opened by file name at run time, and what
 * the error text says when that fails. The openers return different function tables, so each is
 * wrapped into one callable that hands back only the error, and two tests run the same table of
 * cases through it. The last test calls the accessors that take no name, so it needs the real
 * libraries installed.
 */
#include "image_libraries.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace utils = quillmere::utils;

// Opens a file as one of the picture libraries and gives the error, or "" when it loaded.
using OpenAs = std::function<std::string(const char* file)>;

// Functions is deduced from the opener passed in, so openers with unrelated table types all fit
// one OpenAs.
template <typename Functions>
OpenAs error_of(std::expected<Functions, std::string> (*open)(const char*)) {
  return [open](const char* file) {
    auto opened = open(file);
    return opened ? std::string() : opened.error();
  };
}

struct LibraryCase {
  const char* name;
  OpenAs open;
  const char* loaded_text;     // how the error names the library
  const char* first_function;  // the first one the decoder needs, missing from any other library
};

const LibraryCase kLibraries[] = {
    {"tiff", error_of(&utils::open_libtiff), "the TIFF library could not be loaded", "TIFFOpenOptionsAlloc"},
    {"webp", error_of(&utils::open_libwebp), "the WebP library could not be loaded", "WebPGetInfo"},
    {"exif", error_of(&utils::open_libexif), "the EXIF library could not be loaded", "exif_data_new_from_data"},
    {"gif", error_of(&utils::open_giflib), "the GIF library could not be loaded", "DGifOpen"},
};

TEST(ImageLibraries, AMissingLibraryIsAnErrorSayingWhichCouldNotBeLoaded) {
  for (const LibraryCase& library : kLibraries) {
    SCOPED_TRACE(library.name);
    const std::string error = library.open("libkavelo-no-such-library.so.1");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(error.rfind(library.loaded_text, 0), 0u) << error;
    EXPECT_NE(error.find("libkavelo-no-such-library.so.1"), std::string::npos) << error;
  }
}

TEST(ImageLibraries, ALibraryWithoutTheFunctionsIsAnErrorNamingTheMissingOne) {
  for (const LibraryCase& library : kLibraries) {
    SCOPED_TRACE(library.name);
    // The C library itself loads, so the failure has to come from looking up the first function.
    const std::string error = library.open("libc.so.6");
    EXPECT_EQ(error.rfind(library.loaded_text, 0), 0u) << error;
    EXPECT_NE(error.find(library.first_function), std::string::npos) << error;
  }
}

TEST(ImageLibraries, TheReleasesBuiltAgainstAreFoundWithEveryFunction) {
  EXPECT_TRUE(utils::libtiff()) << utils::libtiff().error();
  EXPECT_TRUE(utils::libwebp()) << utils::libwebp().error();
  EXPECT_TRUE(utils::libexif()) << utils::libexif().error();
  EXPECT_TRUE(utils::giflib()) << utils::giflib().error();
}

}  // namespace
