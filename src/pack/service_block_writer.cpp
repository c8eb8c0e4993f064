/*
 * Adds the sub-blocks that follow an entry to the archive through the writer. add_stream builds an
 * "STM" sub-block whose extra data holds the stream name as two bytes per UTF-16 unit, then tries
 * to pack the stream and, when that attempt does not yield the result, rewinds the source and
 * stores it. The single LzEncoder is created on the first packed stream and kept for later ones
 * until the destructor deletes it. add_security always stores its descriptor as an "ACL"
 * sub-block.
 */
#include "pack/service_block_writer.h"

#include <new>

#include "fs/disk_file.h"
#include "fs/error_reporter.h"
#include "fs/strings.h"
#include "pack/byte_streams.h"
#include "pack/lz_encoder.h"
#include "pack/packed_entry.h"

ServiceBlockWriter::ServiceBlockWriter(ArchiveWriter& writer, int level, bool encrypt)
    : writer_(writer), level_(level), encrypt_(encrypt) {}

ServiceBlockWriter::~ServiceBlockWriter() { delete encoder_; }

AddResult ServiceBlockWriter::add_stream(const char16_t* stream_name, DiskFile& source) {
  const size_t units = wide_length(stream_name);
  ByteBuffer extra;
  extra.resize(2 * units);
  wide_to_bytes(stream_name, extra.data(), units);
  SubBlockInfo info;
  info.name = "STM";
  info.extra = extra.data();
  info.extra_size = extra.length();
  if (encrypt_) info.flags = FILE_ENCRYPTED;
  FileSource data(source);
  // Level 0 skips the encoder entirely and goes straight to storing.
  if (level_ > 0) {
    if (encoder_ == nullptr) {
      encoder_ = new (std::nothrow) LzEncoder(level_);
      if (encoder_ == nullptr) report_memory_error();
    }
    PackOptions options;
    // Levels above LZ_LEVEL_BEST are clamped for the packing options, though the encoder itself
    // was made with level_ as given.
    options.level = level_ > LZ_LEVEL_BEST ? LZ_LEVEL_BEST : level_;
    AddResult added;
    if (packed_as_added(add_packed_sub_block(writer_, *encoder_, info, data, options), &added)) return added;
    // The packing attempt has read the source, so it is rewound to offset 0 before the stored copy
    // reads it again; a failed seek is reported as a read error.
    if (!source.seek(0, 0)) return ADD_READ_ERROR;
  }
  return writer_.add_sub_block(info, data);
}

// Descriptors are a few hundred bytes: packing would not pay for the decoder an extractor
// would have to set up for each.
bool ServiceBlockWriter::add_security(const uint8_t* descriptor, uint32_t size) {
  SubBlockInfo info;
  info.name = "ACL";
  if (encrypt_) info.flags = FILE_ENCRYPTED;
  return writer_.add_sub_block(info, descriptor, size);
}
