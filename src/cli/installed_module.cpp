// Finding the installed module.
#include "cli/installed_module.h"

#include <string.h>

#include "cli/commands.h"
#include "fs/directories.h"
#include "fs/os.h"
#include "fs/strings.h"

namespace {

const char MODULE_BELOW_PREFIX[] = "share\\zub\\zubsfx.exe";

// Cuts the last component off path (and the separator before it); false when there is none.
bool cut_last(char* path) {
  char* last = strrchr(path, '\\');
  if (last == nullptr) return false;
  *last = 0;
  return true;
}

}  // namespace

bool find_installed_module(char* out, uint32_t size) {
  const uint32_t given = os::get_environment_variable("ZUB_SFX_MODULE", out, size);
  // The variable is taken only when it is non-empty and shorter than size; otherwise the installed
  // location is tried.
  if (given > 0 && given < size) return true;
  char program[NAME_SIZE];
  const uint32_t length = os::program_file_name(program, sizeof program);
  // The two cuts drop the program's name and then its folder, so C:\zub\bin\zub.exe becomes
  // C:\zub, and share\zub\zubsfx.exe is then appended after a backslash. The size check counts
  // that backslash and, through sizeof, the prefix's terminator.
  if (length > 0 && length < sizeof program && cut_last(program) && cut_last(program) &&
      strlen(program) + 1 + sizeof MODULE_BELOW_PREFIX <= size) {
    strcpy(out, program);
    strcat(out, "\\");
    strcat(out, MODULE_BELOW_PREFIX);
    if (file_exists(out, nullptr)) return true;
  }
  print_error("no module given and none installed (share/zub/zubsfx.exe beside zub's folder); "
              "name one, or set ZUB_SFX_MODULE");
  return false;
}
