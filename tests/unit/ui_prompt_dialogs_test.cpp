// The prompts driven from inside the test: the module's own dialog resources are loaded from
// zubsfx.exe beside the test program, and a thread timer plays the user while the modal loop
// runs, finding each dialog by its caption and clicking through standard window messages.
#ifdef _WIN32

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/install_state.h"
#include "fs/strings.h"
#include "fs/user_interface.h"
#include "resources/resource_ids.h"
#include "script/script_host.h"
#include "support/scratch_folder.h"
#include "ui/html_view.h"
#include "ui/prompt_dialogs.h"

namespace {

// One user action: on the dialog with this caption, optionally type into a field, then press
// a button.
struct Step {
  const char* caption;
  int field;  // 0: type nothing
  const char* typed;
  int button;
};

// The open-file dialog's name field: edt1 in the old style, cmb13 in the explorer style (which
// Wine shows either way).
constexpr int FILE_NAME_FIELD = -1;
constexpr int OLD_STYLE_NAME_FIELD = 0x480;
constexpr int EXPLORER_NAME_FIELD = 0x47c;
std::vector<Step> steps;
size_t next_step;
std::vector<std::string> seen;  // texts of controls 101 to 107 of each dialog met
int idle_ticks;

// A dialog that the steps do not expect would block the test for good: after about five
// seconds every dialog of the thread is cancelled (and the steps stay unplayed).
BOOL CALLBACK cancel_dialog(HWND window, LPARAM) {
  char class_name[16];
  if (GetClassNameA(window, class_name, sizeof(class_name)) > 0 && strcmp(class_name, "#32770") == 0)
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  return TRUE;
}

BOOL CALLBACK find_caption(HWND window, LPARAM found) {
  char caption[128];
  GetWindowTextA(window, caption, sizeof(caption));
  if (next_step < steps.size() && strcmp(caption, steps[next_step].caption) == 0 &&
      IsWindowEnabled(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK play_user(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), find_caption, reinterpret_cast<LPARAM>(&dialog));
  if (dialog == nullptr) {
    if (++idle_ticks > 250) {
      EnumThreadWindows(GetCurrentThreadId(), cancel_dialog, 0);
      idle_ticks = 0;
    }
    return;
  }
  idle_ticks = 0;
  const Step& step = steps[next_step++];
  std::string texts;
  for (int id = 101; id <= 107; id++) {
    char text[NAME_SIZE] = "";
    GetDlgItemTextA(dialog, id, text, sizeof(text));
    texts += std::string(text) + "|";
  }
  seen.push_back(texts);
  if (step.field == FILE_NAME_FIELD) {
    SetDlgItemTextA(dialog, OLD_STYLE_NAME_FIELD, step.typed);
    SetDlgItemTextA(dialog, EXPLORER_NAME_FIELD, step.typed);
  } else if (step.field != 0) {
    SetDlgItemTextA(dialog, step.field, step.typed);
  }
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(step.button, BN_CLICKED), 0);
}

class UiPromptDialogsDriven : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string module = path;
    module = module.substr(0, module.find_last_of('\\')) + "\\..\\src\\zubsfx.exe";
    resources_ = LoadLibraryExA(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (resources_ == nullptr) GTEST_SKIP() << "no zubsfx.exe beside the tests: " << module;
    install_state.instance = resources_;
    steps.clear();
    seen.clear();
    next_step = 0;
    timer_ = SetTimer(nullptr, 0, 20, play_user);
  }
  void TearDown() override {
    if (timer_ != 0) KillTimer(nullptr, timer_);
    if (resources_ != nullptr) FreeLibrary(resources_);
    ScratchFolder::TearDown();
  }
  void play(std::vector<Step> user) {
    steps = std::move(user);
    next_step = 0;
  }
  bool all_played() const { return next_step == steps.size(); }

 private:
  HMODULE resources_ = nullptr;
  UINT_PTR timer_ = 0;
};

constexpr const char* REPLACE = "Confirm file replace";
constexpr const char* RENAME = "Rename";

TEST_F(UiPromptDialogsDriven, ReplaceAnswers) {
  make_file("old.txt", "12345");
  struct Case {
    std::vector<Step> user;
    char answer;
    const char* path_after;  // null: unchanged
    bool overwrite_all, skip_all;
    int run_state;
  } cases[] = {
      {{{REPLACE, 0, nullptr, IDC_REPLACE_YES}}, 'Y', nullptr, false, false, RUN_ACTIVE},
      {{{REPLACE, 0, nullptr, IDC_REPLACE_YES_ALL}}, 'Y', nullptr, true, false, RUN_ACTIVE},
      {{{REPLACE, 0, nullptr, IDC_REPLACE_NO_ALL}}, 'N', nullptr, false, true, RUN_ACTIVE},
      {{{REPLACE, 0, nullptr, IDCANCEL}}, 'C', nullptr, false, false, RUN_CANCELLED},
      // Rename, then Cancel: the same question again.
      {{{REPLACE, 0, nullptr, IDC_REPLACE_RENAME}, {RENAME, 0, nullptr, IDCANCEL},
        {REPLACE, 0, nullptr, IDC_REPLACE_NO}},
       'N', nullptr, false, false, RUN_ACTIVE},
      // A text longer than the rename field takes is not cut into another path.
      {{{REPLACE, 0, nullptr, IDC_REPLACE_RENAME},
        {RENAME, IDC_RENAME_NEW, "C:\\a\\very\\long\\folder\\name\\that\\goes\\on\\and\\on\\and\\on\\beyond\\"
                   "eighty\\characters\\new.txt", IDOK},
        {RENAME, IDC_RENAME_NEW, "new.txt", IDOK}},
       'R', "new.txt", false, false, RUN_ACTIVE},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    const Case& c = cases[i];
    install_state.overwrite_all = install_state.skip_all = false;
    install_state.run_state = RUN_ACTIVE;
    play(c.user);
    char path[NAME_SIZE];
    copy_cut(path, name("old.txt").c_str(), sizeof(path));
    EXPECT_EQ(ask_replace_dialog(path, 1234567, 0x5A2F6000), c.answer) << i;
    EXPECT_TRUE(all_played()) << i;
    EXPECT_STREQ(path, c.path_after != nullptr ? c.path_after : name("old.txt").c_str()) << i;
    EXPECT_EQ(install_state.overwrite_all, c.overwrite_all) << i;
    EXPECT_EQ(install_state.skip_all, c.skip_all) << i;
    EXPECT_EQ(install_state.run_state, c.run_state) << i;
  }
  // The question shows the path, both sizes and both dates.
  ASSERT_FALSE(seen.empty());
  const std::string& shown = seen[0];
  EXPECT_EQ(shown.find(name("old.txt") + "|"), 0u) << shown;
  EXPECT_NE(shown.find("5 bytes|"), std::string::npos) << shown;
  EXPECT_NE(shown.find("567 bytes|"), std::string::npos) << shown;
  EXPECT_NE(shown.find("modified on "), std::string::npos) << shown;
}

