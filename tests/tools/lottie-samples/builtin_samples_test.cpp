#include "lottie_samples.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "document/model/layers.hpp"
#include "quillmere/gpu/null.hpp"
#include "render/animation_pipeline.hpp"
#include "render/compose/compose_frame.hpp"
#include "support/log_capture.hpp"

namespace kavelo::lottie_samples {
namespace {

namespace lottie = quillmere::plugins::animation::lottie;
namespace animation = quillmere::plugins::animation;
namespace gpu = quillmere::gpu;

lottie::ParsedAnimation model_of(const Sample& sample) {
  auto document = lottie::read_lottie_json(sample.text());
  if (!document) {
    ADD_FAILURE() << sample.file_name << ": " << document.error().message;
    return {};
  }
  return lottie::parse_lottie_document(*document);
}

// The features a document uses, by name, found by walking its drawable model.
class FeatureWalk {
 public:
  std::set<std::string> found;

  void document(const lottie::ParsedAnimation& animation) {
    for (const auto& layer : animation.layers) this->layer(layer);
    for (const auto& asset : animation.assets) {
      for (const auto& layer : asset.layers) this->layer(layer);
    }
  }

 private:
  template <typename Value>
  void motion(const std::variant<Value, std::vector<lottie::Keyframe<Value>>>& value) {
    const auto* keys = std::get_if<std::vector<lottie::Keyframe<Value>>>(&value);
    if (keys == nullptr) return;
    for (const auto& key : *keys) {
      if (key.hold) found.insert("hold keyframe");
      if (key.easing && (key.easing->x1 != 0.0f || key.easing->x2 != 1.0f)) found.insert("eased keyframe");
    }
  }

  void transform(const lottie::ParsedTransform& transform) {
    motion(transform.anchor);
    motion(transform.position);
    motion(transform.scale);
    motion(transform.rotation);
  }

  void layer(const lottie::ParsedLayer& layer) {
    transform(layer.transform);
    motion(layer.opacity);
    if (layer.parent) found.insert("parent");
    if (layer.matte_mode == 1) found.insert("alpha matte");
    if (layer.matte_mode == 2) found.insert("inverted alpha matte");
    if (std::holds_alternative<lottie::PrecompContent>(layer.content) && layer.start_time != 0.0f) {
      found.insert("precomposition with st");
    }
    if (const auto* shapes = std::get_if<lottie::ShapeContent>(&layer.content)) {
      for (const auto& group : shapes->groups) this->group(group);
    }
  }

  void group(const lottie::ParsedGroup& group) {
    if (group.transform) {
      found.insert("group transform");
      transform(*group.transform);
    }
    for (const auto& item : group.items) std::visit([this](const auto& shape) { this->shape(shape); }, item.alternatives());
  }

  void shape(const lottie::PathItem& item) {
    found.insert(std::holds_alternative<lottie::BezierPath>(item.path) ? "static path" : "keyframed path");
    motion(item.path);
  }
  void shape(const lottie::RectItem& item) {
    found.insert("rect");
    motion(item.position);
    motion(item.size);
  }
  void shape(const lottie::EllipseItem&) { found.insert("ellipse"); }
  void shape(const lottie::PolystarItem&) { found.insert("polystar"); }
  void shape(const lottie::FillItem& item) {
    found.insert(item.fill_rule == 2 ? "even-odd fill" : "nonzero fill");
    motion(item.opacity);
  }
  void shape(const lottie::StrokeItem& item) {
    static const char* const caps[] = {"butt cap", "round cap", "square cap"};
    if (item.line_cap >= 1 && item.line_cap <= 3) found.insert(caps[item.line_cap - 1]);
    if (item.dashes) {
      found.insert("dash");
      for (const auto& dash : *item.dashes) motion(dash.value);
    }
    motion(item.opacity);
  }
  void shape(const lottie::GroupItem& item) { group(item.group); }
};

TEST(BuiltinLottieSamples, AreTheFlyoutsFiveFilesOf400SquareAndThreeSeconds) {
  std::vector<std::string> names;
  for (const Sample& sample : builtin_samples()) {
    names.emplace_back(sample.file_name);
    const auto animation = model_of(sample);
    SCOPED_TRACE(std::string(sample.file_name));
    EXPECT_EQ(animation.width, 400.0f);
    EXPECT_EQ(animation.height, 400.0f);
    EXPECT_EQ(animation.frame_rate, 30.0f);
    EXPECT_EQ(animation.in_point, 0.0f);
    EXPECT_EQ(animation.out_point, 90.0f);
    EXPECT_FALSE(animation.layers.empty());
    EXPECT_EQ(sample.text(), sample.text()) << "the generator is deterministic";
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Chemistry.json", "Management.json", "Paper_plane.json", "laughing cat.json",
                                             "No Internet.json"}));
}

