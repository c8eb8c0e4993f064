// Entries whose data goes through the LZ encoder on its way into the archive: the source is read
// in pieces, each piece is packed and the packed bytes are written as they come, so no entry is
// ever held whole in memory.
#pragma once

#include <stdint.h>

#include "fs/buffer.h"
#include "pack/archive_writer.h"
#include "pack/byte_streams.h"
#include "pack/filter_stage.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_block_encoder.h"

enum PackResult {
  PACK_OK,
  PACK_NOT_SMALLER,  // packed no smaller than the data: the entry was dropped, store it instead
  PACK_BAD_HEADER,   // the header cannot be written; nothing was
  PACK_READ_ERROR,   // the source failed; the entry was dropped
  PACK_TRUNCATED,    // the source outgrew what its header can say; packed up to that size
};

struct PackOptions {
  int level = 3;  // 1..5: method 0x31..0x35
  // The entry continues the solid stream of the entry packed before it (FILE_SOLID).
  bool continue_solid = false;
  // The entry after this one will continue the stream.
  bool next_continues = false;
  // Keep the packed form even when it is not smaller (in a solid stream, where the decoder
  // needs every entry to keep its window in step).
  bool keep_larger = false;
  // Filters for the data, made for this encoder's stream; null: none.
  FilterStage* filters = nullptr;
};

// One file entry. info gives name, attributes, times and expected size; method, version and
// FILE_SOLID are set here. After PACK_READ_ERROR, and after any result in a solid stream that is
// not PACK_OK or PACK_TRUNCATED, the encoder's stream is broken: the next entry must not continue it.
PackResult add_packed_file(ArchiveWriter& writer, LzEncoder& encoder, const EntryInfo& info, DataSource& source,
                           const PackOptions& options);
// The same with PPM blocks; options.level only names the method in the header.
PackResult add_packed_file(ArchiveWriter& writer, PpmBlockEncoder& encoder, const EntryInfo& info, DataSource& source,
                           const PackOptions& options);
// A service sub-block packed on its own (never solid, no filters) with an encoder that no solid
// stream of entries is using; at most 0xFFFFFFFE bytes.
PackResult add_packed_sub_block(ArchiveWriter& writer, LzEncoder& encoder, const SubBlockInfo& info,
                                DataSource& source, const PackOptions& options);

// An entry packed into memory, to be written later (files packed side by side on several
// threads go into the archive in order).
struct PackedData {
  ByteBuffer bytes;
  uint64_t unpacked_size = 0;
  uint32_t crc = 0;
  PackResult result = PACK_OK;
};

// Packs a file on its own (never solid) into out.bytes; the result as add_packed_file gives it,
// without a header (so never PACK_BAD_HEADER). options.filters: made for this encoder.
PackResult pack_to_memory(LzEncoder& encoder, uint64_t expected_size, DataSource& source, const PackOptions& options,
                          PackedData& out);
// The entry of a file that pack_to_memory packed: written for PACK_OK and PACK_TRUNCATED (or
// PACK_BAD_HEADER when the header cannot be); any other result is returned with nothing written.
PackResult add_prepacked_file(ArchiveWriter& writer, const EntryInfo& info, const PackedData& data,
                              const PackOptions& options);

// The outcome of packing as the writer's add functions say it; false for PACK_NOT_SMALLER, after
// which the caller stores the data instead.
bool packed_as_added(PackResult packed, AddResult* added);
