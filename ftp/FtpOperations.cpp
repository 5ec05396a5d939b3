#include "ftp/FtpOperations.h"

#include "ftp/core/FTPMachine.h"
#include "ftp/ops/OpenConnectionMachines.h"

void installFtpOperations()
{
    static const bool installed = [] {
        MachineRegistry& registry = MachineRegistry::instance();
        registerOpenConnectionMachines(registry);
        return true;
    }();
    Q_UNUSED(installed);
}
