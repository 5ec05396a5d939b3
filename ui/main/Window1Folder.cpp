// The firmware folder: its path, the newest local firmware file and its version.
#include "ui/main/Window1.h"

#include "core/App.h"
#include "core/FirmwareNames.h"
#include "ftp/core/FTP.h"
#include "platform/Effects.h"
#include "platform/SpecialFolders.h"
#include "platform/Text.h"
#include "ui/dialogs/MyYesWindow.h"
#include "ui/main/FolderVolume.h"
#include "ui/main/JobScope.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

// The system's words for why a call failed, shown on the line after the message.
QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString withSlash(const QString& path) { return path.endsWith('/') ? path : path + "/"; }

const char* kUnableToCreateDefault =
    "Unable to create default folder.. Something appears to wrong with your hard drive!! You may be out of disk "
    "space.";

}  // namespace

QString Window1::GetNewestVersion(const QString& prefix, const QStringList& names, int& count)
{
    const int i = FirmwareNames::newestIndex(names, prefix, FirmwareNames::kExtension);
    if (i < 0)
        return {};
    count = i;
    return FirmwareNames::middlePart(names[i], prefix, FirmwareNames::kExtension);
}

void Window1::setFirmwareFolder(const QString& path)
{
    Globals::m_FolderPath = withSlash(QFileInfo(path).absoluteFilePath());
    FolderPath->setText(Globals::m_FolderPath);
}

bool Window1::HasRequiredFiles() { return VersionedFilename::m_mstrPath != "-"; }

void Window1::Checklocalfiles()
{
    QString folder = Globals::m_FolderPath;
    // A folder is valid; a missing path or a file is not (firmware cannot be stored in a file).
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        platform::Beep();
        platform::MsgBox("The firmware folder path is invalid.  It will be set to the default.");
        folder = defaultFolderPath();
        if (folder.isEmpty()) {
            platform::Beep();
            platform::MsgBox(kUnableToCreateDefault);
            return;
        }
        QDir().mkpath(folder);
        if (!QFileInfo(folder).isDir()) {
            setFirmwareFolder(folder);
            platform::Beep();
            platform::MsgBox(kUnableToCreateDefault);
            return;
        }
    }
    setFirmwareFolder(folder);
    folder = Globals::m_FolderPath;
    FTP::removeStaleTemporaries(folder);
    // Only files (or links to them) can be firmware; a folder named like one is not.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    int index = 0;
    hmcuVersion = GetNewestVersion(FirmwareNames::kPrefix, names, index);
    if (!hmcuVersion.isEmpty()) {
        MCUavailableText->setText(platform::Format(platform::Val(hmcuVersion), "00\\.00"));
        VersionedFilename::m_mstrPath = names[index];
    } else {
        MCUavailableText->setText("missing");
        VersionedFilename::m_mstrPath = "-";
        SendQM27DTButton->setEnabled(false);
    }
}

bool Window1::FolderPath_KeyDown(QKeyEvent* key)
{
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool tab = key->key() == Qt::Key_Tab;
    if (!enter && !tab)
        return false;
    // Held input reaches here inside a load: the folder a load reads stays as
    // it was, and the field shows that folder again, not the refused path.
    if (JobScope::refuse("Changing the firmware folder")) {
        FolderPath->setText(Globals::m_FolderPath);
        return enter;
    }
    // Folder names differ by letter case here: .../FW/ and .../fw/ are two folders.
    if (FolderPath->text() == Globals::m_FolderPath)
        Checklocalfiles();
    else
        CheckFolderPath();
    if (enter) {
        TabPanel1->setFocus();
        return true;
    }
    return false;
}

void Window1::CheckFolderPath()
{
    const QString typed = FolderPath->text();
    const QFileInfo info(typed);
    if (!typed.isEmpty() && info.isAbsolute() && info.isDir()) {
        setFirmwareFolder(typed);
        Checklocalfiles();
        return;
    }
    MyYesWindow& ask = MyYesWindow::instance();
    ask.LabelText->setText("The folder path entered does not exist\nDo you want to create this folder?");
    ask.LabelText2->setText(typed);
    ask.ShowModal();
    if (!m_MyYesWindowResponse) {
        FolderPath->setText(Globals::m_FolderPath);
        Checklocalfiles();
        return;
    }
    if (typed.isEmpty()) {
        FolderPath->setText(Globals::m_FolderPath);
        return;
    }
    QString path = typed;
    path.replace('\\', '/');
    QStringList elements = path.split('/');
    if (!path.startsWith('/')) {
        // Not an absolute path: its first element would have to be a volume.
        MyMsgBox("Volume \"" + elements.value(0) + "\" does not exist. Cannot create folder..");
        FolderPath->setText(Globals::m_FolderPath);
        return;
    }
    elements.removeFirst();
    const FolderVolume::Verdict volume = FolderVolume::judge(path);
    if (!volume.mounted()) {
        MyMsgBox("Volume \"" + volume.missing + "\" does not exist. Cannot create folder..");
        FolderPath->setText(Globals::m_FolderPath);
        return;
    }
    QString current = "";
    for (const QString& element : elements) {
        if (element.isEmpty())
            continue;
        current += "/" + element;
        const QFileInfo level(current);
        if (level.exists() && !level.isDir()) {
            MyMsgBox("Cannot create folder!\nInvalid Path!\n" + systemReason(ENOTDIR));
            return;
        }
        if (!level.exists() && ::mkdir(QFile::encodeName(current).constData(), 0777) != 0) {
            MyMsgBox("Cannot create folder!\nInvalid Path!\n" + systemReason(errno));
            return;
        }
    }
    setFirmwareFolder(current.isEmpty() ? "/" : current);
    Checklocalfiles();
}

void Window1::DefaultButton_Action()
{
    // It starts a version check, which is a job of its own.
    if (!startTimedJob("the version check", "Choosing the default folder", {}))
        return;
    if (const QString folder = defaultFolderPath(); !folder.isEmpty())
        setFirmwareFolder(folder);
    Checklocalfiles();
    QM27DTVersionsTimer->start();
    CheckNewVersions();
}

void Window1::BrowseButton_Action()
{
    if (JobScope::refuse("Choosing the firmware folder"))
        return;
    QFileDialog chooser(this, "Select Firmware Folder");
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly, true);
    chooser.setOption(QFileDialog::DontUseNativeDialog, true);
    chooser.setLabelText(QFileDialog::Accept, "Select");
    if (QFileInfo(Globals::m_FolderPath).isDir())
        chooser.setDirectory(Globals::m_FolderPath);
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
        setFirmwareFolder(chooser.selectedFiles().first());
    Checklocalfiles();
    CheckNewVersions();
}
