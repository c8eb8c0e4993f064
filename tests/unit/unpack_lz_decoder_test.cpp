// LzDecoder on streams written construct by construct (support/lz_stream_writer.h), decoded
// through a DataChannel over a plain file into memory, the way a comment is unpacked: literals
// and matches of every kind, table headers, block and entry ends, solid entries, the window
// wrap, the output limit, and streams that end early or use what is not decoded yet.
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "extract/data_channel.h"
#include "fs/crc32.h"
#include "support/lz_decode_fixture.h"
#include "support/lz_stream_writer.h"
#include "support/recording_ui.h"
#include "support/scratch_folder.h"
#include "unpack/lz_decoder.h"

namespace {

using test_stream::StreamWriter;
using test_stream::TableId;

constexpr uint32_t WINDOW_SIZE = LzDecoder::WINDOW_SIZE;

// Equal bytes, or where they part (outputs run to megabytes: no dump of them).
testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
  return testing::AssertionFailure() << got.size() << " bytes instead of " << want.size()
                                     << ", the first difference at " << i;
}

class UnpackLzDecoder : public LzDecodeFixture {};

// Runs of constructs with the default tables; each case is checked against the writer's
// byte-by-byte output, some also against a literal result.
TEST_F(UnpackLzDecoder, LiteralsAndMatches) {
  struct Case {
    const char* label;
    void (*write)(StreamWriter&);
    const char* result;  // null: the writer's output only
  };
  const Case cases[] = {
      {"literals", [](StreamWriter& w) { w.literals("Hello, world"); }, "Hello, world"},
      {"distance 1, length 10 after A", [](StreamWriter& w) {
         w.literal('A');
         w.match(10, 1);
       }, "AAAAAAAAAAA"},
      {"overlap of distance 3", [](StreamWriter& w) {
         w.literals("abc");
         w.match(7, 3);
       }, "abcabcabca"},
      {"repeat before any match does nothing", [](StreamWriter& w) {
         w.repeat_last_match();
         w.literals("xy");
         w.repeat_last_match();
       }, "xy"},
      {"short matches and repeat", [](StreamWriter& w) {
         w.literals("0123456789");
         w.short_match(4);
         w.short_match(10);
         w.repeat_last_match();
       }, "0123456789672345"},
      {"recent distances from every place", [](StreamWriter& w) {
         w.literals("abcdefghijklmnopqrstuvwxyz");
         w.match(3, 26);
         w.match(3, 20);
         w.match(4, 5);
         w.match(3, 11);
         w.recent_match(3, 5);
         w.recent_match(2, 2);
         w.recent_match(0, 3);
         w.recent_match(1, 4);
       }, nullptr},
      {"long matches of every length slot", [](StreamWriter& w) {
         w.literals("the quick brown fox jumps over the lazy dog");
         for (uint32_t field = 0; field <= 255; field += 7) w.new_match(field, 1 + field % 40);
         for (uint32_t field = 0; field <= 255; field += 11) w.recent_match(field % 4, field + 2);
       }, nullptr},
      {"distances of every slot below 300", [](StreamWriter& w) {
         for (int i = 0; i < 300; i++) w.literal(static_cast<uint8_t>(i * 7 + i / 13));
         for (uint32_t d = 1; d <= 300; d += 3) w.match(3 + d % 5, d);
       }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StreamWriter writer;
    writer.default_table_header();
    c.write(writer);
    writer.end_entry();
    if (c.result != nullptr) {
      EXPECT_EQ(writer.expected, c.result);
    }
    EXPECT_TRUE(same_bytes(decode_all(writer), writer.expected));
  }
}

// Far distances add one byte from 8192 on and two from 262144 on, only for new matches; the
// length field is 5 in every case, so 8 bytes without the bonus.
TEST_F(UnpackLzDecoder, LongDistanceBonus) {
  std::mt19937 rng(8192);
  StreamWriter writer;
  writer.default_table_header();
  test_stream::write_random_entry(writer, rng, 270000);
  writer.next_default_block();
  struct Case {
    uint32_t distance;
    bool recent;  // symbols 259..262: recent_dists[0] again
    size_t copied;
  };
  const Case cases[] = {
      {8191, false, 8},   {8192, false, 9},   {8192, true, 7},     {262143, false, 9},
      {262144, false, 10}, {262144, true, 7}, {266000, false, 10}, {266000, true, 7},
  };
  std::vector<size_t> ends;
  for (const Case& c : cases) {
    if (c.recent) {
      writer.recent_match(0, 7);
    } else {
      writer.new_match(5, c.distance);
    }
    ends.push_back(writer.expected.size());
  }
  writer.end_entry();
  const size_t history = ends[0] - cases[0].copied;
  const std::string out = decode_all(writer);
  ASSERT_TRUE(same_bytes(out, writer.expected));
  size_t end = history;
  for (size_t i = 0; i < ends.size(); i++) {
    SCOPED_TRACE(i);
    end += cases[i].copied;
    EXPECT_EQ(ends[i], end);
  }
}

// Symbol 16 of the low-distance table: that distance and the next 15 far ones (slots above 9)
// take the last low bits without a low-distance symbol; near distances do not count; the 17th
// reads one again.
TEST_F(UnpackLzDecoder, LowDistanceRepeat) {
  std::mt19937 rng(16);
  StreamWriter writer;
  writer.default_table_header();
  for (int i = 0; i < 3000; i++) writer.literal(static_cast<uint8_t>(rng()));
  // Distances of the form 16k + 1 + low; slot bases there are multiples of 16.
  writer.match(4, 16 * 65 + 1 + 9);
  ASSERT_EQ(writer.last_low_bits, 9u);
  writer.match(5, 16 * 40 + 1 + 9, true);  // symbol 16
  ASSERT_EQ(writer.low_bits_repeat, 15u);
  for (uint32_t i = 0; i < 15; i++) {
    writer.match(3, 16 * (50 + i * 7) + 1 + 9);
    writer.match(3, 1 + i);  // near: not counted
  }
  ASSERT_EQ(writer.low_bits_repeat, 0u);
  writer.match(6, 16 * 90 + 1 + 4);  // low bits read from the table again
  ASSERT_EQ(writer.last_low_bits, 4u);
  writer.end_entry();
  EXPECT_TRUE(same_bytes(decode_all(writer), writer.expected));
}

TEST_F(UnpackLzDecoder, CodeLengthHeaderEscapes) {
  // 15 0 gives the length 15, 15 3 five zeros; the other 14 code lengths are 4.
  uint8_t code_lengths[lz::CODE_LENGTH_SYMBOLS] = {15, 0, 0, 0, 0, 0};
  for (uint32_t i = 6; i < lz::CODE_LENGTH_SYMBOLS; i++) code_lengths[i] = 4;
  uint8_t lengths[lz::TABLE_LENGTHS];
  StreamWriter::default_lengths(lengths);  // 9 and 6: codes that have a code length
  StreamWriter writer;
  writer.begin_header(false, code_lengths);
  for (uint8_t length : lengths) writer.length_code(length);
  writer.end_header(lengths);
  writer.literals("ok");
  writer.end_entry();
  EXPECT_EQ(decode_all(writer), "ok");

  HuffmanTable expected;
  build_huffman_table(expected, code_lengths, lz::CODE_LENGTH_SYMBOLS);
  const HuffmanTable& got = decoder->code_length_table;
  EXPECT_EQ(std::vector<uint32_t>(got.limit, got.limit + 16), std::vector<uint32_t>(expected.limit, expected.limit + 16));
  EXPECT_EQ(std::vector<uint16_t>(got.symbols, got.symbols + lz::CODE_LENGTH_SYMBOLS),
            std::vector<uint16_t>(expected.symbols, expected.symbols + lz::CODE_LENGTH_SYMBOLS));
}

// A new block whose lengths are changes of the old ones (bit 0x4000), and runs of lengths.
TEST_F(UnpackLzDecoder, DeltaCodedAndRunLengthTables) {
  struct Case {
    bool keep, runs;
  };
  for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, true}}) {
    SCOPED_TRACE(testing::Message() << c.keep << c.runs);
    StreamWriter writer;
    writer.default_table_header();
    writer.literals("first block ");
    uint8_t lengths[lz::TABLE_LENGTHS];
    StreamWriter::default_lengths(lengths);
    for (uint32_t s = 0; s < 60; s++) lengths[s * 4] = 8;  // changes by 15 (mod 16)
    const uint32_t dist = lz::MAIN_SYMBOLS;
    for (uint32_t s = dist + 8; s < dist + 20; s++) lengths[s] = 7;
    for (uint32_t s = dist + 40; s < dist + 60; s++) lengths[s] = 0;  // far distances unused
    writer.next_block(lengths, c.keep, c.runs);
    writer.literals("second block");
    writer.match(6, 7);
    writer.end_entry();
    EXPECT_TRUE(same_bytes(decode_all(writer), writer.expected));
    EXPECT_EQ(std::vector<uint8_t>(decoder->prev_lengths, decoder->prev_lengths + lz::TABLE_LENGTHS),
              std::vector<uint8_t>(lengths, lengths + lz::TABLE_LENGTHS));
  }
}

