// PPM blocks in the LzDecoder: the block header cases (reset, no heap, order 1, escape value),
// streams that switch between LZ and PPM blocks both ways inside an entry, the control codes,
// and damaged streams and damaged model memory, which end the entry without leaving the heap.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pack/ppm_block_encoder.h"
#include "pack/ppm_encoder.h"
#include "support/entry_decoding.h"
#include "support/generated_data.h"
#include "support/lz_stream_writer.h"
#include "support/ppm_streams.h"
#include "unpack/lz_decoder.h"

namespace {

using test_data::text;
using test_stream::ppm_entry;

using UnpackPpmDecoder = EntryDecoding;

TEST_F(UnpackPpmDecoder, HeaderOrderAndMemory) {
  struct Case {
    int order;
    uint32_t megabytes;
    uint8_t flags;
  };
  // Order codes 0..15 are orders 1..16, 16..31 orders 19..64 in steps of 3.
  const Case cases[] = {{6, 10, 0xA5}, {64, 1, 0xBF}, {2, 1, 0xA1}, {16, 3, 0xAF}, {19, 1, 0xB0}, {22, 2, 0xB1}};
  const std::string data = text(5000, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    PpmBlockEncoder encoder(test_stream::ppm_settings(c.order, c.megabytes));
    const std::string packed = ppm_entry(encoder, data, false);
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(packed[0]), c.flags);
    EXPECT_EQ(static_cast<uint8_t>(packed[1]), c.megabytes - 1);
    EXPECT_EQ(decode(packed, static_cast<int64_t>(data.size())), data);
    EXPECT_EQ(decoder->ppm.order(), c.order);
    EXPECT_EQ(decoder->ppm.allocator.heap_size, c.megabytes << 20);
  }
}

TEST_F(UnpackPpmDecoder, ContinuationNeedsAModelAndOrderOneFreesIt) {
  const std::string first = text(3000, 2);
  const std::string second = text(3000, 3);
  PpmBlockEncoder encoder(test_stream::ppm_settings(5, 1));
  const std::string reset_entry = ppm_entry(encoder, first, false);
  const std::string continued = ppm_entry(encoder, second, true);
  ASSERT_EQ(static_cast<uint8_t>(continued[0]) & 0x20, 0);

  // No model yet: a header without the reset bit fails.
  EXPECT_EQ(decode(continued, 3000, true), "");
  EXPECT_EQ(decode(reset_entry, 3000), first);
  EXPECT_EQ(decode(continued, 3000, true), second);

  // Order code 0 with the reset bit frees the heap and fails, and so does the next header
  // without the reset bit.
  EXPECT_EQ(decode(std::string("\xA0\x00\x00\x00\x00\x00", 6), 10), "");
  EXPECT_EQ(decoder->ppm.allocator.heap, nullptr);
  EXPECT_FALSE(decoder->ppm.has_context());
  EXPECT_EQ(decode(continued, 3000, true), "");
  // A reset header starts again.
  EXPECT_EQ(decode(reset_entry, 3000), first);
}

TEST_F(UnpackPpmDecoder, EscapeValueHoldsForTheSolidGroup) {
  std::string twos;  // byte 2 is common: another escape value is chosen
  for (int i = 0; i < 4000; i++) twos += static_cast<char>(i % 2 == 0 ? 2 : 'a' + i % 5);
  PpmBlockEncoder encoder(test_stream::ppm_settings(4, 1));
  const std::string a = ppm_entry(encoder, twos, false);
  ASSERT_NE(static_cast<uint8_t>(a[0]) & 0x40, 0);
  EXPECT_EQ(static_cast<uint8_t>(a[2]), encoder.escape_value());
  const std::string b = ppm_entry(encoder, twos.substr(7), true);
  EXPECT_EQ(static_cast<uint8_t>(b[0]) & 0x40, 0);  // not repeated: the decoder keeps it
  const std::string c = text(2000, 4);
  PpmBlockEncoder plain(test_stream::ppm_settings(4, 1));
  const std::string fresh = ppm_entry(plain, c, false);

  EXPECT_EQ(decode(a, 4000), twos);
  EXPECT_EQ(decoder->ppm_escape, encoder.escape_value());
  EXPECT_EQ(decode(b, 3993, true), twos.substr(7));
  // A non-solid entry starts again with escape value 2.
  EXPECT_EQ(decode(fresh, 2000), c);
  EXPECT_EQ(decoder->ppm_escape, 2u);
}

