// One extraction run of the installer: everything in the program's own archive into the current
// folder, with paths, security data, streams and all three file times.
#pragma once

struct InstallState;

void run_extraction(InstallState& state);
