// Writes the seed corpus of the LZ decoder's fuzz target: valid streams that between them reach
// every construct (literals, all kinds of matches, low-distance repeats, table headers plain, delta
// coded, with runs and with escapes, block ends, a solid pair of entries, output past the
// expected size, filter records), and streams of the packer's LzEncoder at its greedy, lazy and
// optimal levels, one with a PPM block before LZ blocks.
//   make_lz_decoder_seeds tests/fuzz/corpus/lz_decoder
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>

#include "filter_programs.h"
#include "pack/lz_encoder.h"
#include "support/lz_stream_writer.h"
#include "support/vm_bytecode.h"
#include "seed_file.h"

using test_stream::StreamWriter;

namespace {

// The fuzz target's six leading bytes: a split offset for two entries (0: one entry) and the
// expected size.
std::string prefix(bool two_entries, size_t split, size_t expected_size) {
  std::string bytes(6, 0);
  bytes[0] = two_entries ? 1 : 0;
  bytes[1] = static_cast<char>(split);
  bytes[2] = static_cast<char>(split >> 8);
  bytes[3] = static_cast<char>(expected_size);
  bytes[4] = static_cast<char>(expected_size >> 8);
  bytes[5] = static_cast<char>(expected_size >> 16);
  return bytes;
}

std::string one_entry(StreamWriter& writer) {
  const size_t size = writer.expected.size();
  return prefix(false, 0, size) + writer.take_entry();
}

std::string literals_and_matches() {
  StreamWriter w;
  w.default_table_header();
  w.literals("the quick brown fox jumps over the lazy dog; ");
  w.repeat_last_match();
  w.match(10, 1);
  w.match(20, 45);
  w.short_match(3);
  w.short_match(200);
  w.match(5, 30);
  w.match(4, 12);
  for (uint32_t i = 0; i < 4; i++) w.recent_match(i, 3 + i * 40);
  w.repeat_last_match();
  w.end_entry();
  return one_entry(w);
}

std::string random_blocks() {
  std::mt19937 rng(1);
  StreamWriter w;
  w.default_table_header();
  test_stream::write_random_entry(w, rng, 40000);
  w.end_entry();
  return one_entry(w);
}

std::string header_escapes_and_repeats() {
  uint8_t code_lengths[lz::CODE_LENGTH_SYMBOLS] = {15, 0, 0, 0, 0, 0};
  for (uint32_t i = 6; i < lz::CODE_LENGTH_SYMBOLS; i++) code_lengths[i] = 4;
  uint8_t lengths[lz::TABLE_LENGTHS];
  StreamWriter::default_lengths(lengths);
  StreamWriter w;
  w.begin_header(false, code_lengths);
  for (uint8_t length : lengths) w.length_code(length);
  w.end_header(lengths);
  for (int i = 0; i < 3000; i++) w.literal(static_cast<uint8_t>(i * 31 + i / 7));
  w.match(4, 16 * 65 + 10);
  w.match(5, 16 * 40 + 10, true);
  for (uint32_t i = 0; i < 16; i++) w.match(3, 16 * (50 + i * 7) + 10);
  w.match(6, 16 * 90 + 5);
  lengths[7] = 0;
  for (uint32_t s = 0; s < 40; s++) lengths[100 + s] = 8;
  w.next_block(lengths, true, true);
  w.literals("delta coded with runs");
  w.end_entry();
  return one_entry(w);
}

std::string solid_pair() {
  StreamWriter w;
  w.default_table_header();
  w.literals("first entry, first entry");
  w.end_entry(true);
  const std::string first = w.take_entry();
  std::mt19937 rng(2);
  uint8_t lengths[lz::TABLE_LENGTHS];
  test_stream::random_table_lengths(rng, lengths);
  w.table_header(lengths);
  w.match(11, 25);
  w.recent_match(0, 12);
  w.end_entry();
  return prefix(true, first.size(), w.expected.size()) + first + w.take_entry();
}

// Far more output than expected: the decoder must stop at a flush past it.
std::string beyond_the_expected_size() {
  StreamWriter w;
  w.default_table_header();
  w.literals("xy");
  w.match(258, 2);
  for (int i = 0; i < 20000; i++) w.repeat_last_match();
  w.end_entry();
  return prefix(false, 0, 70000) + w.take_entry();
}

// Text of a small vocabulary and records with counters: what the packer meets, in small.
std::string sample_data(uint32_t seed, size_t size) {
  static const char* const words[] = {"setup", "install", "folder", "program", "the", "of", "file",
                                      "archive", "window", "\r\n", ", ", ". "};
  std::mt19937 rng(seed);
  std::string data;
  while (data.size() < size) {
    if (rng() % 3 == 0) {
      const uint32_t record = static_cast<uint32_t>(data.size());
      data.append(reinterpret_cast<const char*>(&record), sizeof record);
      data.append("\x00\x00\x10\x00", 4);
    } else {
      data += words[rng() % (sizeof words / sizeof words[0])];
      data += ' ';
    }
  }
  data.resize(size);
  return data;
}

std::string packed_by_encoder(int level) {
  LzEncoder encoder(level);
  const std::string data = sample_data(static_cast<uint32_t>(level), 30000);
  encoder.begin_entry(false);
  encoder.write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  encoder.end_entry(false);
  const std::string packed(reinterpret_cast<const char*>(encoder.output_data()), encoder.output_size());
  return prefix(false, 0, data.size()) + packed;
}

// Two entries of one solid stream, the first split off by the prefix.
std::string pack_solid_pair(LzEncoder& encoder, const std::string& first, const std::string& second) {
  encoder.begin_entry(false);
  encoder.write(reinterpret_cast<const uint8_t*>(first.data()), first.size());
  encoder.end_entry(true);
  const std::string packed_first(reinterpret_cast<const char*>(encoder.output_data()), encoder.output_size());
  encoder.take_output();
  encoder.begin_entry(true);
  encoder.write(reinterpret_cast<const uint8_t*>(second.data()), second.size());
  encoder.end_entry(false);
  const std::string packed_second(reinterpret_cast<const char*>(encoder.output_data()), encoder.output_size());
  return prefix(true, packed_first.size(), second.size()) + packed_first + packed_second;
}

// Two entries of one solid stream: the second goes on with the window and tables of the first.
std::string solid_pair_by_encoder() {
  LzEncoder encoder(3);
  return pack_solid_pair(encoder, sample_data(10, 12000), sample_data(11, 12000));
}

// A solid pair from the encoder of -m4 and -m5 with PPM blocks: words in a PPM block, then
// records with many zeros in LZ blocks that go on with the same window.
std::string mixed_pair_by_encoder() {
  LzEncoder encoder(4);
  PpmSettings ppm;
  ppm.order = 6;
  ppm.memory_mb = 1;
  encoder.enable_ppm_blocks(ppm);
  std::mt19937 rng(12);
  static const char* const words[] = {"setup ", "installs ", "the ", "program ", "files ", "in ", "a ", "folder.\r\n"};
  std::string first;
  while (first.size() < 12000) first += words[rng() % 8];
  std::string second;
  for (uint32_t i = 0; second.size() < 12000; i++) {
    second.append(reinterpret_cast<const char*>(&i), sizeof i);
    second.append(std::string(8, '\0') + first.substr(rng() % 4000, 6));
  }
  const std::string pair = pack_solid_pair(encoder, first, second);
  if (encoder.ppm_bytes() != first.size()) fprintf(stderr, "the mixed pair has no PPM block where expected\n");
  return pair;
}

}  // namespace