// A run of the previous length as the very first code has nothing to repeat: it repeats 0.
TEST_F(UnpackLzDecoder, RepeatCodeBeforeAnyLength) {
  uint8_t code_lengths[lz::CODE_LENGTH_SYMBOLS];
  memset(code_lengths, 5, sizeof code_lengths);
  uint8_t lengths[lz::TABLE_LENGTHS];
  StreamWriter::default_lengths(lengths);
  lengths[0] = lengths[1] = lengths[2] = 0;
  StreamWriter writer;
  writer.begin_header(false, code_lengths);
  writer.length_code(16, 0);  // three times the previous length
  for (uint32_t i = 3; i < lz::TABLE_LENGTHS; i++) writer.length_code(lengths[i]);
  writer.end_header(lengths);
  writer.literals("abc");
  writer.end_entry();
  EXPECT_EQ(decode_all(writer), "abc");
  EXPECT_EQ(decoder->prev_lengths[0] | decoder->prev_lengths[1] | decoder->prev_lengths[2], 0);
  EXPECT_EQ(decoder->prev_lengths[3], 9);
}

// Symbol 256 then 0 and a hint: 1 makes the next solid entry start with a table header, 0 lets
// it go on with the tables in force. The window, distances and tables carry over.
TEST_F(UnpackLzDecoder, SolidEntriesFollowTheHint) {
  StreamWriter writer;
  writer.default_table_header();
  writer.literals("entry one, ");
  writer.end_entry(true);
  std::vector<std::string> packed = {writer.take_entry()};
  std::vector<size_t> ends = {writer.expected.size()};

  std::mt19937 rng(2);
  uint8_t lengths[lz::TABLE_LENGTHS];
  test_stream::random_table_lengths(rng, lengths);
  writer.table_header(lengths);
  writer.literals("entry two, ");
  writer.match(9, 22);  // back into entry one
  writer.end_entry(false);
  packed.push_back(writer.take_entry());
  ends.push_back(writer.expected.size());

  writer.recent_match(0, 5);  // no header: the same tables, the same distances
  writer.literals("three");
  writer.end_entry(false);
  packed.push_back(writer.take_entry());
  ends.push_back(writer.expected.size());

  const bool have_tables_after[] = {false, true, true};
  size_t start = 0;
  for (size_t i = 0; i < packed.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(same_bytes(decode(packed[i], static_cast<int64_t>(ends[i] - start), i > 0),
                           writer.expected.substr(start, ends[i] - start)));
    EXPECT_EQ(decoder->have_tables, have_tables_after[i]);
    start = ends[i];
  }
}

