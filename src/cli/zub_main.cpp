// zub: creates Zub archives and installers, and lists, tests and extracts them.
#include <stdarg.h>
#include <stdio.h>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "fs/secret_buffers.h"
#include "fs/strings.h"

namespace {

// Printed on standard output for --help and whenever the command line cannot be loaded or names no
// command. ZUB_VERSION is joined in by literal concatenation, so it must expand to a string
// literal. The switches described here are parsed by the commands themselves, so a changed switch
// needs its line here changed too.
const char usage_text[] =
    "zub " ZUB_VERSION " - Zub archives and self-extracting installers\n"
    "\n"
    "Usage:\n"
    "  zub a [switches] ARCHIVE FILES...   add files and folders to a new archive\n"
    "      -z FILE          archive comment (the installation script) from FILE, UTF-8 or\n"
    "                       UTF-16 with BOM; packed like the files, encrypted with -hp\n"
    "      --sfx MODULE     make an installer: MODULE, then the archive\n"
    "      --installer      make an installer with the installed module (ZUB_SFX_MODULE,\n"
    "                       or share/zub/zubsfx.exe beside zub's folder)\n"
    "      --table FILE     with --sfx: a translation table between module and archive\n"
    "      -ep / -ep1       store names without folders / relative to each argument's parent\n"
    "      -m0..-m5         store / pack from fastest to smallest (default -m3)\n"
    "      -mtN             N threads parse and code each stream and, without -s,\n"
    "                       pack small files side by side (default: one per processor,\n"
    "                       two at most); the archive is the same for any N\n"
    "      -s               solid: all files in one stream, packed together\n"
    "      -p[PASSWORD]     encrypt the files' data (no value: asked on the terminal)\n"
    "      -hp[PASSWORD]    encrypt the data and the headers (names, sizes, comment)\n"
    "      -nf              no filters (x86 code, tables, WAV audio and BMP images are\n"
    "                       otherwise filtered where it pays)\n"
    "      --ppm[=ORDER[:MB]]  PPM blocks for every packed file: a context model of\n"
    "                       ORDER 2..64 in 1..256 MB (default 10:128); -m4 and -m5 use\n"
    "                       PPM blocks by themselves where they pack smaller\n"
    "      -vSIZE[k|m]      volumes of at most SIZE bytes (k: x1024, m: x1048576; 1024 at\n"
    "                       least): set.zub becomes set.part1.zub, set.part2.zub, ... (part01\n"
    "                       when there are ten or more); an entry that does not fit goes on\n"
    "                       in the next volume. With --sfx the first volume is the installer\n"
    "                       (setup.part1.exe) and SIZE limits the archive after the module.\n"
    "                       Not with -hp. A volume is larger only when one header alone\n"
    "                       does not fit into it (zub says so, exit code 1)\n"
    "      --old-names      with -v: set.zub, set.z00, set.z01, ... (setup.exe, setup.z00)\n"
    "      --stream FILE:NAME=SOURCE  give the entry FILE (its path as stored) the\n"
    "                       alternate data stream NAME with the data of SOURCE, packed\n"
    "                       and encrypted like the files (repeatable); on Windows each\n"
    "                       file's own streams come too\n"
    "      --acl            store each file's owner, group and access list (Windows)\n"
    "      --all-times      store creation and access times too (default: modification only)\n"
    "      --mtime=SECONDS  store this modification time (seconds since 1970) for every entry\n"
    "      -q               quiet\n"
    "      The same files and switches give the same bytes whatever the folder, listing\n"
    "      order, access times, umask or locale. SOURCE_DATE_EPOCH (seconds since 1970)\n"
    "      clamps every later time; with it or --mtime times are stored as UTC clock times,\n"
    "      so the time zone does not matter either. Not so with -p/-hp: each archive gets\n"
    "      fresh random salts.\n"
    "  zub sfx [--table FILE] [--script FILE] [-mN] [--sign CERT KEY] [MODULE] ARCHIVE OUTPUT\n"
    "                                       make an installer of an archive (--script: with\n"
    "                                       FILE as its installation script, packed at -mN;\n"
    "                                       no MODULE: the installed one; --sign: signed by\n"
    "                                       osslsigncode with the certificate and key files)\n"
    "  zub l [-pPASSWORD] [--json] ARCHIVE  list the entries (--json: one JSON object with the\n"
    "                                       archive's flags and comment and every entry's name,\n"
    "                                       sizes, times, attributes, CRC, method and flags)\n"
    "  zub c [-pPASSWORD] ARCHIVE           print the comment (an installer's script)\n"
    "  zub t ARCHIVE [MASKS...]             test: decode every entry and check its CRC\n"
    "  zub x [switches] ARCHIVE [MASKS...]  extract with folders\n"
    "      -o DIR           into DIR (created when missing) instead of the current folder\n"
    "      -y / -n          replace / keep existing files without asking\n"
    "      -p[PASSWORD]     password for encrypted entries (no value: asked now)\n"
    "      -q               quiet\n"
    "  zub --version | --help\n"
    "\n"
    "Exit codes: 0 success, 1 warning, 2 fatal error, 3 CRC error, 5 write error,\n"
    "6 cannot open, 7 bad command line, 8 out of memory, 9 cannot create, 255 stopped.\n";

}  // namespace

