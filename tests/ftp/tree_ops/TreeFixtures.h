#pragma once

// Shared by the tree-operation tests: trees made on disk, and snapshots that
// compare trees byte for byte. The sessions are the shared ones
// (tests/support/FtpSession.h).

#include "tests/support/FtpSession.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace treetest {

// Every item under `root`, by path relative to it: "<dir>" for a folder,
// "-> target" for a link (never followed), else the file's bytes.
using Snapshot = QMap<QByteArray, QByteArray>;
Snapshot snapshot(const QString& root);
// The items of `snap` below `prefix` ("a/b/"), re-keyed relative to it.
Snapshot below(const Snapshot& snap, const QByteArray& prefix);
// The difference as text, for failure messages.
QString diff(const Snapshot& want, const Snapshot& got);

// Makes a file (its folders too) from raw path bytes below `root`.
void makeFile(const QString& root, const QByteArray& relPath, const QByteArray& bytes);
void makeFolder(const QString& root, const QByteArray& relPath);
void makeLink(const QString& root, const QByteArray& relPath, const QByteArray& target);

// Lets the server's user write below `rel` (inside `root`): the folder and
// every folder below it, and with `filesToo` every file as well.
void openForWriting(const QString& root, const QByteArray& rel, bool filesToo = false);

// Removes a tree whose names need not be UTF-8 (QDir cannot name those).
void removeTree(const QString& path);

// The commands of a logon to a server of `kind`: pyftpdlib announces UTF8
// and is asked to use it, vsftpd does not.
QStringList loggedOn(testsupport::FtpServer::Kind kind);

// Sets the session to active mode on a free run of 16 local ports.
void activeMode(FTPSessionClass& s);

}  // namespace treetest