// Output that runs over the end of the window: from a position set near its end, and through a
// solid run of entries longer than the window, with matches reaching across the wrap.
TEST_F(UnpackLzDecoder, WindowWraps) {
  {
    StreamWriter writer;
    writer.default_table_header();
    writer.literals("abcdefgh");
    writer.match(20, 7);
    writer.end_entry();
    decoder->window_pos = decoder->flushed_pos = WINDOW_SIZE - 5;
    decoder->have_tables = false;
    EXPECT_EQ(decode(writer.take_entry(), static_cast<int64_t>(writer.expected.size()), true), writer.expected);
    EXPECT_EQ(decoder->window_pos, 23u);
    EXPECT_EQ(memcmp(decoder->window + WINDOW_SIZE - 5, "abcde", 5), 0);
  }
  std::mt19937 rng(4);
  StreamWriter writer;
  writer.default_table_header();
  std::string out;
  size_t start = 0;
  for (int entry = 0; entry < 3; entry++) {
    test_stream::write_random_entry(writer, rng, 1500000);
    if (entry == 2) {
      writer.next_default_block();
      writer.match(40, WINDOW_SIZE - 3);  // among the oldest bytes the window holds
    }
    writer.end_entry();
    out += decode(writer.take_entry(), static_cast<int64_t>(writer.expected.size() - start), entry > 0);
    start = writer.expected.size();
  }
  ASSERT_GT(writer.expected.size(), size_t{WINDOW_SIZE});
  EXPECT_TRUE(same_bytes(out, writer.expected));
}

