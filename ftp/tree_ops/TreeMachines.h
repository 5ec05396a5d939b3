#pragma once

// The directory-tree operations: download, deletion and upload of a whole
// tree, on the open connection ("GetDirImmediate", "DeleteDirImmediate",
// "PutDirImmediate") and in a session of their own ("GetDir", "DeleteDir",
// "PutDir"). Each is a table on the one driver; the own-session tables are
// the open-connection ones with the logon in front and QUIT at the end.
//
// Every walk checks what the server says against what it expects: a name
// from a listing becomes a local path only as one plain name inside the
// target, links are never entered, each directory entered must be the one
// the server then reports, climbing stops at the top of the tree, and depth
// and entries are bounded.

#include "ftp/core/FTPMachine.h"

#include <QString>

struct TreeLimits {
    int maxDepth = 64;
    int maxEntries = 200000;
};

// Bounds of the walks started from now on (tests lower them).
void setTreeLimits(const TreeLimits& limits);

Machine treeDownloadMachine();
Machine treeDeletionMachine();
Machine treeUploadMachine();
Machine ownTreeDownloadMachine();
Machine ownTreeDeletionMachine();
Machine ownTreeUploadMachine();

void registerTreeMachines(MachineRegistry& registry);
