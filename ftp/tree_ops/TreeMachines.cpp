/*
 * Builds a fresh machine for each tree operation and adds it to the caller's registry,
 * open-connection ones first.
 */
#include "ftp/tree_ops/TreeMachines.h"

void registerTreeMachines(MachineRegistry& registry)
{
    registry.add(treeDownloadMachine());
    registry.add(treeDeletionMachine());
    registry.add(treeUploadMachine());
    registry.add(ownTreeDownloadMachine());
    registry.add(ownTreeDeletionMachine());
    registry.add(ownTreeUploadMachine());
}