// Matches of many lengths and distances (every distance up to 17, from before the start, from just
// ahead in the window's oldest bytes), from window positions that make them wrap, run up to the
// end of the window, or stay inside it, over a window full of earlier bytes: each byte as the
// byte-by-byte copy gives it.
TEST_F(UnpackLzDecoder, MatchesOfEveryShapeAroundTheWindowEnd) {
  const uint32_t lengths[] = {3, 4, 5, 7, 8, 9, 15, 16, 17, 100, 260};
  const uint32_t distances[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 100, 5000,
                                WINDOW_SIZE - 300, WINDOW_SIZE - 9, WINDOW_SIZE - 6, WINDOW_SIZE - 5,
                                WINDOW_SIZE - 3, WINDOW_SIZE - 1, WINDOW_SIZE};
  std::vector<uint8_t> before(WINDOW_SIZE);
  std::mt19937 fill(1);
  for (uint8_t& b : before) b = static_cast<uint8_t>(fill());
  for (uint32_t start : {0u, WINDOW_SIZE - 3000, WINDOW_SIZE - 7}) {
    SCOPED_TRACE(start);
    memcpy(decoder->window, before.data(), WINDOW_SIZE);
    std::mt19937 rng(start);
    StreamWriter writer;
    writer.window_before = before.data();
    writer.window_start = start;
    writer.default_table_header();
    for (int i = 0; i < 300; i++) writer.literal(static_cast<uint8_t>(rng()));
    for (uint32_t length : lengths) {
      for (uint32_t distance : distances) {
        const uint32_t bonus = StreamWriter::long_distance_bonus(distance);
        if (length >= 3 + bonus && length <= 258 + bonus) writer.match(length, distance);
        writer.literal(static_cast<uint8_t>(rng()));
      }
    }
    writer.end_entry();
    // Solid, to keep the window as set; with a table header of its own.
    decoder->window_pos = decoder->flushed_pos = start;
    decoder->have_tables = false;
    EXPECT_TRUE(same_bytes(decode(writer.take_entry(), static_cast<int64_t>(writer.expected.size()), true),
                           writer.expected));
  }
}

// Every kind of match, of many lengths and distances, each followed at once by matches that
// read the oldest bytes of the window just past its end (distances just below the window size):
// a copy that wrote past a match's end and did not put those bytes back would show there.
TEST_F(UnpackLzDecoder, MatchesLeaveTheBytesAfterThemAsTheyWere) {
  std::vector<uint8_t> before(WINDOW_SIZE);
  std::mt19937 fill(17);
  for (uint8_t& b : before) b = static_cast<uint8_t>(fill());
  memcpy(decoder->window, before.data(), WINDOW_SIZE);
  const uint32_t start = 100000;
  std::mt19937 rng(17);
  StreamWriter writer;
  writer.window_before = before.data();
  writer.window_start = start;
  writer.default_table_header();
  for (int i = 0; i < 300; i++) writer.literal(static_cast<uint8_t>(rng()));
  const uint32_t lengths[] = {3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 100};
  const uint32_t distances[] = {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 33, 200, 9000};
  for (uint32_t length : lengths) {
    for (uint32_t distance : distances) {
      for (uint32_t ahead : {1u, 5u, 15u, 16u}) {
        switch (rng() % 3) {
          case 0:
            writer.match(length + StreamWriter::long_distance_bonus(distance), distance);
            break;
          case 1:
            writer.short_match(distance < 256 ? distance : 256);
            break;
          default:
            writer.match(length + StreamWriter::long_distance_bonus(distance), distance);
            writer.recent_match(0, length);
            break;
        }
        writer.match(5, WINDOW_SIZE - ahead);
      }
    }
  }
  writer.end_entry();
  // Solid, to keep the window as set; with a table header of its own.
  decoder->window_pos = decoder->flushed_pos = start;
  decoder->have_tables = false;
  EXPECT_TRUE(same_bytes(decode(writer.take_entry(), static_cast<int64_t>(writer.expected.size()), true),
                         writer.expected));
}

// The window is flushed before one pass can reach unflushed bytes: here a 260-byte match starts
// exactly 260 bytes short of them, and all of the first window's output must still come out.
TEST_F(UnpackLzDecoder, MatchEndingOnUnflushedOutput) {
  std::mt19937 rng(260);
  StreamWriter writer;
  writer.default_table_header();
  for (int i = 0; i < 300000; i++) writer.literal(static_cast<uint8_t>(rng()));
  const size_t stop = WINDOW_SIZE - 260;
  while (writer.expected.size() < stop) {
    const size_t left = stop - writer.expected.size();
    if (left >= 3) writer.match(left > 258 ? 258 : static_cast<uint32_t>(left), 1 + rng() % 1000);
    else writer.literal('.');
  }
  writer.match(260, 290000);
  writer.literals("after the wrap");
  writer.end_entry();
  EXPECT_TRUE(same_bytes(decode_all(writer), writer.expected));
}

