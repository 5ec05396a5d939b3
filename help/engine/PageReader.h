#pragma once

// Help files read the one way the view, the search and the highlight all
// read them: only from inside the help folder (platform/ConfinedReader.h),
// only regular files, and none bigger than kMaxHelpFileBytes.

#include "help/engine/HelpRouting.h"
#include "platform/ConfinedReader.h"

#include <QByteArray>
#include <QString>

namespace help {

struct HelpFile {
    platform::ConfinedStatus status = platform::ConfinedStatus::Missing;
    QByteArray bytes;  // set when Ok
};

// file is an absolute path, as checkInsideFolder gives it; a file of more
// than maxBytes is TooBig and not read.
HelpFile readHelpFile(const QString& helpFolder, const QString& file, qint64 maxBytes = kMaxHelpFileBytes);

// The pages of one search: the folder looked up once, and every page read
// into one buffer reused across pages.
class PageReader {
public:
    explicit PageReader(const QString& helpFolder) : m_files(helpFolder, true) {}

    // Opens the page file a contents source names; false for anything but a
    // readable file inside the folder that a page may be. A page bigger
    // than the view shows is passed over with a log line.
    bool open(const QString& source);
    const platform::FileIdentity& identity() const { return m_files.identity(); }

    bool fill(size_t count) { return m_files.fill(count); }
    bool fillAll() { return m_files.fillAll(); }
    bool atEnd() const { return m_files.atEnd(); }
    const char* bytes() const { return m_files.bytes(); }
    qsizetype got() const { return m_files.got(); }

private:
    platform::ConfinedReader m_files;
};

}  // namespace help
