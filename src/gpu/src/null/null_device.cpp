/*
 * Implements a device that draws nothing: it validates most calls, returns objects that hold only
 * their descriptors, and logs what was asked of it. The device and its queue share one Log. Rare
 * calls are stored as finished lines, while submitted commands of the frequent kinds are stored as
 * a kind, a label id and up to four numbers, which become text when calls() or count_calls() reads
 * the log. The bytes of queue writes are copied into a separate list. A call that fails its check
 * returns the error before anything is logged.
 */
#include "quillmere/gpu/null.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "../validation.hpp"

namespace quillmere::gpu::null {

// The log keeps what each call needs for its line and writes the line only when the log is read: a
// benchmark's frame records thousands of commands that no one reads, and formatting each one cost a fifth
// of the frame. Objects are named by their labels, copied in once (interned), so that the log holds no
// object alive.
struct NullDevice::Log {
  // Each kind other than text needs a case in line_of() and a caller of add() that puts its
  // numbers in the order that case reads them.
  enum class Kind : std::uint8_t {
    text,  // a line written at once (calls that are rare)
    submit,
    write_buffer,
    begin_render_pass,
    end_render_pass,
    set_pipeline,
    set_bind_group,
    set_vertex_buffer,
    set_index_buffer,
    set_scissor_rect,
    draw,
    draw_indexed,
  };
  // What the numbers mean depends on the kind: a buffer write stores offset and size, a draw its
  // four counts and starts. The label is an index into labels and means nothing for Kind::text,
  // where it stays 0.
  struct Entry {
    Kind kind = Kind::text;
    std::uint32_t label = 0;
    std::array<std::uint64_t, 4> numbers{};
    std::string text;  // Kind::text only
  };

  // Holds the calls in the order they were made. It only grows until clear(), which is what lets
  // calls lag behind as a prefix of it.
  std::vector<Entry> entries;
  // The lines of entries[0, calls.size()), written when the log is read.
  std::vector<std::string> calls;
  // One element per successful queue write, in call order, each with its own copy of the bytes, so
  // the caller may reuse its memory at once.
  std::vector<RecordedWrite> writes;
  // clear() leaves this total alone.
  std::uint64_t bytes_written = 0;  // every queue write's bytes since the device was made
  // Byte arrays of writes dropped by clear(), reused by later writes: a test or benchmark that clears the
  // log every frame then copies into memory it already has instead of allocating it again.
  std::vector<std::vector<std::byte>> spare;

  // Bounds how many idle byte arrays are held, not how large they are.
  static constexpr std::size_t spare_limit = 16;
  // Past this many distinct labels, clear() forgets them (labels that carry ids would grow the table for
  // good).
  static constexpr std::size_t label_limit = 4096;

  // Together with std::equal_to<>, is_transparent lets find() take a string_view directly, so
  // looking up a known label builds no std::string.
  struct LabelHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // A label's id is its index here, and label_ids maps the text back to that id. The two are
  // filled and emptied together; clearing only one would hand out wrong ids.
  std::vector<std::string> labels;
  std::unordered_map<std::string, std::uint32_t, LabelHash, std::equal_to<>> label_ids;

  // Returns the label's id, adding the label on first sight. With an empty table "a" gets 0, "b"
  // gets 1, and "a" again gets 0 without any new copy. Objects that share a label share an id, so
  // the log cannot tell them apart.
  std::uint32_t label_id(std::string_view label) {
    if (const auto found = label_ids.find(label); found != label_ids.end()) return found->second;
    const auto id = static_cast<std::uint32_t>(labels.size());
    labels.emplace_back(label);
    label_ids.emplace(std::string(label), id);
    return id;
  }

  void add_text(std::string text) {
    Entry entry;
    entry.text = std::move(text);
    entries.push_back(std::move(entry));
  }
  // Numbers the caller leaves out are zero. Kinds without a label pass an empty one, which is
  // interned like any other.
  void add(Kind kind, std::string_view label, std::array<std::uint64_t, 4> numbers = {}) {
    entries.push_back(Entry{kind, label_id(label), numbers, {}});
  }

