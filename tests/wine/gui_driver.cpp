// Drives a GUI program under test through window messages, the way a user would:
//
//   gui_driver STEP... -- PROGRAM [ARGUMENTS...]
//
// It starts PROGRAM and runs the steps in order; each step that waits gives up after 30 s.
//   wait:TITLE          waits for a visible dialog of the program with exactly that caption and
//                       makes it the current window; the current window itself does not count (a
//                       dialog that was just answered may still be on its way out)
//   waitany:TITLE       the same for a dialog of any process that runs the program's file (a
//                       copy it started); programs of other tests have files of their own
//   click:ID            posts a button click of control ID to the current window
//   settext:ID:TEXT     sets the text of control ID of the current window
//   text:ID:PART        waits until control ID's text contains PART
//   enabled:ID          waits until control ID is enabled
//   print:ID            prints the text of control ID ("text ID: ...")
//   progress            prints the progress bar's position ("progress N")
//   style:ID            prints the window and extended styles of control ID (0 = the window)
//   size                prints the current window's outer size ("size W H")
//   shot:FILE           saves the current window as a 24-bit BMP file
//   list                prints the program's top-level windows
//   sleep:MS            waits
//   nowindow            fails if the program shows any window before it ends
//   never:TITLE         from here on, every later step fails if the program shows a dialog with
//                       that caption (the current window excepted); exit reports it absent
//   exit:CODE           waits for the program to end and checks its exit code; meanwhile it
//                       follows the progress bar and prints the highest position ("max progress N")
// Every step prints one line; the last line is "RESULT ok" or "RESULT FAIL <why>", and the exit
// status is 0 only for "ok".

// The driver itself may use Vista calls (the image path of a process).
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#include <windows.h>
#include <commctrl.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD STEP_TIMEOUT_MS = 30000;

PROCESS_INFORMATION program;
HWND current;
HWND progress_window;  // the first window found that has a progress bar
std::string never_title;  // the never step's caption, and the window it excepted
HWND never_except;

struct Search {
  DWORD process;
  const char* title;
  HWND skip;
  HWND found;
  bool any_visible;
  char seen[160];  // class and caption of the first visible window
};

// Whether a process runs the same file as the program: its elevated copy does, while the
// programs of other tests that share the display run files of their own.
bool runs_program_file(DWORD process) {
  if (process == GetCurrentProcessId()) return false;
  if (process == program.dwProcessId) return true;
  HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (handle == nullptr) return false;
  char path[MAX_PATH], own[MAX_PATH];
  DWORD length = sizeof(path), own_length = sizeof(own);
  bool same = QueryFullProcessImageNameA(handle, 0, path, &length) &&
              QueryFullProcessImageNameA(program.hProcess, 0, own, &own_length) &&
              lstrcmpiA(path, own) == 0;
  CloseHandle(handle);
  return same;
}

BOOL CALLBACK visit_window(HWND window, LPARAM data) {
  Search& search = *reinterpret_cast<Search*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  bool wanted = search.process != 0 ? process == search.process : runs_program_file(process);
  if (!wanted || !IsWindowVisible(window) || window == search.skip) return TRUE;
  if (!search.any_visible) {
    char class_name[64], caption[80];
    GetClassNameA(window, class_name, sizeof(class_name));
    GetWindowTextA(window, caption, sizeof(caption));
    snprintf(search.seen, sizeof(search.seen), "%s \"%s\"", class_name, caption);
  }
  search.any_visible = true;
  if (search.title == nullptr) return TRUE;
  char class_name[64];
  GetClassNameA(window, class_name, sizeof(class_name));
  if (strcmp(class_name, "#32770") != 0) return TRUE;
  char caption[512];
  caption[0] = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof(caption), reinterpret_cast<LPARAM>(caption),
                      SMTO_ABORTIFHUNG, 2000, nullptr);
  if (strcmp(caption, search.title) != 0) return TRUE;
  search.found = window;
  return FALSE;
}

BOOL CALLBACK print_window(HWND window, LPARAM) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != program.dwProcessId) return TRUE;
  char class_name[64], caption[80];
  GetClassNameA(window, class_name, sizeof(class_name));
  GetWindowTextA(window, caption, sizeof(caption));
  printf("window %s \"%s\" visible %d\n", class_name, caption, IsWindowVisible(window) ? 1 : 0);
  return TRUE;
}

bool program_running() { return WaitForSingleObject(program.hProcess, 0) == WAIT_TIMEOUT; }

