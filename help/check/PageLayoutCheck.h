#pragma once

// The check of pages' layout, run by Qt itself in the helper program
// qm27dt-page-check (help/check/) beside the executable. One process stays
// open while the help window does, warmed with a small page as soon as it
// starts, and lays out page after page as they come through its pipe:
// every resource a page asks for is answered by the view's own loader, and
// each page is laid out under its own limits of CPU time and memory. A
// process past its limit, crashed, answering nonsense or grown past a bound
// is ended and replaced. All of it runs from the event loop: the window
// answers throughout, and cancel() drops a page at once.

#include "help/check/PageCheckWire.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace help {

class PageLayoutCheck : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Fits,     // laid out within the limits
        TooLong,  // past the CPU limit, or no answer in the wall-clock limit
        TooMuchMemory,
        Failed,     // crashed, or answered what it should not
        NotFound,   // the program is not there
        CannotRun,  // the program is there but could not be started
    };
    struct Finding {
        Outcome outcome = Outcome::Failed;
        double height = 0;
        double cpuMs = 0;   // the check's own CPU for the page, when it fits
        double wallMs = 0;  // from the page's start to the answer
    };
    using Answerer = std::function<check::Answer(const check::Request&)>;

    // About a second of CPU, so that the view's own layout afterwards takes
    // about as long; the memory is address space, well above what the
    // largest page the view reads needs.
    static constexpr qint64 kCpuMs = 1000;
    static constexpr qint64 kMemoryBytes = qint64(2) << 30;
    // A process that holds more than this after a page, its document gone,
    // is replaced: what a page leaves behind must not weigh on the next.
    static constexpr qint64 kResidentBytes = qint64(512) << 20;
    // CPU time is the limit; this only ends a check the machine has
    // starved of it for far longer.
    static constexpr std::chrono::seconds kWallLimit{30};
    // Taller than this, Qt's layout never ends (its fixed-point positions
    // wrap past 2^31/256, about 8.39 million pixels): a page the check
    // answers taller is refused however quickly it added its height up.
    static constexpr double kMaxHeight = 2000000;

    explicit PageLayoutCheck(QObject* parent = nullptr);
    ~PageLayoutCheck() override;

    // The helper beside the running executable, and its arguments; tests
    // may run another program in its place. A process running ends.
    static QString defaultProgram();
    void setProgram(const QString& program, const QStringList& arguments = {});
    QString program() const { return m_program; }

    // Starts the process, if none is running, and warms it with a small
    // page laid out with these settings.
    void warm(const check::Settings& settings);
    // Checks one page; finished is emitted when it ends, never from inside
    // this call. A page checked before it is dropped.
    void start(const check::Settings& settings, const QByteArray& page, Answerer answer);
    // Drops the page being checked; finished is not emitted for it. The
    // process, when it was laying the page out, is ended and replaced.
    void cancel();
    // Ends the process (the help window closes). One idle and warm is left
    // to a check made within the same turn of the event loop (the window
    // that replaces this one), and ended at the next turn when none takes it.
    void stop();
    bool running() const { return m_job.has_value(); }
    // Whether the page is in the process now (its warm-up done), for tests.
    bool pageInProcess() const { return m_busy == Busy::Page; }
    // The process now, for tests; 0 when none.
    qint64 processId() const;
    // Processes started since this was made.
    int processesStarted() const { return m_started; }

signals:
    void finished(const help::PageLayoutCheck::Finding& finding);

private:
    struct Job {
        check::Settings settings;
        QByteArray page;
        Answerer answer;
        bool sent = false;
    };
    enum class Busy { Idle, Warming, Page };

    void ensureProcess(const check::Settings& settings);
    void send();
    void readOutput();
    void ended(QProcess* process, int exitCode, QProcess::ExitStatus status);
    void startFailed(QProcess* process);
    // Ends the process now; the job in hand stays.
    void endProcess();
    // The process failed: it is ended (and replaced when a page ended it),
    // and the page in hand ends with the outcome.
    void broke(Outcome outcome);
    void fail(Outcome outcome);
    void done(Finding f);

    QString m_program;
    QStringList m_arguments;
    QPointer<QProcess> m_process;
    Busy m_busy = Busy::Idle;
    QByteArray m_buffer;
    bool m_badOutput = false;
    std::optional<Job> m_job;
    QElapsedTimer m_clock;
    QObject* m_wall = nullptr;
    int m_started = 0;
};

}  // namespace help
