/*
 * Keeps a list of file names and a worklist of subdirectory paths, handed out from the end of the
 * list. Each path has a flag at the same index in m_handedOut, so the two lists must change
 * together. Handing a path out only marks it; it stays listed until it is deleted.
 */
#include "ftp/core/FTPDirectoryClass.h"

namespace {

// The index to remove for `name`: the last exact match when `fromEnd`, else
// the first; failing that the first match in any letter case; -1 for none.
qsizetype matchOf(const QStringList& list, const QString& name, bool fromEnd)
{
    const qsizetype exact = fromEnd ? list.lastIndexOf(name) : list.indexOf(name);
    if (exact >= 0)
        return exact;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

}  // namespace

void FTPDirectoryClass::DeleteFile(const QString& name)
{
    const qsizetype i = matchOf(Files, name, true);
    if (i >= 0)
        Files.removeAt(i);
}

void FTPDirectoryClass::AddSubDirectory(const QString& path)
{
    SubDirectories.append(path);
    m_handedOut.push_back(false);
    updateCursor();
}

QString FTPDirectoryClass::GetNextSubDirectoryName()
{
    if (CurrentSubDirectory < 0)
        return {};
    const int i = CurrentSubDirectory;
    m_handedOut[size_t(i)] = true;
    m_lastHandedOut = i;
    updateCursor();
    return SubDirectories[i];
}

void FTPDirectoryClass::DeleteSubDirectory(const QString& path)
{
    qsizetype i = -1;
    // With duplicate paths, the entry just handed out is removed, not an equal one still waiting.
    if (m_lastHandedOut >= 0 && SubDirectories[m_lastHandedOut] == path)
        i = m_lastHandedOut;
    else
        i = matchOf(SubDirectories, path, false);
    if (i < 0)
        return;
    SubDirectories.removeAt(i);
    m_handedOut.erase(m_handedOut.begin() + i);
    // Removal shifts later indexes down: if 3 was handed out last and 1 goes, it becomes 2.
    if (m_lastHandedOut == i)
        m_lastHandedOut = -1;
    else if (m_lastHandedOut > i)
        --m_lastHandedOut;
    updateCursor();
}

QString FTPDirectoryClass::GetCurrentSubDirectoryName() const
{
    return CurrentSubDirectory < 0 ? QString() : SubDirectories[CurrentSubDirectory];
}

void FTPDirectoryClass::updateCursor()
{
    CurrentSubDirectory = -1;
    // Newest first: flags {false, true, false} give 2, and once that is handed out, 0.
    for (int i = int(m_handedOut.size()) - 1; i >= 0; --i) {
        if (!m_handedOut[size_t(i)]) {
            CurrentSubDirectory = i;
            return;
        }
    }
}
