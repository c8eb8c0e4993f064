// Dialog translation, scaling and mirroring, the HTML view's plain-text fallback and the
// prompts' answers that need no window, against the real Windows API (under Wine).
#ifdef _WIN32

#include <windows.h>
#include <olectl.h>

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/install_state.h"
#include "fs/os.h"
#include "fs/strings.h"
#include "fs/user_interface.h"
#include "support/scratch_folder.h"
#include "ui/browser_site_win32.h"
#include "ui/dialog_layout.h"
#include "ui/html_view.h"
#include "ui/message_table.h"
#include "ui/prompt_dialogs.h"

namespace {

constexpr int LABEL_ID = 201;
constexpr int EDIT_ID = 202;

// An in-memory DLGTEMPLATE: a captioned dialog with a label and a multi-line edit field.
class DialogTemplate {
 public:
  DialogTemplate() {
    put_dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT);
    put_dword(0);
    words_.push_back(2);  // controls
    put_rect(0, 0, 200, 120);
    words_.push_back(0);  // no menu
    words_.push_back(0);  // standard class
    put_text("Test caption");
    words_.push_back(8);
    put_text("MS Sans Serif");
    put_item(WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 10, 80, 8, LABEL_ID, 0x0082, "&Label");
    put_item(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE, 10, 30, 150, 60, EDIT_ID, 0x0081, "");
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void put_dword(DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
  }
  void put_rect(short x, short y, short cx, short cy) {
    for (short v : {x, y, cx, cy}) words_.push_back(static_cast<WORD>(v));
  }
  void put_text(const char* text) {
    for (; *text != 0; text++) words_.push_back(static_cast<unsigned char>(*text));
    words_.push_back(0);
  }
  void put_item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD class_ordinal,
                const char* text) {
    if (words_.size() % 2 != 0) words_.push_back(0);  // items start on a DWORD
    put_dword(style);
    put_dword(0);
    put_rect(x, y, cx, cy);
    words_.push_back(id);
    words_.push_back(0xFFFF);
    words_.push_back(class_ordinal);
    put_text(text);
    words_.push_back(0);  // no creation data
  }
  std::vector<WORD> words_;
};

INT_PTR CALLBACK hooked_dialog_proc(HWND dialog, UINT message, WPARAM, LPARAM) {
  dialog_common_hook(dialog, message, "TESTDLG");
  return message == WM_INITDIALOG;
}

// Creates the test dialog with the program's table temporarily replaced by table.
HWND create_dialog(const MessageTable& table) {
  static DialogTemplate dialog_template;
  MessageTable saved = message_table;
  message_table = table;
  HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), dialog_template.get(),
                                           nullptr, hooked_dialog_proc, 0);
  message_table = saved;
  return dialog;
}

std::string entry(const char* source, const char* translation) {
  char key[9];
  translation_key(key, source, "TESTDLG", KIND_DIALOG);
  return std::string(key) + "=\"" + translation + "\"\f";
}

std::string window_text(HWND window) {
  char text[256];
  GetWindowTextA(window, text, sizeof(text));
  return text;
}

