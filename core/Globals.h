#pragma once

// The program's shared state, read and written directly by every part of the
// program, and the one routine that writes a line to the activity log.

#include <QString>

namespace Globals {

// Above each value: who writes it; everything else only reads it.
// RadioState::setStatus (the window's opening sets "Unknown"): "Unknown",
// "Main" or "Bootloader"; compare with platform::ieq.
inline QString m_FirmwareStatus;
// RadioState (setStatus, the line-speed search): 9600 once the module answered, else 0.
inline double m_dwBaudRate = 0;
// RadioState (setStatus, ReadFirmWareVersions): installed version as a number (01.23 -> 123).
inline double m_dwMcuVersion = 0;
// RadioState (setStatus, ReadFirmWareVersions): installed version as text, "--" or "N/A".
inline QString m_strMcuVersion;
// Window1::setFirmwareFolder (the opening puts the saved path here as it was
// written, for the scan to judge): the firmware folder, absolute, ending with "/".
inline QString m_FolderPath;
// Window1 (its opening and View > Verbose Logging).
inline bool m_Verbose = false;
// Window1 (its opening and View > Trace).
inline bool m_TraceMode = false;
// Window1 (its opening and TabPanel1_Change).
inline int m_TabPanel = 0;
// Window1's opening, from the preferences.
inline QString m_ConfigFolderPath;
// SetStatusText.
inline QString m_StatusMsg;
// updateTimeStamp, through StatusView::UpdateTimeStamp.
inline QString mTIMESTAMP;

// The two below: the FTP operations (FTP, FTPStatusClass).
inline bool FTPDone = false;
inline bool FTPError = false;

// FTP::FTPGetNewVersion.
inline QString FTPFile;
// FTPStatusClass and Window1's copy job.
inline bool mRETR = false;
// App at start-up: absolute path of Resources/Help, without a trailing "/".
inline QString appHelpFolder;
// AboutWindow.
inline QString fileToDisplay;
// Window1's download road.
inline QString m_Data;

// The new-firmware notice's answer (MessageWindow); nothing reads it yet.
inline QString m_MessageWindowResponse;

// The further version pairs of the module; RadioState::setStatus clears them,
// nothing else uses them.
inline double m_dwAuxVersion = 0;
inline double m_dwDspVersion = 0;
inline double m_dwDvrVersion = 0;
inline double m_dwFpfVersion = 0;
inline QString m_strAuxVersion;
inline QString m_strDspVersion;
inline QString m_strDvrVersion;
inline QString m_strFpfVersion;

// Stamp the time of day; unless the line is verbose-only and verbose logging
// is off, store it in m_StatusMsg and append it to the activity log; then let
// pending events run once, also for a suppressed line.
void SetStatusText(const QString& message, bool verboseOnly);

}  // namespace Globals

namespace VersionedFilename {
// File name (not path) of the newest firmware file in the folder, or "-";
// written by Window1::Checklocalfiles.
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
