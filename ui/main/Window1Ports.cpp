// Choosing the serial port that leads to the module.
#include "ui/main/Window1.h"

#include "platform/Effects.h"
#include "platform/SerialLink.h"
#include "ui/main/JobScope.h"

#include <QAbstractItemView>
#include <QComboBox>

#include <algorithm>

void Window1::fillPortList()
{
    m_portRows = platform::serialPortList(m_PortName);
    // /dev/serial/by-id names are long and alike at their start: each row
    // shows its whole path, in the open list and as its tooltip.
    int widest = 0;
    for (const QString& port : m_portRows) {
        SerialPortMenu->addItem(port, port);
        SerialPortMenu->setItemData(SerialPortMenu->count() - 1, port, Qt::ToolTipRole);
        widest = std::max(widest, SerialPortMenu->view()->fontMetrics().horizontalAdvance(port));
    }
    SerialPortMenu->view()->setMinimumWidth(widest + 40);
}

QString Window1::portNameAt(int index) const { return m_portRows.value(index); }

void Window1::SerialPortMenu_Open() {}

void Window1::SerialPortMenu_Change()
{
    if (mStartup)
        return;
    m_portChoiceHandled = true;
    if (JobScope::refuse("Changing the serial port")) {
        // The running job keeps its port; the list shows it again.
        const QSignalBlocker block(SerialPortMenu);
        SerialPortMenu->setCurrentIndex(m_portRows.indexOf(Serial1->SerialPort()));
        return;
    }
    m_Port = SerialPortMenu->currentIndex();
    if (m_Port < 0)
        return;
    openChosenPort();
}

void Window1::SerialPortMenu_Activated(int row)
{
    // A choice that changed the row was handled by the change already.
    if (std::exchange(m_portChoiceHandled, false) || mStartup)
        return;
    // The same row chosen again: after an unplug this is how the port is opened anew.
    if (row < 0 || row != SerialPortMenu->currentIndex() || Serial1->isOpen())
        return;
    if (JobScope::refuse("Opening the serial port"))
        return;
    m_Port = row;
    openChosenPort();
}

void Window1::openChosenPort()
{
    // The row's tag is the port it was filled with, even if the system's list changed since.
    const QString port = SerialPortMenu->itemData(m_Port).toString();
    m_PortName = port;
    Serial1->Close();
    Serial1->setSerialPort(port);
    if (Serial1->Open())
        m_portLost = false;
    else
        platform::MsgBox("Unable to open serial port " + port + "\n" + Serial1->lastError());
}

void Window1::SerialPortMenu_Close() { m_Port = SerialPortMenu->currentIndex(); }

void Window1::PortCheck_Action() {}
void Window1::PortCheck_Open() {}
void Window1::PortField_Open() {}
void Window1::PortField_TextChange() {}
void Window1::PortField_LostFocus() {}

void Window1::RefreshPortButton_Action()
{
    // A job that senses the module names the chosen row in the title.
    if (JobScope::refuse("Refreshing the port list"))
        return;
    mStartup = true;
    SerialPortMenu->clear();
    fillPortList();
    SerialPortMenu->setCurrentIndex(-1);
    mStartup = false;
}