TEST_F(UiPromptDialogsDriven, PasswordAndVolume) {
  play({{"Enter password", IDC_PASSWORD_FIELD, "secret", IDOK}});
  char out[PASSWORD_SIZE];
  EXPECT_TRUE(ask_password_dialog(PASSWORD_FOR_FILE, "data.bin", out, sizeof(out)));
  EXPECT_STREQ(out, "secret");
  EXPECT_STREQ(install_state.typed_password, "secret");
  EXPECT_STREQ(install_state.password_switch, "secret");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].find("|data.bin|"), 0u) << seen[0];  // field 101 empty, name in 102

  install_state.password_switch[0] = install_state.typed_password[0] = 0;
  play({{"Enter password", IDC_PASSWORD_FIELD, "not taken", IDCANCEL}});
  EXPECT_FALSE(ask_password_dialog(PASSWORD_FOR_FILE, "data.bin", out, sizeof(out)));
  EXPECT_STREQ(out, "");
  EXPECT_STREQ(install_state.typed_password, "");
  EXPECT_EQ(install_state.run_state, RUN_CANCELLED);

  char volume[NAME_SIZE] = "D:\\set.part2.zub";
  play({{"Next volume is required", IDC_VOLUME_PATH, "E:\\set.part2.zub", IDOK}});
  EXPECT_EQ(ask_next_volume_dialog(volume), 1);
  EXPECT_STREQ(volume, "E:\\set.part2.zub");
  // Browse: the file chosen in the open-file dialog comes into the field, and OK takes it.
  make_file("set.part3.zub", "volume");
  std::string chosen = name("set.part3.zub");
  copy_cut(volume, "D:\\set.part3.zub", sizeof(volume));
  play({{"Next volume is required", 0, nullptr, IDC_VOLUME_BROWSE},
        {"Next volume", FILE_NAME_FIELD, chosen.c_str(), IDOK},
        {"Next volume is required", 0, nullptr, IDOK}});
  EXPECT_EQ(ask_next_volume_dialog(volume), 1);
  EXPECT_TRUE(all_played());
  EXPECT_STREQ(volume, chosen.c_str());

  play({{"Next volume is required", 0, nullptr, IDCANCEL}});
  EXPECT_EQ(ask_next_volume_dialog(volume), 0);
}

// The module's script host hands the License command's caption to the open license dialog.
class LicenseHost final : public ScriptHost {
 public:
  void set_dialog_title(const char*) override {}
  void set_destination(const char*) override {}
  void add_destination_choice(const char*) override {}
  bool ask_temp_mode_question(const char*, const char*) override { return false; }
  void end_dialog(int) override {}
  void set_license_caption(const char* caption) override { set_license_dialog_caption(caption); }
  void lookup_saved_destination(char*) override {}
  void run_program(const char*, bool) override {}
  void delete_matching(const char*) override {}
  void create_shortcut(const char* const[SCRIPT_PARAMETER_COUNT]) override {}
};

TEST_F(UiPromptDialogsDriven, License) {
  struct Case {
    const char* script;
    std::vector<Step> user;
    int result;
  } cases[] = {
      {"License=Terms of use\n{\nYou agree.\n}\n", {{"Terms of use", 0, nullptr, IDOK}}, 1},
      {"License\n{\nYou agree.\n}\n", {{"License", 0, nullptr, IDCANCEL}}, 0},
      {"Title=No license here\n", {}, 1},  // ends by itself, never seen
  };
  LicenseHost host;
  for (const Case& c : cases) {
    std::string script = c.script;
    install_state.script_text = &script[0];
    install_state.script_length = static_cast<int>(script.size());
    seen.clear();
    play(c.user);
    EXPECT_EQ(run_license_dialog(host), c.result) << c.script;
    EXPECT_TRUE(all_played()) << c.script;
    EXPECT_EQ(install_state.license_text, nullptr) << c.script;
    if (!c.user.empty()) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].find("You agree. |"), 0u) << seen[0];  // plain: line ends become spaces
    }
  }
  install_state.script_text = nullptr;
  install_state.script_length = 0;
  release_html_view(license_view);
}

}  // namespace

#endif  // _WIN32
