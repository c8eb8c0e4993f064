// The LZ encoder through the decoder: round trips of generated data of every kind and size at
// every level, solid groups, the window wrapping, input cut into any pieces, entries stored when
// packing does not pay, real program code when the system has some, and a census of the
// constructs of the format that the encoder produces.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "pack/lz_encoder.h"
#include "support/packed_archive.h"
#include "support/recording_ui.h"
#include "support/scratch_folder.h"
#include "support/wine_dlls.h"

namespace {

std::string random_bytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

// Words from a small vocabulary with a skewed choice: compresses like text.
std::string text(size_t size, uint32_t seed) {
  static const char* const words[] = {"the",    "window", "match",  "of",      "decoder", "a",    "and",
                                      "block",  "table",  "length", "distance", "entry",  "to",   "solid",
                                      "in",     "code",   "symbol", "bits",    "header",  "is",   "archive",
                                      "stream", "with",   "for",    "literal", "repeat",  "data", "Huffman"};
  std::mt19937 random(seed);
  std::string s;
  while (s.size() < size) {
    uint32_t r = random();
    size_t w = (r % 28) * ((r >> 8) % 28) / 28;
    s += words[w];
    s += (r >> 16) % 11 == 0 ? ".\n" : " ";
  }
  s.resize(size);
  return s;
}

// Fixed-size records drawn from a pool, with a counter field: long matches at distances that
// are multiples of the record size.
std::string records(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::string> pool;
  for (int i = 0; i < 64; i++) pool.push_back(random_bytes(48, seed + 1 + i));
  std::string s;
  uint32_t counter = 0;
  while (s.size() < size) {
    s += pool[random() % pool.size()];
    for (int k = 0; k < 4; k++) s += static_cast<char>(counter >> (8 * k));
    s += std::string(12, static_cast<char>(random() % 4));
    counter++;
  }
  s.resize(size);
  return s;
}

// Runs of zeros and short random stretches.
std::string sparse(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string s;
  while (s.size() < size) {
    s += std::string(random() % 5000, '\0');
    s += random_bytes(random() % 40, random());
  }
  s.resize(size);
  return s;
}

// Data made to a script: random stretches with copies of exactly chosen distances and lengths.
class ScriptedData {
 public:
  explicit ScriptedData(uint32_t seed) : random_(seed) {}
  ScriptedData& noise(size_t n) {
    for (size_t i = 0; i < n; i++) data_ += static_cast<char>(random_());
    return *this;
  }
  // A copy of length bytes from distance back (noise first when there is not that much yet).
  ScriptedData& copy(uint32_t distance, uint32_t length) {
    if (data_.size() < distance) noise(distance - data_.size());
    for (uint32_t i = 0; i < length; i++) data_ += data_[data_.size() - distance];
    return *this;
  }
  const std::string& data() const { return data_; }

 private:
  std::mt19937 random_;
  std::string data_;
};

class PackLzEncoder : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    reset_errors();
    install_state.run_state = RUN_ACTIVE;
  }

  // Packs and unpacks; every entry must come back.
  PackedArchiveResult round_trip(const std::vector<std::string>& entries, int level, bool solid,
                                 bool keep_larger = true, LzEncoder* encoder = nullptr) {
    std::string path = name("packed.zub");
    PackedArchiveResult result = write_packed_archive(path, entries, level, solid, keep_larger, encoder);
    std::vector<std::string> back = read_packed_archive(path, &result);
    EXPECT_EQ(back.size(), entries.size());
    for (size_t i = 0; i < entries.size() && i < back.size(); i++) {
      EXPECT_TRUE(back[i] == entries[i]) << "entry " << i << " of " << entries[i].size() << " bytes, level "
                                         << level << (solid ? ", solid" : "");
    }
    return result;
  }

  RecordingUi ui;
};

