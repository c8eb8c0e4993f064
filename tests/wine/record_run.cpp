// Stands in for a Setup or Presetup program: appends what it was started with to the file
// named by RECORD_FILE (else record.txt beside itself), after waiting RECORD_SLEEP ms if set.
//   run NAME / path FULL PATH / args TEXT / cwd FOLDER / sfxname ... / sfxcmd ... /
//   data.bin present|absent
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

std::string variable(const char* name) {
  char value[4096];
  DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
  return length > 0 && length < sizeof(value) ? value : "";
}

// The command line without the program's own token.
const char* arguments() {
  const char* c = GetCommandLineA();
  bool quoted = false;
  for (; *c != 0 && (quoted || (*c != ' ' && *c != '\t')); c++) {
    if (*c == '"') quoted = !quoted;
  }
  while (*c == ' ' || *c == '\t') c++;
  return c;
}

}  // namespace

int main() {
  std::string sleep_ms = variable("RECORD_SLEEP");
  if (!sleep_ms.empty()) Sleep(static_cast<DWORD>(atoi(sleep_ms.c_str())));
  char self[MAX_PATH], folder[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof(self));
  GetCurrentDirectoryA(sizeof(folder), folder);
  std::string record = "run " + std::string(strrchr(self, '\\') + 1) + "\npath " + self + "\nargs " + arguments() +
                       "\ncwd " + folder + "\nsfxname " + variable("sfxname") + "\nsfxcmd " +
                       variable("sfxcmd") + "\ndata.bin " +
                       (GetFileAttributesA("data.bin") != INVALID_FILE_ATTRIBUTES ? "present" : "absent") +
                       "\n";
  std::string file = variable("RECORD_FILE");
  if (file.empty()) {
    file = self;
    file = file.substr(0, file.rfind('\\') + 1) + "record.txt";
  }
  FILE* out = fopen(file.c_str(), "ab");
  if (out == nullptr) return 1;
  fwrite(record.data(), 1, record.size(), out);
  fclose(out);
  return 0;
}
