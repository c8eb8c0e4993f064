// Runs a fuzz target over every file of a corpus folder, for ordinary test runs without
// libFuzzer. Fails when the folder holds no file, so that a lost corpus does not pass unseen.
#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  int count = 0;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(argv[1], error)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    count++;
  }
  printf("%d inputs replayed from %s\n", count, argv[1]);
  return count > 0 ? 0 : 1;
}