TEST_F(PackLzEncoder, EveryKindAndSizeAtEveryLevel) {
  struct Kind {
    const char* name;
    std::string (*make)(size_t, uint32_t);
  };
  const Kind kinds[] = {{"random", random_bytes}, {"text", text}, {"records", records}, {"sparse", sparse}};
  const size_t sizes[] = {1, 2, 3, 4, 5, 17, 300, 4099, 70001};
  for (int level = 1; level <= 5; level++) {
    for (const Kind& kind : kinds) {
      std::vector<std::string> entries;
      for (size_t size : sizes) entries.push_back(kind.make(size, static_cast<uint32_t>(size * 31 + level)));
      entries.push_back(std::string(100000, 'z'));
      SCOPED_TRACE(std::string(kind.name) + " level " + std::to_string(level));
      PackedArchiveResult result = round_trip(entries, level, false);
      for (uint8_t method : result.methods) EXPECT_EQ(method, METHOD_STORE + level);
    }
  }
}

TEST_F(PackLzEncoder, EmptyEntriesDecodeToNothing) {
  for (int level : {1, 4}) {
    round_trip({"", "abc", "", std::string(1000, 'x'), ""}, level, false);
    round_trip({"", "abc", "", std::string(1000, 'x'), ""}, level, true);
  }
}

TEST_F(PackLzEncoder, CompressesWhatShouldCompress) {
  std::string t = text(200000, 5);
  std::string zeros(1 << 20, '\0');
  for (int level = 1; level <= 5; level++) {
    PackedArchiveResult result = round_trip({t, zeros}, level, false);
    ASSERT_EQ(result.packed_sizes.size(), 2u);
    EXPECT_LT(result.packed_sizes[0], t.size() * 45 / 100) << "level " << level;
    EXPECT_LT(result.packed_sizes[1], 600u) << "level " << level;  // 4 kB of matches at most
  }
}

TEST_F(PackLzEncoder, HigherLevelsPackSmaller) {
  std::string data = text(300000, 9) + records(200000, 3) + sparse(100000, 4);
  std::vector<uint64_t> sizes;
  for (int level = 1; level <= 5; level++) sizes.push_back(round_trip({data}, level, false).packed_sizes.at(0));
  EXPECT_LT(sizes[2], sizes[0]);  // lazy beats greedy
  EXPECT_LT(sizes[4], sizes[2]);  // the optimal parse beats lazy
  EXPECT_LE(sizes[4], sizes[3]);  // a second pass does not hurt
}

TEST_F(PackLzEncoder, TheWindowWrapsBeyondFourMegabytes) {
  // Text at both ends and a middle of noise: the end repeats the start from farther than the
  // window reaches, so only nearer copies may be used.
  std::string start = text(300000, 11);
  std::string data = start + random_bytes(4u << 20, 12) + start + records(200000, 2) + start.substr(0, 100000);
  for (int level : {1, 4}) round_trip({data}, level, false);
  // And a stream that goes on across entries past the window.
  std::vector<std::string> group;
  for (int i = 0; i < 6; i++) group.push_back(random_bytes(700000, 100 + i) + start.substr(0, 50000));
  round_trip(group, 1, true);
}

TEST_F(PackLzEncoder, ASmallerWindowReachesLessFar) {
  // The text comes again from farther back than the small window reaches: only the full window
  // copies it, and both streams decode.
  std::string start = text(100000, 21);
  std::string data = start + random_bytes(200000, 22) + start;
  for (int level : {2, 4}) {
    PackedArchiveResult full = round_trip({data}, level, false);
    LzEncoder short_reach(level, LzEncoder::REBASE_ABOVE, 1u << 16);
    PackedArchiveResult within = round_trip({data}, level, false, true, &short_reach);
    EXPECT_LT(full.packed_sizes.at(0) + start.size() / 10, within.packed_sizes.at(0)) << "level " << level;
  }
}

