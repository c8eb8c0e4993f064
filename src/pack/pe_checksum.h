// The PE header fields of an installer that an Authenticode signer and verifier read: the
// image checksum, made over the whole file with the archive behind the module, and the
// certificate table entry, cleared so that a signature of the module alone (which the archive
// behind it would break anyway) is not taken for the installer's.
#pragma once

#include "fs/disk_file.h"

// file: open for reading and writing, the module's image at its start. True when the header
// was updated or the file is no PE image (nothing to update); false on a read or seek error
// (write errors are reported and fatal, as for every DiskFile).
bool update_pe_header(DiskFile& file);
