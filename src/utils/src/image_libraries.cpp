/*
 * Opens the image libraries at run time and fills a table of function pointers for each. One macro
 * generates, for each library, a function that opens a given file and an accessor that opens the
 * default file once and keeps the outcome. The functions to bind come from the lists in the header
 * that also declare the table's members, so a name added to a list is both declared and looked up.
 */
#include "image_libraries.hpp"

#include <string_view>

#include <fmt/format.h>

#include "quillmere/utils/shared_library.hpp"

namespace quillmere::utils {

namespace {

// The sonames of the releases whose headers the decoders are built against. Only giflib's and libtiff's
// headers carry a version, and neither matches its soname: the asserts tie the names below to those headers.
static_assert(TIFFLIB_MAJOR_VERSION == 4 && TIFFLIB_MINOR_VERSION >= 5, "libtiff 4.5 and later are libtiff.so.6");
// The high byte holds the major ABI number, so a value such as 0x0209 gives 2 and minor revisions
// still pass.
static_assert(WEBP_DECODER_ABI_VERSION >> 8 == 2, "the decoder ABI 2 is libwebp.so.7");
static_assert(GIFLIB_MAJOR == 5, "giflib 5.1 and later are libgif.so.7");
// The names carry the ABI number so that the loader does not pick up a library whose functions or
// structures differ from the headers.
constexpr const char* kLibtiffFile = "libtiff.so.6";
constexpr const char* kLibwebpFile = "libwebp.so.7";
constexpr const char* kLibexifFile = "libexif.so.12";
constexpr const char* kGiflibFile = "libgif.so.7";

template <typename Functions, typename BindAll>
std::expected<Functions, std::string> open_image_library(std::string_view format, const char* file,
                                                         BindAll bind_all) {
  // Puts the format in front of the cause, as in "the GIF library could not be loaded: ...", for
  // both a file that does not open and a missing function.
  const auto failure = [format](const std::string& cause) {
    return std::unexpected(fmt::format("the {} library could not be loaded: {}", format, cause));
  };
  auto functions = SharedLibrary::open_table<Functions>(file, std::move(bind_all));
  if (!functions) return failure(functions.error());
  return functions;
}

}  // namespace

// Stops at the first function that is missing; its error is the one given.
#define QUILLMERE_BIND_IMAGE_FUNCTION(name) \
  if (bound) bound = library.bind(#name, functions.name);
// A default-constructed bound means success, so the first lookup runs and each later one depends
// on those before it. The local static is initialised once even when several threads call first; a
// failure is kept as well, so a load is not tried again.
#define QUILLMERE_IMAGE_LIBRARY_LOADERS(Functions, open_name, loaded_name, format, FUNCTIONS, default_file)          \
  std::expected<Functions, std::string> open_name(const char* file) {                                          \
    return open_image_library<Functions>(format, file, [](const SharedLibrary& library, Functions& functions) { \
      std::expected<void, std::string> bound;                                                                  \
      FUNCTIONS(QUILLMERE_BIND_IMAGE_FUNCTION)                                                                 \
      return bound;                                                                                            \
    });                                                                                                        \
  }                                                                                                            \
  const std::expected<Functions, std::string>& loaded_name() {                                                 \
    static const std::expected<Functions, std::string> loaded = open_name(default_file);                      \
    return loaded;                                                                                             \
  }

QUILLMERE_IMAGE_LIBRARY_LOADERS(Libtiff, open_libtiff, libtiff, "TIFF", QUILLMERE_LIBTIFF_FUNCTIONS, kLibtiffFile)
QUILLMERE_IMAGE_LIBRARY_LOADERS(Libwebp, open_libwebp, libwebp, "WebP", QUILLMERE_LIBWEBP_FUNCTIONS, kLibwebpFile)
QUILLMERE_IMAGE_LIBRARY_LOADERS(Libexif, open_libexif, libexif, "EXIF", QUILLMERE_LIBEXIF_FUNCTIONS, kLibexifFile)
QUILLMERE_IMAGE_LIBRARY_LOADERS(Giflib, open_giflib, giflib, "GIF", QUILLMERE_GIFLIB_FUNCTIONS, kGiflibFile)

#undef QUILLMERE_IMAGE_LIBRARY_LOADERS
#undef QUILLMERE_BIND_IMAGE_FUNCTION

}  // namespace quillmere::utils
