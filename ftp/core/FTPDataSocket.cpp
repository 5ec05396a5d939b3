#include "ftp/core/FTPDataSocket.h"

#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPStatusClass.h"
#include "ftp/core/FTPWire.h"
#include "platform/Streams.h"
#include "platform/Text.h"

#include <QFileInfo>
#include <QPointer>

#include <unistd.h>

#include <cerrno>
#include <cstring>

FTPDataSocket::~FTPDataSocket() { discardDownload(); }

void FTPDataSocket::detach()
{
    discardDownload();
    Session = nullptr;
}

void FTPDataSocket::setRole(DataRole role) { m_role = role; }

void FTPDataSocket::beginTransfer()
{
    m_finished = false;
    m_opened = false;
    m_uploadArmed = false;
    m_sending = false;
    setSendQueueBound(0);
    FileData.clear();
    ByteCount = 0;
    m_listLines = 0;
}

QString FTPDataSocket::localPath(const QString& name) const
{
    QString dir = Session ? Session->GetLocalDirectoryPathName() : QString();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + name;
}

void FTPDataSocket::endWith(const QString& text)
{
    if (Session)
        Session->EndFTPSession(text);
}

void FTPDataSocket::endWithWriteError(const QString& reason)
{
    // The file the user asked for, where they look for it, and why the
    // system would not have it there.
    endWith(QStringLiteral("Error writing local file: ") + localPath(FileName) + QStringLiteral(" (") + reason +
            QLatin1Char(')'));
}

void FTPDataSocket::endWithWriteError(int error)
{
    endWithWriteError(QString::fromLocal8Bit(std::strerror(error ? error : EIO)));
}

bool FTPDataSocket::PutFileName(const QString& name)
{
    FileName = name;
    if (!Session)
        return false;
    if (m_role == DataRole::Upload || m_role == DataRole::RestartUpload) {
        // The name is the server's as well: it stands for one file in the
        // local folder, never a path out of it.
        const platform::FolderHandle folder =
            ftp::isPlainName(name) ? platform::FolderHandle::open(Session->GetLocalDirectoryPathName(), true)
                                   : platform::FolderHandle();
        if (!folder.isOpen()) {
            endWith(QStringLiteral("Cannot Find File: ") + name);
            return false;
        }
        BytesSent = 0;
        if (openUploadSource(folder, QFile::encodeName(name)) != platform::ConfinedStatus::Ok) {
            endWith(QStringLiteral("Cannot open file: ") + FileName);
            return false;
        }
        return true;
    }
    if (m_role != DataRole::Download)
        return true;
    discardDownload();
    QString localName =
        Session->DownloadTargetName.isEmpty() ? Session->localNameOf(name) : Session->DownloadTargetName;
    Session->DownloadTargetName.clear();
    // The server chooses the name; it becomes a local file only as one plain
    // name inside the local folder: the one the tree walk holds, else the
    // folder the user named.
    const QString dir = Session->GetLocalDirectoryPathName();
    if (!ftp::isPlainName(localName)) {
        endWithWriteError(QStringLiteral("not a plain file name"));
        return false;
    }
    int error = 0;
    platform::FolderHandle folder;
    if (!dir.isEmpty())
        folder = Session->LocalFolders.empty() ? platform::FolderHandle::open(dir, true, &error)
                                               : Session->LocalFolders.back().duplicate();
    if (!folder.isOpen()) {
        endWithWriteError(dir.isEmpty() ? ENOENT : error ? error : errno);
        return false;
    }
    m_targetPath = localPath(localName);
    m_committed = false;
    if (platform::ieq(Session->GetFTPSessionType(), QStringLiteral("RestartGetSingleFile"))) {
        auto file = std::make_unique<QFile>(m_targetPath);
        if (!QFileInfo(m_targetPath).isFile()) {
            endWithWriteError(QFileInfo(m_targetPath).isDir() ? EISDIR : ENOENT);
            return false;
        }
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
            endWithWriteError(file->errorString());
            return false;
        }
        Session->RestartByteCount = file->size();
        m_resumeStart = file->size();
        m_expectedSize = -1;
        m_restarted = true;
        bs = std::move(file);
        return true;
    }
    static const QString kPattern = QStringLiteral("XXXXXX");
    const QString pattern = ftp::temporaryName(localName, QLatin1Char('.') + kPattern + QStringLiteral(".part"));
    const qsizetype at = pattern.lastIndexOf(kPattern);
    auto file = std::make_unique<QFile>();
    const int fd =
        folder.createTemporary(QFile::encodeName(pattern.left(at)),
                               QFile::encodeName(pattern.mid(at + kPattern.size())), &m_temporaryName, &error);
    if (fd < 0 || !file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            ::close(fd);
            folder.remove(m_temporaryName);
        }
        m_temporaryName.clear();
        if (fd >= 0)
            endWithWriteError(file->errorString());
        else
            endWithWriteError(error);
        return false;
    }
    m_folder = std::move(folder);
    m_targetName = QFile::encodeName(localName);
    m_restarted = false;
    bs = std::move(file);
    return true;
}

