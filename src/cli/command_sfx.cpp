// zub sfx: makes an installer of the module, an optional translation table and an archive.
#include <stdio.h>

#include "cli/commands.h"
#include "pack/sfx_builder.h"

namespace {

const char* describe(SfxResult result) {
  switch (result) {
    case SFX_CANNOT_OPEN_MODULE: return "cannot open the module";
    case SFX_CANNOT_OPEN_TABLE: return "cannot open the translation table";
    case SFX_BAD_TABLE: return "the translation table does not start with its marker";
    case SFX_CANNOT_OPEN_ARCHIVE: return "cannot open the archive";
    case SFX_NOT_AN_ARCHIVE: return "the archive does not start with the archive marker";
    case SFX_CANNOT_CREATE: return "cannot create the installer";
    case SFX_READ_ERROR: return "read error";
    case SFX_ARCHIVE_TOO_FAR: return "module and table are too long: the module would not find the archive";
    default: return "failed";
  }
}

}  // namespace

// zub sfx [--table FILE] MODULE ARCHIVE OUTPUT
int command_sfx(const WideArguments& args, int first) {
  SfxParts parts;
  int i = first;
  if (i + 1 < args.count() && is_switch(args[i], "--table")) {
    parts.table.wide = args[i + 1];
    i += 2;
  }
  if (args.count() - i != 3) {
    print_error("usage: zub sfx [--table FILE] MODULE ARCHIVE OUTPUT");
    return EXIT_USAGE;
  }
  parts.module.wide = args[i];
  parts.archive.wide = args[i + 1];
  SfxFileName output;
  output.wide = args[i + 2];
  SfxResult result = build_sfx(parts, output);
  if (result == SFX_OK) return 0;
  print_error("%s", describe(result));
  return result == SFX_CANNOT_CREATE ? 9 : 6;
}
