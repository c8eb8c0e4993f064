// Output files: clearing the way for an entry's output, with the replace question when
// something of that name exists, and the short-name clash that must not be mistaken for one.
#pragma once

#include <stdint.h>

class DiskFile;

// name (1024 bytes) may be changed by a rename answer, wide (1024 units) emptied. With a file
// object: true when the file was created. Without one: true when the existing file at the path
// was deleted. *skipped tells that the user chose not to replace the existing file.
bool create_output(DiskFile* file, char* name, char16_t* wide, uint32_t mtime_dos, int64_t size,
                   bool* skipped);

// When name is the MS-DOS short name of an existing file with another long name, that file is
// given a new short name so that name is free; true when that was done.
bool resolve_short_name_clash(const char* name, const char16_t* wide);