// Every message goes to standard error, prefixed 'zub: ' and ended by a newline. format_text is a
// printf format, so a literal '%' in a message must be written '%%'.
void print_error(const char* format_text, ...) {
  va_list args;
  va_start(args, format_text);
  fputs("zub: ", stderr);
  vfprintf(stderr, format_text, args);
  fputc('\n', stderr);
  va_end(args);
}

// Same layout as print_error, for a UTF-16 name. The name goes through print_wide and never
// through a format, so a '%' in it prints as it is.
void print_error_name(const char* text, const char16_t* name) {
  fputs("zub: ", stderr);
  fputs(text, stderr);
  print_wide(stderr, name);
  fputc('\n', stderr);
}

namespace {

// Declared ahead so that main can stay above it.
int run_command(WideArguments& args);

}  // namespace

// Derived keys stay in the cache while a command runs; none outlives the process's work.
int main(int argc, char** argv) {
  // Built first, before the arguments are loaded or any command runs, so all of them find the
  // table filled.
  build_lead_byte_table(ansi_lead_bytes);
  WideArguments args;
  // Fewer than two arguments means nothing follows the program's name. That case and a load
  // failure both print the usage and return EXIT_USAGE.
  if (!args.load(argc, argv) || args.count() < 2) {
    // The usage goes to standard output even here, while every print_error message goes to
    // standard error.
    fputs(usage_text, stdout);
    return EXIT_USAGE;
  }
  // The exit code is kept so that wipe_secrets runs after the command has finished and before main
  // returns the code.
  int code = run_command(args);
  wipe_secrets();
  return code;
}

namespace {

int run_command(WideArguments& args) {
  // args[0] is the program and args[1] the command. Each command is handed 2, the index of its
  // first own argument.
  const char16_t* command = args[1];
  // Only help and version finish here, both with exit code 0.
  if (is_switch(command, "--help") || is_switch(command, "-h")) {
    fputs(usage_text, stdout);
    return 0;
  }
  if (is_switch(command, "--version")) {
    // The same version text as the usage's first line, without the description.
    printf("zub %s\n", ZUB_VERSION);
    return 0;
  }
  if (is_switch(command, "a")) return command_add(args, 2);
  if (is_switch(command, "sfx")) return command_sfx(args, 2);
  if (is_switch(command, "l")) return command_list(args, 2);
  if (is_switch(command, "c")) return command_comment(args, 2);
  // t and x share command_extract; the last argument is true for t and false for x.
  if (is_switch(command, "t")) return command_extract(args, 2, true);
  if (is_switch(command, "x")) return command_extract(args, 2, false);
  // Anything else is reported with the argument as typed and ends with EXIT_USAGE, without running
  // any command.
  print_error_name("unknown command (try zub --help): ", command);
  return EXIT_USAGE;
}

}  // namespace
