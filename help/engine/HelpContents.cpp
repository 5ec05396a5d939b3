#include "help/engine/HelpContents.h"

#include <QFile>
#include <QFileInfo>

namespace help {

namespace {

bool nameIs(pugi::xml_node n, const char* wanted)
{
    return QString::fromUtf8(n.name()).compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

QString attr(pugi::xml_node n, const char* name) { return QString::fromUtf8(n.attribute(name).value()); }

bool isEntry(pugi::xml_node n) { return n.type() == pugi::node_element && (nameIs(n, "chapter") || nameIs(n, "page")); }

// Whether any chapter or page lies deeper than is listed. Walked without
// recursion, through chapters only (what else an element holds is never
// listed), so a hostile depth costs a loop, not the stack.
bool holdsTooDeep(pugi::xml_node root)
{
    int level = 1;
    pugi::xml_node n = root.first_child();
    while (n) {
        if (isEntry(n)) {
            if (level > kMaxContentsDepth)
                return true;
            if (nameIs(n, "chapter") && n.first_child()) {
                n = n.first_child();
                ++level;
                continue;
            }
        }
        while (!n.next_sibling()) {
            n = n.parent();
            if (--level == 0)
                return false;
        }
        n = n.next_sibling();
    }
    return false;
}

}  // namespace

HelpContents::HelpContents() : m_vars(std::make_unique<pugi::xpath_variable_set>())
{
    m_vars->add("src", pugi::xpath_type_string);
    m_bySource = std::make_unique<pugi::xpath_query>("//page[@source=$src]", m_vars.get());
}

HelpContents::~HelpContents() = default;

HelpContents::Load HelpContents::loadFile(const QString& path)
{
    m_loaded = false;
    m_doc.reset();
    const QFileInfo info(path);
    if (!info.isFile())
        return Load::Missing;
    if (info.size() > kMaxContentsBytes)
        return Load::Invalid;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Load::Missing;
    return loadText(f.readAll());
}

HelpContents::Load HelpContents::loadText(const QByteArray& text)
{
    m_loaded = false;
    m_doc.reset();
    if (text.size() > kMaxContentsBytes)
        return Load::Invalid;
    // No entity or DOCTYPE processing beyond the built-in entities: nothing outside is read.
    const pugi::xml_parse_result r =
        m_doc.load_buffer(text.constData(), size_t(text.size()), pugi::parse_default, pugi::encoding_auto);
    if (!r || !m_doc.document_element()) {
        m_doc.reset();
        return Load::Invalid;
    }
    if (holdsTooDeep(m_doc.document_element()))
        qWarning("Help contents: chapters and pages deeper than %d levels are not listed", kMaxContentsDepth);
    m_loaded = true;
    return Load::Ok;
}

bool HelpContents::listsBelow(pugi::xml_node chapter) const
{
    // The chapter's own level, counted up to the root and no further than needed.
    int level = 0;
    for (pugi::xml_node p = chapter; p && p != m_doc.document_element(); p = p.parent()) {
        if (++level >= kMaxContentsDepth)
            return false;
    }
    return true;
}

QList<HelpContents::Entry> HelpContents::children(pugi::xml_node parent, const QString& parentPath) const
{
    QList<Entry> out;
    if (!parent || !listsBelow(parent))
        return out;
    int chapters = 0, pages = 0;
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        Entry e;
        if (nameIs(n, "chapter")) {
            e.chapter = true;
            e.positionPath = parentPath + "/chapter[" + QString::number(++chapters) + "]";
        } else if (nameIs(n, "page")) {
            e.source = attr(n, "source");
            e.positionPath = parentPath + "/page[" + QString::number(++pages) + "]";
        } else {
            continue;
        }
        e.name = attr(n, "name");
        e.node = n;
        out.append(e);
    }
    return out;
}

QList<HelpContents::Entry> HelpContents::topLevel() const
{
    if (!m_loaded)
        return {};
    return children(m_doc.document_element(), QStringLiteral("helpbook"));
}

pugi::xml_node HelpContents::firstPage(const QString& relativePath) const
{
    if (!m_loaded)
        return {};
    const QByteArray value = relativePath.toUtf8();
    m_vars->set("src", value.constData());
    // The first match in document order.
    const pugi::xpath_node hit = m_bySource->evaluate_node(m_doc);
    return hit.node();
}

QStringList HelpContents::revealPath(const QString& relativePath) const
{
    pugi::xml_node n = firstPage(relativePath);
    if (!n)
        return {};
    auto carried = [](pugi::xml_node e) { return attr(e, "name").replace('/', QLatin1String("%2f")); };
    QStringList names{carried(n)};
    // Climb to the element just below the root; a root of another name is
    // never met, and the climb then ends at the document with nothing revealed.
    for (pugi::xml_node p = n.parent(); !nameIs(p, "helpbook"); p = p.parent()) {
        if (!p || p.type() != pugi::node_element || names.size() >= kMaxContentsDepth)
            return {};
        names.prepend(carried(p));
    }
    return names;
}

QString HelpContents::pageName(const QString& relativePath) const
{
    const pugi::xml_node n = firstPage(relativePath);
    return n ? attr(n, "name") : QString();
}

pugi::xpath_node_set HelpContents::allPages() const
{
    if (!m_loaded)
        return {};
    static const pugi::xpath_query all("//page");
    return all.evaluate_node_set(m_doc);
}

}  // namespace help