  std::string line_of(const Entry& e) const {
    // A text entry's label of 0 may point at nothing, as the table can still be empty, so it must
    // not be looked up; it gets this empty string instead.
    static const std::string none;
    const std::string& label = e.kind == Kind::text ? none : labels[e.label];
    const auto& n = e.numbers;
    switch (e.kind) {
      case Kind::text:
        return e.text;
      case Kind::submit:
        return fmt::format(FMT_COMPILE("submit {}"), label);
      case Kind::write_buffer:
        return fmt::format(FMT_COMPILE("write_buffer {} offset={} size={}"), label, n[0], n[1]);
      case Kind::begin_render_pass:
        return fmt::format(FMT_COMPILE("begin_render_pass {} {}x{}"), label, n[0], n[1]);
      case Kind::end_render_pass:
        return "end_render_pass";
      case Kind::set_pipeline:
        return fmt::format(FMT_COMPILE("set_pipeline {}"), label);
      case Kind::set_bind_group:
        return fmt::format(FMT_COMPILE("set_bind_group {} {}"), n[0], label);
      case Kind::set_vertex_buffer:
        return fmt::format(FMT_COMPILE("set_vertex_buffer {} {} offset={} size={}"), n[0], label, n[1], n[2]);
      case Kind::set_index_buffer:
        // The first number is the index width in bits, 16 or 32, as record() stores it.
        return fmt::format(FMT_COMPILE("set_index_buffer {} {} offset={} size={}"), label,
                           n[0] == 16 ? "uint16" : "uint32", n[1], n[2]);
      case Kind::set_scissor_rect:
        return fmt::format(FMT_COMPILE("set_scissor_rect {} {} {} {}"), n[0], n[1], n[2], n[3]);
      case Kind::draw:
        return fmt::format(FMT_COMPILE("draw {} {} {} {}"), n[0], n[1], n[2], n[3]);
      case Kind::draw_indexed:
        // The base vertex is signed; the first instance rides in its upper half.
        return fmt::format(FMT_COMPILE("draw_indexed {} {} {} {} {}"), n[0], n[1], n[2],
                           static_cast<std::int32_t>(static_cast<std::uint32_t>(n[3])), n[3] >> 32);
    }
    return {};
  }

  const std::vector<std::string>& read() {
    calls.reserve(entries.size());
    for (std::size_t i = calls.size(); i < entries.size(); ++i) calls.push_back(line_of(entries[i]));
    return calls;
  }

  void clear() {
    entries.clear();
    calls.clear();
    // Dropping the labels is only possible once entries is empty, because entries refer to them by
    // index. At exactly 4096 labels the table is kept; at 4097 it is emptied and ids start from 0
    // again.
    if (labels.size() > label_limit) {
      labels.clear();
      label_ids.clear();
    }
    // Moves byte arrays out of the old writes until 16 are held; the rest are freed by
    // writes.clear() below. Arrays without capacity are skipped, as they would fill a place and
    // save no allocation.
    for (RecordedWrite& write : writes) {
      if (spare.size() == spare_limit) break;
      if (write.data.capacity() > 0) spare.push_back(std::move(write.data));
    }
    writes.clear();
  }

