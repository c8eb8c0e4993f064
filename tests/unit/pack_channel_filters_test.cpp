// The delta, RGB and audio filters end to end: our delta, RGB and audio programs interpreted give
// what the native filters give (which is what lets the decoder run them natively), each packing
// transform is undone by its program, the headers and estimates pick the right filter, and
// tables, WAV and BMP files go through zub's path intact and smaller, solid groups included.
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filter_programs.h"
#include "pack/audio_code.h"
#include "pack/delta_code.h"
#include "pack/filter_choice.h"
#include "pack/filter_stage.h"
#include "pack/image_code.h"
#include "support/generated_data.h"
#include "support/media_data.h"
#include "support/packed_archive.h"
#include "support/scratch_folder.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace {

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct FilterRun {
  std::string block;
  uint32_t r0 = 0;
  uint32_t r1 = 0;
  uint32_t run_count = 0;
  std::string kept = std::string();  // globals a run before left behind (after the header), or none
  uint8_t stale = 0;  // what VM memory holds outside the block before the run
};

class PackChannelFilters : public ScratchFolder {
 protected:
  // Runs a compiled program on the block as the decoder does (globals kept by the program's
  // runs before carry over) and returns the output block.
  std::string run(VmProgram& program, const FilterRun& r, ByteBuffer* kept = nullptr) {
    vm.ensure_memory();
    memset(vm.memory, r.stale, FilterVM::MEMORY_SIZE);
    const uint32_t length = static_cast<uint32_t>(r.block.size());
    memcpy(vm.memory, r.block.data(), length < FilterVM::MEMORY_SIZE ? length : FilterVM::MEMORY_SIZE);
    memset(program.start_regs, 0, sizeof program.start_regs);
    program.start_regs[0] = r.r0;
    program.start_regs[1] = r.r1;
    program.start_regs[3] = FilterVM::GLOBAL_AREA;
    program.start_regs[4] = length;
    program.start_regs[5] = r.run_count;
    const size_t kept_size = kept != nullptr ? kept->length() : 0;
    program.globals.resize(kept_size > FilterVM::GLOBAL_HEADER_SIZE ? kept_size : FilterVM::GLOBAL_HEADER_SIZE);
    memset(program.globals.data(), 0, FilterVM::GLOBAL_HEADER_SIZE);
    if (kept_size > FilterVM::GLOBAL_HEADER_SIZE) {
      memcpy(program.globals.data() + FilterVM::GLOBAL_HEADER_SIZE, kept->data() + FilterVM::GLOBAL_HEADER_SIZE,
             kept_size - FilterVM::GLOBAL_HEADER_SIZE);
    }
    memcpy(program.globals.data(), program.start_regs, sizeof program.start_regs);
    memcpy(program.globals.data() + FilterVM::GLOBAL_BLOCK_LENGTH, &length, 4);
    memcpy(program.globals.data() + FilterVM::GLOBAL_RUN_COUNT, &r.run_count, 4);
    vm.run_filter(program);
    if (kept != nullptr) {
      kept->resize(program.globals.length());
      if (program.globals.length() > 0) memcpy(kept->data(), program.globals.data(), program.globals.length());
    }
    return std::string(reinterpret_cast<char*>(program.output), program.output_size);
  }

  // Returns whether the program runs natively.
  bool compile(const uint8_t* code, uint32_t length, VmProgram& program, bool native) {
    vm.native_programs = native;
    vm.compile_program(code, length, program);
    vm.native_programs = true;
    return program.code[0].opcode == VM_BUILTIN;
  }

  FilterVM vm;
};

// Blocks of every shape the tests feed the programs: random bytes and real layouts, at the
// edge lengths, with sane and odd registers.
std::vector<FilterRun> delta_runs() {
  std::vector<FilterRun> runs;
  const uint32_t lengths[] = {0, 1, 2, 3, 7, 100, 4096, 0x1DFFF, 0x1E000, 0x1E001};
  const uint32_t channels[] = {0, 1, 2, 3, 4, 7, 16, 100, 0x1DFFF, 0x80000000u, 0xFFFFFFFFu};
  uint32_t seed = 1;
  for (uint32_t length : lengths) {
    for (uint32_t c : channels) runs.push_back({test_data::random_bytes(length, seed++), c});
  }
  runs.push_back({media_data::table(5000, 1), 16});
  runs.push_back({media_data::table(5000, 2).substr(3, 0x13001), 5});
  return runs;
}