// LZ to PPM after symbol 256, PPM back to LZ after escape + 0, with an LZ match that reaches
// into bytes the PPM block produced, and a PPM block that continues the model.
TEST_F(UnpackPpmDecoder, BlocksSwitchBothWays) {
  test_stream::StreamWriter writer;
  PpmBlockEncoder ppm(test_stream::ppm_settings(8, 1));
  auto append_ppm = [&](const std::string& data, bool reset) {
    writer.symbol(test_stream::MAIN_TABLE, lz::SYMBOL_END_OF_BLOCK);
    writer.bits.write(1, 1);
    writer.bits.align();
    ppm.begin_block(reset);
    ppm.write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    ppm.end_block_for_next_header();
    for (size_t i = 0; i < ppm.output_size(); i++) writer.bits.write(ppm.output_data()[i], 8);
    ppm.take_output();
    writer.expected += data;
    writer.default_table_header();
  };
  writer.default_table_header();
  writer.literals("an LZ block first; ");
  const std::string part1 = text(20000, 5);
  append_ppm(part1, true);
  writer.literals("LZ again, ");
  writer.match(40, 20000);  // back into the PPM output
  const std::string part2 = text(10000, 6) + std::string(1000, 'z');
  append_ppm(part2, false);
  writer.literals("the end");
  writer.end_entry();
  EXPECT_EQ(decode(writer.take_entry(), static_cast<int64_t>(writer.expected.size())), writer.expected);
  EXPECT_EQ(decoder->block_kind, LZ_BLOCK);
  EXPECT_EQ(ppm.model().restart_count, 1u);
}

// Hand-coded control codes: escape + 1 is the escape value, escape + 5 a run, escape + 4 a match
// of 32 bytes or more, any other code the escape value with the code dropped.
TEST_F(UnpackPpmDecoder, ControlCodes) {
  test_stream::HandCodedPpm coder;
  const uint32_t symbols[] = {'A', 2, 5, 7,                // run of 11 more 'A'
                              'b', 'c', 2, 1,              // the escape value itself
                              2, 4, 0, 0, 0, 0,            // 32 bytes from distance 2
                              2, 9, 'x',                   // unknown code: escape value, 9 dropped
                              2, 2};                       // end
  for (uint32_t s : symbols) coder.code(s);
  const std::string packed = coder.finish();
  std::string want = std::string(12, 'A') + "bc\x02";
  for (int i = 0; i < 32; i++) want += want[want.size() - 2];
  want += "\x02x";
  EXPECT_EQ(decode(packed, static_cast<int64_t>(want.size())), want);
}

// Damaged and cut streams end the entry: no crash, nothing outside the heap (the sanitizers
// watch), never more than the expected size.
TEST_F(UnpackPpmDecoder, DamagedStreamsEndTheEntry) {
  const std::string data = text(60000, 7) + std::string(3000, '\x02') + text(20000, 8);
  std::mt19937 random(11);
  for (int order : {3, 64}) {
    PpmBlockEncoder encoder(test_stream::ppm_settings(order, 1));
    const std::string packed = ppm_entry(encoder, data, false);
    for (size_t cut : {size_t{1}, size_t{3}, size_t{6}, packed.size() / 2, packed.size() - 1}) {
      const std::string out = decode(packed.substr(0, cut), static_cast<int64_t>(data.size()));
      EXPECT_LE(out.size(), data.size());
    }
    for (int round = 0; round < 30; round++) {
      std::string damaged = packed;
      for (int i = 0; i < 1 + round % 4; i++) {
        damaged[4 + random() % (damaged.size() - 4)] ^= static_cast<char>(1 + random() % 255);
      }
      decode(damaged, static_cast<int64_t>(data.size()));
      EXPECT_LE(channel.unpacked_written, static_cast<int64_t>(data.size()));
    }
  }
}

// A range that the division leaves at 0 fails the symbol instead of dividing by zero.
TEST(UnpackRangeDecoder, ARangeBelowTheTotalFails) {
  BitReader input;
  const uint8_t bytes[8] = {};
  input.load(bytes, sizeof bytes);
  RangeDecoder coder(input);
  coder.start();
  coder.range = 40000;
  EXPECT_FALSE(coder.scale(40001));
  coder.range = 40000;
  EXPECT_TRUE(coder.scale(40000));
  EXPECT_EQ(coder.range, 1u);
  EXPECT_EQ(coder.target(), 0u);
}

// Context records overwritten at random between symbols: every reference the model follows is
// checked, so decoding ends or the model restarts, but nothing outside the heap is touched.
TEST(UnpackPpmModel, OverwrittenContextsStayInsideTheHeap) {
  const std::string data = text(40000, 12);
  ByteBuffer out;
  PpmEncoder encoder(out);
  encoder.start_model(1u << 20, 6);
  encoder.start_block();
  for (char c : data) encoder.encode_byte(static_cast<uint8_t>(c));
  encoder.flush_block();
  std::mt19937 random(13);
  int failures = 0;
  for (int round = 0; round < 40; round++) {
    BitReader input;
    input.load(out.data(), static_cast<uint32_t>(out.length()));
    RangeDecoder coder(input);
    coder.start();
    PpmModel model;
    model.start(1u << 20, 6);
    for (size_t i = 0; i < data.size(); i++) {
      if (i == 20000) {
        // Contexts are cut from the top of the heap down to hi_unit.
        PpmAllocator& a = model.allocator;
        for (int k = 0; k < 50; k++) {
          const uint32_t at = a.hi_unit + random() % (a.heap_size - a.hi_unit);
          const uint32_t value = k % 2 == 0 ? random() : random() % (a.heap_size + 5000);
          memcpy(a.heap + at - at % 4, &value, sizeof value);
        }
      }
      const int c = model.decode_byte(coder);
      if (c < 0) {
        failures++;
        break;
      }
      if (i < 20000) {
        ASSERT_EQ(c, static_cast<uint8_t>(data[i]));
      }
    }
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