// Filter records: one bringing our x86 program for a block of calls, one reusing it with its
// last length, then a block that is not complete when the entry ends.
std::string filter_records() {
  StreamWriter writer;
  writer.default_table_header();
  auto record = [&](const test_vm::RecordFields& f) {
    writer.symbol(test_stream::MAIN_TABLE, lz::SYMBOL_FILTER);
    for (char c : test_vm::frame_record(test_vm::make_record(f))) writer.bits.write(static_cast<uint8_t>(c), 8);
  };
  std::string calls;
  for (int i = 0; i < 16; i++) calls += std::string("\xE8\x10\x00\x00\x00", 5) + "abc";
  test_vm::RecordFields first;
  first.program_number = 1;
  first.length = static_cast<int64_t>(calls.size());
  first.bytecode = std::string(reinterpret_cast<const char*>(FILTER_PROGRAM_X86), FILTER_PROGRAM_X86_LENGTH);
  record(first);
  writer.literals(calls);
  test_vm::RecordFields again;
  again.start = 4;
  record(again);
  writer.literals("head" + calls);
  test_vm::RecordFields unfinished;
  unfinished.program_number = 1;
  unfinished.length = 1000;
  record(unfinished);
  writer.literals("tail");
  writer.end_entry();
  // The expected size of the bytes written: the filters change bytes, not their count.
  return one_entry(writer);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = write_seed(folder, "literals_and_matches.bin", literals_and_matches()) &&
            write_seed(folder, "random_blocks.bin", random_blocks()) &&
            write_seed(folder, "header_escapes_and_repeats.bin", header_escapes_and_repeats()) &&
            write_seed(folder, "solid_pair.bin", solid_pair()) &&
            write_seed(folder, "beyond_the_expected_size.bin", beyond_the_expected_size()) &&
            write_seed(folder, "encoder_greedy.bin", packed_by_encoder(1)) &&
            write_seed(folder, "encoder_lazy.bin", packed_by_encoder(3)) &&
            write_seed(folder, "encoder_optimal.bin", packed_by_encoder(5)) &&
            write_seed(folder, "encoder_solid_pair.bin", solid_pair_by_encoder()) &&
            write_seed(folder, "encoder_mixed_pair.bin", mixed_pair_by_encoder()) &&
            write_seed(folder, "filter_records.bin", filter_records());
  return ok ? 0 : 1;
}