TEST_F(PackLzEncoder, PositionsMoveDownLongBeforeTheyWrap) {
  // With the limit lowered to two and a half windows, a long solid stream moves its positions
  // down while it runs, and non-solid entries (each a window further on) at their start.
  const uint32_t limit = LZ_WINDOW_SIZE * 5 / 2;
  std::vector<std::string> long_stream;
  for (uint32_t i = 0; i < 3; i++) long_stream.push_back(records(1u << 20, i) + text(2u << 20, i));
  for (int level : {1, 4}) {
    LzEncoder solid(level, limit);
    round_trip(long_stream, level, true, true, &solid);
    EXPECT_GE(solid.rebase_count(), 1) << "level " << level;
    LzEncoder separate(level, limit);
    round_trip({text(3u << 20, 1), text(100000, 2), records(3u << 20, 3), text(100000, 4)}, level, false, true, &separate);
    EXPECT_GE(separate.rebase_count(), 2) << "level " << level;
  }
}

TEST_F(PackLzEncoder, SolidGroupsContinueTheStream) {
  std::vector<std::string> files;
  for (int i = 0; i < 40; i++) files.push_back(text(3000 + i * 37, 77) + std::to_string(i));  // similar files
  files.insert(files.begin() + 5, std::string());
  files.push_back(random_bytes(5000, 8));  // incompressible, yet packed in the stream
  for (int level : {1, 3, 5}) {
    PackedArchiveResult solid = round_trip(files, level, true);
    PackedArchiveResult separate = round_trip(files, level, false, false);
    EXPECT_LT(solid.archive_size * 3, separate.archive_size) << "level " << level;
    for (uint8_t method : solid.methods) EXPECT_EQ(method, METHOD_STORE + level);
  }
}

// Runs of a few phrases over a tiny alphabet, slightly mutated: long equal stretches that end
// inside an entry, where the match tree sees only the bytes up to the end of what came in.
std::vector<std::string> phrase_files(uint32_t seed) {
  std::mt19937 random(seed);
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  std::string alphabet;
  for (uint32_t i = 0, n = 2 + below(3); i < n; i++) alphabet += static_cast<char>(random());
  std::vector<std::string> phrases(2 + below(7));
  for (std::string& phrase : phrases) {
    for (uint32_t i = 0, n = 20 + below(280); i < n; i++) phrase += alphabet[below(alphabet.size())];
  }
  std::vector<std::string> files(40);
  for (std::string& file : files) {
    const uint32_t size = 50 + below(2950);
    while (file.size() < size) {
      std::string phrase = phrases[below(phrases.size())];
      for (uint32_t i = 0, n = below(3); i < n; i++) phrase[below(phrase.size())] = alphabet[below(alphabet.size())];
      file += phrase;
    }
    file.resize(size);
  }
  return files;
}

TEST_F(PackLzEncoder, EntryEndsInsideRepeatsKeepMatchesTrue) {
  // Each end of a solid entry parses with a short view of the data; the stream goes on after it.
  for (uint32_t seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE(seed);
    round_trip(phrase_files(seed), 5, true);
  }
}

TEST_F(PackLzEncoder, PiecesOfAnySizeGiveTheSameBytes) {
  std::string data = text(150000, 21) + records(150000, 22) + std::string(100000, '\0') + text(300000, 23);
  for (int level : {2, 4}) {
    std::vector<std::string> outputs;
    for (size_t piece : {size_t{1} << 30, size_t{1}, size_t{4093}, size_t{65537}}) {
      LzEncoder encoder(level);
      encoder.begin_entry(false);
      std::string packed;
      for (size_t at = 0; at < data.size(); at += piece) {
        size_t n = std::min(piece, data.size() - at);
        encoder.write(reinterpret_cast<const uint8_t*>(data.data() + at), n);
        packed.append(reinterpret_cast<const char*>(encoder.output_data()), encoder.output_size());
        encoder.take_output();
      }
      encoder.end_entry(false);
      packed.append(reinterpret_cast<const char*>(encoder.output_data()), encoder.output_size());
      outputs.push_back(packed);
    }
    for (size_t k = 1; k < outputs.size(); k++) EXPECT_TRUE(outputs[k] == outputs[0]) << "level " << level;
  }
}

