/*
 * Supplies the string keys that pick which table drives an FTP operation. The step driver looks up
 * FTPSessionType in MachineRegistry for each reply it dispatches, so the string's value, not the
 * constant's name, decides which rows run. The inline constants are one shared object across the
 * program, and kAll copies them into a list while it is being initialized, so it has to stay below
 * them.
 */
#pragma once

// The session types the starters run, each the name of one table in the
// registry (FTPMachine.h). A starter whose type has no table yet ends at once
// with an error rather than waiting out the time-out.

#include <QString>
#include <QStringList>

namespace ftp {

// EndFTPSession compares the running type with this one: a failed logon disposes of the sockets
// even when IgnoreCancel is set, where another failed type would keep the connection.
inline const QString kLogon = QStringLiteral("Logon");
inline const QString kLogoff = QStringLiteral("Logoff");
inline const QString kChangeDir = QStringLiteral("ChangeDir");
inline const QString kParentDir = QStringLiteral("ParentDir");
inline const QString kMakeDir = QStringLiteral("MakeDir");
inline const QString kRemoveDir = QStringLiteral("RemoveDir");
inline const QString kGetWorkingDir = QStringLiteral("GetWorkingDir");
// The value ends in "Immediate" though the name does not; plain "GetDirList" belongs to
// kGetDirListOwnSession, and mixing them up selects a different table.
inline const QString kGetDirList = QStringLiteral("GetDirListImmediate");
inline const QString kGetSingleFile = QStringLiteral("GetSingleFile");
inline const QString kRestartGetSingleFile = QStringLiteral("RestartGetSingleFile");
inline const QString kPutSingleFile = QStringLiteral("PutSingleFile");
inline const QString kRestartPutSingleFile = QStringLiteral("RestartPutSingleFile");
inline const QString kDeleteSingleFile = QStringLiteral("DeleteSingleFile");
inline const QString kRenameSingleFile = QStringLiteral("RenameSingleFile");
inline const QString kChmodSingleFile = QStringLiteral("ChmodSingleFile");
inline const QString kGetStatus = QStringLiteral("GetStatus");
inline const QString kGetSystemInfo = QStringLiteral("GetSystemInfo");
inline const QString kAbortTransfer = QStringLiteral("AbortTransfer");
inline const QString kSITECommand = QStringLiteral("SITECommand");
inline const QString kDirectCommand = QStringLiteral("DirectCommand");
// The same suffix keeps this and the next two apart from the OwnSession constants below.
inline const QString kGetDir = QStringLiteral("GetDirImmediate");
inline const QString kDeleteDir = QStringLiteral("DeleteDirImmediate");
inline const QString kPutDir = QStringLiteral("PutDirImmediate");
// In a session of their own.
inline const QString kGetFile = QStringLiteral("GetFile");
// If the connection closes or times out in step QUIT, the end text is IncompleteText, or else the
// table's quitText. With both empty, a close is ignored and a time-out drops the connection.
inline const QString kPutFile = QStringLiteral("PutFile");
inline const QString kDeleteFile = QStringLiteral("DeleteFile");
inline const QString kRenameFile = QStringLiteral("RenameFile");
inline const QString kGetDirListOwnSession = QStringLiteral("GetDirList");
inline const QString kGetDirOwnSession = QStringLiteral("GetDir");
inline const QString kDeleteDirOwnSession = QStringLiteral("DeleteDir");
// A constant added here does not reach kAll by itself; it needs its own entry there.
inline const QString kPutDirOwnSession = QStringLiteral("PutDir");

// Every type a starter names.
inline const QStringList kAll = {
    kLogon,
    kLogoff,
    kChangeDir,
    kParentDir,
    kMakeDir,
    kRemoveDir,
    kGetWorkingDir,
    kGetDirList,
    kGetSingleFile,
    kRestartGetSingleFile,
    kPutSingleFile,
    kRestartPutSingleFile,
    kDeleteSingleFile,
    kRenameSingleFile,
    kChmodSingleFile,
    kGetStatus,
    kGetSystemInfo,
    kAbortTransfer,
    kSITECommand,
    kDirectCommand,
    kGetDir,
    kDeleteDir,
    kPutDir,
    kGetFile,
    kPutFile,
    kDeleteFile,
    kRenameFile,
    kGetDirListOwnSession,
    kGetDirOwnSession,
    kDeleteDirOwnSession,
    kPutDirOwnSession,
};

}  // namespace ftp
