// A skipped test fails the run unless its skip is on the list below: a skip that only means
// "something was not built or installed" would otherwise pass as quietly as a test that ran.
// Allowed skips print "[ ALLOWED SKIP ]", which CTest on the host takes as a skip; under Wine
// the whole binary is one CTest test and fails through its exit code.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct AllowedSkip {
  const char* suite;
  const char* reason;  // the start of the skip's message
};

// Only what the machine running the tests cannot change.
const AllowedSkip ALLOWED_SKIPS[] = {
    // The AES-instruction path of a processor without them; the portable path still runs.
    {"Crypt/CryptAes", "no AES instructions"},
    {"CryptAesPaths", "no AES instructions"},
};

bool allowed(const char* suite, const char* message) {
  for (const AllowedSkip& skip : ALLOWED_SKIPS) {
    if (strcmp(suite, skip.suite) == 0 &&
        strncmp(message, skip.reason, strlen(skip.reason)) == 0) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> refused_skips;

class SkipRecorder : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (!result.skipped()) return;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const char* suite = test != nullptr ? test->test_suite_name() : "";
    const std::string name = std::string(suite) + "." + (test != nullptr ? test->name() : "");
    if (allowed(suite, result.message())) {
      printf("[ ALLOWED SKIP ] %s: %s\n", name.c_str(), result.message());
    } else {
      refused_skips.push_back(name + ": " + result.message());
    }
  }
};

class SkipVerdict : public testing::Environment {
  void TearDown() override {
    for (const std::string& skip : refused_skips) ADD_FAILURE() << "skipped, and not on the allowed list: " << skip;
  }
};

const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new SkipRecorder);
  testing::AddGlobalTestEnvironment(new SkipVerdict);
  return true;
}();

}  // namespace
