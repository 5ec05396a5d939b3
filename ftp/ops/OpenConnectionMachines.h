#pragma once

// The tables of the operations on the connection that logon leaves open.

class MachineRegistry;

void registerOpenConnectionMachines(MachineRegistry& registry);
// DELE, STAT and SYST behind a data channel; uploads and resumed transfers.
void registerTransferMachines(MachineRegistry& registry);
