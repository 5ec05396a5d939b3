#pragma once

// The control connection: collects what the server sends into the session's
// Buffer, hands each complete reply line to the session, and turns a socket
// failure into the end of the running operation.

#include "platform/FtpSocket.h"

class FTPSessionClass;

class FTPCommandSocket : public platform::FtpSocket {
public:
    explicit FTPCommandSocket(FTPSessionClass* session);
    void detach() { Session = nullptr; }
    // Sends a command line; see the definition for when it leaves at once.
    void sendCommand(const QByteArray& line);

protected:
    void Event_DataAvailable() override;
    void Event_Error(int code) override;
    void Event_Secured() override;

private:
    FTPSessionClass* Session = nullptr;
    bool m_handlingReplies = false;
};