TEST(BuiltinLottieSamples, TogetherUseEveryDrawnFeature) {
  FeatureWalk walk;
  for (const Sample& sample : builtin_samples()) walk.document(model_of(sample));
  const std::set<std::string> wanted{
      "group transform", "rect",          "ellipse",      "polystar",         "static path",
      "keyframed path",  "nonzero fill",  "even-odd fill", "butt cap",        "round cap",
      "square cap",      "dash",          "hold keyframe", "eased keyframe",  "parent",
      "precomposition with st", "alpha matte", "inverted alpha matte"};
  for (const std::string& feature : wanted) EXPECT_TRUE(walk.found.contains(feature)) << feature;
}

// Every frame of every document draws something, and every masked record finds its matte.
TEST(BuiltinLottieSamples, EveryFrameDrawsAndMattesAreWired) {
  for (const Sample& sample : builtin_samples()) {
    SCOPED_TRACE(std::string(sample.file_name));
    const auto animation = model_of(sample);
    bool masked = false;
    for (int frame = 0; frame < 90; ++frame) {
      std::vector<quillmere::core::Vec2> curves;
      std::vector<animation::PathGpu> paths;
      const auto outcome = animation::compose_frame(animation.layers, animation, static_cast<float>(frame),
                                                    lottie::AffineMatrix::identity(), 1.0f, curves, paths,
                                                    animation.width, animation.height);
      EXPECT_FALSE(outcome.over_budget) << frame;
      std::size_t visible = 0;
      for (const auto& path : paths) {
        if ((path.flags & animation::PATH_FLAG_VISIBLE) != 0) ++visible;
        if (path.matte_path_count > 0) masked = true;
      }
      EXPECT_GT(visible, 0u) << frame;
    }
    const bool has_matte = sample.file_name == "Chemistry.json" || sample.file_name == "No Internet.json";
    EXPECT_EQ(masked, has_matte);
  }
}

TEST(BuiltinLottieSamples, BakeEveryFrameWithoutAWarning) {
  for (const bool data_textures : {true, false}) {
    auto device = std::make_shared<gpu::null::NullDevice>(
        data_textures ? gpu::null::NullDeviceOptions{} : gpu::null::NullDeviceOptions{gpu::BackendCode::webgpu, true});
    animation::AnimationPipelineState state;
    state.data_texture_mode = data_textures;
    auto layout = device->create_bind_group_layout(animation::geometry_layout_descriptor(data_textures));
    ASSERT_TRUE(layout);
    state.geometry_layout = *layout;
    for (const Sample& sample : builtin_samples()) {
      SCOPED_TRACE(std::string(sample.file_name));
      const auto animation = model_of(sample);
      kavelo::testing::LogCapture capture("warn");
      const auto loaded = animation::bake_animation(animation, state, *device, *device->queue(), sample.file_name);
      EXPECT_EQ(loaded.frame_count, 90u);
      EXPECT_TRUE(loaded.bind_group);
      EXPECT_EQ(capture.lines(), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace kavelo::lottie_samples
