#pragma once

// What the view and the page-layout check say to each other over the
// check's standard input and output. Every message is a frame: four bytes
// of length (big-endian), then that many bytes of a QDataStream.
//
// The check stays open for as long as the help window does and lays out
// page after page: for each, the view sends the settings, then the page.
// The check answers each resource the page asks for with a request, which
// the view answers with the resource (or a refusal), and ends with the
// result; then it waits for the next page. The check opens no file:
// everything it lays out comes through the pipe, read by the view from
// inside the help folder within the page's budget.

#include <QByteArray>
#include <QDataStream>
#include <QString>

#include <optional>

namespace help::check {

constexpr quint32 kWireVersion = 3;
// A frame larger than this is no frame of ours: the page and each
// resource are bounded well below it.
constexpr quint32 kMaxFrameBytes = 64 * 1024 * 1024;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;

struct Settings {
    QString font;            // QFont::toString() of the view's document font
    int dpi = 96;            // the view's logical DPI
    int textWidth = 0;       // the one width the page is laid out at, in pixels: the view's
    qint64 cpuMs = 1000;     // CPU time allowed for reading and laying out this page
    qint64 memoryBytes = 0;  // address space allowed; 0: none set
    bool html = true;        // HTML, or plain text
    QString baseUrl;         // the page's file URL, which its resources resolve against
};

enum class Message : quint8 { Request = 1, Result = 2 };

struct Request {
    int type = 0;  // QTextDocument::ResourceType
    QString url;
};

struct Answer {
    bool given = false;  // false: refused, answered as the view answers a refusal
    QByteArray data;
};

struct Result {
    double height = 0;
    double cpuMs = 0;  // the check's CPU time for reading and laying out the page
    // The process as it stands after the page, its document gone: the view
    // replaces a check that has grown or run for long.
    double processCpuMs = 0;
    qint64 residentBytes = 0;
};

// A check ends itself at this much CPU in all (the kernel's hard limit,
// which it can't raise): the view replaces it well before, at kRetireCpuMs.
constexpr qint64 kProcessCpuSeconds = 900;
constexpr qint64 kRetireCpuMs = 600 * 1000;

// How the check ends when it does not answer with a result.
constexpr int kExitBadInput = 2;
constexpr int kExitMemory = 3;
constexpr int kExitTime = 4;

QByteArray frame(const QByteArray& payload);
// How many more bytes buffer needs before its first frame is whole: 0 when
// it is; sets bad when the length is past kMaxFrameBytes.
qsizetype frameBytesWanted(const QByteArray& buffer, bool& bad);
// Takes one whole frame's payload off the front of buffer, if there is one;
// sets bad when the length is past kMaxFrameBytes.
std::optional<QByteArray> takeFrame(QByteArray& buffer, bool& bad);

QByteArray encode(const Settings& s);
QByteArray encode(const Request& r);
QByteArray encode(const Answer& a);
QByteArray encode(const Result& r);
std::optional<Settings> decodeSettings(const QByteArray& payload);
std::optional<Answer> decodeAnswer(const QByteArray& payload);
// The first byte of a frame from the check says which it is.
std::optional<Message> messageOf(const QByteArray& payload);
std::optional<Request> decodeRequest(const QByteArray& payload);
std::optional<Result> decodeResult(const QByteArray& payload);

}  // namespace help::check
