#pragma once

// The program's shared state, read and written directly by every part of the
// program, and the one routine that writes a line to the activity log.

#include <QString>

namespace Globals {

inline QString m_FirmwareStatus;   // "Unknown", "Main" or "Bootloader"; compare with platform::ieq
inline double m_dwBaudRate = 0;    // 9600 once the module answered, else 0
inline double m_dwMcuVersion = 0;  // installed version as a number (01.23 -> 123)
inline QString m_strMcuVersion;    // installed version as text, "--" or "N/A"
inline QString m_FolderPath;       // firmware folder, absolute, ending with "/"
inline bool m_Verbose = false;
inline bool m_TraceMode = false;
inline int m_TabPanel = 0;
inline QString m_ConfigFolderPath;
inline QString m_StatusMsg;
inline QString mTIMESTAMP;
inline bool FTPDone = false;
inline bool FTPError = false;
inline QString FTPFile;
inline bool mRETR = false;
inline QString appHelpFolder;  // absolute path of Resources/Help, without a trailing "/"
inline QString fileToDisplay;
inline QString m_Data;

// The new-firmware notice's answer; nothing reads it yet.
inline QString m_MessageWindowResponse;

// Stamp the time of day; unless the line is verbose-only and verbose logging
// is off, store it in m_StatusMsg and append it to the activity log; then let
// pending events run once, also for a suppressed line.
void SetStatusText(const QString& message, bool verboseOnly);

}  // namespace Globals

namespace VersionedFilename {
// File name (not path) of the newest firmware file in the folder, or "-".
inline QString m_mstrPath;
}  // namespace VersionedFilename

// The display end of the status lines (the main window implements it). Kept
// apart so the status routine works, and can be tested, without a window.
class StatusView {
public:
    virtual ~StatusView() = default;
    // Sets Globals::mTIMESTAMP.
    virtual void UpdateTimeStamp() = 0;
    // Appends mTIMESTAMP + m_StatusMsg + end of line to the activity log.
    virtual void SetStatus() = 0;
};

namespace Globals {
// The view status lines go to; nullptr: lines are only stored in m_StatusMsg.
void setStatusView(StatusView* view);
StatusView* statusView();
// Sets mTIMESTAMP from the current time of day (what Window1.UpdateTimeStamp does).
void updateTimeStamp();
}  // namespace Globals