std::string control_text(int id) {
  HWND control = id == 0 ? current : GetDlgItem(current, id);
  if (control == nullptr) return "<no control>";
  DWORD_PTR length = 0;
  SendMessageTimeoutA(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length);
  std::string text(length + 1, '\0');
  SendMessageTimeoutA(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&text[0]),
                      SMTO_ABORTIFHUNG, 2000, nullptr);
  text.resize(strlen(text.c_str()));
  return text;
}

// Whether the program shows the dialog a never step forbids.
bool forbidden_shown() {
  if (never_title.empty()) return false;
  Search search = {program.dwProcessId, never_title.c_str(), never_except, nullptr, false, ""};
  EnumWindows(visit_window, reinterpret_cast<LPARAM>(&search));
  return search.found != nullptr;
}

// Waits until check() holds, the program ends or the time is up; false at once when a dialog
// the never step forbids shows.
template <typename Check>
bool wait_until(Check check) {
  DWORD start = GetTickCount();
  for (;;) {
    if (forbidden_shown()) return false;
    if (check()) return true;
    if (GetTickCount() - start > STEP_TIMEOUT_MS) return false;
    Sleep(20);
  }
}

void print_escaped(const char* label, const std::string& text) {
  printf("%s", label);
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n')
      printf("\\n");
    else
      putchar(c);
  }
  printf("\n");
}

