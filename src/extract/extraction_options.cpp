#include "extract/extraction_options.h"

#include <string.h>

ExtractionOptions::ExtractionOptions()
    : command(), dest_path(), dest_path_wide(), password(), process_security(false), set_mtime(4),
      set_ctime(0), set_atime(0), archive_share_write(false) {}

// The password may be in here: clear it before the memory goes back.
ExtractionOptions::~ExtractionOptions() {
  volatile char* p = password;
  for (size_t i = 0; i < sizeof(password); i++) p[i] = 0;
}
