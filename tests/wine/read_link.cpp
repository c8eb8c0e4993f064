// Prints what a shell link holds: read_link FILE.lnk
//   target / arguments / folder / description / icon
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <stdio.h>

// Opens the shell link named on the command line through COM, loading it read-only via its
// IPersistFile interface, then prints its target, arguments, folder, description and icon
// location, one per line. Exits 2 on a wrong argument count and 1 when the link cannot be created
// or loaded.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  CoInitialize(nullptr);
  IShellLinkA* link = nullptr;
  IPersistFile* file = nullptr;
  WCHAR name[MAX_PATH];
  // IPersistFile::Load takes a wide path, so the name is converted first.
  MultiByteToWideChar(CP_ACP, 0, argv[1], -1, name, MAX_PATH);
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))) ||
      FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) ||
      FAILED(file->Load(name, STGM_READ))) {
    printf("cannot read %s\n", argv[1]);
    return 1;
  }
  char text[MAX_PATH * 2];
  int icon = 0;
  // SLGP_RAWPATH reports the stored path without expanding environment variables.
  link->GetPath(text, sizeof(text), nullptr, SLGP_RAWPATH);
  printf("target %s\n", text);
  link->GetArguments(text, sizeof(text));
  printf("arguments %s\n", text);
  link->GetWorkingDirectory(text, sizeof(text));
  printf("folder %s\n", text);
  link->GetDescription(text, sizeof(text));
  printf("description %s\n", text);
  link->GetIconLocation(text, sizeof(text), &icon);
  printf("icon %s,%d\n", text, icon);
  file->Release();
  link->Release();
  CoUninitialize();
  return 0;
}
