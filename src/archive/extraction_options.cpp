#include "archive/extraction_options.h"

#include <string.h>

#include "fs/secret_buffers.h"
#include "fs/secure_wipe.h"

ExtractionOptions::ExtractionOptions()
    : command(), dest_path(), dest_path_wide(), password(), process_security(false), set_mtime(4),
      set_ctime(0), set_atime(0), archive_share_write(false) {
  register_secret(password, sizeof(password));
}

// The password may be in here: clear it before the memory goes back.
ExtractionOptions::~ExtractionOptions() {
  secure_wipe(password, sizeof(password));
  forget_secret(password);
}