  // Takes the spare array that was put back last, if there is one. assign() replaces its old
  // contents and size, and allocates only if its capacity is too small for the new data.
  std::vector<std::byte> copy_of(std::span<const std::byte> data) {
    if (spare.empty()) return {data.begin(), data.end()};
    std::vector<std::byte> bytes = std::move(spare.back());
    spare.pop_back();
    bytes.assign(data.begin(), data.end());
    return bytes;
  }
};

namespace {

// The names of the flags set in usage, joined by "|", in the table's order.
template <typename Flags, std::size_t N>
std::string flag_names(Flags usage, const std::pair<Flags, std::string_view> (&names)[N]) {
  std::string text;
  for (const auto& [bit, name] : names) {
    if (!has(usage, bit)) continue;
    if (!text.empty()) text += '|';
    text += name;
  }
  return text;
}

// A buffer with copy_dst and vertex reads "copy_dst|vertex", whatever order the caller combined
// them in; no flags give an empty text. A flag missing from the table would be left out of the log
// line without notice.
std::string buffer_usage_text(BufferUsage usage) {
  static constexpr std::pair<BufferUsage, std::string_view> names[] = {
      {BufferUsage::map_read, "map_read"}, {BufferUsage::map_write, "map_write"}, {BufferUsage::copy_src, "copy_src"},
      {BufferUsage::copy_dst, "copy_dst"}, {BufferUsage::index, "index"},         {BufferUsage::vertex, "vertex"},
      {BufferUsage::uniform, "uniform"},   {BufferUsage::storage, "storage"},     {BufferUsage::indirect, "indirect"},
  };
  return flag_names(usage, names);
}

std::string texture_usage_text(TextureUsage usage) {
  static constexpr std::pair<TextureUsage, std::string_view> names[] = {
      {TextureUsage::copy_src, "copy_src"},
      {TextureUsage::copy_dst, "copy_dst"},
      {TextureUsage::texture_binding, "texture_binding"},
      {TextureUsage::storage_binding, "storage_binding"},
      {TextureUsage::render_attachment, "render_attachment"},
  };
  return flag_names(usage, names);
}

// The null back end's objects are their descriptors and nothing more.
template <typename Base, typename Descriptor>
class NullObject final : public Base {
 public:
  explicit NullObject(Descriptor descriptor) : Base(std::move(descriptor)) {}
};
using NullBuffer = NullObject<Buffer, BufferDescriptor>;
using NullTexture = NullObject<Texture, TextureDescriptor>;
using NullSampler = NullObject<Sampler, SamplerDescriptor>;
using NullShaderModule = NullObject<ShaderModule, ShaderModuleDescriptor>;
using NullRenderPipeline = NullObject<RenderPipeline, RenderPipelineDescriptor>;

// The formats are parsed at compile time: a benchmark's frame records thousands of commands.
std::string describe(const Command& command) {
  // The lines for passes, bindings and draws have the same form as in line_of(), so a change to
  // one of them belongs in both places.
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, command::BeginRenderPass>) {
          return fmt::format(FMT_COMPILE("begin_render_pass {} {}x{}"), c.descriptor.label, c.width, c.height);
        } else if constexpr (std::is_same_v<T, command::EndRenderPass>) {
          return "end_render_pass";
        } else if constexpr (std::is_same_v<T, command::SetPipeline>) {
          return fmt::format(FMT_COMPILE("set_pipeline {}"), c.pipeline->label());
        } else if constexpr (std::is_same_v<T, command::SetBindGroup>) {
          return fmt::format(FMT_COMPILE("set_bind_group {} {}"), c.index, c.bind_group->label());
        } else if constexpr (std::is_same_v<T, command::SetVertexBuffer>) {
          return fmt::format(FMT_COMPILE("set_vertex_buffer {} {} offset={} size={}"), c.slot, c.buffer->label(),
                             c.offset, c.size);
        } else if constexpr (std::is_same_v<T, command::SetIndexBuffer>) {
          return fmt::format(FMT_COMPILE("set_index_buffer {} {} offset={} size={}"), c.buffer->label(),
                             c.format == IndexFormat::uint16 ? "uint16" : "uint32", c.offset, c.size);
        } else if constexpr (std::is_same_v<T, command::SetScissorRect>) {
          return fmt::format(FMT_COMPILE("set_scissor_rect {} {} {} {}"), c.x, c.y, c.width, c.height);
        } else if constexpr (std::is_same_v<T, command::SetViewport>) {
          return fmt::format(FMT_COMPILE("set_viewport {} {} {} {} {} {}"), c.x, c.y, c.width, c.height,
                             c.min_depth, c.max_depth);
        } else if constexpr (std::is_same_v<T, command::SetStencilReference>) {
          return fmt::format(FMT_COMPILE("set_stencil_reference {}"), c.reference);
        } else if constexpr (std::is_same_v<T, command::SetBlendConstant>) {
          return fmt::format(FMT_COMPILE("set_blend_constant {} {} {} {}"), c.color.r, c.color.g, c.color.b,
                             c.color.a);
        } else if constexpr (std::is_same_v<T, command::Draw>) {
          return fmt::format(FMT_COMPILE("draw {} {} {} {}"), c.vertex_count, c.instance_count, c.first_vertex,
                             c.first_instance);
        } else if constexpr (std::is_same_v<T, command::DrawIndexed>) {
          return fmt::format(FMT_COMPILE("draw_indexed {} {} {} {} {}"), c.index_count, c.instance_count, c.first_index,
                             c.base_vertex, c.first_instance);
        } else if constexpr (std::is_same_v<T, command::CopyBufferToBuffer>) {
          return fmt::format(FMT_COMPILE("copy_buffer_to_buffer {} {} size={}"), c.source->label(),
                             c.destination->label(), c.size);
        } else if constexpr (std::is_same_v<T, command::CopyBufferToTexture>) {
          return fmt::format(FMT_COMPILE("copy_buffer_to_texture {} {}"), c.source.buffer->label(),
                             c.destination.texture->label());
        } else if constexpr (std::is_same_v<T, command::CopyTextureToBuffer>) {
          return fmt::format(FMT_COMPILE("copy_texture_to_buffer {} {}"), c.source.texture->label(),
                             c.destination.buffer->label());
        } else {
          // This last branch takes every command type not named above. A new type would land here,
          // and compile only if it too has a source and a destination texture.
          return fmt::format(FMT_COMPILE("copy_texture_to_texture {} {}"), c.source.texture->label(),
                             c.destination.texture->label());
        }
      },
      command);
}

