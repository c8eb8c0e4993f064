// Writes the seed corpus of the PPM decoder's fuzz target: streams of the packer's PPM block
// encoder at orders 2 to 64 (text, binary, a model that restarts, matches and runs, another
// escape value), a solid pair on one model, and an entry that switches from LZ to PPM and back.
//   make_ppm_decoder_seeds tests/fuzz/corpus/ppm_decoder
#include <stdio.h>

#include <random>
#include <string>

#include "pack/ppm_block_encoder.h"
#include "support/generated_data.h"
#include "support/lz_stream_writer.h"
#include "support/ppm_streams.h"
#include "seed_file.h"

namespace {

using test_data::text;
using test_stream::ppm_entry;

// The fuzz target's eight leading bytes; the stream carries its own header.
std::string prefix(size_t split, size_t expected_size) {
  std::string bytes(8, 0);
  bytes[0] = split != 0 ? 1 : 0;
  bytes[1] = static_cast<char>(split);
  bytes[2] = static_cast<char>(split >> 8);
  bytes[3] = static_cast<char>(expected_size);
  bytes[4] = static_cast<char>(expected_size >> 8);
  bytes[5] = static_cast<char>(expected_size >> 16);
  return bytes;
}

// Short matches and runs, so that the small seeds hold some.
PpmSettings settings(int order, uint32_t megabytes) {
  PpmSettings s = test_stream::ppm_settings(order, megabytes);
  s.min_match = 40;
  s.min_run = 20;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  std::mt19937 random(5);
  std::string binary(3000, '\0');
  for (char& c : binary) c = static_cast<char>(random() % 7 == 0 ? random() : random() % 16);

  for (int order : {2, 6, 64}) {
    PpmBlockEncoder encoder(settings(order, 1));
    const std::string data = text(6000, static_cast<uint32_t>(order)) + binary + std::string(300, 'x') +
                             text(1000, 1);
    ok &= write_seed(folder, "order" + std::to_string(order), prefix(0, data.size()) + ppm_entry(encoder, data, false));
  }
  {
    // The escape value 2 is common here: another one is chosen and announced.
    std::string twos;
    for (int i = 0; i < 3000; i++) twos += static_cast<char>(i % 3 == 0 ? 2 : 'a' + i % 4);
    PpmBlockEncoder encoder(settings(4, 1));
    ok &= write_seed(folder, "escape_value", prefix(0, twos.size()) + ppm_entry(encoder, twos, false));
  }
  {
    PpmBlockEncoder encoder(settings(8, 2));
    const std::string a = text(4000, 7);
    const std::string b = text(3000, 8);
    const std::string first = ppm_entry(encoder, a, false);
    const std::string second = ppm_entry(encoder, b, true);
    ok &= write_seed(folder, "solid_pair", prefix(first.size(), a.size()) + first + second);
  }
  {
    // LZ, then PPM after symbol 256, then LZ again after escape + 0.
    test_stream::StreamWriter writer;
    PpmBlockEncoder ppm(settings(5, 1));
    writer.default_table_header();
    writer.literals("lz first ");
    writer.symbol(test_stream::MAIN_TABLE, lz::SYMBOL_END_OF_BLOCK);
    writer.bits.write(1, 1);
    writer.bits.align();
    const std::string middle = text(3000, 9);
    ppm.begin_block(true);
    ppm.write(reinterpret_cast<const uint8_t*>(middle.data()), middle.size());
    ppm.end_block_for_next_header();
    for (size_t i = 0; i < ppm.output_size(); i++) writer.bits.write(ppm.output_data()[i], 8);
    writer.expected += middle;
    writer.default_table_header();
    writer.literals(" lz last");
    writer.match(30, 2000);
    writer.end_entry();
    const size_t size = writer.expected.size();
    ok &= write_seed(folder, "lz_ppm_lz", prefix(0, size) + writer.take_entry());
  }
  {
    // Random coder input after a header that the target writes itself.
    std::string bytes = prefix(0, 5000);
    bytes[0] = 2;
    bytes[6] = 5;
    for (int i = 0; i < 2000; i++) bytes += static_cast<char>(random());
    ok &= write_seed(folder, "random_after_header", bytes);
  }
  if (!ok) fprintf(stderr, "cannot write the seeds into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