std::vector<FilterRun> rgb_runs() {
  std::vector<FilterRun> runs;
  const uint32_t lengths[] = {0, 1, 2, 3, 5, 6, 100, 3000, 0x1DFFF, 0x1E000};
  const uint32_t widths[] = {0, 1, 2, 3, 6, 7, 300, 0x1DFFF, 0x80000000u, 0xFFFFFFFFu};
  const uint32_t reds[] = {0, 1, 2, 7, 0x7FFFFFFF, 0x80000000u};
  uint32_t seed = 100;
  for (uint32_t length : lengths) {
    for (uint32_t width : widths) {
      // Long blocks are slow to interpret: one position of the first pixel for them.
      for (uint32_t red : reds) {
        if (length < 0x1000 || red == 2) runs.push_back({test_data::random_bytes(length, seed++), width + 3, red});
      }
    }
  }
  const std::string image = media_data::bmp(200, 150, 3);
  runs.push_back({image.substr(54, 600 * 150), 603, 0});
  runs.push_back({image.substr(54, 600 * 150), 603, 2});
  return runs;
}

// Audio: the history comes from the globals a run before kept (after a first run) and stale
// memory sits where the first samples' predictions read past it.
std::vector<FilterRun> audio_runs() {
  std::vector<FilterRun> runs;
  const uint32_t lengths[] = {0, 1, 2, 3, 7, 100, 4097, 0x1DEFF, 0x1DF00, 0x1DF01};
  const uint32_t channels[] = {0, 1, 2, 3, 8, 9, 0x80000001u};
  uint32_t seed = 300;
  for (uint32_t length : lengths) {
    for (uint32_t c : channels) {
      for (uint32_t run_count : {0u, 3u}) {
        runs.push_back({test_data::random_bytes(length, seed++), c, 0, run_count,
                        test_data::random_bytes(40, seed++), static_cast<uint8_t>(seed)});
      }
    }
  }
  for (uint32_t c : {1u, 2u, 6u}) {
    const std::string samples = media_data::wav(c, 0x1DF00 / (2 * c) + 1, c).substr(44);
    const uint32_t length = 0x1DEFF / (2 * c) * (2 * c);
    std::string packed(length, '\0');
    AudioHistory history;
    encode_audio_block(bytes(samples), length, c, history, reinterpret_cast<uint8_t*>(&packed[0]));
    runs.push_back({packed, c});
  }
  return runs;
}

// Audio's native filter repeats the program's memory writes too: the whole of VM memory and
// the globals kept for the next run must come out alike.
TEST_F(PackChannelFilters, OurProgramsMatchTheNativeFilters) {
  struct Case {
    const uint8_t* code;
    uint32_t length;
    StandardFilter filter;
    std::vector<FilterRun> runs;
    bool same_memory;
  } cases[] = {
      {FILTER_PROGRAM_DELTA, FILTER_PROGRAM_DELTA_LENGTH, FILTER_DELTA, delta_runs(), false},
      {FILTER_PROGRAM_RGB, FILTER_PROGRAM_RGB_LENGTH, FILTER_RGB, rgb_runs(), false},
      {FILTER_PROGRAM_AUDIO16, FILTER_PROGRAM_AUDIO16_LENGTH, FILTER_AUDIO16, audio_runs(), true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "filter " << c.filter);
    VmProgram native, interpreted;
    ASSERT_TRUE(compile(c.code, c.length, native, true));
    EXPECT_EQ(native.code[0].op[0].value, c.filter);
    ASSERT_FALSE(compile(c.code, c.length, interpreted, false));
    size_t changed = 0;
    for (const FilterRun& r : c.runs) {
      SCOPED_TRACE(testing::Message() << r.block.size() << " bytes, r0 " << r.r0 << ", r1 " << r.r1 << ", run "
                                      << r.run_count);
      ByteBuffer native_kept, interpreted_kept;
      for (ByteBuffer* kept : {&native_kept, &interpreted_kept}) {
        kept->resize(FilterVM::GLOBAL_HEADER_SIZE + r.kept.size());
        if (!r.kept.empty()) memcpy(kept->data() + FilterVM::GLOBAL_HEADER_SIZE, r.kept.data(), r.kept.size());
      }
      const std::string a = run(native, r, &native_kept);
      const uint32_t native_pos = vm.read_word(FilterVM::GLOBAL_AREA + FilterVM::GLOBAL_BLOCK_POS);
      const std::string native_memory(reinterpret_cast<char*>(vm.memory), FilterVM::MEMORY_SIZE);
      const std::string b = run(interpreted, r, &interpreted_kept);
      ASSERT_EQ(vm.read_word(FilterVM::GLOBAL_AREA + FilterVM::GLOBAL_BLOCK_POS), native_pos);
      ASSERT_EQ(a.size(), b.size());
      ASSERT_TRUE(a == b);
      ASSERT_EQ(native_kept.length(), interpreted_kept.length());
      ASSERT_EQ(memcmp(native_kept.data(), interpreted_kept.data(), native_kept.length()), 0);
      if (c.same_memory) {
        ASSERT_TRUE(native_memory == std::string(reinterpret_cast<char*>(vm.memory), FilterVM::MEMORY_SIZE));
      }
      if (!a.empty() && a != r.block.substr(0, a.size())) changed++;
    }
    EXPECT_GT(changed, c.runs.size() / 4);
  }
}