// Adds the command to the log: the frequent ones as their values, the rest as their line.
void record(NullDevice::Log& log, const Command& command) {
  using Kind = NullDevice::Log::Kind;
  // Runs once per submitted command, so the frequent types take the path without formatting. The
  // order of the values in each list is the order in which line_of() reads them.
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, command::BeginRenderPass>) {
          log.add(Kind::begin_render_pass, c.descriptor.label, {c.width, c.height});
        } else if constexpr (std::is_same_v<T, command::EndRenderPass>) {
          log.add(Kind::end_render_pass, {});
        } else if constexpr (std::is_same_v<T, command::SetPipeline>) {
          log.add(Kind::set_pipeline, c.pipeline->label());
        } else if constexpr (std::is_same_v<T, command::SetBindGroup>) {
          log.add(Kind::set_bind_group, c.bind_group->label(), {c.index});
        } else if constexpr (std::is_same_v<T, command::SetVertexBuffer>) {
          log.add(Kind::set_vertex_buffer, c.buffer->label(), {c.slot, c.offset, c.size});
        } else if constexpr (std::is_same_v<T, command::SetIndexBuffer>) {
          // Stores the width in bits rather than the enum's value; line_of() compares it with 16.
          log.add(Kind::set_index_buffer, c.buffer->label(),
                  {c.format == IndexFormat::uint16 ? 16u : 32u, c.offset, c.size});
        } else if constexpr (std::is_same_v<T, command::SetScissorRect>) {
          log.add(Kind::set_scissor_rect, {}, {c.x, c.y, c.width, c.height});
        } else if constexpr (std::is_same_v<T, command::Draw>) {
          log.add(Kind::draw, {}, {c.vertex_count, c.instance_count, c.first_vertex, c.first_instance});
        } else if constexpr (std::is_same_v<T, command::DrawIndexed>) {
          // An indexed draw has five values and an entry room for four, so two share one number.
          // Base vertex -1 with first instance 2 packs to 0x00000002FFFFFFFF; line_of() turns the
          // low half back into -1 and shifts the high half down to 2. Going through uint32_t first
          // matters: widening -1 directly would set the upper 32 bits and overwrite the first
          // instance.
          const std::uint64_t packed = std::uint64_t{static_cast<std::uint32_t>(c.base_vertex)} |
                                       (std::uint64_t{c.first_instance} << 32);
          log.add(Kind::draw_indexed, {}, {c.index_count, c.instance_count, c.first_index, packed});
        } else {
          // Viewport, stencil reference, blend constant and copy commands are formatted at once.
          // Their values are floating-point, or name two objects, or are too rare to be worth a
          // kind of their own.
          log.add_text(describe(command));
        }
      },
      command);
}

// Holds the log by shared pointer, so a queue that a caller keeps after the device is gone still
// has a log to write to.
class NullQueue final : public Queue {
 public:
  explicit NullQueue(std::shared_ptr<NullDevice::Log> log) : log_(std::move(log)) {}

