/*
 * Puts a password into an ANSI buffer, taken either from the switch's own value or, when the
 * switch has none, asked on the terminal, twice when confirm is set. Failures print their reason
 * and return false.
 */
#include "cli/password_switch.h"

#include <string.h>

#include "cli/commands.h"
#include "cli/terminal_password.h"
#include "fs/secure_wipe.h"
#include "fs/strings.h"

namespace {

bool ask_on_terminal(const char* prompt, char* out, int size) {
  TerminalPasswordResult result = read_terminal_password(prompt, out, size);
  if (result == PASSWORD_NO_TERMINAL) print_error("no terminal to ask the password on: give it as -pPASSWORD");
  if (result == PASSWORD_NOT_ANSI) print_error("the password has characters the ANSI code page cannot hold");
  return result == PASSWORD_READ;
}

}  // namespace

bool take_password_switch(WideArguments& args, int index, int prefix_units, bool confirm, char* out, int size) {
  const char16_t* value = args[index] + prefix_units;
  out[0] = 0;
  if (value[0] != 0) {
    bool fits = wide_to_ansi(value, out, size);
    // The argument is blanked whether or not it converted, so the password does not stay in the
    // argument list.
    args.wipe(index, prefix_units);
    if (!fits) {
      secure_wipe(out, size);
      print_error("the password has characters the ANSI code page cannot hold");
      return false;
    }
    out[size - 1] = 0;
    return true;
  }
  if (!ask_on_terminal("Enter password: ", out, size)) return false;
  // A typed empty line is refused, while an empty switch value means asking.
  if (out[0] == 0) {
    print_error("empty password");
    return false;
  }
  if (!confirm) return true;
  char again[PASSWORD_SIZE];
  bool same = ask_on_terminal("Reenter password: ", again, sizeof again) && strcmp(again, out) == 0;
  secure_wipe(again, sizeof again);
  if (!same) {
    secure_wipe(out, size);
    print_error("the passwords do not match");
  }
  return same;
}
