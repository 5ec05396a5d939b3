#pragma once

// One check of a page's layout cost, run by Qt itself in the helper
// program qm27dt-page-check (help/check/) beside the executable: the page
// goes to it through a pipe, every resource it asks for is answered by the
// view's own loader, and it lays the page out under limits of CPU time and
// memory. All of it runs from the event loop: the window answers
// throughout, and cancel() ends the process at once.

#include "help/check/PageCheckWire.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <functional>

namespace help {

class PageLayoutCheck : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Fits,     // laid out within the limits
        TooLong,  // past the CPU limit, or no answer in the wall-clock limit
        TooMuchMemory,
        Failed,  // could not start, crashed, or answered what it should not
    };
    struct Finding {
        Outcome outcome = Outcome::Failed;
        double height = 0;
        double cpuMs = 0;   // the check's own CPU for the page, when it fits
        double wallMs = 0;  // from start to the answer
    };
    using Answerer = std::function<check::Answer(const check::Request&)>;

    // About a second of CPU, so that the view's own layout afterwards takes
    // about as long; the memory is address space, well above what the
    // largest page the view reads needs.
    static constexpr qint64 kCpuMs = 1000;
    static constexpr qint64 kMemoryBytes = qint64(2) << 30;
    // CPU time is the limit; this only ends a check the machine has
    // starved of it for far longer.
    static constexpr std::chrono::seconds kWallLimit{30};

    explicit PageLayoutCheck(QObject* parent = nullptr);
    ~PageLayoutCheck() override;

    // The helper beside the running executable, and its arguments; tests
    // may run another program in its place.
    static QString defaultProgram();
    void setProgram(const QString& program, const QStringList& arguments = {});

    void start(const check::Settings& settings, const QByteArray& page, Answerer answer);
    // Ends the process; finished is not emitted.
    void cancel();
    bool running() const { return m_process != nullptr; }
    // The process of the check under way, for tests; 0 when none.
    qint64 processId() const;

signals:
    void finished(const help::PageLayoutCheck::Finding& finding);

private:
    void readOutput();
    void ended(int exitCode, QProcess::ExitStatus status);
    void fail(Outcome outcome);
    void done(Finding f);

    QString m_program;
    QStringList m_arguments;
    QPointer<QProcess> m_process;
    QByteArray m_buffer;
    Answerer m_answer;
    std::optional<check::Result> m_result;
    bool m_badOutput = false;
    QElapsedTimer m_clock;
};

}  // namespace help
