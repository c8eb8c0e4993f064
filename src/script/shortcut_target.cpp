/*
 * Works out the parts of a Shortcut command: the special folder from the location letter, the
 * target with its arguments, and the link's file name. Splitting an unquoted target looks up each
 * prefix on disk, so the result depends on the current folder.
 */
#include "script/shortcut_target.h"

#include <string.h>

#include "fs/directories.h"
#include "fs/paths.h"
#include "fs/strings.h"

namespace {

// These are the shell's CSIDL folder numbers, as passed to SHGetSpecialFolderLocation.
constexpr int FOLDER_PROGRAMS = 2;
constexpr int FOLDER_STARTUP = 7;
constexpr int FOLDER_START_MENU = 11;
constexpr int FOLDER_DESKTOP = 16;

bool prefix_exists(const char* text, size_t length) {
  char prefix[NAME_SIZE];
  // A prefix that does not fit counts as absent.
  if (length + 1 > sizeof(prefix)) return false;
  copy_cut(prefix, text, length + 1);
  return file_exists(prefix, nullptr);
}

}  // namespace

int shortcut_special_folder(const char* location) {
  switch (upper_char(static_cast<unsigned char>(location[0]))) {
    case 'P': return FOLDER_PROGRAMS;
    case 'S': return FOLDER_START_MENU;
    case 'T': return FOLDER_STARTUP;
    default: return FOLDER_DESKTOP;
  }
}

void split_shortcut_target(const char* text, char* target, char* arguments, size_t size) {
  arguments[0] = 0;
  if (text[0] == '"') {
    const char* start = text + 1;
    // Character-wise from the target's second character: a trail byte may look like a quote.
    const char* quote = start[0] != 0 ? find_char(ansi_lead_bytes, start + 1, '"') : nullptr;
    // Without a closing quote the whole rest is the target.
    size_t length = quote != nullptr ? static_cast<size_t>(quote - start) : strlen(start);
    copy_cut(target, start, length + 1 < size ? length + 1 : size);
    if (quote != nullptr) copy_cut(arguments, quote + 1, size);
    return;
  }
  copy_cut(target, text, size);
  if (file_exists(text, nullptr)) return;
  // Each match overwrites target and arguments, so the last split point wins; for example, with
  // "C:\App\tool.exe" existing, "C:\App\tool.exe -q x" gives that target and "-q x".
  for (size_t i = 0; text[i] != 0; i++) {
    if ((text[i] != ' ' && text[i] != '/') || !prefix_exists(text, i)) continue;
    copy_cut(target, text, i + 1 < size ? i + 1 : size);
    // Spaces before the arguments are dropped, while a "/" split keeps the slash in them.
    if (text[i] == ' ') {
      const char* rest = text + i + 1;
      while (*rest == ' ') rest++;
      copy_cut(arguments, rest, size);
    } else {
      copy_cut(arguments, text + i, size);
    }
  }
}

void shortcut_link_name(const char* text, const char* name, char* out, size_t size) {
  const char* source = name[0] != 0 ? name : text;
  // After the last "\" or "/": the file-name part of "tool.exe /q" is "q".
  const char* part = source;
  for (const char* c = source; *c != 0; c++) {
    if (*c == '\\' || *c == '/') part = c + 1;
  }
  copy_cut(out, part, size);
  // A name already ending in ".lnk" gets no second extension.
  if (!has_extension(out, "lnk")) append_cut(out, ".lnk", size);
}
