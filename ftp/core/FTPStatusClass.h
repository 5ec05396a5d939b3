#pragma once

// The receiver of everything an FTP session reports: it turns the reports
// into activity-log lines, into the completion of the operation that is
// being waited for, and into the outcome flags (Globals::FTPDone and
// Globals::FTPError), the public face of the last end.

#include <QString>

#include <memory>

class FTPSessionClass;

// The end of one operation, as the blocking call that started it waits for it.
struct FTPCompletion {
    bool ended = false;
    bool succeeded = false;
    QString failure;  // the failure end's text
};

class FTPStatusClass {
public:
    explicit FTPStatusClass(FTPSessionClass* session) : Session(session) {}
    virtual ~FTPStatusClass() = default;

    // The next end is reported into `completion` (besides the flags); a
    // later one no longer is.
    void track(std::shared_ptr<FTPCompletion> completion) { m_completion = std::move(completion); }

    // A failure end: sets Globals::FTPError; the text is verbose-only.
    virtual void Error_FTP(const QString& message);
    virtual void Progress_FTP(qint64 bytes);
    // A success end: sets Globals::FTPDone, then writes the line.
    virtual void Successful_FTP(const QString& message);
    // A command sent or a reply line read.
    virtual void Response_FTP(const QString& text);
    virtual QString FormatBytes(qint64 n);
    // The status text of a step.
    virtual void Status_FTP(const QString& text);
    // An item an operation left out: logged in every mode.
    virtual void Skipped_FTP(const QString& text);
    // What the user should know of an operation that goes on, neither an end
    // nor an item left out (a check that could not be made, a file placed but
    // not yet confirmed on the disk): logged in every mode.
    virtual void Notice_FTP(const QString& text);
    // A step change, "OLD -> NEW": logged in trace mode only.
    virtual void Trace_FTP(const QString& text);

    // Back reference only; the session owns this object.
    FTPSessionClass* Session = nullptr;

private:
    // Marks the tracked completion and sets the flag of this end.
    void complete(bool succeeded, const QString& failure = QString());
    std::shared_ptr<FTPCompletion> m_completion;
};

// "<number> <reason>": a socket failure's number and the reason in words
// ("1000 Connection refused"); the number alone when there is no reason.
QString codeAndReason(int code, const QString& reason);

// "Error: <number> <reason>" ("Error: 1000 Connection refused").
QString socketErrorText(int code, const QString& reason);

// "Connecting to <host>. Please be patient, this takes a few seconds."
QString connectingText();

// A file put in place whose folder the disk did not confirm (error: the
// flush's errno): it is there, but a power cut now could still lose it.
QString unflushedText(const QString& name, int error);
