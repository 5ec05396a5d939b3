#include "help/check/PageLayoutCheck.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

namespace help {

namespace {

// The page a new process lays out first, so that what Qt does once (the
// font database, the first font's glyphs) is done before a page waits on it.
const QByteArray kWarmPage = "<html><body><h1>Help</h1><p>A <b>small</b> page to warm the check.</p></body></html>";
// Its own limit: a fresh process pays its cold start in it, which no page
// of the book is to be refused for.
constexpr qint64 kWarmCpuMs = 10 * PageLayoutCheck::kCpuMs;

// The warm process of a window that closed, for the window that replaces
// it within the same turn of the event loop (Help's Run closes one and
// opens the next at once); ended at the next turn when none takes it.
struct Spare {
    QPointer<QProcess> process;
    QString program;
    QStringList arguments;
};

Spare& spare()
{
    static Spare s;
    return s;
}

void killProcess(QProcess* process)
{
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Killed now; reaped when it has gone, without waiting for it here.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

void endSpare()
{
    if (QProcess* process = std::exchange(spare().process, nullptr))
        killProcess(process);
}

}  // namespace

PageLayoutCheck::PageLayoutCheck(QObject* parent) : QObject(parent), m_program(defaultProgram())
{
    auto* wall = new QTimer(this);
    wall->setSingleShot(true);
    connect(wall, &QTimer::timeout, this, [this] {
        if (m_busy == Busy::Page)
            broke(Outcome::TooLong);
    });
    m_wall = wall;
}

PageLayoutCheck::~PageLayoutCheck()
{
    m_job.reset();
    endProcess();
    // Processes killed and not yet reaped are reaped here, at once after the kill.
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect();
        process->kill();
        process->waitForFinished(2000);
    }
}

QString PageLayoutCheck::defaultProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/qm27dt-page-check");
}

void PageLayoutCheck::setProgram(const QString& program, const QStringList& arguments)
{
    m_program = program;
    m_arguments = arguments;
    endProcess();
}

qint64 PageLayoutCheck::processId() const { return m_process ? m_process->processId() : 0; }

void PageLayoutCheck::warm(const check::Settings& settings) { ensureProcess(settings); }

void PageLayoutCheck::ensureProcess(const check::Settings& settings)
{
    if (m_process)
        return;
    m_buffer.clear();
    m_badOutput = false;
    Spare& left = spare();
    const bool adopt = left.process && left.process->state() == QProcess::Running && left.program == m_program &&
                       left.arguments == m_arguments;
    if (!adopt)
        endSpare();
    QProcess* process = adopt ? std::exchange(left.process, nullptr).data() : new QProcess(this);
    m_process = process;
    if (adopt) {
        process->setParent(this);
    } else {
        ++m_started;
        // Qt's warnings about a page are many and of no use; unread they would
        // fill the pipe and stop the check.
        process->setStandardErrorFile(QProcess::nullDevice());
    }
    connect(process, &QProcess::readyReadStandardOutput, this, &PageLayoutCheck::readOutput);
    connect(process, &QProcess::finished, this,
            [this, process](int code, QProcess::ExitStatus status) { ended(process, code, status); });
    // Queued: a program that can't start may say so inside start().
    connect(
        process, &QProcess::errorOccurred, this,
        [this, process](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                startFailed(process);
        },
        Qt::QueuedConnection);
    if (adopt) {
        // Warm already, and idle.
        m_busy = Busy::Idle;
        return;
    }
    process->start(m_program, m_arguments);
    // The page's font and width, under the warm-up's own limits: what the
    // check finds about a page is then the page's own, never a warm-up that
    // could not run under the page's limits.
    check::Settings warm = settings;
    warm.html = true;
    warm.baseUrl.clear();
    warm.cpuMs = kWarmCpuMs;
    warm.memoryBytes = kMemoryBytes;
    m_busy = Busy::Warming;
    // Written as the pipe takes it, from the event loop.
    process->write(check::frame(check::encode(warm)));
    process->write(check::frame(kWarmPage));
}

void PageLayoutCheck::start(const check::Settings& settings, const QByteArray& page, Answerer answer)
{
    cancel();
    m_job = Job{settings, page, std::move(answer)};
    ensureProcess(settings);
    send();
}

void PageLayoutCheck::send()
{
    if (!m_job || m_job->sent || !m_process || m_busy != Busy::Idle)
        return;
    m_job->sent = true;
    m_busy = Busy::Page;
    m_clock.start();
    static_cast<QTimer*>(m_wall)->start(kWallLimit);
    m_process->write(check::frame(check::encode(m_job->settings)));
    m_process->write(check::frame(m_job->page));
}

