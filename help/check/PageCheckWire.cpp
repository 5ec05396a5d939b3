/*
 * Turns the structs exchanged with the layout check into bytes and back. An encode result is a
 * bare payload: frame puts its length in front, and the receiver gathers bytes in a buffer until
 * takeFrame yields the payload for a decode function. Settings and answers carry no type byte, so
 * their reader must know from its place in the exchange which is due; requests and results begin
 * with one, which messageOf reads.
 */
#include "help/check/PageCheckWire.h"

#include <QIODevice>

#include <algorithm>

namespace help::check {

QByteArray frame(const QByteArray& payload)
{
    const quint32 n = quint32(payload.size());
    QByteArray out;
    out.reserve(payload.size() + 4);
    // Each cast keeps the low eight bits: a payload of 300 bytes gets the head 0, 0, 1, 44.
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    out.append(payload);
    return out;
}

namespace {

// The payload's length a frame's head gives; buffer holds the head.
quint32 payloadLength(const QByteArray& buffer)
{
    // Through quint8 first: where char is signed, a byte of 200 would otherwise widen with its
    // high bits set and spoil the other three.
    const auto byte = [&](int i) { return quint32(quint8(buffer[i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

}  // namespace

qsizetype frameBytesWanted(const QByteArray& buffer, bool& bad)
{
    // Until the head is whole only its rest is asked for, so a caller asks again: for a 10-byte
    // payload 4, then 10, then 0.
    if (buffer.size() < 4)
        return 4 - buffer.size();
    const quint32 n = payloadLength(buffer);
    if (n > kMaxFrameBytes) {
        bad = true;
        return 0;
    }
    // Bytes of later frames may follow, making the difference negative: 10 + 4 - 20 gives 0, not
    // -6.
    return std::max<qsizetype>(0, qsizetype(n) + 4 - buffer.size());
}

std::optional<QByteArray> takeFrame(QByteArray& buffer, bool& bad)
{
    // bad is set but never cleared, so the caller must pass it in as false.
    if (frameBytesWanted(buffer, bad) > 0 || bad)
        return std::nullopt;
    const qsizetype n = qsizetype(payloadLength(buffer));
    QByteArray payload = buffer.mid(4, n);
    buffer.remove(0, n + 4);
    return payload;
}

QByteArray encode(const Settings& s)
{
    QByteArray out;
    QDataStream w(&out, QIODevice::WriteOnly);
    w.setVersion(kStreamVersion);
    // Order and integer widths must match decodeSettings.
    w << kWireVersion << s.font << qint32(s.dpi) << qint32(s.textWidth) << s.cpuMs << s.memoryBytes << s.html
      << s.baseUrl;
    return out;
}

std::optional<Settings> decodeSettings(const QByteArray& payload)
{
    QDataStream r(payload);
    r.setVersion(kStreamVersion);
    quint32 version = 0;
    qint32 dpi = 0, width = 0;
    Settings s;
    r >> version >> s.font >> dpi >> width >> s.cpuMs >> s.memoryBytes >> s.html >> s.baseUrl;
    if (r.status() != QDataStream::Ok || version != kWireVersion || dpi <= 0 || width <= 0 || s.cpuMs <= 0)
        return std::nullopt;
    s.dpi = dpi;
    s.textWidth = width;
    return s;
}

QByteArray encode(const Request& q)
{
    QByteArray out;
    QDataStream w(&out, QIODevice::WriteOnly);
    w.setVersion(kStreamVersion);
    // One byte, written first, so that messageOf can read it without a stream.
    w << quint8(Message::Request) << qint32(q.type) << q.url;
    return out;
}

QByteArray encode(const Answer& a)
{
    QByteArray out;
    QDataStream w(&out, QIODevice::WriteOnly);
    w.setVersion(kStreamVersion);
    w << a.given << a.data;
    return out;
}

std::optional<Answer> decodeAnswer(const QByteArray& payload)
{
    QDataStream r(payload);
    r.setVersion(kStreamVersion);
    Answer a;
    r >> a.given >> a.data;
    // A payload cut short leaves the status at ReadPastEnd, and the half-filled answer is dropped.
    if (r.status() != QDataStream::Ok)
        return std::nullopt;
    return a;
}

QByteArray encode(const Result& res)
{
    QByteArray out;
    QDataStream w(&out, QIODevice::WriteOnly);
    w.setVersion(kStreamVersion);
    w << quint8(Message::Result) << res.height << res.cpuMs << res.processCpuMs << res.residentBytes;
    return out;
}

std::optional<Message> messageOf(const QByteArray& payload)
{
    if (payload.isEmpty())
        return std::nullopt;
    const quint8 m = quint8(payload[0]);
    // Compared before the cast, so an unknown byte never becomes a Message.
    if (m == quint8(Message::Request) || m == quint8(Message::Result))
        return Message(m);
    return std::nullopt;
}

std::optional<Request> decodeRequest(const QByteArray& payload)
{
    QDataStream r(payload);
    r.setVersion(kStreamVersion);
    quint8 m = 0;
    qint32 type = 0;
    Request q;
    r >> m >> type >> q.url;
    if (r.status() != QDataStream::Ok || m != quint8(Message::Request))
        return std::nullopt;
    q.type = type;
    return q;
}

std::optional<Result> decodeResult(const QByteArray& payload)
{
    QDataStream r(payload);
    r.setVersion(kStreamVersion);
    quint8 m = 0;
    Result res;
    r >> m >> res.height >> res.cpuMs >> res.processCpuMs >> res.residentBytes;
    // The type is tested here too, so a request's payload is refused even if messageOf was not
    // asked.
    if (r.status() != QDataStream::Ok || m != quint8(Message::Result))
        return std::nullopt;
    return res;
}

}  // namespace help::check
