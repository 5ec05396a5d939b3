#pragma once

// The program's one assembly point for FTP operations: every operations
// folder's tables go into the session's registry from here, so the client
// core names no operation beyond logon and logoff.

// Registers every operation's table. Call once before the first session
// starts (later calls do nothing).
void installFtpOperations();
