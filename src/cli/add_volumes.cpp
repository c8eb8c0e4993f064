// zub a -v: switches and messages of volume sets; the splitting itself is VolumeSplitter's.
#include "cli/add_volumes.h"

#include <stdio.h>

#include "cli/commands.h"
#include "fs/error_reporter.h"

namespace {

// Upper bound for a volume size in bytes (2^50); it also keeps the digit loop below from
// overflowing int64_t.
constexpr int64_t LARGEST_SIZE = int64_t{1} << 50;

int too_small() {
  print_error("volumes of less than %d bytes are not made", static_cast<int>(MIN_VOLUME_SIZE));
  return EXIT_USAGE;
}

int report(VolumeResult result, const VolumeSplitter& splitter) {
  switch (result) {
    case VOLUMES_OK:
      return 0;
    case VOLUMES_TOO_SMALL:
      return too_small();
    case VOLUMES_BAD_NAME:
      print_error("no volume names can be made from this archive name: give one that the ANSI code page "
                  "can hold, with no digits in its extension");
      return EXIT_USAGE;
    case VOLUMES_BAD_SFX:
      print_error("cannot build the installer head (error %d)", static_cast<int>(splitter.sfx_result()));
      return EXIT_OPEN;
    case VOLUMES_CANNOT_CREATE:
      print_error("cannot create %s", splitter.failed_name());
      return EXIT_CREATE;
    case VOLUMES_WRITE_ERROR:
      print_error("cannot write %s; the volumes written are removed", splitter.failed_name());
      return EXIT_WRITE;
    case VOLUMES_READ_ERROR:
      print_error("cannot read back %s; the volumes written are removed", splitter.failed_name());
      return EXIT_FATAL;
    case VOLUMES_HEADERS_ENCRYPTED:
      print_error("an archive with encrypted headers is not split into volumes");
      return EXIT_USAGE;
  }
  // Reached only for a result value outside the cases above.
  return EXIT_FATAL;
}

}  // namespace

int take_volume_size(const char16_t* text, VolumeSetOptions& volumes) {
  int64_t size = 0;
  const char16_t* p = text;
  // Digits are taken only while size stays within LARGEST_SIZE, so size never passes 10 × 2^50 +
  // 9. A longer number stops here on a digit and fails the check below.
  for (; *p >= '0' && *p <= '9' && size <= LARGEST_SIZE; p++) size = size * 10 + (*p - '0');
  int64_t unit = 1;
  // A unit letter counts only after at least one digit, so "k" alone is rejected.
  if (p != text && (*p == 'k' || *p == 'K')) {
    unit = 1024;
    p++;
  } else if (p != text && (*p == 'm' || *p == 'M')) {
    unit = 1024 * 1024;
    p++;
  }
  // Rejects text with no digits, text after the unit, and a size whose scaled value would pass
  // LARGEST_SIZE. For example, "100k" gives 100 × 1024 = 102,400 bytes.
  if (p == text || *p != 0 || size > LARGEST_SIZE / unit) {
    print_error("bad volume size (-vSIZE, -vSIZEk or -vSIZEm)");
    return EXIT_USAGE;
  }
  size *= unit;
  // The minimum is checked on the scaled size, so "1k" passes only when MIN_VOLUME_SIZE is at most
  // 1,024.
  if (size < MIN_VOLUME_SIZE) return too_small();
  volumes.volume_size = size;
  return 0;
}

int check_volume_switches(const VolumeSetOptions& volumes, bool encrypt_headers) {
  // A volume size of 0 means no -v was given.
  if (volumes.volume_size == 0) {
    if (!volumes.old_names) return 0;
    print_error("--old-names names volumes: it needs -vSIZE");
    return EXIT_USAGE;
  }
  if (!encrypt_headers) return 0;
  print_error("-hp cannot be used with -v: volumes are written with readable headers (use -p)");
  return EXIT_USAGE;
}

int begin_volume_set(VolumeSplitter& splitter, const char* archive) {
  // An empty narrow name is reported as a bad name without calling begin.
  return report(archive[0] == 0 ? VOLUMES_BAD_NAME : splitter.begin(archive), splitter);
}

int finish_volume_set(VolumeSplitter& splitter, bool quiet) {
  if (int code = report(splitter.finish(), splitter)) return code;
  if (!quiet) {
    printf("%d volume(s): %s", splitter.volume_count(), splitter.first_name());
    if (splitter.volume_count() > 1) printf(" .. %s", splitter.last_name());
    fputc('\n', stdout);
  }
  // Oversized volumes still return 0; the warning only raises the recorded exit code.
  if (splitter.oversized_count() > 0) {
    print_error("%d volume(s) larger than the volume size: a header alone does not fit into one",
                splitter.oversized_count());
    set_exit_code(EXIT_WARNING);
  }
  return 0;
}
