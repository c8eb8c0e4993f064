// FileBatchPacker: files of a non-solid archive packed side by side, each into memory by
// whichever thread is free, to go into the archive in their order afterwards. A non-solid entry
// owes nothing to the entries before it, so each packs exactly as it would alone and the archive
// is the same for any number of threads. Meant for files of a few megabytes at most: a larger
// one streams through the encoder, which parses its segments on the threads instead.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pack/byte_streams.h"
#include "pack/filter_stage.h"
#include "pack/lz_encoder.h"
#include "pack/packed_entry.h"

struct BatchItem {
  DataSource* source = nullptr;  // null: nothing to pack (a folder, an empty or unreadable file)
  uint64_t expected_size = 0;
  PackedData packed;
};

class FileBatchPacker {
 public:
  // The first thread packs with the encoder and filters given (the stream's own; filters may be
  // null), the others with their own of the same level and PPM blocks (ppm: the encoder's
  // model, null without). stream_threads: the threads the encoder parses one stream with, given
  // back after each batch.
  FileBatchPacker(LzEncoder& encoder, FilterStage* filters, int level, const PpmSettings* ppm, int threads,
                  int stream_threads);
  ~FileBatchPacker();
  FileBatchPacker(const FileBatchPacker&) = delete;
  FileBatchPacker& operator=(const FileBatchPacker&) = delete;

  int threads() const { return lane_count_; }
  // Packs every item with a source, as add_packed_file would alone at options.level.
  void pack(BatchItem* items, size_t count, const PackOptions& options);

 private:
  static constexpr int MAX_LANES = 2;

  struct Lane {
    LzEncoder* encoder = nullptr;
    FilterStage* filters = nullptr;
    bool owned = false;
  };

  Lane lanes_[MAX_LANES];
  int lane_count_ = 1;
  int stream_threads_ = 1;
};
