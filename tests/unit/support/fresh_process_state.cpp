// Every test starts with the process-wide state a fresh program has: the tests share one
// process under Wine, and a run left cancelled by one test would make keep_ui_alive end a later
// one with exit code 255.
#include <gtest/gtest.h>

#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/user_interface.h"
#include "script/script_phases.h"

namespace {

class FreshProcessState : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    release_script_texts();
    install_state = InstallState();
    error_reporter = ErrorReporter();
    set_user_interface(nullptr);
  }
};

const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessState);
  return true;
}();

}  // namespace
