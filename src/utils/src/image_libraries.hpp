#pragma once

// The picture libraries behind the TIFF, WebP and GIF decoders and the JPEG orientation, opened at their first
// use rather than at the program's start: linked, libtiff alone brought in half a dozen compression libraries,
// and all of them were mapped and relocated before every start's window, for formats most sessions never
// read. Only the decoders include this header.

#include <expected>
#include <string>

#include <gif_lib.h>
#include <libexif/exif-data.h>
#include <tiffio.h>
#include <webp/decode.h>

// The functions the decoders call, by library. A name here must be a real exported function: the headers'
// function-like macros (exif_data_get_entry) and inline wrappers (WebPGetFeatures) expand to calls of other
// symbols, which are listed instead.
#define QUILLMERE_LIBTIFF_FUNCTIONS(X)                                                                            \
  X(TIFFOpenOptionsAlloc) X(TIFFOpenOptionsFree) X(TIFFOpenOptionsSetErrorHandlerExtR)                           \
  X(TIFFOpenOptionsSetWarningHandlerExtR) X(TIFFOpenOptionsSetMaxSingleMemAlloc) X(TIFFClientOpenExt)            \
  X(TIFFClose) X(TIFFGetField) X(TIFFRGBAImageOK) X(TIFFReadRGBAImageOriented)
#define QUILLMERE_LIBWEBP_FUNCTIONS(X) X(WebPGetInfo) X(WebPGetFeaturesInternal) X(WebPDecodeRGBAInto)
#define QUILLMERE_LIBEXIF_FUNCTIONS(X) \
  X(exif_data_new_from_data) X(exif_data_unref) X(exif_data_get_byte_order) X(exif_content_get_entry) X(exif_get_short)
#define QUILLMERE_GIFLIB_FUNCTIONS(X)                                                                             \
  X(DGifOpen) X(DGifCloseFile) X(GifErrorString) X(DGifGetRecordType) X(DGifGetImageDesc) X(DGifGetLine)         \
  X(DGifGetExtension) X(DGifGetExtensionNext) X(DGifExtensionToGCB) X(DGifGetCode) X(DGifGetCodeNext)

namespace quillmere::utils {

// Each library's functions under their own names, typed as its header declares them.
#define QUILLMERE_IMAGE_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
struct Libtiff {
  QUILLMERE_LIBTIFF_FUNCTIONS(QUILLMERE_IMAGE_LIBRARY_POINTER)
};
struct Libwebp {
  QUILLMERE_LIBWEBP_FUNCTIONS(QUILLMERE_IMAGE_LIBRARY_POINTER)
};
struct Libexif {
  QUILLMERE_LIBEXIF_FUNCTIONS(QUILLMERE_IMAGE_LIBRARY_POINTER)
};
struct Giflib {
  QUILLMERE_GIFLIB_FUNCTIONS(QUILLMERE_IMAGE_LIBRARY_POINTER)
};
#undef QUILLMERE_IMAGE_LIBRARY_POINTER

// Opens `file` and finds every listed function in it. The error says which picture library could not be
// loaded and why (the loader's text, or the function that was missing).
std::expected<Libtiff, std::string> open_libtiff(const char* file);
std::expected<Libwebp, std::string> open_libwebp(const char* file);
std::expected<Libexif, std::string> open_libexif(const char* file);
std::expected<Giflib, std::string> open_giflib(const char* file);

// The libraries of the versions the program was built against, loaded by the first call from any thread;
// every later call gives the same answer.
const std::expected<Libtiff, std::string>& libtiff();
const std::expected<Libwebp, std::string>& libwebp();
const std::expected<Libexif, std::string>& libexif();
const std::expected<Giflib, std::string>& giflib();

// The functions for code that only runs once the loader above has given them (clean-up, later steps).
inline const Libtiff& loaded_libtiff() { return *libtiff(); }
inline const Libexif& loaded_libexif() { return *libexif(); }
inline const Giflib& loaded_giflib() { return *giflib(); }

}  // namespace quillmere::utils
