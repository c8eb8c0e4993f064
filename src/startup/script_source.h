// Fetching the installation script: the archive comment of the program's own file.
#pragma once

struct InstallState;

// Fills state.script_text (n + 1 bytes, the last one 0) and state.script_length (n) from the
// comment of the archive in state.module_path; leaves them empty when there is none. A comment
// that is there but fails its CRC is not passed over in silence: "The archive comment is
// corrupt" goes to the log as an error, EXIT_CRC is recorded and state.script_damaged is set,
// so that the extraction run, which starts its exit code afresh, records it again.
void read_script(InstallState& state);
