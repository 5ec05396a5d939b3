#pragma once

// The tables of the operations on the open connection that put a data
// channel behind one command: DELE, STAT and SYST, the uploads, and the
// resumed transfers.

class MachineRegistry;

void registerTransferMachines(MachineRegistry& registry);