RECT child_rect(HWND dialog, int id) {
  RECT rect;
  GetWindowRect(GetDlgItem(dialog, id), &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

TEST(UiDialogLayout, TranslatesAndScales) {
  MessageTable none = {};
  HWND base = create_dialog(none);
  ASSERT_NE(base, nullptr);

  std::string text = entry("Test caption", "Titre d'essai") + entry("&Label", "&Etiquette") +
                     entry("", "120*110");
  MessageTable table = {&text[0], static_cast<int>(text.size()), false};
  HWND localized = create_dialog(table);
  ASSERT_NE(localized, nullptr);

  EXPECT_EQ(window_text(base), "Test caption");
  EXPECT_EQ(window_text(GetDlgItem(base, LABEL_ID)), "&Label");
  EXPECT_EQ(window_text(localized), "Titre d'essai");
  EXPECT_EQ(window_text(GetDlgItem(localized, LABEL_ID)), "&Etiquette");

  // The client area grows by the percentages (plus the one pixel of the frame arithmetic).
  RECT base_client, client;
  GetClientRect(base, &base_client);
  GetClientRect(localized, &client);
  EXPECT_EQ(client.right, base_client.right * 120 / 100 + 1);
  EXPECT_EQ(client.bottom, base_client.bottom * 110 / 100 + 1);

  for (int id : {LABEL_ID, EDIT_ID}) {
    RECT before = child_rect(base, id), after = child_rect(localized, id);
    EXPECT_EQ(after.right - after.left, (before.right - before.left + 1) * 120 / 100) << id;
    EXPECT_EQ(after.bottom - after.top, (before.bottom - before.top + 1) * 110 / 100) << id;
    EXPECT_NEAR(after.left, before.left * 120 / 100, 2) << id;
    EXPECT_NEAR(after.top, before.top * 110 / 100, 2) << id;
  }
  DestroyWindow(localized);
  DestroyWindow(base);
}

TEST(UiDialogLayout, RightToLeftTableMirrorsTheDialog) {
  for (bool right_to_left : {false, true}) {
    MessageTable table = {nullptr, 0, right_to_left};
    HWND dialog = create_dialog(table);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ((GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, right_to_left);
    EXPECT_EQ(window_text(dialog), "Test caption");
    DestroyWindow(dialog);
  }
}

// Under Wine there is no HTML engine (and the test prefix disables the browser control), so the
// view falls back to the plain text in the control underneath.
TEST(UiHtmlView, FallsBackToPlainTextInTheControl) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Line one\r\n\r\nLine  two", "Line one\r\nLine two"},
      {"<p>Fish &amp; chips</p>Menu", "Fish chips\r\n\r\nMenu"},
  };
  MessageTable none = {};
  HWND dialog = create_dialog(none);
  ASSERT_NE(dialog, nullptr);
  HWND control = GetDlgItem(dialog, EDIT_ID);
  HtmlView view = {};
  for (const Case& c : cases) {
    show_text(view, GetModuleHandleA(nullptr), control, c.text);
    EXPECT_EQ(window_text(control), c.shown);
    EXPECT_FALSE(view.loaded);
    EXPECT_EQ(view.host_window, nullptr);
    EXPECT_NE(GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE, 0);
  }
  EXPECT_TRUE(view.ole_initialised);
  release_html_view(view);
  EXPECT_FALSE(view.ole_initialised);
  DestroyWindow(dialog);
}

// What the browser control learns from its site when it asks (through IDispatch, as it does)
// which content it may load: no scripts, no ActiveX controls run or fetched, no Java.
TEST(UiHtmlView, SiteForbidsActiveContent) {
  BrowserSite* site = BrowserSite::create(nullptr);
  ASSERT_NE(site, nullptr);
  IDispatch* ambient = nullptr;
  ASSERT_EQ(site->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient)), S_OK);
  DISPPARAMS none = {};
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(ambient->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value,
                            nullptr, nullptr),
            S_OK);
  ASSERT_EQ(value.vt, VT_I4);
  const LONG forbidden = DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS;
  EXPECT_EQ(value.lVal & forbidden, forbidden);
  // Other ambient properties keep their defaults.
  EXPECT_EQ(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value,
                            nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  ambient->Release();
  site->Release();
}

TEST(UiPromptDialogs, PasswordWithoutAPrompt) {
  char out[PASSWORD_SIZE];
  copy_cut(install_state.password_switch, "from switch", PASSWORD_SIZE);
  EXPECT_TRUE(ask_password_dialog(PASSWORD_FOR_FILE, "a.txt", out, sizeof(out)));
  EXPECT_STREQ(out, "from switch");
  char small[5];
  EXPECT_TRUE(ask_password_dialog(PASSWORD_FOR_FILE, "a.txt", small, sizeof(small)));
  EXPECT_STREQ(small, "from");

  // A password typed earlier is used and kept for every later request.
  install_state.password_switch[0] = 0;
  copy_cut(install_state.typed_password, "typed", PASSWORD_SIZE);
  EXPECT_TRUE(ask_password_dialog(PASSWORD_FOR_HEADERS, "archive", out, sizeof(out)));
  EXPECT_STREQ(out, "typed");
  EXPECT_STREQ(install_state.password_switch, "typed");
  EXPECT_EQ(install_state.run_state, RUN_ACTIVE);
}

// The test program has none of the module's dialogs: a prompt that cannot be shown gives no
// answer and does not count as the user's Cancel.
TEST(UiPromptDialogs, PromptsThatCannotBeShown) {
  char out[PASSWORD_SIZE] = "stale";
  EXPECT_FALSE(ask_password_dialog(PASSWORD_FOR_FILE, "a.txt", out, sizeof(out)));
  EXPECT_STREQ(out, "");
  char path[NAME_SIZE] = "C:\\missing\\file.txt";
  EXPECT_EQ(ask_replace_dialog(path, 10, 0), 0);
  EXPECT_EQ(ask_next_volume_dialog(path), 0);
  EXPECT_STREQ(path, "C:\\missing\\file.txt");
  EXPECT_EQ(install_state.run_state, RUN_ACTIVE);
}

using UiReplaceAll = ScratchFolder;

TEST_F(UiReplaceAll, AnswersWithoutAskingAndClearsAttributes) {
  make_file("old.txt", "old");
  std::string file = name("old.txt");
  ASSERT_TRUE(os::set_attributes(file.c_str(), os::ATTR_READONLY | os::ATTR_HIDDEN));
  char path[NAME_SIZE];
  copy_cut(path, file.c_str(), sizeof(path));

  install_state.skip_all = true;
  EXPECT_EQ(ask_replace_dialog(path, 3, 0), 'N');
  EXPECT_NE(os::get_attributes(file.c_str()) & os::ATTR_READONLY, 0u);

  install_state.overwrite_all = true;  // Yes to All wins over No to All
  EXPECT_EQ(ask_replace_dialog(path, 3, 0), 'Y');
  EXPECT_EQ(os::get_attributes(file.c_str()) & (os::ATTR_READONLY | os::ATTR_HIDDEN), 0u);
}

}  // namespace

#endif  // _WIN32
