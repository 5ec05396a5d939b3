// Choosing the serial port that leads to the module.
#include "ui/main/Window1.h"

#include "core/LinkGuard.h"
#include "platform/Effects.h"
#include "platform/SerialLink.h"

#include <QComboBox>

void Window1::fillPortList()
{
    m_portRows = platform::serialPortList(m_PortName);
    for (const QString& port : m_portRows)
        SerialPortMenu->addItem(port, port);
}

QString Window1::portNameAt(int index) const { return m_portRows.value(index); }

void Window1::SerialPortMenu_Open() {}

void Window1::SerialPortMenu_Change()
{
    if (mStartup)
        return;
    if (LinkGuard::busy()) {
        // The running job keeps its port; the list shows it again.
        Globals::SetStatusText(LinkGuard::refusalText("Changing the serial port"), false);
        const QSignalBlocker block(SerialPortMenu);
        SerialPortMenu->setCurrentIndex(m_portRows.indexOf(Serial1->SerialPort()));
        return;
    }
    m_Port = SerialPortMenu->currentIndex();
    if (m_Port < 0)
        return;
    // The row's tag is the port it was filled with, even if the system's list changed since.
    const QString port = SerialPortMenu->itemData(m_Port).toString();
    m_PortName = port;
    Serial1->Close();
    Serial1->setSerialPort(port);
    if (!Serial1->Open())
        platform::MsgBox("Unable to open serial port " + port);
}

void Window1::SerialPortMenu_Close() { m_Port = SerialPortMenu->currentIndex(); }

void Window1::PortCheck_Action() {}
void Window1::PortCheck_Open() {}
void Window1::PortField_Open() {}
void Window1::PortField_TextChange() {}
void Window1::PortField_LostFocus() {}

void Window1::RefreshPortButton_Action()
{
    mStartup = true;
    SerialPortMenu->clear();
    fillPortList();
    SerialPortMenu->setCurrentIndex(-1);
    mStartup = false;
}
