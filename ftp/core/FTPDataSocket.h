#pragma once

// The data connection. What it does with the channel's events is set by its
// role for the running transfer (download to a file, listing to text, tree
// listing, upload, abort), and it reports a transfer finished only after the
// server closed the channel and the last bytes were written.
//
// A download goes to a temporary file in the target folder; commitDownload
// puts it in place of the target only when the operation succeeds, so a
// broken transfer never leaves a partial file under the real name and never
// destroys the file it would have replaced. Both are made relative to the
// folder held open (a tree walk's innermost), never through a link.

#include "ftp/core/FTPMachine.h"
#include "platform/FolderHandle.h"
#include "platform/FtpSocket.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

class FTPSessionClass;

class FTPDataSocket : public platform::FtpSocket {
public:
    explicit FTPDataSocket(FTPSessionClass* session) : Session(session) {}
    ~FTPDataSocket() override;
    void detach();

    // The role of the operation that starts now.
    void setRole(DataRole role);
    DataRole role() const { return m_role; }
    // A new transfer on this channel: nothing received, nothing finished.
    void beginTransfer();

    // The download target or upload source of the next transfer. For a
    // download the target is created here; false (and the operation ended
    // with "Error writing local file: " and why) when it cannot be. For an upload the
    // source is opened here, before the server is asked to store anything;
    // false (and the operation ended) when it cannot be.
    bool PutFileName(const QString& name);
    // A tree upload's next source: the file localName in the walk's
    // innermost folder, opened without following a link, its kind and size
    // taken from the open file. The operation goes on whatever the result:
    // the walk decides.
    platform::ConfinedStatus PutTreeFile(const QString& name, const QByteArray& localName);
    QString GetFileName() const { return FileName; }
    // The next transfer is a tree operation's listing.
    void SetFileList() { setRole(DataRole::TreeListing); }
    // Moves the upload source to the session's RestartByteCount.
    void SetRestartPosition();
    // The server accepted the upload (150/125): the file goes out as soon as
    // the channel is open. Sending earlier would race the server's set-up,
    // and an empty file would close the channel before STOR.
    void startUpload();
    // A resumed download must end with the server's size; -1: unknown.
    void setExpectedSize(qint64 size) { m_expectedSize = size; }
    qint64 uploadSourceSize() const { return DataStream ? DataStream->size() : -1; }
    // The size of the last upload's local file, once it was opened.
    qint64 uploadedFileSize() const { return m_uploadSize; }
    bool finished() const { return m_finished; }
    bool opened() const { return m_opened; }
    // Puts a finished download in place of its target. False (and the
    // operation ended) when that fails.
    bool commitDownload();
    // Drops a download target that was not committed.
    void discardDownload();

    // Received data not yet finished with: the last piece of a download, or
    // the whole listing so far.
    QByteArray FileData;
    qint64 bytesSent() const { return BytesSent; }

protected:
    void Event_Connected() override;
    void Event_DataAvailable() override;
    void Event_Error(int code) override;
    void Event_SendComplete() override;

private:
    static constexpr qint64 kUploadQueueBound = 64 * 1024;

    void UpdateTransferStatus(qint64 count);
    void endWith(const QString& text);
    // "Error writing local file: <full path> (<the system's reason>)", of
    // the file the transfer's name stands for in the local folder.
    void endWithWriteError(const QString& reason);
    void endWithWriteError(int error);
    platform::ConfinedStatus openUploadSource(const platform::FolderHandle& folder, const QByteArray& name);
    // Keeps the channel busy: pieces of SendBufferSize bytes are written
    // while no more than kUploadQueueBound bytes wait to go out.
    // closeAtOnce: called outside the socket's own signals, so a file sent
    // whole may close the channel without waiting for the event loop.
    void sendPieces(bool first, bool closeAtOnce);
    void beginSending(bool closeAtOnce);
    void restoreResumedFile();
    void finishDownload();
    // Writes all of bytes to the download's file: 0, or the system's errno.
    int writeDownload(const QByteArray& bytes);
    QString localPath(const QString& name) const;

    FTPSessionClass* Session = nullptr;
    QString FileName;
    qint64 BytesSent = 0;
    qint64 ByteCount = 0;
    std::unique_ptr<QFile> DataStream;  // upload source
    std::unique_ptr<QFile> bs;          // download target (temporary, or the restarted file)
    QString m_targetPath;               // the restarted file
    platform::FolderHandle m_folder;    // the temporary file's folder
    QByteArray m_temporaryName;         // its name there
    QByteArray m_targetName;            // where a committed download goes there
    bool m_restarted = false;           // bs is the target itself, appended to
    qint64 m_resumeStart = 0;           // its length before the resumed download
    qint64 m_expectedSize = -1;
    qint64 m_uploadSize = -1;
    bool m_uploadArmed = false;
    bool m_sending = false;
    bool m_inSendLoop = false;
    bool m_committed = false;
    DataRole m_role = DataRole::None;
    bool m_finished = false;
    bool m_opened = false;
    qsizetype m_listLines = 0;  // line ends in the listing so far
};
