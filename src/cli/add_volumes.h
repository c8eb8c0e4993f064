// zub a -v: the volume switches, and what zub says about the volume set it writes.
#pragma once

#include "pack/volume_splitter.h"

// The SIZE[k|m] of "-vSIZE[k|m]" (text after the "-v"): 0, or EXIT_USAGE after saying why.
int take_volume_size(const char16_t* text, VolumeSetOptions& volumes);
// The switches together: --old-names only with -v, and -hp never with it. 0 or EXIT_USAGE.
int check_volume_switches(const VolumeSetOptions& volumes, bool encrypt_headers);
// Begins the set named after archive (narrow; empty when the ANSI code page cannot hold the
// name): 0, or the exit code after saying why.
int begin_volume_set(VolumeSplitter& splitter, const char* archive);
// Cuts what was written into work() into the volumes: 0 (a warning recorded when a volume is
// over the size), or the exit code after saying why.
int finish_volume_set(VolumeSplitter& splitter, bool quiet);
