// Seed generators write each seed as one file in the corpus folder named on their command line.
#pragma once

#include <stdio.h>

#include <string>

inline bool write_seed(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && written;
}
