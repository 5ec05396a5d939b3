#pragma once

// The tables of the operations that run in a session of their own: download,
// upload, listing, deletion and renaming of the queued files.

class MachineRegistry;

void registerOwnSessionMachines(MachineRegistry& registry);
