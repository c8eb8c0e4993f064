#include "startup/run_extraction.h"

#include "archive/extraction_options.h"
#include "extract/extractor.h"
#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/strings.h"

void run_extraction(InstallState& state) {
  reset_errors();
  // A damaged script was reported when it was read; the run must not end as a success.
  if (state.script_damaged) set_exit_code(EXIT_CRC);
  ExtractionOptions options;
  copy_cut(options.command, "X", sizeof(options.command));
  options.add_file_mask("*");
  options.add_archive_name(state.module_path, nullptr);
  options.process_security = true;
  options.set_mtime = options.set_ctime = options.set_atime = 4;
  Extractor extractor;
  extractor.extract_all(options);
}
