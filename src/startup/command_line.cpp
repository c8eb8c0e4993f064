#include "startup/command_line.h"

#include <string.h>

#include "fs/strings.h"

namespace {

constexpr int TOKEN_SIZE = 1024;

// Reads one token starting at p into token (at most 1023 characters kept); returns the position
// after it. Double quotes toggle quoting and are not stored.
const char* read_token(const char* p, char* token) {
  bool quoted = false;
  int length = 0;
  for (; *p != 0; p++) {
    if (*p == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && (*p == ' ' || *p == '\t')) break;
    if (length < TOKEN_SIZE - 1) token[length++] = *p;
  }
  token[length] = 0;
  return p;
}

void apply_switch(const char* token, InstallState& state) {
  switch (upper_char(static_cast<unsigned char>(token[1]))) {
    case 'D':
      copy_cut(state.dest_switch, token + 2, sizeof(state.dest_switch));
      break;
    case 'P':
      copy_cut(state.password_switch, token + 2, sizeof(state.password_switch));
      break;
    case 'E':
      if (upper_char(static_cast<unsigned char>(token[2])) == 'L' && token[3] == 0)
        state.elevated = true;
      break;
    case 'K':
      // The pipe through which an elevated copy receives the password (see password_handover).
      if (strncmp(token + 2, PASSWORD_PIPE_PREFIX, strlen(PASSWORD_PIPE_PREFIX)) == 0)
        copy_cut(state.password_pipe, token + 2, sizeof(state.password_pipe));
      break;
    case 'S': {
      char mode = token[2];
      if (mode == 0 || mode == '1') {
        state.silent_mode = 1;
        state.silent_switch = true;
      } else if (mode == '2') {
        state.silent_mode = 2;
        state.silent_switch = true;
      } else if (mode == 'P' || mode == 'p') {
        copy_cut(state.setup_params_switch, token + 3, sizeof(state.setup_params_switch));
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void parse_command_line(const char* command_line, InstallState& state) {
  char token[TOKEN_SIZE];
  const char* p = command_line;
  bool first = true;
  for (;;) {
    while (*p == ' ' || *p == '\t') p++;
    if (*p == 0) break;
    p = read_token(p, token);
    if (first) {
      first = false;  // the program name is never a switch
      continue;
    }
    if ((token[0] == '-' || token[0] == '/') && token[1] != 0) apply_switch(token, state);
  }
}
