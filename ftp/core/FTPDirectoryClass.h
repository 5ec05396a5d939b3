#pragma once

#include <QString>
#include <QStringList>

// One server directory of a directory-tree operation.
class FTPDirectoryClass {
public:
    FTPDirectoryClass(const QString& name, const QString& parent) : Name(name), ParentDirectory(parent) {}
    QStringList Files;
    QString Name;
    QStringList SubDirectories;
    int CurrentSubDirectory = -1;
    QString ParentDirectory;
    void AddFile(const QString& name) { Files.append(name); }
    void AddSubDirectory(const QString& name)
    {
        SubDirectories.append(name);
        CurrentSubDirectory = int(SubDirectories.size()) - 1;
    }
    QString GetName() const { return Name; }
};
