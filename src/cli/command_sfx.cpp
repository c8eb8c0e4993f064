// zub sfx: makes an installer of the module, an optional translation table and an archive.
#include <stdio.h>

#include "cli/commands.h"
#include "cli/comment_file.h"
#include "cli/installed_module.h"
#include "fs/directories.h"
#include "fs/error_reporter.h"
#include "fs/os.h"
#include "fs/strings.h"
#include "pack/sfx_builder.h"

namespace {

// Maps each failure of build_sfx to the text printed after "zub: ". Any result not listed here
// reads "failed".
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

// Signs the installer made under unsigned_name into output with osslsigncode; the unsigned
// file goes either way.
int sign_installer(const char16_t* cert, const char16_t* key, const char16_t* unsigned_name, const char16_t* output) {
  char narrow[NAME_SIZE];
  narrow_name(output, narrow, sizeof narrow);
  delete_file(narrow, output);  // the signer does not replace a file
  const char16_t* argv[] = {u"osslsigncode", u"sign", u"-h", u"sha256", u"-certs", cert, u"-key", key,
                            u"-in", unsigned_name, u"-out", output, nullptr};
  // A negative result is reported as the program not being runnable, and any other nonzero result
  // as its failure. Both end in EXIT_FATAL.
  const int code = os::run_program(argv);
  narrow_name(unsigned_name, narrow, sizeof narrow);
  delete_file(narrow, unsigned_name);
  if (code == 0) return 0;
  if (code < 0) print_error("cannot run osslsigncode (is it installed?)");
  else print_error("osslsigncode failed (exit code %d)", code);
  return EXIT_FATAL;
}

}  // namespace

// zub sfx [--table FILE] [--script FILE] [-mN] [--sign CERT KEY] [MODULE] ARCHIVE OUTPUT
int command_sfx(WideArguments& args, int first) {
  SfxParts parts;
  const char16_t* script_file = nullptr;
  const char16_t* sign_cert = nullptr;
  const char16_t* sign_key = nullptr;
  SfxScript script;
  int i = first;
  // Switches may come in any order. One that lacks the values it needs (such as --sign with only a
  // certificate left), or any other argument starting with '-', stops the loop and is counted as a
  // positional argument below.
  for (; i < args.count() && args[i][0] == '-'; i++) {
    const char16_t* arg = args[i];
    if (is_switch(arg, "--table") && i + 1 < args.count()) {
      parts.table.wide = args[++i];
    } else if (is_switch(arg, "--script") && i + 1 < args.count()) {
      script_file = args[++i];
    } else if (is_switch(arg, "--sign") && i + 2 < args.count()) {
      sign_cert = args[++i];
      sign_key = args[++i];
    } else if (arg[1] == 'm' && arg[2] >= '0' && arg[2] <= '5' && arg[3] == 0) {
      script.level = arg[2] - '0';
    } else {
      break;
    }
  }
  // Two positionals mean the installed module is used; three mean the first one names the module.
  // For example, "zub sfx -m3 mod.exe a.zub out.exe" leaves rest at 3.
  const int rest = args.count() - i;
  if (rest != 2 && rest != 3) {
    print_error("usage: zub sfx [--table FILE] [--script FILE] [-mN] [--sign CERT KEY] [MODULE] ARCHIVE OUTPUT");
    return EXIT_USAGE;
  }
  char installed[NAME_SIZE];
  if (rest == 2) {
    // No message is printed here when the installed module is not found; only EXIT_OPEN is
    // returned.
    if (!find_installed_module(installed, sizeof installed)) return EXIT_OPEN;
    parts.module.narrow = installed;
  } else {
    parts.module.wide = args[i++];
  }
  ByteBuffer script_bytes;
  if (script_file != nullptr) {
    // load_comment_file sets script.wide, and script_bytes must outlive the build_sfx call, since
    // script.data points into it.
    if (!load_comment_file(script_file, script_bytes, &script.wide)) {
      print_error_name("cannot read the script file ", script_file);
      return EXIT_OPEN;
    }
    script.data = script_bytes.data();
    script.size = static_cast<uint32_t>(script_bytes.length());
  }
  parts.archive.wide = args[i];
  const char16_t* output_name = args[i + 1];
  // A signed installer is made under a name of its own first, which the signer reads.
  WideBuffer unsigned_name;
  // With --sign, out.exe is first built as out.exe.unsigned, the nine units appended below, and
  // the signer then writes out.exe from it. Without --sign, the given name is used directly.
  unsigned_name.append(output_name, wide_length(output_name));
  if (sign_cert != nullptr) unsigned_name.append(u".unsigned", 9);
  // Terminated because output.wide is read as a zero-ended string.
  unsigned_name.push_back(0);
  SfxFileName output;
  output.wide = unsigned_name.data();
  // Without --script the script pointer is null, so -mN reaches build_sfx only together with a
  // script file.
  SfxResult result = build_sfx(parts, output, script_file != nullptr ? &script : nullptr);
  if (result == SFX_OK) return sign_cert != nullptr ? sign_installer(sign_cert, sign_key, output.wide, output_name) : 0;
  print_error("%s", describe(result));
  // A creation failure gives 9 and every other failure gives 6, the engine's create and open
  // codes.
  return result == SFX_CANNOT_CREATE ? 9 : 6;
}