TEST_F(PackChannelFilters, EachProgramUndoesItsPackingTransform) {
  VmProgram delta, rgb, audio;
  compile(FILTER_PROGRAM_DELTA, FILTER_PROGRAM_DELTA_LENGTH, delta, false);
  compile(FILTER_PROGRAM_RGB, FILTER_PROGRAM_RGB_LENGTH, rgb, false);
  compile(FILTER_PROGRAM_AUDIO16, FILTER_PROGRAM_AUDIO16_LENGTH, audio, false);

  const std::string table = media_data::table(7000, 4);
  for (uint32_t channels : {1u, 3u, 16u, 32u}) {
    const std::string block = table.substr(0, 0x1C000 / channels * channels);
    std::string packed(block.size(), '\0');
    encode_delta_block(bytes(block), static_cast<uint32_t>(block.size()), channels, reinterpret_cast<uint8_t*>(&packed[0]));
    EXPECT_TRUE(run(delta, {packed, channels}) == block) << channels << " channels";
  }

  for (uint32_t width : {4u, 200u, 1000u}) {
    const std::string image = media_data::bmp(width, 40, width);
    const uint32_t stride = width * 3;  // widths whose rows need no padding
    const std::string block = image.substr(54);
    std::string packed(block.size(), '\0');
    encode_rgb_block(bytes(block), static_cast<uint32_t>(block.size()), stride, reinterpret_cast<uint8_t*>(&packed[0]));
    EXPECT_TRUE(run(rgb, {packed, stride + 3}) == block) << "width " << width;
  }

  // Consecutive blocks of one stream: the program keeps the last frames in its globals, which
  // the packing side follows; the first run starts from silence.
  for (uint32_t channels : {1u, 2u, 5u, 8u}) {
    SCOPED_TRACE(testing::Message() << channels << " channels");
    const std::string samples = media_data::wav(channels, 9000, channels).substr(44);
    AudioHistory history;
    ByteBuffer kept;
    const uint32_t frame = 2 * channels;
    uint32_t at = 0, run_count = 0;
    for (uint32_t length : {frame * 3000, frame, frame * 4000, frame * 5, frame * 1994}) {
      const std::string block = samples.substr(at, length);
      std::string packed(length, '\0');
      encode_audio_block(bytes(block), length, channels, history, reinterpret_cast<uint8_t*>(&packed[0]));
      ASSERT_TRUE(run(audio, {packed, channels, 0, run_count++}, &kept) == block) << "block at " << at;
      at += length;
    }
  }
}

TEST_F(PackChannelFilters, FilterChoiceFollowsHeadersAndEstimates) {
  std::string wav = media_data::wav(2, 30000, 1);
  std::string wav8 = wav;
  wav8[34] = 8;  // 8-bit samples
  std::string bmp = media_data::bmp(120, 100, 1);
  std::string padded_bmp = media_data::bmp(101, 100, 1);  // rows of 304 bytes
  std::string bmp32 = bmp;
  bmp32[28] = 32;
  const std::string table = media_data::table(20000, 1);
  struct Case {
    const char* what;
    std::string data;
    FilterKind kind;
    uint64_t start, end;
    uint32_t parameter;
  } cases[] = {
      {"wav", wav, FILTER_KIND_AUDIO, 44, wav.size(), 2},
      {"8-bit wav", wav8, FILTER_KIND_DELTA, 0, wav8.size(), 4},
      {"bmp", bmp, FILTER_KIND_RGB, 54, bmp.size(), 360},
      {"padded bmp", padded_bmp, FILTER_KIND_DELTA, 54, padded_bmp.size(), 304},
      {"32-bit bmp", bmp32, FILTER_KIND_DELTA, 0, bmp32.size(), 3},
      {"table", table, FILTER_KIND_DELTA, 0, table.size(), 16},
      {"text", test_data::text(200000, 1), FILTER_KIND_NONE, 0, 0, 0},
      {"noise", test_data::random_bytes(200000, 1), FILTER_KIND_NONE, 0, 0, 0},
      {"short table", table.substr(0, 3000), FILTER_KIND_NONE, 0, 0, 0},
  };
  FilterChoice choice;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t head = c.data.size() < FILTER_CHOICE_HEAD ? c.data.size() : FILTER_CHOICE_HEAD;
    const FilterPlan plan = choice.choose(bytes(c.data), head, c.data.size());
    EXPECT_EQ(plan.kind, c.kind);
    if (plan.kind == FILTER_KIND_NONE) continue;
    EXPECT_EQ(plan.start, c.start);
    EXPECT_EQ(plan.end, c.end);
    EXPECT_EQ(plan.parameter, c.parameter);
  }
}

