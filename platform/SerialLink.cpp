// Placeholder until the termios implementation lands.
#include "platform/SerialLink.h"

namespace platform {

SerialLink::SerialLink(QObject* parent) : QObject(parent) {}
SerialLink::~SerialLink() = default;
bool SerialLink::Open() { return false; }
void SerialLink::Close() {}
bool SerialLink::Write(const QByteArray&) { return false; }
QByteArray SerialLink::Read(int) { return {}; }
QByteArray SerialLink::ReadAll() { return {}; }
void SerialLink::Flush() {}
void SerialLink::setBaud(int rateIndex) { m_rateIndex = rateIndex; }
void SerialLink::Reset() {}
void SerialLink::setRequestToSend(bool on) { m_rts = on; }
int SerialLink::bitsPerSecond(int rateIndex) { return rateIndex == 8 ? 9600 : rateIndex == 12 ? 38400 : 0; }
void SerialLink::onReadable() {}
void SerialLink::pullFromDevice() {}
bool SerialLink::applySettings() { return false; }
QStringList serialPortList(const QString&) { return {}; }
void setSerialPortLister(std::function<QStringList()>) {}

}  // namespace platform
