// AddBatch: the next run of small files of a non-solid archive, opened in archive order and packed
// side by side into memory; zub a then writes them one by one in that order, as if each had just
// been packed (messages, stored fallbacks and errors in the same order as without threads).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fs/disk_file.h"
#include "pack/byte_streams.h"
#include "pack/file_batch.h"
#include "pack/file_collector.h"

// Whether path names the archive being written (by full path; names the ANSI code page cannot
// hold are never the archive's, which zub creates under its narrow name when it has one).
bool is_same_file(const char16_t* path, const char* archive_full);

class AddBatch {
 public:
  // Files above this size stream through the encoder on their own; a batch holds at most
  // BYTES of files (and what they pack to) and ITEMS items.
  static constexpr uint64_t FILE_LIMIT = 4u << 20;
  // With PPM blocks a file of a few megabytes fills much of its model; a second model filled
  // beside the first would take more memory than -m5 may.
  static constexpr uint64_t PPM_FILE_LIMIT = 1u << 20;
  static constexpr uint64_t BYTES = 16u << 20;
  static constexpr size_t ITEMS = 128;

  AddBatch() = default;
  AddBatch(const AddBatch&) = delete;
  AddBatch& operator=(const AddBatch&) = delete;

  // Takes the items from first on up to the first file larger than file_limit, opens their
  // files and packs them. The archive itself (archive_full) is left to the caller.
  void fill_and_pack(const FileCollector& collector, size_t first, const char* archive_full, FileBatchPacker& packer,
                     const PackOptions& options, uint64_t file_limit);
  // Items [begin, end) of the collector are in the batch.
  size_t begin() const { return begin_; }
  size_t end() const { return end_; }
  // The batch's slot of collector item i; packed.result is meaningful when opened.
  struct Slot {
    DiskFile file;
    FileSource source{file};
    bool opened = false;
  };
  Slot& slot(size_t i) { return slots_[i - begin_]; }
  const PackedData& packed(size_t i) const { return items_[i - begin_].packed; }
  bool was_packed(size_t i) const { return items_[i - begin_].source != nullptr; }

 private:
  size_t begin_ = 0, end_ = 0;
  Slot slots_[ITEMS];
  BatchItem items_[ITEMS];
};