bool save_bitmap(HWND window, const char* file_name) {
  RECT rect;
  GetWindowRect(window, &rect);
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info;
  ZeroMemory(&info, sizeof(info));
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  int stride = (width * 3 + 3) & ~3;
  BITMAPFILEHEADER header;
  ZeroMemory(&header, sizeof(header));
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof(header) + sizeof(info.bmiHeader);
  header.bfSize = header.bfOffBits + stride * height;
  FILE* file = fopen(file_name, "wb");
  bool ok = file != nullptr;
  if (ok) {
    fwrite(&header, sizeof(header), 1, file);
    fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, file);
    fwrite(bits, 1, static_cast<size_t>(stride) * height, file);
    ok = fclose(file) == 0;
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

int fail(const std::string& why) {
  const bool forbidden = forbidden_shown();
  printf("RESULT FAIL %s%s\n", why.c_str(), forbidden ? (" (the program showed \"" + never_title + "\")").c_str() : "");
  if (program.hProcess != nullptr && program_running()) TerminateProcess(program.hProcess, 250);
  return 1;
}

// "click:12" -> 12 and the text after a second colon, if any.
int step_id(const std::string& step, std::string* rest) {
  size_t colon = step.find(':');
  size_t second = step.find(':', colon + 1);
  if (rest != nullptr) *rest = second == std::string::npos ? "" : step.substr(second + 1);
  return atoi(step.substr(colon + 1).c_str());
}

int run_step(const std::string& step) {
  std::string name = step.substr(0, step.find(':'));
  std::string value = step.find(':') == std::string::npos ? "" : step.substr(step.find(':') + 1);
  std::string rest;
  if (name == "wait" || name == "waitany") {
    DWORD process = name == "wait" ? program.dwProcessId : 0;
    Search search = {process, value.c_str(), current, nullptr, false, ""};
    if (!wait_until([&] {
          search.found = nullptr;
          EnumWindows(visit_window, reinterpret_cast<LPARAM>(&search));
          return search.found != nullptr;
        }))
      return fail("no window \"" + value + "\"");
    current = search.found;
    if (progress_window == nullptr && GetDlgItem(current, 104) != nullptr) progress_window = current;
    printf("window \"%s\"\n", value.c_str());
  } else if (name == "click") {
    int id = step_id(step, nullptr);
    PostMessageA(current, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(current, id)));
    printf("clicked %d\n", id);
  } else if (name == "settext") {
    int id = step_id(step, &rest);
    SendMessageTimeoutA(GetDlgItem(current, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(rest.c_str()),
                        SMTO_ABORTIFHUNG, 2000, nullptr);
    printf("set %d\n", id);
  } else if (name == "text") {
    int id = step_id(step, &rest);
    if (!wait_until([&] { return control_text(id).find(rest) != std::string::npos; })) {
      print_escaped("text now: ", control_text(id));
      return fail("control " + std::to_string(id) + " never showed \"" + rest + "\"");
    }
    printf("text %d has \"%s\"\n", id, rest.c_str());
  } else if (name == "enabled") {
    int id = step_id(step, nullptr);
    if (!wait_until([&] { return IsWindowEnabled(GetDlgItem(current, id)) != FALSE; }))
      return fail("control " + std::to_string(id) + " stayed disabled");
    printf("enabled %d\n", id);
  } else if (name == "print") {
    int id = step_id(step, nullptr);
    print_escaped(("text " + std::to_string(id) + ": ").c_str(), control_text(id));
  } else if (name == "progress") {
    DWORD_PTR position = 0;
    SendMessageTimeoutA(GetDlgItem(current, 104), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &position);
    printf("progress %u\n", static_cast<unsigned>(position));
  } else if (name == "style") {
    int id = step_id(step, nullptr);
    HWND window = id == 0 ? current : GetDlgItem(current, id);
    printf("style %d: %08lx %08lx\n", id, static_cast<unsigned long>(GetWindowLongA(window, GWL_STYLE)),
           static_cast<unsigned long>(GetWindowLongA(window, GWL_EXSTYLE)));
  } else if (name == "size") {
    RECT rect;
    GetWindowRect(current, &rect);
    printf("size %ld %ld\n", rect.right - rect.left, rect.bottom - rect.top);
  } else if (name == "shot") {
    // The shot copies the screen, where the windows of other tests may lie on top: raise it.
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    SetWindowPos(current, HWND_TOPMOST, 0, 0, 0, 0, keep);
    Sleep(300);  // let the window finish painting
    bool saved = save_bitmap(current, value.c_str());
    SetWindowPos(current, HWND_NOTOPMOST, 0, 0, 0, 0, keep);
    if (!saved) return fail("cannot save " + value);
    printf("saved %s\n", value.c_str());
  } else if (name == "list") {
    EnumWindows(print_window, 0);
  } else if (name == "sleep") {
    Sleep(static_cast<DWORD>(atoi(value.c_str())));
  } else if (name == "never") {
    never_title = value;
    never_except = current;
    printf("never \"%s\"\n", value.c_str());
  } else if (name == "nowindow") {
    Search search = {program.dwProcessId, nullptr, nullptr, nullptr, false, ""};
    while (program_running()) {
      EnumWindows(visit_window, reinterpret_cast<LPARAM>(&search));
      if (search.any_visible) return fail(std::string("the program showed a window: ") + search.seen);
      Sleep(5);
    }
    printf("no window shown\n");
  } else if (name == "exit") {
    DWORD start = GetTickCount();
    DWORD_PTR highest = 0;
    while (WaitForSingleObject(program.hProcess, 1) == WAIT_TIMEOUT) {
      if (GetTickCount() - start > STEP_TIMEOUT_MS) return fail("the program did not end");
      if (forbidden_shown()) return fail("a forbidden dialog");
      DWORD_PTR position = 0;
      if (progress_window != nullptr &&
          SendMessageTimeoutA(GetDlgItem(progress_window, 104), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 200,
                              &position) &&
          position > highest)
        highest = position;
    }
    printf("max progress %u\n", static_cast<unsigned>(highest));
    if (!never_title.empty()) printf("never shown \"%s\"\n", never_title.c_str());
    DWORD code = 0;
    GetExitCodeProcess(program.hProcess, &code);
    printf("exit code %lu\n", static_cast<unsigned long>(code));
    if (code != static_cast<DWORD>(atoi(value.c_str()))) return fail("exit code " + std::to_string(code));
  } else {
    return fail("unknown step " + step);
  }
  fflush(stdout);
  return 0;
}

std::string quoted(const char* argument) {
  std::string text = argument;
  if (text.find_first_of(" \t") == std::string::npos || text.find('"') != std::string::npos) return text;
  return "\"" + text + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  setvbuf(stdout, nullptr, _IONBF, 0);
  std::vector<std::string> steps;
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; i++) steps.push_back(argv[i]);
  if (i + 1 >= argc) {
    fprintf(stderr, "usage: gui_driver STEP... -- PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  std::string command_line;
  for (int k = i + 1; k < argc; k++) command_line += (k > i + 1 ? " " : "") + quoted(argv[k]);
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof(startup));
  startup.cb = sizeof(startup);
  if (!CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &program))
    return fail("cannot start " + command_line);
  printf("started %s\n", command_line.c_str());
  for (const std::string& step : steps) {
    if (run_step(step) != 0) return 1;
  }
  printf("RESULT ok\n");
  return 0;
}
