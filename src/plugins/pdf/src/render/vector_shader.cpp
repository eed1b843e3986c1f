/*
 * Assembles the GLSL text of both stages of the glyph program from one shared body, and lists the
 * group and binding of the names used in it. The geometry loaders replace a marker in the body,
 * and the result passes through pdf_page_stage_source with the stage's macro.
 */
#include "render/vector_shader.hpp"

#include "quillmere/renderer/runtime/data_texture.hpp"
#include "render/page_shaders.hpp"

namespace quillmere::plugins::pdf {

namespace {

// Record i of each array sits at data_coord(i) of its texture.
constexpr std::string_view texture_geometry_bindings = R"(uniform isampler2D glyphs_tex;
uniform sampler2D curves_tex;
uniform usampler2D grid_infos_tex;
Glyph load_glyph(uint i) {
  ivec4 g = texelFetch(glyphs_tex, data_coord(i), 0);
  return Glyph(g.x, g.y, g.z, g.w);
}
vec2 load_curve(uint i) { return texelFetch(curves_tex, data_coord(i), 0).xy; }
uvec4 load_grid_info(uint i) { return texelFetch(grid_infos_tex, data_coord(i), 0); }
)";

}  // namespace

std::string pdf_vector_stage_source(std::string_view stage_macro) {
  std::string body(pdf_vector_glsl_text);
  // The prelude goes before the loaders, which call data_coord, as GLSL needs functions declared
  // before use.
  std::string geometry(renderer::data_texture_glsl_prelude);
  geometry += texture_geometry_bindings;
  // The search resumes behind the inserted text, so that text is never scanned again and the loop
  // ends.
  for (auto at = body.find(pdf_geometry_marker); at != std::string::npos;
       at = body.find(pdf_geometry_marker, at + geometry.size())) {
    body.replace(at, pdf_geometry_marker.size(), geometry);
  }
  return pdf_page_stage_source(body, stage_macro);
}

gpu::ShaderModuleDescriptor pdf_vector_shader_descriptor() {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "pdf-vector-shader";
  descriptor.entry_points = {{"vs_main", gpu::ShaderStage::vertex, pdf_vector_stage_source("VERTEX_STAGE")},
                             {"fs_main", gpu::ShaderStage::fragment, pdf_vector_stage_source("FRAGMENT_STAGE")}};
  // Group and binding numbers must match vector_layout_descriptor in the vector pass.
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}, {"VectorUniforms", 1, 0}};
  descriptor.textures = {{"glyphs_tex", 1, 1, std::nullopt},
                         {"curves_tex", 1, 2, std::nullopt},
                         {"grid_infos_tex", 1, 3, std::nullopt},
                         {"grid_tex", 1, 4, std::nullopt}};
  return descriptor;
}

}  // namespace quillmere::plugins::pdf
