// The PPM model and its encoder: coder output checked byte for byte against reference vectors
// (including streams that exhaust the model memory, merge free blocks and borrow text room), and
// round trips through the archive writer and the decoder: text, binary and mixed data at orders
// 2 to 64 and 1 MB up, model restarts, solid groups on one model, matches, runs and the escape
// value.
#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/crc32.h"
#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "pack/ppm_block_encoder.h"
#include "pack/ppm_encoder.h"
#include "support/generated_data.h"
#include "support/packed_archive.h"
#include "support/recording_ui.h"
#include "support/scratch_folder.h"

namespace {

using test_data::random_bytes;
using test_data::text;

// Skewed random bytes: mostly a few letters, now and then any byte. Restarts a small model
// quickly and reaches the allocator's rare paths.
std::string lcg_mix(size_t size) {
  std::string s;
  uint32_t x = 1;
  for (size_t i = 0; i < size; i++) {
    x = x * 1103515245u + 12345u;
    const uint32_t r = x >> 16;
    s += static_cast<char>(r % 16 == 0 ? r >> 8 : 97 + r % 5);
  }
  return s;
}

// Text, noise, zeros and copies of earlier stretches, in turns.
std::string mixed(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string s;
  while (s.size() < size) {
    switch (random() % 4) {
      case 0: s += text(random() % 20000, random()); break;
      case 1: s += random_bytes(random() % 3000, random()); break;
      case 2: s += std::string(random() % 2000, '\0'); break;
      default:
        if (s.size() > 1000) {
          const size_t from = random() % (s.size() - 500);
          s += s.substr(from, 100 + random() % 400);
        }
    }
  }
  s.resize(size);
  return s;
}

std::string raw_coding(const std::string& data, int order, uint32_t megabytes, uint32_t* restarts = nullptr) {
  ByteBuffer out;
  PpmEncoder encoder(out);
  encoder.start_model(megabytes << 20, order);
  encoder.start_block();
  for (char c : data) encoder.encode_byte(static_cast<uint8_t>(c));
  encoder.flush_block();
  if (restarts) *restarts = encoder.model().restart_count;
  return std::string(reinterpret_cast<const char*>(out.data()), out.length());
}

std::string hex(const std::string& bytes) {
  std::string s;
  char part[4];
  for (unsigned char c : bytes) {
    snprintf(part, sizeof part, "%02x ", c);
    s += part;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

TEST(PackPpmEncoder, CodesTheReferenceVectors) {
  std::string hello;
  for (int i = 0; i < 20; i++) hello += "Hello, World!\n";
  std::string counting;
  for (int i = 0; i < 512; i++) counting += static_cast<char>(i);
  const std::string abra = "abracadabra abracadabra abracadabra";
  EXPECT_EQ(hex(raw_coding(abra, 6, 1)), "61 03 7c 12 0c e5 94 fd cb 3b d0 98 00 00");
  EXPECT_EQ(hex(raw_coding(hello, 4, 1)), "48 1f 4b ec d7 48 6a 72 a6 dd a4 f2 bd eb 54 0e 01 00 00 00 00");
  EXPECT_EQ(hex(raw_coding(std::string(1000, '\0'), 64, 1)), "00 00 00 00 00 00");
  const std::string c = raw_coding(counting, 2, 1);
  EXPECT_EQ(c.size(), 315u);
  EXPECT_EQ(~crc32_update(0xFFFFFFFFu, c.data(), c.size()), 0x5AC95434u);
}

// Exhausted memory restarts the model at the same symbols as every other correct coder: the
// output would differ otherwise.
TEST(PackPpmEncoder, RestartsWhereTheReferenceRestarts) {
  struct Case {
    int order;
    uint32_t megabytes;
    size_t length;
    uint32_t crc;
    uint32_t restarts;
    bool merges;
  };
  const Case cases[] = {{64, 1, 124691, 0xA46F25E2u, 5, true},
                        {16, 2, 124085, 0xC091BE50u, 3, true},
                        {4, 1, 120133, 0xE61B4895u, 1, true}};
  const std::string data = lcg_mix(300000);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.order);
    ByteBuffer out;
    PpmEncoder encoder(out);
    encoder.start_model(k.megabytes << 20, k.order);
    encoder.start_block();
    for (char ch : data) encoder.encode_byte(static_cast<uint8_t>(ch));
    encoder.flush_block();
    EXPECT_EQ(out.length(), k.length);
    EXPECT_EQ(~crc32_update(0xFFFFFFFFu, out.data(), out.length()), k.crc);
    EXPECT_EQ(encoder.model().restart_count, k.restarts);
    EXPECT_GT(encoder.model().allocator.glue_runs, 0u);
    EXPECT_GT(encoder.model().allocator.borrow_runs, 0u);
  }
}

class PackPpmRoundTrip : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    reset_errors();
    install_state.run_state = RUN_ACTIVE;
  }

  PackedArchiveResult round_trip(const std::vector<std::string>& entries, PpmBlockEncoder& encoder, bool solid) {
    const std::string path = name("ppm.zub");
    PackedArchiveResult result = write_packed_archive(path, entries, 5, solid, true, nullptr, nullptr, &encoder);
    const std::vector<std::string> back = read_packed_archive(path, &result);
    EXPECT_EQ(back.size(), entries.size());
    for (size_t i = 0; i < entries.size() && i < back.size(); i++) {
      EXPECT_TRUE(back[i] == entries[i]) << "entry " << i << " of " << entries[i].size() << " bytes";
    }
    return result;
  }

  RecordingUi ui;
};

