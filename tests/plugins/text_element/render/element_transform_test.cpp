/*
 * Checks the transform of a text element and the table that carries such transforms to the GPU.
 * Each record is 32 bytes, kept in a CPU vector and copied either to a storage buffer or to a data
 * texture 2048 texels wide. Entities first get slots, with slot 0 left as an identity for no
 * entity; then records are written by entity, and the table is uploaded whole or from a given slot
 * on. The null device records its calls and writes, which is how the tests see what was uploaded.
 */
#include "quillmere/plugins/text_element/render/element_transform.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/gpu/null.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::text_element;

// A table set up on a null device, with the binding type that suits its mode. The device is
// declared before the buffers, so it is destroyed after them.
struct Table {
  explicit Table(bool storage) : device(gpu::null::NullDeviceOptions{.storage_buffers = storage}) {
    auto layout = device.create_bind_group_layout(
        {"transform-layout",
         {{.binding = 0, .visibility = gpu::ShaderStage::vertex,
           .type = storage ? gpu::BindingType::read_only_storage_buffer : gpu::BindingType::texture,
           .sample_type = gpu::TextureSampleType::float_unfilterable}}});
    // The third argument asks for the data texture, hence the negation of the storage flag.
    auto made = create_transform_buffers(device, *device.queue(), !storage, *layout, sdf_transform_labels);
    // A constructor can't use the ASSERT macros, since they return from the function.
    EXPECT_TRUE(made) << made.error().message;
    buffers = std::move(*made);
  }
  // Records added by the resize are identities. Earlier calls are cleared just before the upload,
  // so the counts and writes a test then reads belong to this upload alone.
  gpu::Result<void> resize_and_upload(std::size_t records) {
    buffers.transforms.resize(records);
    device.clear();
    return update_transform_buffer(buffers, device, *device.queue());
  }
  gpu::null::NullDevice device;
  TransformBuffers buffers;
};

TEST(ElementTransform, ScalesAboutThePivotTurnsClockwiseThenMoves) {
  ElementTransform e;
  e.pivot[0] = 10.0f;
  e.pivot[1] = 10.0f;
  e.scale[0] = 2.0f;
  e.scale[1] = 2.0f;
  e.rotation = std::numbers::pi_v<float> / 2;
  e.offset[0] = 5.0f;
  // (11, 10) is one to the right of the pivot: doubled, then a quarter turn on the y-down board points up.
  const auto p = apply_element_transform(e, 11.0f, 10.0f);
  // Relative to the pivot the point goes from (1, 0) to (2, 0) to (0, -2); the pivot and the
  // offset then give (10 + 0 + 5, 10 - 2) = (15, 8). The comparison is loose because the cosine of
  // a float quarter turn is not exactly 0.
  EXPECT_NEAR(p[0], 15.0f, 1e-5f);
  EXPECT_NEAR(p[1], 8.0f, 1e-5f);
  const auto same = apply_element_transform(ElementTransform{}, 3.0f, -4.0f);
  EXPECT_EQ(same, (std::array{3.0f, -4.0f}));
}

TEST(TransformTable, SetUpHolds256IdentitiesInADataTextureOfOneRow) {
  Table table(false);
  EXPECT_EQ(table.buffers.transforms.size(), 256u);
  EXPECT_EQ(table.buffers.transform_capacity, 256u);
  EXPECT_FALSE(table.buffers.transforms_dirty);
  ASSERT_TRUE(table.buffers.resources.texture);
  EXPECT_EQ(table.buffers.resources.texture->format(), gpu::TextureFormat::rgba32float);
  const auto& write = table.device.writes().back();
  EXPECT_EQ(write.label, "sdf-transform-tex");
  // 2048 texels of 16 bytes each, which is room for 1024 records in a row.
  EXPECT_EQ(write.layout.bytes_per_row, 32768u);
  // Record 1 is texels 2 and 3: offset (0, 0), scale (1, 1), then rotation, padding and pivot all 0.
  float texels[8];
  // Record 1 starts at byte 32, after the two texels of record 0.
  std::memcpy(texels, write.data.data() + 32, 32);
  EXPECT_THAT(texels, ::testing::ElementsAre(0, 0, 1, 1, 0, 0, 0, 0));
}

// The rows expected are the records divided by 1024, rounded up, and at least 1.
struct RowCase {
  std::size_t records;
  std::uint32_t rows;
};

class DataTextureRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(DataTextureRows, RecordsTakeTwoTexelsEach) {
  gpu::null::NullDevice device;
  auto layout = device.create_bind_group_layout(
      {"l", {{.binding = 0, .visibility = gpu::ShaderStage::vertex, .type = gpu::BindingType::texture,
              .sample_type = gpu::TextureSampleType::float_unfilterable}}});
  std::vector<ElementTransform> records(GetParam().records);
  auto made = create_transform_resources(device, *device.queue(), true, *layout, vector_transform_labels, records);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->texture->width(), 2048u);
  EXPECT_EQ(made->texture->height(), GetParam().rows);
  EXPECT_EQ(made->texture->label(), "vector-text-transform-tex");
  EXPECT_EQ(made->bind_group->label(), "vector-text-transform-bind-group");
  // The upload covers whole rows, so the data is padded past the last record: one record still
  // writes 32768 bytes.
  EXPECT_EQ(device.writes().back().data.size(), std::size_t{GetParam().rows} * 32768u);
}

// An empty table still gets one row. 1024 records fill a row exactly, and 1025 need 2050 texels
// and so a second one.
INSTANTIATE_TEST_SUITE_P(Counts, DataTextureRows,
                         ::testing::Values(RowCase{0, 1}, RowCase{1, 1}, RowCase{1024, 1}, RowCase{1025, 2}));

TEST(TransformTable, DataTextureUploadWritesInPlaceUntilTheRowsRunOut) {
  Table table(false);
  const auto first = table.buffers.resources.texture;
  ASSERT_TRUE(table.resize_and_upload(1000));
  // 1000 records take 2000 of the row's 2048 texels, so the texture from set-up is kept.
  EXPECT_EQ(table.device.count_calls("create_texture"), 0u);
  EXPECT_EQ(table.buffers.resources.texture, first);
  // For a texture the capacity follows the record count; it is not rounded to a power of two as
  // for the storage buffer.
  EXPECT_EQ(table.buffers.transform_capacity, 1000u);

  ASSERT_TRUE(table.resize_and_upload(1025));
  EXPECT_EQ(table.device.count_calls("create_texture sdf-transform-tex 2048x2x1"), 1u);
  // A bind group refers to one particular texture, so a new texture needs a new group.
  EXPECT_EQ(table.device.count_calls("create_bind_group sdf-transform-bind-group"), 1u);
  EXPECT_NE(table.buffers.resources.texture, first);
}

TEST(TransformTable, InPlaceUploadWritesTheRecordsAndZeroesWhatWasFreed) {
  Table table(false);
  ASSERT_TRUE(table.resize_and_upload(1500));  // two rows: a new texture
  // Record 1099 is the last one that survives the cut to 1100, so it shows where the copied part
  // ends.
  table.buffers.transforms[1099].offset[0] = 9.0f;
  ASSERT_TRUE(table.resize_and_upload(1100));
  EXPECT_EQ(table.device.count_calls("create_texture"), 0u);
  const auto& writes = table.device.writes();
  // One write covers a rectangle, so a full row and a partial row can't share one. 1100 records
  // are 2200 texels: 2048 + 152.
  ASSERT_EQ(writes.size(), 3u);
  // Row 0 whole, the first 152 texels of row 1, then zeros over the 800 texels records 1100 to 1499 held.
  EXPECT_EQ(writes[0].size, (gpu::Extent3d{2048, 1, 1}));
  EXPECT_EQ(writes[1].size, (gpu::Extent3d{152, 1, 1}));
  float last_offset = 0.0f;
  std::memcpy(&last_offset, writes[1].data.data() + 150 * 16, 4);  // record 1099 is texels 2198 and 2199
  EXPECT_EQ(last_offset, 9.0f);
  // The texture held 3000 texels and the table now fills 2200, which leaves 800 to clear.
  EXPECT_EQ(writes[2].size, (gpu::Extent3d{800, 1, 1}));
  EXPECT_TRUE(std::all_of(writes[2].data.begin(), writes[2].data.end(), [](std::byte b) { return b == std::byte{0}; }));
}

TEST(TransformTable, StorageBufferGrowsByPowersOfTwoAndNeverShrinks) {
  Table table(true);
  ASSERT_TRUE(table.buffers.resources.buffer);
  EXPECT_EQ(table.buffers.resources.buffer->size(), 256u * 32u);

  ASSERT_TRUE(table.resize_and_upload(200));  // fits: one write, nothing made
  EXPECT_EQ(table.device.count_calls("create_buffer"), 0u);
  // 200 records x 32 bytes: the records in use are written, not the buffer's whole capacity of
  // 256.
  EXPECT_EQ(table.device.count_calls("write_buffer sdf-transform-buffer offset=0 size=6400"), 1u);

  const auto first_group = table.buffers.resources.bind_group;
  ASSERT_TRUE(table.resize_and_upload(257));
  // 257 is one past the capacity, which therefore goes to the next power of two: 512 x 32 = 16384
  // bytes.
  EXPECT_EQ(table.buffers.transform_capacity, 512u);
  EXPECT_EQ(table.buffers.resources.buffer->size(), 16384u);
  // The old group still points at the smaller buffer, so it must be replaced together with it.
  EXPECT_NE(table.buffers.resources.bind_group, first_group);
  EXPECT_EQ(table.device.count_calls("create_bind_group sdf-transform-bind-group"), 1u);

  ASSERT_TRUE(table.resize_and_upload(557));
  EXPECT_EQ(table.buffers.transform_capacity, 1024u);
  ASSERT_TRUE(table.resize_and_upload(3));
  // A table cut to 3 records keeps the larger buffer, so growing again up to 1024 needs no new
  // one.
  EXPECT_EQ(table.buffers.transform_capacity, 1024u);
  EXPECT_EQ(table.buffers.resources.buffer->size(), 1024u * 32u);
}