TEST_F(PackChannelFilters, TablesAudioAndImagesRoundTripSmaller) {
  const std::vector<std::string> entries = {
      media_data::table(20000, 7),    // 320,000 bytes of records
      media_data::wav(2, 100000, 7),  // 400,000 bytes of stereo
      media_data::bmp(400, 200, 7),   // rows of 1,200 bytes
      media_data::wav(1, 50000, 8),
      test_data::text(50000, 7),      // no filter
      media_data::bmp(301, 200, 7),   // padded rows: delta
  };
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "not solid");
    const PackedArchiveResult plain = write_packed_archive(name("plain"), entries, 3, solid);
    PackedArchiveResult plain_read;
    read_packed_archive(name("plain"), &plain_read);
    LzEncoder encoder(3);
    FilterStage filters(encoder);
    const PackedArchiveResult filtered = write_packed_archive(name("filtered"), entries, 3, solid, false, &encoder, &filters);
    PackedArchiveResult filtered_read;
    EXPECT_EQ(read_packed_archive(name("filtered"), &filtered_read), entries);
    EXPECT_GE(filters.filtered_blocks(FILTER_KIND_DELTA), 4u);
    EXPECT_GE(filters.filtered_blocks(FILTER_KIND_AUDIO), 4u);
    EXPECT_GE(filters.filtered_blocks(FILTER_KIND_RGB), 1u);
    EXPECT_LT(filtered.archive_size, plain.archive_size);
    if (solid) {
      // Each program once; the second WAV file continues from the first one's last frames.
      EXPECT_EQ(filters.programs_sent(), 3u);
    } else {
      ASSERT_EQ(filtered_read.packed_sizes.size(), entries.size());
      for (size_t i : {0, 1, 2, 3, 5}) EXPECT_LT(filtered_read.packed_sizes[i], plain_read.packed_sizes[i]) << "entry " << i;
    }
  }
}

// With two threads the block writer codes a round of segments while the next round is parsed:
// the filter records of those segments must still go in before their tokens, the same as on one.
TEST_F(PackChannelFilters, FilteredStreamsAreTheSameOnOneOrTwoThreads) {
  const std::vector<std::string> entries = {
      media_data::table(20000, 9),    // 320,000 bytes of records
      media_data::wav(2, 350000, 9),  // three segments of stereo
      media_data::bmp(400, 200, 9),
      test_data::text(50000, 9),
  };
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "not solid");
    std::string archives[2];
    for (int threads : {1, 2}) {
      LzEncoder encoder(1);
      encoder.set_threads(threads);
      FilterStage filters(encoder);
      write_packed_archive(name("t"), entries, 1, solid, false, &encoder, &filters);
      EXPECT_EQ(read_packed_archive(name("t")), entries);
      EXPECT_GE(filters.filtered_blocks(FILTER_KIND_AUDIO), 3u);
      archives[threads - 1] = contents("t");
    }
    EXPECT_TRUE(archives[0] == archives[1]);
  }
}

TEST_F(PackChannelFilters, BlocksTooSmallToEarnTheirRecordStayUnfiltered) {
  // A few hundred bytes of samples or pixels save less than the program would cost.
  const std::vector<std::string> entries = {media_data::bmp(8, 8, 1), media_data::wav(2, 64, 1), media_data::bmp(200, 100, 1)};
  LzEncoder encoder(3);
  FilterStage filters(encoder);
  write_packed_archive(name("small"), entries, 3, true, false, &encoder, &filters);
  EXPECT_EQ(read_packed_archive(name("small")), entries);
  EXPECT_EQ(filters.filtered_blocks(FILTER_KIND_AUDIO), 0u);
  EXPECT_EQ(filters.filtered_blocks(FILTER_KIND_RGB), 1u);  // only the large image
}

}  // namespace