void FTPDataSocket::restoreResumedFile()
{
    // What came before the resumed download is kept; what it appended is not
    // known to be the file's continuation.
    QFile::resize(m_targetPath, m_resumeStart);
}

void FTPDataSocket::discardDownload()
{
    if (!bs)
        return;
    bs->close();
    if (m_restarted)
        restoreResumedFile();
    else if (!m_committed && !m_temporaryName.isEmpty())
        m_folder.remove(m_temporaryName);
    m_temporaryName.clear();
    bs.reset();
}

void FTPDataSocket::finishDownload()
{
    m_finished = true;
    FileData.clear();
    ByteCount = 0;
    if (bs && bs->isOpen()) {
        if (!bs->flush() || bs->error() != QFileDevice::NoError) {
            m_finished = false;
            endWithWriteError(bs->errorString());
            return;
        }
        // The temporary file stays open: it is flushed to disk and given
        // its permissions through its descriptor when it is put in place.
        if (m_restarted)
            bs->close();
    }
}

bool FTPDataSocket::commitDownload()
{
    if (!bs)
        return m_finished;
    if (m_restarted) {
        bs->close();
        bs.reset();
        const qint64 size = QFileInfo(m_targetPath).size();
        // A server that ignores REST sends the whole file again: the local
        // file would hold its start twice.
        if (m_expectedSize >= 0 && size != m_expectedSize) {
            restoreResumedFile();
            endWith(QStringLiteral("Error: The resumed download of ") + FileName + QStringLiteral(" came to ") +
                    QString::number(size) + QStringLiteral(" bytes, but the server's file has ") +
                    QString::number(m_expectedSize) + QStringLiteral("; the local file was left as it was."));
            return false;
        }
        return true;
    }
    const bool flush = Session && Session->FlushDownloads;
    int error = 0;
    if (!bs->isOpen() || !bs->flush()) {
        const QString reason = bs->errorString();
        discardDownload();
        endWithWriteError(reason);
        return false;
    }
    const platform::Commit placed = m_folder.commit(bs->handle(), m_temporaryName, m_targetName, flush, &error);
    if (placed == platform::Commit::Failed) {
        discardDownload();
        endWithWriteError(error);
        return false;
    }
    // The file is under its name whatever the disk said after the rename.
    // Under a name its caller chose (the firmware before its check) it is
    // not the user's file yet: the caller puts it in place and tells of its
    // own flush, which holds this entry too.
    if (placed == platform::Commit::PlacedNotFlushed && Session &&
        m_targetName == QFile::encodeName(Session->localNameOf(FileName)) && Session->FTPStatusInstance)
        Session->FTPStatusInstance->Notice_FTP(unflushedText(FileName, error));
    m_committed = true;
    m_temporaryName.clear();
    bs.reset();
    return true;
}

int FTPDataSocket::writeDownload(const QByteArray& bytes)
{
    // Straight to the descriptor: a buffered write that the disk takes in
    // part reports no reason, and the reason is what the user needs.
    const int fd = bs->handle();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += n;
    }
    return 0;
}

void FTPDataSocket::UpdateTransferStatus(qint64 count)
{
    ByteCount = count;
    if (Session && Session->FTPStatusInstance)
        Session->FTPStatusInstance->Progress_FTP(ByteCount);
}

void FTPDataSocket::Event_Connected()
{
    if (!Session)
        return;
    m_opened = true;
    // The close waits for the server's close no longer than for a reply.
    setCloseWait(Session->Timeout);
    switch (m_role) {
    case DataRole::Upload:
    case DataRole::RestartUpload:
        if (m_uploadArmed)
            beginSending(false);
        break;
    case DataRole::Download:
    case DataRole::Listing:
    case DataRole::TreeListing:
        Poll();
        break;
    default:
        break;
    }
}

platform::ConfinedStatus FTPDataSocket::openUploadSource(const platform::FolderHandle& folder, const QByteArray& name)
{
    DataStream.reset();
    m_uploadSize = -1;
    platform::ConfinedStatus status = platform::ConfinedStatus::Refused;
    qint64 size = -1;
    const int fd = folder.isOpen() ? folder.openForReading(name, &size, &status) : -1;
    if (fd < 0)
        return status;
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return platform::ConfinedStatus::Unreadable;
    }
    DataStream = std::move(file);
    m_uploadSize = size;
    return platform::ConfinedStatus::Ok;
}

platform::ConfinedStatus FTPDataSocket::PutTreeFile(const QString& name, const QByteArray& localName)
{
    FileName = name;
    BytesSent = 0;
    if (!Session || Session->LocalFolders.empty())
        return platform::ConfinedStatus::Refused;
    return openUploadSource(Session->LocalFolders.back(), localName);
}

