#include "help/engine/PageReader.h"

#include <QDebug>

namespace help {

HelpFile readHelpFile(const QString& helpFolder, const QString& file, qint64 maxBytes)
{
    HelpFile out;
    platform::ConfinedReader files(helpFolder);
    const QString relative = files.relativeOf(file);
    out.status = relative.isEmpty() ? platform::ConfinedStatus::Refused : files.readAll(relative, maxBytes, &out.bytes);
    return out;
}

bool PageReader::open(const QString& source)
{
    // The same routing the help window follows, so a search never reads a
    // file the window would refuse to show.
    if (classifySource(source) != SourceKind::HelpPath)
        return false;
    const std::optional<QString> relative = helpPathOf(source);
    if (!relative)
        return false;
    const platform::ConfinedStatus status = m_files.open(*relative, kMaxHelpFileBytes);
    if (status == platform::ConfinedStatus::TooBig)
        qWarning().noquote()
            << QStringLiteral("Help search passes over %1: more bytes than a page may hold.").arg(*relative);
    return status == platform::ConfinedStatus::Ok;
}

}  // namespace help
