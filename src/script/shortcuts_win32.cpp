// Shortcut: a shell link in one of the user's special folders.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <string.h>

#include "fs/directories.h"
#include "fs/paths.h"
#include "fs/strings.h"
#include "script/install_actions.h"
#include "script/program_command.h"
#include "script/shortcut_target.h"

bool special_folder_path(char* out, int folder) {
  out[0] = 0;
  LPITEMIDLIST item = nullptr;
  // The item list is freed with CoTaskMemFree whether or not a path comes of it.
  if (FAILED(SHGetSpecialFolderLocation(nullptr, folder, &item)) || item == nullptr) return false;
  char path[MAX_PATH];
  bool found = SHGetPathFromIDListA(item, path) != FALSE;
  CoTaskMemFree(item);
  if (found) copy_cut(out, path, NAME_SIZE);
  // An empty path counts as failure, so a link is never put at a bare relative name.
  return found && out[0] != 0;
}

bool create_shell_link(const char* target, const char* link, const char* description,
                       const char* arguments, const char* icon) {
  // CoUninitialize follows only a successful CoInitialize, which includes S_FALSE when COM was
  // already set up on this thread.
  HRESULT ole = CoInitialize(nullptr);
  IShellLinkA* shell_link = nullptr;
  bool saved = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&shell_link)))) {
    shell_link->SetPath(target);
    shell_link->SetDescription(description);
    if (icon != nullptr) shell_link->SetIconLocation(icon, 0);
    if (arguments != nullptr) shell_link->SetArguments(arguments);
    char folder[NAME_SIZE];
    // The working directory is the target's folder.
    dir_part(target, folder, sizeof(folder));
    size_t length = strlen(folder);
    // "C:\app.exe" keeps its root's separator, "C:\App\app.exe" loses it.
    if (length > 3 && is_separator(folder[length - 1])) folder[length - 1] = 0;
    if (folder[0] != 0) shell_link->SetWorkingDirectory(folder);
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      WCHAR wide_link[MAX_PATH];
      // Save needs a wide path, converted from the ANSI code page; a link that does not convert
      // leaves saved false.
      if (MultiByteToWideChar(CP_ACP, 0, link, -1, wide_link, MAX_PATH) > 0)
        saved = SUCCEEDED(file->Save(wide_link, TRUE));
      file->Release();
    }
    shell_link->Release();
  }
  if (SUCCEEDED(ole)) CoUninitialize();
  return saved;
}

void create_shortcut(const char* const parameters[SCRIPT_PARAMETER_COUNT]) {
  const char* location = parameters[0];
  const char* text = parameters[1];
  const char* subfolder = parameters[2];
  const char* description = parameters[3];
  const char* name = parameters[4];
  const char* icon = parameters[5];
  // The link stays inside its special folder.
  if (subfolder[0] != 0 && !stays_below(subfolder)) return;

  char target[NAME_SIZE], arguments[NAME_SIZE], full_target[NAME_SIZE];
  split_shortcut_target(text, target, arguments, sizeof(target));
  // The target is made absolute against the current folder, the same one split_shortcut_target
  // searched, so the link does not depend on where it is opened from.
  DWORD length = GetFullPathNameA(target, sizeof(full_target), full_target, nullptr);
  if (length == 0 || length >= sizeof(full_target)) return;

  char link_folder[NAME_SIZE];
  // An unknown or empty location letter gives the desktop.
  if (!special_folder_path(link_folder, shortcut_special_folder(location))) return;
  ensure_trailing_backslash(link_folder);
  if (subfolder[0] != 0) {
    append_cut(link_folder, subfolder, sizeof(link_folder));
    ensure_trailing_backslash(link_folder);
  }
  char link_name[NAME_SIZE], link[NAME_SIZE];
  shortcut_link_name(text, name, link_name, sizeof(link_name));
  copy_cut(link, link_folder, sizeof(link));
  // A link that would not fit whole is not created, rather than being cut to another name.
  if (strlen(link) + strlen(link_name) >= sizeof(link)) return;
  append_cut(link, link_name, sizeof(link));
  create_path(link, nullptr, true);
  // Empty arguments and icon pass as null, which create_shell_link skips; its result is not
  // checked.
  create_shell_link(full_target, link, description[0] != 0 ? description : nullptr,
                    arguments[0] != 0 ? arguments : nullptr, icon[0] != 0 ? icon : nullptr);
  // The shell is told the folder changed, so an open folder view can show the new link.
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, link_folder, nullptr);
}
