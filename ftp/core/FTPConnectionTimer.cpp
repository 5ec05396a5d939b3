/*
 * Passes an expired countdown on to the session only while an operation is running, so a late
 * timeout changes nothing.
 */
#include "ftp/core/FTPConnectionTimer.h"

#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPWire.h"

FTPConnectionTimer::FTPConnectionTimer(FTPSessionClass* session) : Session(session)
{
    setSingleShot(true);
    connect(this, &QTimer::timeout, this, &FTPConnectionTimer::Event_Action);
}

void FTPConnectionTimer::Event_Action()
{
    stop();
    if (Session && Session->operationRunning())
        Session->connectionTimedOut();
}
