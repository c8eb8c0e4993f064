// Real x86 code for tests: the 32-bit Windows DLLs that Wine installs, when the system has them.
#pragma once

#include <stddef.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

constexpr const char* WINE_DLL_FOLDER = "/usr/lib/i386-linux-gnu/wine/i386-windows";

// DLLs of min_size..max_size bytes in name order, until their total passes total_limit.
inline std::vector<std::string> load_wine_dlls(size_t min_size, size_t max_size, size_t total_limit) {
  std::vector<std::filesystem::path> paths;
  std::error_code ignored;
  for (const auto& item : std::filesystem::directory_iterator(WINE_DLL_FOLDER, ignored)) {
    if (item.path().extension() == ".dll") paths.push_back(item.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> files;
  size_t total = 0;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < min_size || bytes.size() > max_size) continue;
    total += bytes.size();
    files.push_back(bytes);
    if (total > total_limit) break;
  }
  return files;
}
