// A fresh folder per test in the system's temporary folder, named after the test so that a
// death-test child re-run on Windows finds the folder its parent prepared. Names come in the
// engine's form ("\" separators) and in the test's own (std::filesystem) form.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

class ScratchFolder : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    root_ = temp_root() + "\\zub_fs_" + ZUB_SCRATCH_TAG + "_" + info->test_suite_name() + "." + info->name();
    std::error_code ignored;
    // A death-test child keeps what its parent put there.
    if (GTEST_FLAG_GET(internal_run_death_test).empty()) remove_tree(native(""));
    std::filesystem::create_directories(native(""), ignored);
  }

  void TearDown() override { remove_tree(native("")); }

  // The engine name of relative (which uses "\"), below the scratch folder.
  std::string name(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "\\" + relative;
  }

  std::filesystem::path native(const std::string& relative) const {
    std::string engine = name(relative);
#ifndef _WIN32
    for (char& c : engine) {
      if (c == '\\') c = '/';
    }
#endif
    return std::filesystem::path(engine);
  }

  void make_file(const std::string& relative, const std::string& contents) const {
    FILE* f = fopen(native(relative).string().c_str(), "wb");
    ASSERT_NE(f, nullptr) << relative;
    fwrite(contents.data(), 1, contents.size(), f);
    fclose(f);
  }

  std::string contents(const std::string& relative) const {
    std::string result;
    FILE* f = fopen(native(relative).string().c_str(), "rb");
    if (!f) return "<missing>";
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) result.append(buffer, n);
    fclose(f);
    return result;
  }

  bool exists(const std::string& relative) const {
    std::error_code ignored;
    return std::filesystem::exists(native(relative), ignored);
  }

 private:
  static std::string temp_root() {
#ifdef _WIN32
    char buffer[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof buffer, buffer);
    std::string root(buffer, n);
#else
    const char* tmp = getenv("TMPDIR");
    std::string root = tmp && tmp[0] ? tmp : "/tmp";
    for (char& c : root) {
      if (c == '/') c = '\\';
    }
#endif
    while (root.size() > 1 && root.back() == '\\') root.pop_back();
    return root;
  }

  // Read-only entries are made writable first: Windows will not remove them otherwise.
  static void remove_tree(const std::filesystem::path& path) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path, ignored);
  }

  std::string root_;
};

// Makes folder the current one for the life of the object.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    saved_ = std::filesystem::current_path(ignored);
    std::filesystem::current_path(folder, ignored);
  }
  ~CurrentFolder() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path saved_;
};