TEST(TransformTable, GrownCapacity) {
  // The result is the smallest power of two that holds the records, but not less than 256.
  EXPECT_EQ(grown_transform_capacity(0), 256u);
  EXPECT_EQ(grown_transform_capacity(300), 512u);
  EXPECT_EQ(grown_transform_capacity(1025), 2048u);
}

TEST(TransformSlots, AnElementMidDragKeepsItsRecordAtItsNewSlot) {
  TransformBuffers buffers;
  const core::Entity a{1, 1}, b{2, 1}, c{3, 1};
  const core::Entity first[] = {a, b, c};
  assign_transform_slots(buffers, first);
  // Three entities and the identity in slot 0, so numbering starts at 1 and c, listed third, gets
  // slot 3.
  ASSERT_EQ(buffers.transforms.size(), 4u);
  EXPECT_EQ(buffers.transform_slots.at(c), 3u);
  ElementTransform drag;
  drag.offset[0] = 40.0f;
  drag.rotation = 0.5f;
  drag._pad1 = 7.0f;  // never reaches the table
  ASSERT_TRUE(write_element_transform(buffers, c, drag));
  // Cleared by hand, so that the flag seen below can come only from the new numbering.
  buffers.transforms_dirty = false;

  const core::Entity second[] = {c, b, c};  // a is gone; c listed twice keeps its first slot
  assign_transform_slots(buffers, second);
  EXPECT_TRUE(buffers.transforms_dirty);
  // The identity, c and b: the repeated c takes no slot of its own.
  ASSERT_EQ(buffers.transforms.size(), 3u);
  EXPECT_EQ(buffers.transform_slots.at(c), 1u);
  EXPECT_FALSE(buffers.transform_slots.contains(a));
  // The table the other way round, slot 0 holding no entity.
  EXPECT_EQ(buffers.slot_entities, (std::vector<core::Entity>{core::Entity{0, 0}, c, b}));
  // The record moved from slot 3 to slot 1 with its entity. If it stayed behind, a dragged text
  // would jump when the list is rebuilt.
  EXPECT_EQ(buffers.transforms[1].offset[0], 40.0f);
  EXPECT_EQ(buffers.transforms[1].rotation, 0.5f);
  EXPECT_EQ(buffers.transforms[1]._pad1, 0.0f);
  EXPECT_EQ(buffers.transforms[0], ElementTransform{});
  EXPECT_EQ(buffers.transforms[2], ElementTransform{});
  // An entity without a slot is refused and reported as false, not given a slot.
  EXPECT_FALSE(write_element_transform(buffers, a, drag));
}

TEST(TransformSlots, AppendedSlotsFollowThoseInUseAndLeaveThemAlone) {
  TransformBuffers buffers;
  const core::Entity a{1, 1}, b{2, 1}, c{3, 1}, d{4, 1};
  const core::Entity first[] = {a, b};
  assign_transform_slots(buffers, first);
  ElementTransform moved;
  moved.offset[0] = 12.0f;
  ASSERT_TRUE(write_element_transform(buffers, b, moved));
  buffers.transforms_dirty = false;

  const core::Entity more[] = {c, b, d, c};
  // a and b hold slots 1 and 2, so c gets 3 and d gets 4; b is known and the second c is a repeat.
  // The return value is the first new slot, a start that update_transform_rows can take.
  EXPECT_EQ(append_transform_slots(buffers, more), 3u);
  EXPECT_EQ(buffers.slot_entities, (std::vector<core::Entity>{core::Entity{0, 0}, a, b, c, d}));
  EXPECT_EQ(buffers.transform_slots.at(a), 1u);
  EXPECT_EQ(buffers.transform_slots.at(b), 2u);
  EXPECT_EQ(buffers.transform_slots.at(d), 4u);
  ASSERT_EQ(buffers.transforms.size(), 5u);
  EXPECT_EQ(buffers.transforms[2].offset[0], 12.0f);
  EXPECT_EQ(buffers.transforms[3], ElementTransform{});
  // Appending leaves the flag alone, because the records already uploaded have not changed.
  EXPECT_FALSE(buffers.transforms_dirty);
  // Nothing new: the first new slot is the table's size.
  const core::Entity known[] = {a, d};
  // Slots from 5 on are an empty range in a table of 5, so there is nothing to upload.
  EXPECT_EQ(append_transform_slots(buffers, known), 5u);
  EXPECT_EQ(buffers.transforms.size(), 5u);
}

