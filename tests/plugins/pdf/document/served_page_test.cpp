// Page 0 of the test PDF as the local service serves it, read by the page reader: the whole road from an
// uploaded PDF to a page document.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "document/page_reader.hpp"
#include "walk_fixture.hpp"
#include "local_service/service_fixture.hpp"
#include "support/test_pdf.hpp"

namespace quillmere::plugins::pdf {
namespace {

using kavelo::testing::TestPdfPage;

// Fetches a page over HTTP from the service that the base fixture provides, so the test reads what
// a client would receive.
class ServedPage : public kavelo::testing::ServiceTest {
 protected:
  // The SVG of one page of the test PDF, uploaded to the demo board.
  std::string page_svg(int index) {
    // The content type names the boundary that separates the parts of the body, so the two must be
    // sent together.
    auto [content_type, body] =
        kavelo::testing::multipart_body("pdf", "test.pdf", "application/pdf", kavelo::testing::make_test_pdf());
    const auto uploaded =
        call("POST", "/boards/demo-welcome/pdf", owner_token, std::move(body), {{"Content-Type", content_type}});
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_EQ(uploaded.status, 200) << uploaded.body;
    std::string path = nlohmann::json::parse(uploaded.body)["pageSvgUrlTemplate"];
    // The marker "{n}" is three characters long, which is the count replaced by the page index.
    path.replace(path.find("{n}"), 3, std::to_string(index));
    // The template's path lacks the /api/v1 prefix, so it is put in front here.
    const auto page = kavelo::testing::http_request(service->port(), "GET", "/api/v1" + path);
    EXPECT_EQ(page.status, 200);
    return page.body;
  }
};

// One step of an 8-bit channel is allowed: 0.5 stored as 128/255 is 0.50196, about 0.002 away and
// within the 0.0039 limit.
bool near(float value, double expected) { return std::abs(value - expected) <= 1.0 / 255.0; }

std::size_t vertices_colored(const PageDocument& document, std::array<float, 4> color) {
  return static_cast<std::size_t>(std::ranges::count_if(document.mesh_vertices, [&](const MeshVertex& vertex) {
    return near(vertex.color[0], color[0]) && near(vertex.color[1], color[1]) && near(vertex.color[2], color[2]) &&
           near(vertex.color[3], color[3]);
  }));
}

TEST_F(ServedPage, TheFirstPageOfTheTestPdfReadsIntoItsGlyphsMeshesAndImages) {
  GlyphOutlineCache cache;
  const auto document = parse_svg_page(page_svg(0), cache);
  ASSERT_TRUE(document);
  // An empty text means no broken rule was found; otherwise the text appears in the failure
  // message.
  EXPECT_EQ(testing::document_invariant_fault(*document), "");
  EXPECT_EQ(document->view_box, (std::array<float, 4>{0, 0, 612, 792}));

  ASSERT_EQ(document->glyph_uses.size(), TestPdfPage::visible_letters()) << "one use per letter, none for spaces";
  // Starting at 0 with a strict comparison, the first letter must already stand to the right of
  // the page's left edge, and no two letters may share an x.
  float previous_x = 0;
  for (const GlyphUse& use : document->glyph_uses) {
    EXPECT_TRUE(near(use.color[0], TestPdfPage::text_color[0]) && near(use.color[1], TestPdfPage::text_color[1]) &&
                near(use.color[2], TestPdfPage::text_color[2]))
        << use.color[0] << " " << use.color[1] << " " << use.color[2];
    EXPECT_EQ(use.alpha, 1.0f);
    EXPECT_EQ(use.transform[5], 100.0f) << "on the baseline";
    EXPECT_GT(use.transform[4], previous_x) << "left to right, from the use's offset";
    previous_x = use.transform[4];
    // A use refers to its outline by index into the page's glyph list.
    EXPECT_LT(use.glyph, document->glyphs.size());
  }

  EXPECT_GT(vertices_colored(*document, {1, 0, 0, 0.5f}), 0u) << "the half-transparent red rectangle";
  EXPECT_GT(vertices_colored(*document, {0, 0, 0, 1}), 0u) << "the black line";
  EXPECT_GT(vertices_colored(*document, {0.5f, 0.5f, 0.5f, 1}), 0u) << "the grey circle";
  // The three colours differ by more than the tolerance, so no vertex is counted twice. A sum
  // equal to the total therefore means that no vertex has any other colour.
  EXPECT_EQ(vertices_colored(*document, {1, 0, 0, 0.5f}) + vertices_colored(*document, {0, 0, 0, 1}) +
                vertices_colored(*document, {0.5f, 0.5f, 0.5f, 1}),
            document->mesh_vertices.size());

  ASSERT_EQ(document->images.size(), 2u);
  // The opaque image comes first and the masked one second. Pixels take four bytes with alpha
  // last, so index 3 is the first pixel's alpha.
  const DecodedImage& opaque = document->images[0].pixels;
  ASSERT_EQ(opaque.width, 8u);
  EXPECT_EQ(opaque.pixels[3], 255);
  EXPECT_EQ(document->images[0].transform[4], TestPdfPage::image_origin[0]);
  const DecodedImage& masked = document->images[1].pixels;
  ASSERT_EQ(masked.width, 8u);
  // Starts at 1 because each pixel is compared with its left neighbour. This walks the alpha bytes
  // of the top row, at indices 3, 7 and so on up to 31.
  for (std::uint32_t x = 1; x < masked.width; ++x) {
    EXPECT_LT(masked.pixels[x * 4 + 3], masked.pixels[(x - 1) * 4 + 3]) << "alpha falls to the right, at " << x;
  }
  EXPECT_EQ(document->images[1].transform[4], TestPdfPage::masked_image_origin[0]);
}

}  // namespace
}  // namespace quillmere::plugins::pdf
