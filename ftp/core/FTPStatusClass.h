#pragma once

// The receiver of everything an FTP session reports: it turns the reports
// into activity-log lines and into the outcome flags the blocking operations
// of the firmware-server module wait on.

#include <QString>

class FTPSessionClass;

class FTPStatusClass {
public:
    explicit FTPStatusClass(FTPSessionClass* session) : Session(session) {}
    virtual ~FTPStatusClass() = default;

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
    // A step change, "OLD -> NEW": logged in trace mode only.
    virtual void Trace_FTP(const QString& text);

    // Back reference only; the session owns this object.
    FTPSessionClass* Session = nullptr;
};

// "Connecting to <host>. Please be patient, this takes a few seconds."
QString connectingText();