// Two threads parse two segments at once; the archive must not tell how many there were. The
// entries span several rounds of segments, end inside them, continue or restart the stream, and
// at level 4 put PPM segments between LZ ones (the second finder then catches up over both).
TEST_F(PackLzEncoder, OneOrTwoThreadsGiveTheSameArchive) {
  const std::vector<std::string> entries = {text(1400000, 51) + records(900000, 52), sparse(700000, 53),
                                            text(300000, 54) + records(1300000, 55)};
  PpmSettings ppm;
  ppm.order = 6;
  ppm.memory_mb = 16;
  for (int level : {1, 3, 4}) {
    for (bool solid : {false, true}) {
      std::string archives[2];
      for (int threads : {1, 2}) {
        LzEncoder encoder(level);
        encoder.set_threads(threads);
        if (level == 4) encoder.enable_ppm_blocks(ppm);
        round_trip(entries, level, solid, true, &encoder);
        std::ifstream in(native("packed.zub"), std::ios::binary);
        archives[threads - 1].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      EXPECT_GT(archives[0].size(), 10000u);
      EXPECT_TRUE(archives[0] == archives[1]) << "level " << level << (solid ? ", solid" : "");
    }
  }
}

// After more than a window of PPM segments the window no longer holds the stream's start: a
// second finder made then, or one left behind while the other parsed, cannot catch up from
// there. Both threads must still give the bytes of one (and read nothing outside the window).
TEST_F(PackLzEncoder, LzAfterLongPpmStretchesGivesTheSameArchive) {
  const std::string data = text(4700000, 61) + records(1600000, 62) + text(5000000, 63) + records(1600000, 64);
  PpmSettings ppm;
  ppm.order = 4;
  ppm.memory_mb = 8;
  std::string archives[2];
  for (int threads : {1, 2}) {
    LzEncoder encoder(4);
    encoder.set_threads(threads);
    encoder.enable_ppm_blocks(ppm);
    round_trip({data}, 4, false, true, &encoder);
    EXPECT_GT(encoder.ppm_bytes(), data.size() / 2);
    std::ifstream in(native("packed.zub"), std::ios::binary);
    archives[threads - 1].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_TRUE(archives[0] == archives[1]);
}

// Solid entries of one segment each are parsed by one worker alone, round after round; when a
// large entry then needs both, the other one must not have to pass segments that have left the
// window meanwhile (it read freed memory). Levels 3 (shared chains) and 4 (a tree per worker).
TEST_F(PackLzEncoder, AWorkerLeftBehindByShortEntriesCatchesUpInTime) {
  std::vector<std::string> entries;
  for (uint32_t i = 0; i < 40; i++) entries.push_back(records(300000, 60 + i));
  entries.push_back(sparse(1500000, 80));
  for (int level : {3, 4}) {
    std::string archives[2];
    for (int threads : {1, 2}) {
      LzEncoder encoder(level);
      encoder.set_threads(threads);
      round_trip(entries, level, true, true, &encoder);
      std::ifstream in(native("packed.zub"), std::ios::binary);
      archives[threads - 1].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_TRUE(archives[0] == archives[1]) << "level " << level;
  }
}

// -m4 and -m5 switch between LZ and PPM blocks inside entries and across solid entries, both
// ways, with LZ matches reaching back over PPM-coded bytes; the result beats LZ blocks alone.
TEST_F(PackLzEncoder, MixedBlocksFollowTheData) {
  // No file repeats another: PPM blocks would then lose the long matches.
  std::vector<std::string> files = {text(600000, 41) + records(700000, 42) + text(700000, 43) + records(90000, 44),
                                    records(300000, 45), text(700000, 46), text(20000, 47),
                                    sparse(800000, 48) + text(550000, 49)};
  PpmSettings ppm;
  ppm.order = 6;
  ppm.memory_mb = 16;
  size_t total = 0;
  for (const std::string& f : files) total += f.size();
  for (bool solid : {true, false}) {
    LzEncoder mixed(4);
    mixed.enable_ppm_blocks(ppm);
    PackedArchiveResult both = round_trip(files, 4, solid, true, &mixed);
    EXPECT_GT(mixed.ppm_bytes(), total / 3) << solid;
    EXPECT_LT(mixed.ppm_bytes(), total * 2 / 3) << solid;
    PackedArchiveResult lz_only = round_trip(files, 4, solid, true);
    EXPECT_LT(both.archive_size, lz_only.archive_size) << solid;
  }
}

TEST_F(PackLzEncoder, IncompressibleEntriesAreStoredOutsideSolidStreams) {
  std::string noise = random_bytes(200000, 31);
  std::string path = name("stored.zub");
  PackedArchiveResult result = write_packed_archive(path, {noise, text(50000, 1)}, 3, false, false);
  std::vector<std::string> back = read_packed_archive(path, &result);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back[0] == noise);
  EXPECT_EQ(result.results[0], PACK_NOT_SMALLER);
  EXPECT_EQ(result.methods[0], METHOD_STORE);
  EXPECT_EQ(result.results[1], PACK_OK);
  EXPECT_EQ(result.methods[1], METHOD_STORE + 3);
  // Forced to pack, noise grows by little: literals coded in about 8 bits each.
  PackedArchiveResult forced = round_trip({noise}, 3, false, true);
  EXPECT_LT(forced.packed_sizes[0], noise.size() + noise.size() / 100);
}

TEST_F(PackLzEncoder, ProgramCodeWhenTheSystemHasSome) {
  // The 32-bit Windows DLLs that Wine installs, when they are there.
  const std::vector<std::string> files = load_wine_dlls(20000, 600000, 3u << 20);
  size_t total = 0;
  for (const std::string& f : files) total += f.size();
  if (files.empty()) GTEST_SKIP() << "no Windows DLLs in " << WINE_DLL_FOLDER;
  for (int level : {2, 5}) {
    PackedArchiveResult result = round_trip(files, level, true);
    EXPECT_LT(static_cast<size_t>(result.archive_size), total / 2) << "level " << level;
  }
}

// Data that asks for every construct of the format; what the encoder used is counted.
TEST_F(PackLzEncoder, ProducesEveryConstructTheDecoderReads) {
  ScriptedData script(7);
  // Every distance slot, farthest first, each copy from fresh noise.
  script.noise(LZ_WINDOW_SIZE);
  for (int slot = lz::DIST_SYMBOLS - 1; slot >= 0; slot--) {
    uint32_t span = 1u << lz::DISTANCE.bits[slot];
    script.noise(50).copy(lz::DISTANCE.base[slot] + 1 + span / 2, 40);
  }
  // Every length slot of new distances, near (no bonus) and far (one and two bonus bytes).
  for (uint32_t slot = 0; slot < lz::LENGTH_SLOTS; slot++) {
    uint32_t coded = lz::LENGTH_BASE[slot] + 3 + (1u << lz::LENGTH_BITS[slot]) / 2;
    script.noise(30).copy(1000 + coded, coded);
    script.noise(30).copy(100000 + coded, coded + 1);
    script.noise(30).copy(300000 + coded, coded + 2);
  }
  // Recent distances: a copy, a break, a copy from the same distance of a length in every slot
  // of the recent-length table; four distances in turn; the last match repeated.
  for (uint32_t slot = 0; slot < lz::LENGTH_SLOTS; slot++) {
    script.noise(6000).copy(5000, 20).noise(1).copy(5000, lz::LENGTH_BASE[slot] + 2u);
  }
  for (int round = 0; round < 30; round++) {
    script.noise(20).copy(7001, 30).noise(20).copy(9002, 30).noise(20).copy(11003, 30).noise(20).copy(13004, 30);
    script.noise(1).copy(7001, 30).noise(1).copy(7001, 30);  // recent 3, then the same again
    script.noise(1).copy(11003, 25).noise(1).copy(9002, 25);
  }
  // Short distances of every slot.
  for (uint32_t d = 1; d <= 256; d += 3) script.noise(6).copy(d, 2);
  // Then long distances whose low four bits repeat (records drawn from a pool), and entries
  // small enough to go on with the tables of the entry before in a solid stream.
  std::vector<std::string> entries = {records(400000, 5), text(30000, 1), text(30000, 2), std::string(5000, 'q')};

  BlockWriterStats total;
  auto add = [&](const BlockWriterStats& s) {
    for (uint32_t i = 0; i < lz::MAIN_SYMBOLS; i++) total.main[i] += s.main[i];
    for (uint32_t i = 0; i < lz::DIST_SYMBOLS; i++) total.dist[i] += s.dist[i];
    for (uint32_t i = 0; i < lz::LOW_DIST_SYMBOLS; i++) total.low[i] += s.low[i];
    for (uint32_t i = 0; i < lz::REP_LENGTH_SYMBOLS; i++) total.rep_length[i] += s.rep_length[i];
    for (uint32_t i = 0; i < lz::CODE_LENGTH_SYMBOLS; i++) total.code_length[i] += s.code_length[i];
    total.headers += s.headers;
    total.headers_keep += s.headers_keep;
    total.headers_in_stream += s.headers_in_stream;
    total.blocks_continued += s.blocks_continued;
    total.code_length_zero_runs += s.code_length_zero_runs;
    for (int i = 0; i < 3; i++) total.long_bonus[i] += s.long_bonus[i];
    for (int i = 0; i < 2; i++) total.entry_ends[i] += s.entry_ends[i];
  };
  {
    LzEncoder encoder(5);  // the binary trees find the far copies in the noise
    round_trip({script.data()}, 5, false, true, &encoder);
    add(encoder.stats());
  }
  for (int level : {1, 3, 5}) {
    for (bool solid : {false, true}) {
      LzEncoder encoder(level);
      round_trip(entries, level, solid, true, &encoder);
      add(encoder.stats());
    }
  }
  for (uint32_t s = lz::SYMBOL_END_OF_BLOCK; s < lz::MAIN_SYMBOLS; s++) {
    if (s != lz::SYMBOL_FILTER) {
      EXPECT_GT(total.main[s], 0u) << "main symbol " << s;
    }
  }
  for (uint32_t s = 0; s < lz::DIST_SYMBOLS; s++) EXPECT_GT(total.dist[s], 0u) << "distance slot " << s;
  for (uint32_t s = 0; s < lz::LOW_DIST_SYMBOLS; s++) EXPECT_GT(total.low[s], 0u) << "low distance symbol " << s;
  for (uint32_t s = 0; s < lz::REP_LENGTH_SYMBOLS; s++) EXPECT_GT(total.rep_length[s], 0u) << "recent length slot " << s;
  for (uint32_t s = 16; s < lz::CODE_LENGTH_SYMBOLS; s++) EXPECT_GT(total.code_length[s], 0u) << "code length symbol " << s;
  int small_codes = 0;
  for (int s = 0; s < 16; s++) small_codes += total.code_length[s] > 0;
  EXPECT_GE(small_codes, 12);
  EXPECT_GT(total.headers_keep, 0u);
  EXPECT_GT(total.headers_in_stream, 0u);
  EXPECT_GT(total.blocks_continued, 0u);
  EXPECT_GT(total.code_length_zero_runs, 0u);
  for (int b = 0; b < 3; b++) EXPECT_GT(total.long_bonus[b], 0u) << "long distance bonus " << b;
  EXPECT_GT(total.entry_ends[0], 0u);
  EXPECT_GT(total.entry_ends[1], 0u);
}

}  // namespace