TEST_F(UnpackLzDecoder, OutputStopsAtTheExpectedSize) {
  StreamWriter writer;
  writer.default_table_header();
  writer.literals("0123456789");
  for (uint32_t length : {258, 258, 258, 216}) writer.match(length, 10);
  writer.end_entry();
  const std::string packed = writer.take_entry();
  EXPECT_EQ(decode(packed, 300), writer.expected.substr(0, 300));
  EXPECT_EQ(decoder->produced_size, 1000);  // counted in full

  // Data far beyond the expected size: decoding ends at the first flush past it, long before
  // the stream does.
  StreamWriter big;
  big.default_table_header();
  big.literal('x');
  big.match(258, 1);
  for (int i = 0; i < 40000; i++) big.repeat_last_match();  // 10 MB
  big.end_entry();
  EXPECT_EQ(decode(big.take_entry(), 10), "xxxxxxxxxx");
  EXPECT_GT(decoder->produced_size, 10);
  EXPECT_LE(decoder->produced_size, int64_t{WINDOW_SIZE});
}

TEST_F(UnpackLzDecoder, OnlyVersions29And36Decode) {
  StreamWriter writer;
  writer.default_table_header();
  writer.literals("versioned");
  writer.end_entry();
  const std::string packed = writer.take_entry();
  EXPECT_EQ(decode(packed, 9, false, 36), "versioned");
  const uint32_t window_pos = decoder->window_pos;
  for (uint32_t version : {15u, 20u, 26u}) {
    SCOPED_TRACE(version);
    EXPECT_EQ(decode(packed, 9, false, version), "");
    EXPECT_EQ(channel.packed_read, 0);
    EXPECT_EQ(decoder->window_pos, window_pos);
  }
  EXPECT_EQ(decode(packed, 9, false, 29), "versioned");
}

// A fresh window reads as zeros where nothing was written yet: a damaged first entry cannot
// copy earlier contents of the heap into its output.
TEST_F(UnpackLzDecoder, FreshWindowIsZero) {
  StreamWriter writer;
  writer.default_table_header();
  writer.recent_match(0, 20);  // distance 0: the bytes where the match goes
  writer.match(30, 4000);
  writer.literal('!');
  writer.end_entry();
  EXPECT_EQ(decode_all(writer), std::string(50, '\0') + "!");
}

// A filter record (symbol 257) that does not parse and a PPM block header that starts no model
// end the entry's data, after what came before them has been passed on.
TEST_F(UnpackLzDecoder, BadFilterRecordAndBadPpmHeaderEndTheData) {
  {
    StreamWriter writer;
    writer.default_table_header();
    writer.literals("before");
    writer.symbol(test_stream::MAIN_TABLE, lz::SYMBOL_FILTER);
    writer.bits.write(0x12345678, 32);
    writer.literals("after");
    writer.end_entry();
    EXPECT_EQ(decode(writer.take_entry(), 100), "before");
  }
  {
    StreamWriter writer;
    writer.default_table_header();
    writer.literals("lz part");
    writer.symbol(test_stream::MAIN_TABLE, lz::SYMBOL_END_OF_BLOCK);
    writer.bits.write(1, 1);
    writer.bits.align();
    writer.bits.write(0x80, 8);  // PPM flag byte
    writer.bits.write(0, 32);
    EXPECT_EQ(decode(writer.take_entry(), 100), "lz part");
    EXPECT_EQ(decoder->block_kind, PPM_BLOCK);
  }
}

// Streams cut short or damaged end without reading or writing out of bounds; what was decoded
// before the damage is passed on.
TEST_F(UnpackLzDecoder, TruncatedAndDamagedStreams) {
  std::mt19937 rng(7);
  StreamWriter writer;
  writer.default_table_header();
  test_stream::write_random_entry(writer, rng, 100000);
  writer.end_entry();
  const std::string packed = writer.take_entry();
  const int64_t size = static_cast<int64_t>(writer.expected.size());
  for (size_t cut : {size_t{0}, size_t{1}, size_t{40}, packed.size() / 2, packed.size() - 1}) {
    SCOPED_TRACE(cut);
    const std::string out = decode(packed.substr(0, cut), size);
    // Up to the last few symbols before the cut the output is right.
    const size_t sure = out.size() > 600 ? out.size() - 600 : 0;
    EXPECT_TRUE(same_bytes(out.substr(0, sure), writer.expected.substr(0, sure)));
  }
  for (int round = 0; round < 20; round++) {
    std::string damaged = packed;
    for (int i = 0; i < 5; i++) damaged[rng() % damaged.size()] ^= static_cast<char>(1 << (rng() % 8));
    decode(damaged, size);
    EXPECT_LE(channel.unpacked_written, size);
  }
}

}  // namespace
