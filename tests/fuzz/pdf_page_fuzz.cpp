// A PDF page element's "pdf.page" JSON: read, written and read again to the same JSON.
#include "element_round_trip.hpp"
#include "quillmere/plugins/pdf/components.hpp"
#include "quillmere/plugins/pdf/pdf_plugin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::plugins::pdf;
  kavelo::fuzz::check_element_round_trip(PdfPlugin{}, PdfPageSource::registry_key, kavelo::fuzz::as_text(data, size));
  return 0;
}
