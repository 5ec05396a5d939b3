#pragma once

// An FTP operation is a table: for each awaited step, the reply codes it
// accepts and what it does then. One driver (FTPSessionClass::dispatch) walks
// every table, so a new operation is data, not a new loop.

#include <QString>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

class FTPSessionClass;

// A reply line without its line end, and the number it begins with.
struct Reply {
    QString line;
    int code = 0;
};

// What a row does after its action: exactly one of these.
struct Next {
    enum class Kind {
        Send,       // NextFTPStep(step, command, status): a command goes out
        Internal,   // the step runs at once with "200 NOOP command successful."
        ForceNoop,  // a real NOOP, waiting in step for its reply
        Stay,       // wait in the same step for the next line
        Succeed,    // timer off, Successful_FTP(text); connections stay
        End,        // EndFTPSession(text)
        AwaitTls,   // wait for the control connection's TLS, then `then`
    };
    Kind kind = Kind::Stay;
    QString step;
    QString command;
    QString status;
    QString text;
    std::shared_ptr<Next> then;

    static Next send(QString step, QString command, QString status);
    static Next internal(QString step, QString status = {});
    static Next forceNoop(QString step, QString status);
    static Next stay();
    static Next succeed(QString text);
    static Next end(QString text);
    static Next awaitTls(Next then);
};

// The codes a row accepts.
class Codes {
public:
    static Codes any();
    static Codes of(std::initializer_list<int> codes);
    // Every code whose first decimal digit is `digit` (2 -> 200..299, 2000..).
    static Codes firstDigit(int digit);
    bool accepts(int code) const;

private:
    std::vector<int> m_codes;
    int m_firstDigit = -1;
    bool m_any = false;
};

// The line end between a rejected line and the unparsed rest in the error
// text: the platform's, or a carriage return (the TLS steps of the logon).
enum class RejectLineEnd { Platform, CarriageReturn };

enum class FinalLineFilter {
    Blank,      // the fourth character must be a blank
    NotHyphen,  // the fourth character must not be "-" (a bare code passes)
};

// What the data channel does with what it carries during an operation.
enum class DataRole {
    None,         // nothing is read
    Download,     // into a local file
    Listing,      // collected into DirectoryFileList
    TreeListing,  // a tree walk's listing: as Listing
    Upload,       // sent from a local file
    RestartUpload,
    Abort,
};

// The command a data channel is opened for, and what the channel does with
// what it carries: the channel is asked for only together with it.
struct DataCommand {
    QString step;  // where its replies are awaited
    QString command;
    QString status;
    DataRole role = DataRole::None;
};

// How an operation begins: on the connection that logon left open (its first
// step runs at once), or on connections of its own, driven by the greeting.
enum class StartKind { OpenConnection, OwnSession };

using RowAction = std::function<Next(FTPSessionClass&, const Reply&)>;
// A step's status text, made when the step is entered.
using StatusText = std::function<QString(const FTPSessionClass&)>;
// What an operation sets up before its first step runs, from the starter's
// argument (a command text, say); empty for most.
using Preparation = std::function<void(FTPSessionClass&, const QString& argument)>;

struct Row {
    QString step;
    Codes codes;
    RowAction action;
    RejectLineEnd rejectEnd = RejectLineEnd::Platform;
};

struct Machine {
    QString type;  // the session type that runs it
    FinalLineFilter filter = FinalLineFilter::Blank;
    DataRole role = DataRole::None;
    // Where the operation begins, and the status line it begins with. On the
    // open connection the first step runs at once (as an internal step).
    QString firstStep = QStringLiteral("START");
    StatusText startStatus;
    Preparation prepare;
    StartKind start = StartKind::OpenConnection;
    // A text that refuses the start before anything is sent; empty: it starts.
    StatusText refusal;
    // Own session: the end once QUIT has gone out. The work is done by then,
    // so the server's answer, its close or its silence all end with this.
    QString quitText;
    std::vector<Row> rows;
    // A step without rows: "Unknown error during (...)" unless this is set.
    bool ignoreUnknownSteps = false;
};

using Rows = std::vector<Row>;
Rows& operator+=(Rows& rows, const Rows& more);

// Session type -> table, letter case ignored. The core registers its own
// tables (logon, logoff); each operations folder adds its tables through the
// program's one assembly point (installFtpOperations), so the core names none.
class MachineRegistry {
public:
    static MachineRegistry& instance();
    void add(Machine machine);
    const Machine* find(const QString& type) const;
    std::vector<QString> types() const;

private:
    MachineRegistry() = default;
    std::map<QString, Machine> m_machines;  // keyed by the lower-case type
};

// The tables of the client core (logon, logoff).
void registerCoreMachines(MachineRegistry& registry);