TEST_F(PackPpmRoundTrip, EveryKindAtOrdersTwoToSixtyFour) {
  struct Kind {
    const char* name;
    std::string data;
  };
  const Kind kinds[] = {{"text", text(120000, 1)},
                        {"random", random_bytes(40000, 2)},
                        {"mixed", mixed(150000, 3)},
                        {"small", "a"},
                        {"every byte", std::string("\x02\x02\x01\x00\xff\x02", 6) + random_bytes(300, 4)}};
  for (int order : {2, 3, 5, 8, 16, 19, 40, 64}) {
    for (uint32_t megabytes : {1u, 7u}) {
      PpmSettings settings;
      settings.order = order;
      settings.memory_mb = megabytes;
      PpmBlockEncoder encoder(settings);
      std::vector<std::string> entries;
      for (const Kind& kind : kinds) entries.push_back(kind.data);
      SCOPED_TRACE("order " + std::to_string(order) + ", " + std::to_string(megabytes) + " MB");
      round_trip(entries, encoder, false);
      EXPECT_EQ(encoder.model().order(), order);
    }
  }
}

TEST_F(PackPpmRoundTrip, ASmallModelRestartsAndGoesOn) {
  for (int order : {4, 64}) {
    PpmSettings settings;
    settings.order = order;
    settings.memory_mb = 1;
    PpmBlockEncoder encoder(settings);
    round_trip({mixed(1500000, 9) + lcg_mix(400000)}, encoder, false);
    EXPECT_GE(encoder.model().restart_count, 3u) << "order " << order;
  }
}

TEST_F(PackPpmRoundTrip, SolidEntriesContinueOneModel) {
  // Versions of one document: what the model learnt from one predicts the next.
  const std::string base = text(30000, 20);
  std::vector<std::string> entries;
  for (uint32_t i = 0; i < 6; i++) {
    std::string version = base;
    for (uint32_t k = 0; k < 30; k++) version[(k * 7919 + i * 104729) % version.size()] = static_cast<char>('A' + i);
    entries.push_back(i == 2 ? std::string() : version);
  }
  entries.push_back(std::string(5, '\x02') + text(20000, 40));  // the escape value in the data

  PpmSettings settings;
  settings.order = 6;
  settings.memory_mb = 8;
  PpmBlockEncoder solid_encoder(settings);
  const PackedArchiveResult solid = round_trip(entries, solid_encoder, true);
  EXPECT_EQ(solid_encoder.model().restart_count, 1u);  // one model for the whole group
  PpmBlockEncoder separate_encoder(settings);
  const PackedArchiveResult separate = round_trip(entries, separate_encoder, false);
  ASSERT_EQ(solid.packed_sizes.size(), entries.size());
  ASSERT_EQ(separate.packed_sizes.size(), entries.size());
  // Later entries of the group are predicted by what the model learnt from the earlier ones.
  EXPECT_LT(solid.packed_sizes[5] * 3, separate.packed_sizes[5]);
}

TEST_F(PackPpmRoundTrip, MatchesRunsAndTheEscapeValue) {
  // Far repeats the model has forgotten, long runs, and data where byte 2 is common so that
  // another escape value is chosen.
  std::string distant = random_bytes(200000, 5);
  std::string data = distant + text(50000, 6) + std::string(5000, 'q') + distant.substr(1000, 30000);
  std::string twos;
  for (int i = 0; i < 50000; i++) twos += static_cast<char>(i % 3 == 0 ? 2 : 'a' + i % 7);
  PpmSettings settings;
  settings.order = 16;
  settings.memory_mb = 4;
  PpmBlockEncoder encoder(settings);
  const PackedArchiveResult result = round_trip({data, twos}, encoder, false);
  EXPECT_GT(encoder.matches, 50u);
  EXPECT_GT(encoder.runs, 5u);
  EXPECT_NE(encoder.escape_value(), 2u);
  ASSERT_EQ(result.packed_sizes.size(), 2u);
  // The copied tail costs next to nothing.
  EXPECT_LT(result.packed_sizes[0], 200000u + 20000u);
}

}  // namespace
