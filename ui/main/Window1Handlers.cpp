// Handlers whose behaviour comes with the main window's workflows; until
// then they do nothing, so the form can be built and shown on its own.
#include "ui/main/Window1.h"

#include <QTabWidget>

// Gives the main window's handlers bodies that do nothing, so the form links and shows without
// ports, downloads or firmware checks. Where a result is due, the bodies return a fixed neutral
// answer. The linker takes one definition per method, so these bodies and working ones of the same
// names cannot go into one program.
void Window1::SerialPortMenu_Open() {}
void Window1::SerialPortMenu_Change() {}
void Window1::SerialPortMenu_Close() {}
void Window1::PortCheck_Action() {}
void Window1::PortCheck_Open() {}
void Window1::PortField_Open() {}
void Window1::PortField_TextChange() {}
void Window1::PortField_LostFocus() {}
void Window1::DefaultButton_Action() {}
void Window1::BrowseButton_Action() {}
bool Window1::FolderPath_KeyDown(QKeyEvent*) { return false; }
void Window1::GetRevButton_Action() {}
void Window1::CopyNewFilesButton_Action() {}
void Window1::SendQM27DTButton_Action() {}
void Window1::RefreshPortButton_Action() {}
void Window1::TestCommunicationsButton_Action() {}
void Window1::QM27DTVersionsTimer_Action() {}
void Window1::FTPTimer_Action() {}
void Window1::SendAllTimer_Action() {}
void Window1::killTimer_Action() {}
void Window1::licenseTimer_Action() {}
void Window1::AddMenuHandlers() {}
// Ends the start-up state, during which a port change is ignored and closing saves no preferences.
void Window1::Event_Open() { mStartup = false; }
// False would make closeEvent ignore the event and leave the window open.
bool Window1::Event_Close() { return true; }
bool Window1::_HelpAboutQM27DTUtil_Action() { return false; }
bool Window1::_HelpReleaseNotes_Action() { return false; }
bool Window1::_HelpQM27DTUtilHelp_Action() { return false; }
bool Window1::_ViewVerboseLogging_Action() { return false; }
bool Window1::_FileExit_Action() { return false; }
bool Window1::_EditCommandMacros_Action() { return false; }
bool Window1::_ViewTrace_Action() { return false; }
bool Window1::_BrowserHelp_Action() { return false; }
void Window1::Checklocalfiles() {}
bool Window1::CheckQM27DTVersions() { return false; }
bool Window1::HasRequiredFiles() { return false; }
// An empty version means no match; count stays as the caller set it, so it must not be used as an
// index then.
QString Window1::GetNewestVersion(const QString&, const QStringList&, int&) { return {}; }
void Window1::CheckFolderPath() {}
void Window1::DoMacDownload() {}
void Window1::UIElementsEnable(bool) {}
void Window1::CheckNewVersions() {}
