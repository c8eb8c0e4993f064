// AddBatch.
#include "cli/add_batch.h"

#include "cli/arguments.h"
#include "fs/directories.h"
#include "fs/strings.h"

bool is_same_file(const char16_t* path, const char* archive_full) {
  char narrow[NAME_SIZE], full[NAME_SIZE];
  narrow_name(path, narrow, sizeof(narrow));
  if (narrow[0] == 0 || archive_full[0] == 0) return false;
  full_path(narrow, full);
  return compare_nocase(full, archive_full) == 0;
}

void AddBatch::fill_and_pack(const FileCollector& collector, size_t first, const char* archive_full,
                             FileBatchPacker& packer, const PackOptions& options, uint64_t file_limit) {
  // Clears the slots of the previous batch, which are indexed from its begin_, before the range
  // moves on.
  for (size_t k = 0; k < end_ - begin_; k++) {
    if (slots_[k].opened) slots_[k].file.close();
    slots_[k].opened = false;
    items_[k].source = nullptr;
    // Room kept from one batch to the next could add up to a large file in every slot.
    items_[k].packed.bytes.release();
  }
  begin_ = end_ = first;
  uint64_t bytes = 0;
  while (end_ < collector.count() && end_ - begin_ < ITEMS) {
    CollectedItem item;
    collector.item(end_, item);
    // Folders, empty files and the archive itself still take an item position, but they open
    // nothing and add no bytes.
    const bool packs = !item.is_dir && item.size > 0 && !is_same_file(item.path, archive_full);
    // The item that breaks a limit ends the batch unopened and is left to the caller. Four files
    // of exactly 4 MiB fit, since 16 MiB is not over BYTES, and a fifth stops the batch.
    if (packs && (item.size > file_limit || bytes + item.size > BYTES)) break;
    if (packs) {
      Slot& s = slots_[end_ - begin_];
      char narrow[NAME_SIZE];
      narrow_name(item.path, narrow, sizeof(narrow));
      s.file.report_errors = false;  // a file that cannot be read is left out, not fatal
      s.opened = s.file.open(item.path, narrow);
      // A file that fails to open keeps a null source, so was_packed is false for it and the
      // caller opens it on its own.
      if (s.opened) {
        BatchItem& entry = items_[end_ - begin_];
        entry.source = &s.source;
        entry.expected_size = item.size;
        bytes += item.size;
      }
    }
    end_++;
  }
  if (end_ > begin_) packer.pack(items_, end_ - begin_, options);
}
