// Small services of the main window: the message sheet, the release notes
// and the operating-system line of the start-up log.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>

#include "core/FirmwareNames.h"
#include "core/Globals.h"
#include "platform/Effects.h"
#include "platform/Text.h"
#include "ui/dialogs/MyMsgBoxWin.h"
#include "ui/main/SystemVersion.h"
#include "ui/main/Window1.h"

namespace {

// The release notes in folder, letter case ignored. The copy job stores the
// server's "qm27DTfwnotes.rtf"; where a case-sensitive folder holds more than
// one spelling, the most recently written one is the notes the user expects.
QString findReleaseNotes(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    QFileInfo best;
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!platform::ieq(f.fileName(), FirmwareNames::kReleaseNotes))
            continue;
        if (!best.exists() || f.lastModified() > best.lastModified())
            best = f;
    }
    return best.exists() ? best.absoluteFilePath() : QString();
}

}  // namespace

void Window1::MyMsgBox(const QString& text)
{
    MyMsgBoxWin& sheet = MyMsgBoxWin::instance();
    sheet.MyMsgBoxText->setText(text);
    sheet.Show();
}

bool Window1::ShowReleaseNotes()
{
    const QString path = findReleaseNotes(Globals::m_FolderPath);
    if (path.isEmpty()) {
        platform::MsgBox("ERROR: File not found! (" + FirmwareNames::kReleaseNotes + ")");
        return false;
    }
    // Through the desktop, never a shell line: the folder's name is the user's.
    return platform::OpenWithDesktop(QUrl::fromLocalFile(path));
}

void Window1::GetOSVersion() { Globals::SetStatusText(SystemVersion::statusLine(SystemVersion::current()), false); }