void PageLayoutCheck::cancel()
{
    if (!m_job)
        return;
    const bool inProcess = m_job->sent && m_busy == Busy::Page;
    const check::Settings settings = m_job->settings;
    m_job.reset();
    if (!inProcess)
        return;
    // Qt's layout can't be stopped inside the process: the process goes,
    // and a fresh one is warmed for the next page.
    endProcess();
    ensureProcess(settings);
}

void PageLayoutCheck::stop()
{
    m_job.reset();
    QCoreApplication* app = QCoreApplication::instance();
    if (!m_process || m_busy != Busy::Idle || !m_buffer.isEmpty() || m_process->state() != QProcess::Running || !app) {
        endProcess();
        return;
    }
    // Idle and warm: left for a window that replaces this one at once.
    endSpare();
    QProcess* process = std::exchange(m_process, nullptr);
    static_cast<QTimer*>(m_wall)->stop();
    process->disconnect(this);
    process->setParent(app);
    // A quit before the next turn: ended here, not by Qt's complaint as the
    // application deletes it still running.
    QObject::connect(app, &QObject::destroyed, process, [process] {
        process->kill();
        process->waitForFinished(2000);
    });
    spare() = {process, m_program, m_arguments};
    QTimer::singleShot(0, app, [process] {
        if (spare().process == process)
            endSpare();
    });
}

void PageLayoutCheck::endProcess()
{
    static_cast<QTimer*>(m_wall)->stop();
    m_busy = Busy::Idle;
    m_buffer.clear();
    m_badOutput = false;
    if (!m_process)
        return;
    QProcess* process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    killProcess(process);
}

void PageLayoutCheck::readOutput()
{
    if (!m_process)
        return;
    m_buffer += m_process->readAllStandardOutput();
    while (m_process) {
        const std::optional<QByteArray> payload = check::takeFrame(m_buffer, m_badOutput);
        if (m_badOutput || (payload && !check::messageOf(*payload))) {
            broke(Outcome::Failed);
            return;
        }
        if (!payload)
            return;
        if (check::messageOf(*payload) == check::Message::Request) {
            const std::optional<check::Request> request = check::decodeRequest(*payload);
            if (!request || m_busy == Busy::Idle) {
                broke(Outcome::Failed);
                return;
            }
            // The warm page asks for nothing of the book's.
            const check::Answer answer =
                m_busy == Busy::Page && m_job && m_job->answer ? m_job->answer(*request) : check::Answer{};
            if (m_process)
                m_process->write(check::frame(check::encode(answer)));
            continue;
        }
        const std::optional<check::Result> result = check::decodeResult(*payload);
        if (!result || m_busy == Busy::Idle) {
            broke(Outcome::Failed);
            return;
        }
        const bool page = m_busy == Busy::Page;
        static_cast<QTimer*>(m_wall)->stop();
        m_busy = Busy::Idle;
        const check::Settings settings = m_job ? m_job->settings : check::Settings{};
        // Replaced at once when it has grown or run for long, warmed before
        // the next page comes.
        if (result->residentBytes > kResidentBytes || result->processCpuMs > double(check::kRetireCpuMs)) {
            endProcess();
            ensureProcess(settings);
        }
        if (page && m_job) {
            done({Outcome::Fits, result->height, result->cpuMs, double(m_clock.nsecsElapsed()) / 1e6});
            return;
        }
        send();
    }
}

void PageLayoutCheck::ended(QProcess* process, int exitCode, QProcess::ExitStatus status)
{
    if (process != m_process)
        return;
    readOutput();
    if (process != m_process)
        return;
    if (status == QProcess::NormalExit && exitCode == check::kExitTime)
        broke(Outcome::TooLong);
    else if (status == QProcess::NormalExit && exitCode == check::kExitMemory)
        broke(Outcome::TooMuchMemory);
    else
        broke(Outcome::Failed);
}

void PageLayoutCheck::broke(Outcome outcome)
{
    const bool page = m_busy == Busy::Page;
    const check::Settings settings = m_job ? m_job->settings : check::Settings{};
    endProcess();
    // A process ended by a page is replaced at once, warmed for the next;
    // one that could not even warm up is started again only for the next page.
    if (page)
        ensureProcess(settings);
    // A page waiting behind a warm-up that failed fails with it: the
    // process could lay out nothing under those limits.
    if (m_job && (page || !m_job->sent))
        fail(outcome);
}

void PageLayoutCheck::startFailed(QProcess* process)
{
    if (process != m_process)
        return;
    endProcess();
    if (m_job)
        fail(QFileInfo(m_program).isFile() ? Outcome::CannotRun : Outcome::NotFound);
}

void PageLayoutCheck::fail(Outcome outcome)
{
    Finding f;
    f.outcome = outcome;
    f.wallMs = m_job && m_job->sent ? double(m_clock.nsecsElapsed()) / 1e6 : 0;
    done(f);
}

void PageLayoutCheck::done(Finding f)
{
    m_job.reset();
    emit finished(f);
}

}  // namespace help
