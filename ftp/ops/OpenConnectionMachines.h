#pragma once

// The tables of the operations on the connection that logon leaves open.

class MachineRegistry;

void registerOpenConnectionMachines(MachineRegistry& registry);
