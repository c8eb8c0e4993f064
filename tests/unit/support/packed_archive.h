// Round trips through the method-29 encoder and decoder: entries packed with add_packed_file
// into an archive file, then every entry read back with one ArchiveReader, DataChannel and
// LzDecoder in archive order (so solid entries continue the decoder's state), each checked
// against its CRC.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "extract/data_channel.h"
#include "fs/disk_file.h"
#include "pack/archive_writer.h"
#include "pack/byte_streams.h"
#include "pack/lz_encoder.h"
#include "pack/packed_entry.h"
#include "unpack/lz_decoder.h"

struct PackedArchiveResult {
  std::vector<PackResult> results;
  std::vector<uint8_t> methods;
  std::vector<uint64_t> packed_sizes;
  int64_t archive_size = 0;
};

// Packs the entries at level (solid: one stream; keep_larger: never stored) into path; with ppm,
// through that PPM encoder instead of an LZ encoder.
inline PackedArchiveResult write_packed_archive(const std::string& path, const std::vector<std::string>& entries,
                                                int level, bool solid, bool keep_larger = false,
                                                LzEncoder* encoder_in = nullptr, FilterStage* filters = nullptr,
                                                PpmBlockEncoder* ppm = nullptr) {
  PackedArchiveResult out;
  DiskFile file;
  EXPECT_TRUE(file.create(path.c_str()));
  FileSink sink(file);
  ArchiveWriter writer(sink);
  writer.begin_archive(solid ? MAIN_SOLID : 0);
  LzEncoder own(level);
  LzEncoder& encoder = encoder_in ? *encoder_in : own;
  bool stream_open = false;
  for (size_t i = 0; i < entries.size(); i++) {
    std::u16string name = u"e" + std::u16string(1, static_cast<char16_t>('a' + i % 26)) +
                          std::u16string(1, static_cast<char16_t>('a' + i / 26 % 26));
    EntryInfo info;
    info.name = name.c_str();
    info.attributes = 0x20;
    info.expected_size = entries[i].size();
    MemorySource source(entries[i].data(), entries[i].size());
    PackOptions options;
    options.level = level;
    options.continue_solid = solid && stream_open;
    options.next_continues = solid;
    options.keep_larger = keep_larger || solid;
    options.filters = filters;
    PackResult result = ppm != nullptr ? add_packed_file(writer, *ppm, info, source, options)
                                       : add_packed_file(writer, encoder, info, source, options);
    out.results.push_back(result);
    stream_open = solid && result == PACK_OK;
    if (result == PACK_NOT_SMALLER) {
      MemorySource again(entries[i].data(), entries[i].size());
      EXPECT_EQ(writer.add_file(info, again), ADD_OK);
    }
  }
  writer.end_archive();
  out.archive_size = file.tell();
  EXPECT_TRUE(file.close());
  return out;
}

// Every file entry of the archive, decoded; methods and packed sizes into result when given.
inline std::vector<std::string> read_packed_archive(const std::string& path, PackedArchiveResult* result = nullptr) {
  std::vector<std::string> entries;
  ArchiveReader reader;
  EXPECT_TRUE(reader.open_archive(path.c_str()));
  if (!reader.is_open()) return entries;
  DataChannel channel;
  LzDecoder decoder(channel);
  while (reader.read_block() > 0) {
    if (reader.current_type == BLOCK_END) break;
    if (reader.current_type != BLOCK_FILE || reader.is_directory()) {
      reader.skip_block();
      continue;
    }
    const EntryHeader& header = reader.file_header;
    std::string data(static_cast<size_t>(header.unpacked_size64), '\0');
    channel.reset();
    channel.show_progress = false;
    channel.set_files(&reader, nullptr);
    channel.set_memory_target(reinterpret_cast<uint8_t*>(&data[0]), static_cast<uint32_t>(data.size()));
    channel.packed_remaining = header.packed_size64;
    reader.seek(0, reader.next_block - header.packed_size64);
    if (header.method == METHOD_STORE) {
      channel.copy_stored(header.unpacked_size64);
    } else {
      decoder.expected_size = header.unpacked_size64;
      decoder.unpack(header.unpack_version, (header.head_flags & FILE_SOLID) != 0);
    }
    EXPECT_EQ(channel.unpacked_crc, ~header.data_crc) << "entry " << entries.size();
    EXPECT_EQ(channel.unpacked_written, header.unpacked_size64) << "entry " << entries.size();
    if (result) {
      result->methods.push_back(header.method);
      result->packed_sizes.push_back(static_cast<uint64_t>(header.packed_size64));
    }
    entries.push_back(data);
    reader.skip_block();
  }
  return entries;
}
