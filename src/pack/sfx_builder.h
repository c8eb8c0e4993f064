// Installer files: the module executable, then an optional translation table, then the archive,
// one after the other. The module finds the table and the archive by scanning its own file, so
// the builder checks what that scan needs: the table opens with its marker and ends in a zero
// byte before the archive, and the archive starts early enough to be found.
#pragma once

#include <stdint.h>

#include "fs/disk_file.h"

// The last offset at which the module's search finds the archive marker: it reads 524,272 bytes
// from offset 7 and the whole marker must lie within them.
constexpr int64_t SFX_MAX_ARCHIVE_OFFSET = 524272;

enum SfxResult {
  SFX_OK,
  SFX_CANNOT_OPEN_MODULE,
  SFX_CANNOT_OPEN_TABLE,
  SFX_BAD_TABLE,  // does not start with the table marker
  SFX_CANNOT_OPEN_ARCHIVE,
  SFX_NOT_AN_ARCHIVE,  // does not start with the archive marker
  SFX_CANNOT_CREATE,
  SFX_READ_ERROR,
  SFX_ARCHIVE_TOO_FAR,  // module and table are too long for the module's search
  SFX_HEADERS_ENCRYPTED,  // a comment cannot be put into an archive whose headers are encrypted
  SFX_BAD_COMMENT,        // the new comment cannot be stored
};

// A file by name: narrow (ANSI) and/or wide, as the fs layer takes them.
struct SfxFileName {
  const char* narrow = nullptr;
  const char16_t* wide = nullptr;
  bool given() const { return (narrow && narrow[0] != 0) || (wide && wide[0] != 0); }
};

struct SfxParts {
  SfxFileName module;
  SfxFileName table;  // optional
  SfxFileName archive;
};

// Writes module and table to output, an open file positioned where the installer starts; an
// archive written next (by an ArchiveWriter on the same file, or append_sfx_archive) completes it.
SfxResult write_sfx_head(DiskFile& output, const SfxParts& parts);
// Checks module and table as write_sfx_head would, writing nothing: for a caller that writes
// the head only once its archive is done.
SfxResult check_sfx_head(const SfxParts& parts);
// Appends the archive file named in parts to output.
SfxResult append_sfx_archive(DiskFile& output, const SfxParts& parts);
// A new comment (the installation script) for the archive on its way into the installer.
struct SfxScript {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  bool wide = false;  // UTF-16 little-endian
  int level = 3;      // packed when that makes it smaller
};

// The whole installer as a new file, its PE checksum made over all of it (update_pe_header);
// on failure the file is removed. With a script, the
// archive's own comment (if any) is replaced by it.
SfxResult build_sfx(const SfxParts& parts, const SfxFileName& output, const SfxScript* script = nullptr);
