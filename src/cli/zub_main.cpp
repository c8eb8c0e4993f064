// zub: creates Zub archives and installers, and lists, tests and extracts them.
#include <stdio.h>
#include <string.h>

namespace {

const char usage_text[] =
    "zub " ZUB_VERSION " - Zub archives and self-extracting installers\n"
    "\n"
    "Usage: zub <command> [switches] ARCHIVE [FILES...]\n"
    "\n"
    "Options:\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "Commands for creating, listing, testing and extracting archives arrive with the archive\n"
    "reader and writer.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
    fputs(usage_text, stdout);
    return argc < 2 ? 1 : 0;
  }
  if (strcmp(argv[1], "--version") == 0) {
    printf("zub %s\n", ZUB_VERSION);
    return 0;
  }
  fprintf(stderr, "zub: unknown command '%s' (try zub --help)\n", argv[1]);
  return 2;
}