void FTPDataSocket::sendPieces(bool first, bool closeAtOnce)
{
    // A write can report itself sent before it returns; the loop running
    // below then goes on for it.
    if (m_inSendLoop)
        return;
    m_inSendLoop = true;
    const qint64 pieceSize = Session ? Session->SendBufferSize : 2048;
    while (DataStream && !DataStream->atEnd() && bytesToWrite() <= kUploadQueueBound) {
        const QByteArray piece = DataStream->read(pieceSize);
        if (piece.isEmpty()) {
            // Not at the end, yet nothing to read: the file went bad under us.
            DataStream.reset();
            m_inSendLoop = false;
            endWith(QStringLiteral("Error reading local file: ") + FileName);
            return;
        }
        BytesSent = first ? piece.size() : BytesSent + piece.size();
        first = false;
        Write(piece);
        // A full queue goes to the system at once rather than a turn of the
        // event loop later; what the system can't take yet waits queued.
        if (bytesToWrite() > kUploadQueueBound || DataStream->atEnd())
            flush();
    }
    m_inSendLoop = false;
    if (!DataStream)
        return;
    UpdateTransferStatus(BytesSent);
    // The progress report may run events, and a send-complete among them
    // may have finished the file already.
    if (!DataStream || !DataStream->atEnd())
        return;
    if (bytesToWrite() > 0) {
        // The channel closes only once the last piece has gone.
        setSendQueueBound(0);
        return;
    }
    DataStream.reset();
    // Closing the channel tells the server the file is complete; an empty
    // source gets no send-complete event, so it closes at once. Inside the
    // socket's own signals the close waits for the event loop: there a TLS
    // channel would be cut rather than shut.
    m_finished = true;
    if (closeAtOnce)
        Close();
    else
        QMetaObject::invokeMethod(
            this, [this] { Close(); }, Qt::QueuedConnection);
}

void FTPDataSocket::SetRestartPosition()
{
    if (!DataStream || !Session)
        return;
    DataStream->seek(Session->RestartByteCount);
    BytesSent = 0;
}

void FTPDataSocket::startUpload()
{
    m_uploadArmed = true;
    if (m_opened)
        beginSending(true);
}

void FTPDataSocket::beginSending(bool closeAtOnce)
{
    if (m_sending || !DataStream)
        return;
    m_sending = true;
    setSendQueueBound(kUploadQueueBound);
    sendPieces(true, closeAtOnce);
    if (Session)
        Session->ResetConnectionTimer();
}

void FTPDataSocket::Event_DataAvailable()
{
    if (!Session)
        return;
    switch (m_role) {
    case DataRole::Download:
        FileData = ReadAll();
        if (bs && bs->isOpen()) {
            // Asked once a piece: each ask stats the file.
            const qint64 held = bs->size();
            // Refused while it arrives: an endless file never fills the disk.
            if (Session->DownloadLimit > 0 && held + FileData.size() > Session->DownloadLimit) {
                discardDownload();
                endWith(QStringLiteral("Error: \"") + FileName + QStringLiteral("\" is larger than ") +
                        QString::number(Session->DownloadLimit) + QStringLiteral(" bytes."));
                return;
            }
            if (const int error = writeDownload(FileData)) {
                discardDownload();
                endWithWriteError(error);
                return;
            }
            UpdateTransferStatus(held + FileData.size());
        }
        break;
    case DataRole::Listing:
    case DataRole::TreeListing: {
        // A tree walk's listing is bounded as any other: an endless one
        // would otherwise fill memory, its data keeping the walk alive.
        const QByteArray piece = ReadAll();
        m_listLines += piece.count('\n');
        FileData += piece;
        if (FileData.size() > Session->ListingMaxBytes || m_listLines > Session->ListingMaxLines) {
            FileData.clear();
            endWith(ftp::listTooLong(Session->ListingMaxLines, Session->ListingMaxBytes));
            return;
        }
        UpdateTransferStatus(FileData.size());
        break;
    }
    default:
        // Other operations open a channel that carries nothing for them;
        // what arrives stays unread.
        break;
    }
    if (Session)
        Session->ResetConnectionTimer();
}

void FTPDataSocket::Event_Error(int code)
{
    if (!Session)
        return;
    const QString number = codeAndReason(code, lastErrorText());
    const bool peerClosed = code == platform::kFtpPeerClosed;
    switch (m_role) {
    case DataRole::Upload:
    case DataRole::RestartUpload:
    case DataRole::Abort:
        endWith(QStringLiteral("Error while sending the file: ") + number);
        break;
    case DataRole::Download:
        if (peerClosed)
            finishDownload();
        else
            endWith(QStringLiteral("Error while receiving the file: ") + number);
        break;
    case DataRole::Listing:
    case DataRole::TreeListing:
        if (!peerClosed) {
            endWith(QStringLiteral("Error while receiving the directory list: ") + number);
            break;
        }
        Session->DirectoryFileList = Session->decodeServerText(FileData);
        FileData.clear();
        ByteCount = 0;
        m_finished = true;
        break;
    default:
        break;
    }
}

void FTPDataSocket::Event_SendComplete()
{
    if (!Session)
        return;
    switch (m_role) {
    case DataRole::Upload:
    case DataRole::RestartUpload:
        sendPieces(false, false);
        if (Session)
            Session->ResetConnectionTimer();
        break;
    case DataRole::Abort:
        DataStream.reset();
        Close();
        break;
    default:
        break;
    }
}
