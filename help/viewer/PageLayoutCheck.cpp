/*
 * Runs one page check at a time in a child process and emits finished once when it ends, unless it
 * is cancelled. start() sends the settings frame, then the page; readOutput() answers the child's
 * requests and holds its result, which ended() accepts only with exit code 0. Failures pass
 * through fail(), and every verdict through done(). A non-null m_process marks a check under way;
 * cancel() clears it, so handlers test it again after calls that may end the check.
 */
#include "help/viewer/PageLayoutCheck.h"

#include <QCoreApplication>
#include <QTimer>

namespace help {

PageLayoutCheck::PageLayoutCheck(QObject* parent) : QObject(parent), m_program(defaultProgram()) {}

// Cuts the process's signals before the QObject base deletes it as a child, so none reaches a
// partly destroyed object.
PageLayoutCheck::~PageLayoutCheck() { cancel(); }

QString PageLayoutCheck::defaultProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/qm27dt-page-check");
}

void PageLayoutCheck::setProgram(const QString& program, const QStringList& arguments)
{
    m_program = program;
    m_arguments = arguments;
}

qint64 PageLayoutCheck::processId() const { return m_process ? m_process->processId() : 0; }

void PageLayoutCheck::start(const check::Settings& settings, const QByteArray& page, Answerer answer)
{
    cancel();
    m_answer = std::move(answer);
    m_buffer.clear();
    m_result.reset();
    m_badOutput = false;
    m_clock.start();
    auto* process = new QProcess(this);
    m_process = process;
    // Qt's warnings about a page are many and of no use; unread they would
    // fill the pipe and stop the check.
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardOutput, this, &PageLayoutCheck::readOutput);
    connect(process, &QProcess::finished, this, &PageLayoutCheck::ended);
    // A program that fails to start emits no finished signal, so ended() would not run for it.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart && process == m_process)
            fail(Outcome::Failed);
    });
    // A child of the process, so the timer is deleted along with it.
    auto* wall = new QTimer(process);
    wall->setSingleShot(true);
    connect(wall, &QTimer::timeout, this, [this, process] {
        if (process == m_process)
            fail(Outcome::TooLong);
    });
    wall->start(kWallLimit);
    process->start(m_program, m_arguments);
    // Written as the pipe takes it, from the event loop.
    process->write(check::frame(check::encode(settings)));
    process->write(check::frame(page));
}

void PageLayoutCheck::cancel()
{
    if (!m_process)
        return;
    QProcess* process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    // Reached from ended(), for one: finished will not come again to trigger the deletion, and the
    // process may still be emitting, so it is not deleted directly.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Killed now; reaped when it has gone, without waiting for it here.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

void PageLayoutCheck::readOutput()
{
    if (!m_process)
        return;
    m_buffer += m_process->readAllStandardOutput();
    while (m_process) {
        const std::optional<QByteArray> payload = check::takeFrame(m_buffer, m_badOutput);
        if (m_badOutput) {
            fail(Outcome::Failed);
            return;
        }
        if (!payload)
            return;
        const std::optional<check::Message> message = check::messageOf(*payload);
        if (message == check::Message::Request) {
            const std::optional<check::Request> request = check::decodeRequest(*payload);
            if (!request) {
                fail(Outcome::Failed);
                return;
            }
            const check::Answer answer = m_answer ? m_answer(*request) : check::Answer{};
            if (m_process)
                m_process->write(check::frame(check::encode(answer)));
        } else if (message == check::Message::Result) {
            // Held, not reported yet: a bad exit code or bytes left in the buffer still fail the
            // check.
            m_result = check::decodeResult(*payload);
            if (!m_result) {
                fail(Outcome::Failed);
                return;
            }
        } else {
            fail(Outcome::Failed);
            return;
        }
    }
}

void PageLayoutCheck::ended(int exitCode, QProcess::ExitStatus status)
{
    if (!m_process)
        return;
    // The result may still sit unread in the pipe when the process exits; reading it can itself
    // fail the check.
    readOutput();
    if (!m_process)
        return;
    if (status == QProcess::NormalExit && exitCode == check::kExitTime)
        fail(Outcome::TooLong);
    else if (status == QProcess::NormalExit && exitCode == check::kExitMemory)
        fail(Outcome::TooMuchMemory);
    else if (status != QProcess::NormalExit || exitCode != 0 || !m_result || !m_buffer.isEmpty())
        fail(Outcome::Failed);
    else
        done({Outcome::Fits, m_result->height, m_result->cpuMs, double(m_clock.nsecsElapsed()) / 1e6});
}

void PageLayoutCheck::fail(Outcome outcome)
{
    Finding f;
    f.outcome = outcome;
    f.wallMs = double(m_clock.nsecsElapsed()) / 1e6;
    done(f);
}

void PageLayoutCheck::done(Finding f)
{
    // Before the signal, so that a slot sees running() false and may call start() without its new
    // answerer being cleared.
    cancel();
    m_answer = nullptr;
    emit finished(f);
}

}  // namespace help
