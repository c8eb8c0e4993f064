// VolumeSplitter: writes an archive as a set of volumes. The archive is first written whole into
// a work file beside the first volume, by an ArchiveWriter on work(); finish then cuts it block by
// block into volumes of at most the volume size, each a complete archive (marker, main header
// with MAIN_VOLUME, blocks, end block), and removes the work file. An entry or sub-block whose
// data does not fit is stored as parts: FILE_SPLIT_AFTER on every part that goes on,
// FILE_SPLIT_BEFORE on every continuation, which is the first block of the next volume. Only one
// header and a copy buffer are ever held in memory.
//
// Call sequence: begin (checks size, names and installer parts, creates the work file); write
// the archive into work(); finish. On failure finish removes the volumes it wrote. The work file
// goes in every case: with finish, with the object, or with a fatal stop while it is written.
#pragma once

#include <stdint.h>

#include "archive/archive_reader.h"
#include "fs/buffer.h"
#include "fs/disk_file.h"
#include "fs/strings.h"
#include "pack/sfx_builder.h"

// Below this a volume holds little more than its own headers.
constexpr int64_t MIN_VOLUME_SIZE = 1024;

struct VolumeSetOptions {
  // Archive bytes per volume, from the marker to the end block; an installer's head before the
  // first volume's archive is not counted. 0: no volumes.
  int64_t volume_size = 0;
  // Old scheme: set.zub, set.z00, set.z01, ...; else numbered parts with MAIN_NEW_NAMING:
  // set.part1.zub, set.part2.zub, ... (part01 .. part12 for twelve).
  bool old_names = false;
  // With a module: the first volume is an installer, module and table before its archive.
  SfxParts sfx;
};

enum VolumeResult {
  VOLUMES_OK,
  VOLUMES_TOO_SMALL,          // volume_size below MIN_VOLUME_SIZE
  VOLUMES_BAD_NAME,           // the archive name gives no volume names a reader would follow
  VOLUMES_BAD_SFX,            // the installer's module or table cannot be used: sfx_result()
  VOLUMES_CANNOT_CREATE,      // failed_name() cannot be created
  VOLUMES_WRITE_ERROR,        // failed_name() cannot be written
  VOLUMES_READ_ERROR,         // the work file cannot be read back as an archive
  VOLUMES_HEADERS_ENCRYPTED,  // encrypted headers are not cut into volumes
};

class VolumeSplitter {
 public:
  explicit VolumeSplitter(const VolumeSetOptions& options);
  VolumeSplitter(const VolumeSplitter&) = delete;
  VolumeSplitter& operator=(const VolumeSplitter&) = delete;

  // archive: the name the set is made from (narrow, NAME_SIZE at most).
  VolumeResult begin(const char* archive);
  // The work file, open for writing at its start once begin succeeded.
  DiskFile& work() { return whole_; }
  VolumeResult finish();

  int volume_count() const { return count_; }
  // Volumes larger than the volume size because one header alone does not fit into one.
  int oversized_count() const { return oversized_; }
  const char* first_name() const { return first_name_; }
  const char* last_name() const { return volume_name_; }
  const char* failed_name() const { return failed_name_; }
  SfxResult sfx_result() const { return sfx_result_; }

 private:
  bool cut(bool write);
  bool place_block();
  bool place_entry(const EntryHeader& entry);
  bool write_part(uint16_t split_flags, int64_t from, int64_t count, uint32_t data_crc);
  bool start_volume();
  bool end_volume(bool more);
  bool next_volume() { return end_volume(true) && start_volume(); }
  // Counts size more bytes into the volume, a new volume first when they do not fit.
  bool make_room(int64_t size);
  bool put(const void* data, size_t count);
  bool copy_data(int64_t from, int64_t count, uint32_t* crc);
  bool fail(VolumeResult result, const char* name);
  void remove_volumes();

  VolumeSetOptions options_;
  ArchiveReader whole_;
  VolumeResult result_ = VOLUMES_OK;
  SfxResult sfx_result_ = SFX_OK;
  char archive_[NAME_SIZE] = {};
  char first_name_[NAME_SIZE] = {};
  char volume_name_[NAME_SIZE] = {};
  char failed_name_[NAME_SIZE] = {};

  // What the volumes take from the whole archive's main header.
  uint16_t main_flags_ = 0;
  uint8_t encrypt_version_ = 0;
  int64_t first_block_ = 0;

  // The pass in progress: a dry one counts the volumes, so that the numbered names get as many
  // digits as the set needs, and the second one writes what the first counted.
  bool writing_ = false;
  DiskFile volume_;
  int index_ = -1;
  int created_ = 0;
  int64_t used_ = 0;
  bool has_blocks_ = false;
  bool volume_oversized_ = false;
  int count_ = 0;
  int oversized_ = 0;

  // The whole entry's header as stored, its part's form, and main and end headers.
  ByteBuffer entry_header_, part_header_, header_, copy_buffer_;
};
