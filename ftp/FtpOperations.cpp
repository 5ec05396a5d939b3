/*
 * Fills the shared MachineRegistry with the tables of four groups of FTP operations.
 */
#include "ftp/FtpOperations.h"

#include "ftp/core/FTPMachine.h"
#include "ftp/ops/OpenConnectionMachines.h"
#include "ftp/ops/TransferMachines.h"
#include "ftp/session_ops/OwnSessionMachines.h"
#include "ftp/tree_ops/TreeMachines.h"

void installFtpOperations()
{
    // A local static runs its initialiser on the first call only, which keeps later calls from
    // registering twice.
    static const bool installed = [] {
        MachineRegistry& registry = MachineRegistry::instance();
        registerOpenConnectionMachines(registry);
        registerTransferMachines(registry);
        registerOwnSessionMachines(registry);
        registerTreeMachines(registry);
        return true;
    }();
    Q_UNUSED(installed);
}