TEST(TransformSlots, AppendingToATableNeverNumberedStartsAtSlotOne) {
  Table table(true);  // 256 identities, no slots given yet
  const core::Entity a{7, 1};
  const core::Entity list[] = {a};
  EXPECT_EQ(append_transform_slots(table.buffers, list), 1u);
  EXPECT_EQ(table.buffers.transform_slots.at(a), 1u);
  EXPECT_EQ(table.buffers.slot_entities, (std::vector<core::Entity>{core::Entity{0, 0}, a}));
  // The 256 identities from set-up are not slots in use: the table is cut to the identity and a,
  // and a does not land at slot 256.
  EXPECT_EQ(table.buffers.transforms.size(), 2u);
}

TEST(TransformTable, RowsFromASlotAreWrittenAloneWhileTheTableHoldsThem) {
  {
    SCOPED_TRACE("storage buffer");
    Table table(true);
    ASSERT_TRUE(table.resize_and_upload(200));
    table.buffers.transforms.resize(210);
    table.buffers.transforms[205].offset[0] = 3.0f;
    table.device.clear();
    ASSERT_TRUE(update_transform_rows(table.buffers, table.device, *table.device.queue(), 200));
    ASSERT_EQ(table.device.writes().size(), 1u);
    const auto& write = table.device.writes()[0];
    // The write starts at record 200 and carries the 10 new records; record 205 is the sixth of
    // them, at byte 5 x 32.
    EXPECT_EQ(write.offset, 200u * 32u);
    ASSERT_EQ(write.data.size(), 10u * 32u);
    float offset = 0.0f;
    std::memcpy(&offset, write.data.data() + 5 * 32, 4);
    EXPECT_EQ(offset, 3.0f);
    // Past the buffer's capacity it grows and takes the whole table.
    table.buffers.transforms.resize(300);
    table.device.clear();
    ASSERT_TRUE(update_transform_rows(table.buffers, table.device, *table.device.queue(), 210));
    EXPECT_EQ(table.buffers.transform_capacity, 512u);
    // A grown buffer starts without the old records, so the start slot of 210 is ignored and all
    // 300 x 32 = 9600 bytes are written.
    EXPECT_EQ(table.device.count_calls("write_buffer sdf-transform-buffer offset=0 size=9600"), 1u);
  }
  {
    SCOPED_TRACE("data texture");
    Table table(false);
    ASSERT_TRUE(table.resize_and_upload(1000));
    table.buffers.transforms.resize(1010);
    table.device.clear();
    ASSERT_TRUE(update_transform_rows(table.buffers, table.device, *table.device.queue(), 1000));
    ASSERT_EQ(table.device.writes().size(), 1u);
    // Ten new records of two texels each, in the row that already holds the first 2000 texels.
    EXPECT_EQ(table.device.writes()[0].size, (gpu::Extent3d{20, 1, 1}));
    EXPECT_EQ(table.buffers.texture_records, 1010u);
    // Rows run out: a new texture with every record.
    table.buffers.transforms.resize(1030);
    table.device.clear();
    ASSERT_TRUE(update_transform_rows(table.buffers, table.device, *table.device.queue(), 1010));
    // 1030 records are 2060 texels, 12 more than one row has.
    EXPECT_EQ(table.device.count_calls("create_texture sdf-transform-tex 2048x2x1"), 1u);
    EXPECT_EQ(table.buffers.texture_records, 1030u);
  }
  {
    SCOPED_TRACE("a texture holding records past the table is brought up to date whole");
    Table table(false);  // 256 records in the texture
    table.buffers.transforms.resize(3);
    table.device.clear();
    // Writing from slot 2 alone would leave old records after the table's end, so the start is
    // ignored here as well.
    ASSERT_TRUE(update_transform_rows(table.buffers, table.device, *table.device.queue(), 2));
    const auto& writes = table.device.writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].size, (gpu::Extent3d{6, 1, 1}));
    // 256 - 3 = 253 old records x 2 texels = 506.
    EXPECT_EQ(writes[1].size, (gpu::Extent3d{506, 1, 1}));  // zeros over records 3 to 255
    EXPECT_EQ(table.buffers.texture_records, 3u);
  }
}

}  // namespace
