#pragma once

// The help book's contents file "twtoc.xml": chapters and pages under the
// root "helpbook", listed down to kMaxContentsDepth levels. Read whole once
// per help window; its chapters are listed on demand and a page is found by
// its source through an XPath query with a variable.

#include <QList>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <memory>

namespace help {

class HelpContents {
public:
    HelpContents();
    ~HelpContents();

    enum class Load { Ok, Missing, Invalid };
    // Reads the file; Missing when it isn't there (or is no file), Invalid
    // when it isn't well-formed XML or is too large to be a contents file.
    // Chapters and pages deeper than kMaxContentsDepth are not listed; a file
    // that holds any gets one log line.
    Load loadFile(const QString& path);
    Load loadText(const QByteArray& text);
    bool isLoaded() const { return m_loaded; }

    struct Entry {
        bool chapter = false;
        QString name;
        QString source;        // pages only
        QString positionPath;  // "helpbook/chapter[2]/page[3]"
        pugi::xml_node node;   // the element (chapters open from it)
    };
    // The chapters and pages directly below parent (the root element when
    // parent is null), in document order, element names compared without
    // regard to case; other nodes are skipped with all they hold. Nothing
    // below a chapter at the deepest listed level.
    QList<Entry> children(pugi::xml_node parent, const QString& parentPath) const;
    QList<Entry> topLevel() const;

    // The names on the way to the first page whose source is exactly
    // relativePath: outermost chapter first, the page's own name last, each
    // "/" inside a name carried as "%2f". Empty when no page has that source,
    // the page lies deeper than is listed, or the root is not "helpbook".
    QStringList revealPath(const QString& relativePath) const;
    // The name of the first page with that source, or empty.
    QString pageName(const QString& relativePath) const;
    // Every page element in document order (at any depth).
    pugi::xpath_node_set allPages() const;

    const pugi::xml_document& document() const { return m_doc; }

private:
    pugi::xml_node firstPage(const QString& relativePath) const;
    bool listsBelow(pugi::xml_node chapter) const;

    pugi::xml_document m_doc;
    bool m_loaded = false;
    std::unique_ptr<pugi::xpath_variable_set> m_vars;
    std::unique_ptr<pugi::xpath_query> m_bySource;
};

// The largest contents file read.
constexpr qint64 kMaxContentsBytes = 32 * 1024 * 1024;
// The deepest level of the contents that is listed (top-level rows are level
// 1). No book comes near it; past it, the list's work would grow with a
// hostile file's depth.
constexpr int kMaxContentsDepth = 64;

}  // namespace help
