// zub sfx: makes an installer of the module, an optional translation table and an archive.
#include <stdio.h>

#include "cli/commands.h"
#include "cli/comment_file.h"
#include "fs/error_reporter.h"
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
    case SFX_HEADERS_ENCRYPTED: return "the archive's headers are encrypted: give the script to zub a -z instead";
    case SFX_BAD_COMMENT: return "the script cannot be stored";
    default: return "failed";
  }
}

}  // namespace

// zub sfx [--table FILE] [--script FILE] [-mN] MODULE ARCHIVE OUTPUT
int command_sfx(WideArguments& args, int first) {
  SfxParts parts;
  const char16_t* script_file = nullptr;
  SfxScript script;
  int i = first;
  for (; i < args.count() && args[i][0] == '-'; i++) {
    const char16_t* arg = args[i];
    if (is_switch(arg, "--table") && i + 1 < args.count()) {
      parts.table.wide = args[++i];
    } else if (is_switch(arg, "--script") && i + 1 < args.count()) {
      script_file = args[++i];
    } else if (arg[1] == 'm' && arg[2] >= '0' && arg[2] <= '5' && arg[3] == 0) {
      script.level = arg[2] - '0';
    } else {
      break;
    }
  }
  if (args.count() - i != 3) {
    print_error("usage: zub sfx [--table FILE] [--script FILE] [-mN] MODULE ARCHIVE OUTPUT");
    return EXIT_USAGE;
  }
  ByteBuffer script_bytes;
  if (script_file != nullptr) {
    if (!load_comment_file(script_file, script_bytes, &script.wide)) {
      print_error_name("cannot read the script file ", script_file);
      return EXIT_OPEN;
    }
    script.data = script_bytes.data();
    script.size = static_cast<uint32_t>(script_bytes.length());
  }
  parts.module.wide = args[i];
  parts.archive.wide = args[i + 1];
  SfxFileName output;
  output.wide = args[i + 2];
  SfxResult result = build_sfx(parts, output, script_file != nullptr ? &script : nullptr);
  if (result == SFX_OK) return 0;
  print_error("%s", describe(result));
  return result == SFX_CANNOT_CREATE ? 9 : 6;
}
