// The contents reader and the topic path resolution on any bytes: the input
// is a source, a NUL, then a contents file. Reading, listing every chapter,
// revealing the source and resolving it never fail, nothing deeper than the
// listed depth is listed or revealed, and a resolved path always lies inside
// the help folder.

#include "help/engine/HelpContents.h"
#include "help/engine/HelpRouting.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A help folder with a page, a subfolder and a link that leads out of it.
const QString& helpFolder()
{
    static QTemporaryDir root;
    static const QString folder = [] {
        const QString help = root.path() + "/Help";
        QDir().mkpath(help + "/pages");
        QFile page(help + "/pages/port.htm");
        if (page.open(QIODevice::WriteOnly))
            page.write("<html><body>x</body></html>");
        QFile secret(root.path() + "/secret.txt");
        if (secret.open(QIODevice::WriteOnly))
            secret.write("secret");
        QFile::link(root.path() + "/secret.txt", help + "/pages/leak.htm");
        QFile::link(root.path(), help + "/up");
        return help;
    }();
    return folder;
}

void walk(const help::HelpContents& toc)
{
    // Depth first without recursion: a deep file cannot exhaust the stack.
    std::vector<std::pair<help::HelpContents::Entry, int>> pending;
    for (const auto& e : toc.topLevel())
        pending.push_back({e, 1});
    std::size_t visited = 0;
    while (!pending.empty() && visited < 100000) {
        const auto [e, level] = pending.back();
        pending.pop_back();
        ++visited;
        if (level > help::kMaxContentsDepth)
            std::abort();
        if (e.chapter)
            for (const auto& c : toc.children(e.node, e.positionPath))
                pending.push_back({c, level + 1});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = input.indexOf('\0');
    const QString source = QString::fromUtf8(nul < 0 ? input : input.left(nul));
    const QByteArray xml = nul < 0 ? QByteArray() : input.mid(nul + 1);

    help::HelpContents toc;
    toc.loadText(xml);
    walk(toc);
    if (toc.revealPath(source).size() > help::kMaxContentsDepth)
        std::abort();
    (void)toc.pageName(source);

    (void)help::classifySource(source);
    (void)help::classifyLink(source);
    (void)help::scriptText(source);
    (void)help::fileKind(source);
    const QString folder = helpFolder();
    const help::ResolvedPath r = help::resolveHelpPath(folder, source);
    if (r.status == help::ResolvedPath::Status::Ok) {
        const QString real = QFileInfo(r.path).canonicalFilePath();
        const QString root = QFileInfo(folder).canonicalFilePath();
        if (!r.path.startsWith(folder + "/") || !real.startsWith(root + "/"))
            std::abort();
    } else if (!r.path.isEmpty()) {
        std::abort();
    }
    return 0;
}
