#pragma once

// What the view and the page-layout check say to each other over the
// check's standard input and output. Every message is a frame: four bytes
// of length (big-endian), then that many bytes of a QDataStream.
//
// The view sends the settings, then the page. The check answers each
// resource the page asks for with a request, which the view answers with
// the resource (or a refusal), and ends with the result. The check opens no
// file: everything it lays out comes through the pipe, read by the view
// from inside the help folder within the page's budget.

#include <QByteArray>
#include <QDataStream>
#include <QString>

#include <optional>

namespace help::check {

constexpr quint32 kWireVersion = 2;
// A frame larger than this is no frame of ours: the page and each
// resource are bounded well below it.
constexpr quint32 kMaxFrameBytes = 64 * 1024 * 1024;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;

struct Settings {
    QString font;       // QFont::toString() of the view's document font
    int dpi = 96;       // the view's logical DPI
    int textWidth = 0;  // the width the page is laid out at, in pixels
    // The view's text width now: the page is laid out at it too, with a
    // limit of its own. Narrower is not always dearer: a wide margin leaves
    // a narrow view no room at all, which Qt lays out at once, and a wider
    // one a sliver of room, a few letters a line.
    int viewWidth = 0;
    // The widest text the view may have: when it is wider than textWidth,
    // a page with pictures answers a height that holds them all at their
    // full size, since Qt shrinks a picture wider than the text to fit and
    // a wide window shows it, and pages of such, taller.
    int wideWidth = 0;
    qint64 cpuMs = 1000;     // CPU time allowed for reading and laying out the page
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
};

// How the check ends when it does not answer with a result.
constexpr int kExitBadInput = 2;
constexpr int kExitMemory = 3;
constexpr int kExitTime = 4;

QByteArray frame(const QByteArray& payload);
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
