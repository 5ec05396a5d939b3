#pragma once

// One job of the main window at a time: a firmware load, the copy job, a
// version check, a communications test or the download road. A job runs from
// the click that asks for it (its timer fires 250 ms later) to the end of its
// work; meanwhile it holds the serial link and keeps the buttons it disabled
// disabled. Asking for anything else that would start work on the link or the
// folder is refused with a shown status line before it changes anything.

#include "core/LinkGuard.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>

class QPushButton;

class JobScope {
public:
    // Starts job (named in refusal lines, e.g. "the firmware load") unless
    // another one runs; a refused start writes refusalText(action) and
    // changes nothing. held are disabled now and enabled again at the end.
    JobScope(const QString& job, const QString& action, std::initializer_list<QPushButton*> held = {});
    // Ends a started job: its buttons are enabled, the link is free.
    ~JobScope();
    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;

    bool started() const { return m_started; }

    static bool running();
    // "<action> is not possible now: <running job> is running."
    static QString refusalText(const QString& action);
    // For actions that are no job themselves but must not run inside one:
    // true (and the refusal line written) when a job runs.
    static bool refuse(const QString& action);
    // Whether the running job keeps b disabled until it ends.
    static bool holds(const QPushButton* b);
    // Runs whenever a job has ended.
    static void setEndedHook(std::function<void()> hook);
    // A click that a job's wait did not take: the log says so once a job
    // ("Clicks are not taken while the firmware load runs.").
    static void clicksNotTaken();

private:
    bool m_started = false;
    std::unique_ptr<LinkGuard> m_link;
    QList<QPointer<QPushButton>> m_held;
};
