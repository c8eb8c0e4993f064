// Files of a non-solid archive packed side by side: each must pack exactly as it does alone on a
// fresh encoder, whichever thread took it and whatever that thread packed before, or the archive
// would depend on the number of threads and on their timing.
#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pack/file_batch.h"
#include "support/generated_data.h"

namespace {

std::string bytes_of(const PackedData& packed) {
  return std::string(reinterpret_cast<const char*>(packed.bytes.data()), packed.bytes.length());
}

TEST(PackFileBatch, EachFilePacksAsItDoesAloneOnAFreshEncoder) {
  // Text that PPM blocks win, the same again (a chooser that remembered the first would take LZ
  // blocks for its long repeats), program-like bytes, noise that is stored, a file of two
  // segments.
  std::string code;
  for (uint32_t i = 0; code.size() < 200000; i++) {
    code += "\x55\x8b\xec\x83\xec";
    code += static_cast<char>(i * 7);
    code += "\xe8\x00\x10\x00\x00\x8b\x45\x08";
    code += test_data::random_bytes(i % 9, i);
  }
  const std::vector<std::string> files = {test_data::text(300000, 1), test_data::text(300000, 1), code, test_data::random_bytes(40000, 2),
                                          test_data::text(700000, 3) + code, test_data::text(90000, 4), "abc"};
  PpmSettings ppm;
  ppm.order = 6;
  ppm.memory_mb = 16;
  for (int level : {1, 3, 5}) {
   for (int threads : {1, 2}) {
    SCOPED_TRACE("level " + std::to_string(level) + ", threads " + std::to_string(threads));
    const PpmSettings* blocks = level >= 4 ? &ppm : nullptr;
    LzEncoder stream(level);
    if (blocks != nullptr) stream.enable_ppm_blocks(ppm);
    FileBatchPacker packer(stream, nullptr, level, blocks, threads, threads);
    std::vector<MemorySource> sources;
    for (const std::string& file : files) sources.emplace_back(file.data(), file.size());
    std::vector<BatchItem> items(files.size());
    for (size_t i = 0; i < files.size(); i++) {
      items[i].source = &sources[i];
      items[i].expected_size = files[i].size();
    }
    PackOptions options;
    options.level = level;
    packer.pack(items.data(), items.size(), options);

    uint64_t ppm_bytes = 0;
    for (size_t i = 0; i < files.size(); i++) {
      LzEncoder alone(level);
      if (blocks != nullptr) alone.enable_ppm_blocks(ppm);
      MemorySource source(files[i].data(), files[i].size());
      PackedData expected;
      EXPECT_EQ(pack_to_memory(alone, files[i].size(), source, options, expected), items[i].packed.result);
      EXPECT_TRUE(bytes_of(expected) == bytes_of(items[i].packed)) << "file " << i;
      EXPECT_EQ(items[i].packed.crc, expected.crc);
      ppm_bytes += alone.ppm_bytes();
    }
    if (blocks != nullptr) {
      EXPECT_GT(ppm_bytes, 300000u);
    }
   }
  }
}

}  // namespace
