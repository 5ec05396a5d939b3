#pragma once

// The session's inactivity guard: a single-shot timer restarted on every
// sign of progress; when it runs out, the running operation ends with the
// time-out error.

#include <QTimer>

class FTPSessionClass;

class FTPConnectionTimer : public QTimer {
public:
    explicit FTPConnectionTimer(FTPSessionClass* session);
    void Event_Action();

    FTPSessionClass* Session = nullptr;  // back reference; the session owns the timer
};