  Result<void> write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::byte> data) override {
    // The check comes first, so a refused write adds no line, no bytes to the total and no copy.
    if (auto checked = detail::check_write_buffer(buffer, offset, data.size()); !checked) return checked;
    log_->add(NullDevice::Log::Kind::write_buffer, buffer.label(), {offset, data.size()});
    log_->bytes_written += data.size();
    // The two empty fields are the extent and the layout, which only texture writes have. The
    // bytes go here and not into the buffer, which stores none.
    log_->writes.push_back({buffer.label(), offset, {}, {}, log_->copy_of(data)});
    return {};
  }

  Result<void> write_texture(const ImageCopyTexture& destination, std::span<const std::byte> data,
                             const TextureDataLayout& layout, const Extent3d& size) override {
    if (auto checked = detail::check_write_texture(destination, data.size(), layout, size); !checked) return checked;
    // A bytes_per_row that was not given is logged as 0. The line is formatted at once, since it
    // has far more values than an entry can hold.
    log_->add_text(fmt::format("write_texture {} level={} origin={},{},{} size={}x{}x{} bytes_per_row={} "
                                      "bytes={}",
                                      destination.texture->label(), destination.mip_level, destination.origin.x,
                                      destination.origin.y, destination.origin.z, size.width, size.height,
                                      size.depth_or_array_layers, layout.bytes_per_row.value_or(0), data.size()));
    log_->bytes_written += data.size();
    // The offset recorded is the layout's, that is, where the image starts within data, not a
    // place in the texture. The whole span is copied, including any bytes ahead of that offset.
    log_->writes.push_back({destination.texture->label(), layout.offset, size, layout, log_->copy_of(data)});
    return {};
  }

  // Logs a submit line for each command buffer, followed by that buffer's commands, so two buffers
  // give two submit lines with their commands in between. The buffers are taken by value and
  // destroyed on return; the log copes because it has copied the labels. An empty list logs
  // nothing and still succeeds.
  Result<void> submit(std::vector<CommandBuffer> command_buffers) override {
    for (const auto& buffer : command_buffers) {
      log_->add(NullDevice::Log::Kind::submit, buffer.label());
      for (const auto& command : buffer.commands()) record(*log_, command);
    }
    return {};
  }

 private:
  std::shared_ptr<NullDevice::Log> log_;
};

}  // namespace

// The queue is built from log_, so the class has to declare log_ ahead of queue_: members are
// initialised in declaration order, whatever order is written here.
NullDevice::NullDevice(NullDeviceOptions options)
    : options_(options), log_(std::make_shared<Log>()), queue_(std::make_shared<NullQueue>(log_)) {}

NullDevice::~NullDevice() = default;

std::shared_ptr<Queue> NullDevice::queue() { return queue_; }

// The storage_buffers option is passed to the check along with the descriptor, so the same
// descriptor may be judged differently on devices made with other options.
Result<std::shared_ptr<Buffer>> NullDevice::create_buffer(const BufferDescriptor& descriptor) {
  if (auto checked = detail::check_buffer(descriptor, options_.storage_buffers); !checked) {
    return std::unexpected(checked.error());
  }
  log_->add_text(fmt::format("create_buffer {} size={} usage={}", descriptor.label, descriptor.size,
                                    buffer_usage_text(descriptor.usage)));
  return std::make_shared<NullBuffer>(descriptor);
}

Result<std::shared_ptr<Texture>> NullDevice::create_texture(const TextureDescriptor& descriptor) {
  // The size limit comes from the device's own max_texture_dimension_2d(), the same value a caller
  // can query.
  if (auto checked = detail::check_texture(descriptor, max_texture_dimension_2d()); !checked) {
    return std::unexpected(checked.error());
  }
  log_->add_text(fmt::format("create_texture {} {}x{}x{} {} mips={} samples={} usage={}", descriptor.label,
                                    descriptor.size.width, descriptor.size.height,
                                    descriptor.size.depth_or_array_layers, to_string(descriptor.format),
                                    descriptor.mip_level_count, descriptor.sample_count,
                                    texture_usage_text(descriptor.usage)));
  return std::make_shared<NullTexture>(descriptor);
}

