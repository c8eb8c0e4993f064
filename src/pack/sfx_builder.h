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
// Appends the archive file named in parts to output.
SfxResult append_sfx_archive(DiskFile& output, const SfxParts& parts);
// The whole installer as a new file; on failure the file is removed.
SfxResult build_sfx(const SfxParts& parts, const SfxFileName& output);