// Samplers are not checked here, so this call does not return an error.
Result<std::shared_ptr<Sampler>> NullDevice::create_sampler(const SamplerDescriptor& descriptor) {
  log_->add_text(fmt::format("create_sampler {}", descriptor.label));
  return std::make_shared<NullSampler>(descriptor);
}

Result<std::shared_ptr<ShaderModule>> NullDevice::create_shader_module(const ShaderModuleDescriptor& descriptor) {
  if (auto checked = detail::check_shader_module(descriptor); !checked) return std::unexpected(checked.error());
  log_->add_text(fmt::format("create_shader_module {}", descriptor.label));
  return std::make_shared<NullShaderModule>(descriptor);
}

// Only the descriptor is checked; no shader is compiled or linked, so success says nothing about
// whether a real back end would accept the shader source.
Result<std::shared_ptr<RenderPipeline>> NullDevice::create_render_pipeline(const RenderPipelineDescriptor& descriptor) {
  if (auto checked = detail::check_render_pipeline(descriptor); !checked) return std::unexpected(checked.error());
  log_->add_text(fmt::format("create_render_pipeline {}", descriptor.label));
  return std::make_shared<NullRenderPipeline>(descriptor);
}

Result<std::vector<std::byte>> NullDevice::read_buffer(const Buffer& buffer, std::uint64_t offset,
                                                       std::uint64_t size) {
  if (!has(buffer.usage(), BufferUsage::map_read)) {
    return gpu_error(fmt::format("read_buffer: buffer '{}' lacks map_read usage", buffer.label()));
  }
  // Compares size with what is left after offset, because offset + size could wrap around in 64
  // bits. The first test keeps the subtraction from going below zero. For a buffer of 100 bytes,
  // offset 90 with size 10 passes and size 11 fails; offset 100 with size 0 passes.
  if (offset > buffer.size() || size > buffer.size() - offset) {
    return gpu_error(fmt::format("read_buffer: range reaches past the end of '{}'", buffer.label()));
  }
  log_->add_text(fmt::format("read_buffer {} offset={} size={}", buffer.label(), offset, size));
  // The result is zeros even after a write_buffer() to the same range; a test that wants the
  // written bytes looks in writes().
  return std::vector<std::byte>(size, std::byte{0});
}

// This hook and the three after it log the new object's label as text and keep no reference to the
// object.
void NullDevice::on_bind_group_layout_created(const BindGroupLayout& layout) {
  log_->add_text(fmt::format("create_bind_group_layout {}", layout.label()));
}

void NullDevice::on_pipeline_layout_created(const PipelineLayout& layout) {
  log_->add_text(fmt::format("create_pipeline_layout {}", layout.label()));
}

void NullDevice::on_bind_group_created(const BindGroup& group) {
  log_->add_text(fmt::format("create_bind_group {}", group.label()));
}

void NullDevice::on_command_encoder_created(const std::string& label) {
  log_->add_text(fmt::format("create_command_encoder {}", label));
}

// Const although reading fills in missing lines: log_ is a pointer, so the Log behind it can still
// change. Two threads must not read at once without a lock of their own.
const std::vector<std::string>& NullDevice::calls() const { return log_->read(); }

// Matches whole words from the start of a line: "draw" counts "draw 3 1 0 0" but not "draw_indexed
// 6 1 0 0 0". A longer prefix such as "set_pipeline board" narrows the count to one label.
// Indexing at prefix.size() stays in range, as the line is known to be longer by then.
std::size_t NullDevice::count_calls(std::string_view prefix) const {
  std::size_t count = 0;
  for (const auto& call : log_->read()) {
    if (call.starts_with(prefix) && (call.size() == prefix.size() || call[prefix.size()] == ' ')) ++count;
  }
  return count;
}

// A reference to the live list: later writes append to it and clear() empties it, so copy what has
// to outlast a clear().
const std::vector<RecordedWrite>& NullDevice::writes() const { return log_->writes; }

// Counts since the device was made, so the cost of one frame is a difference: 1000 before and 1300
// after means 300 bytes.
std::uint64_t NullDevice::bytes_written() const { return log_->bytes_written; }

// Empties the lines and writes, usually between frames or test steps; objects already created stay
// valid, since the log holds none of them.
void NullDevice::clear() { log_->clear(); }

}  // namespace quillmere::gpu::null
