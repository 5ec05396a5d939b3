/*
 * Makes the values an operation table is written with and keeps the finished tables by type. A
 * row's Codes decides whether a reply fits, and the row's action answers with a Next from one of
 * the factories here, which tells the driver what to do. The registry fills itself with the core
 * tables on first use, before a lookup can reach it.
 */
#include "ftp/core/FTPMachine.h"

#include <memory>

Next Next::send(QString step, QString command, QString status)
{
    Next n;
    n.kind = Kind::Send;
    n.step = std::move(step);
    n.command = std::move(command);
    n.status = std::move(status);
    return n;
}

Next Next::internal(QString step, QString status)
{
    Next n;
    n.kind = Kind::Internal;
    n.step = std::move(step);
    n.status = std::move(status);
    return n;
}

Next Next::forceNoop(QString step, QString status)
{
    Next n;
    n.kind = Kind::ForceNoop;
    n.step = std::move(step);
    n.status = std::move(status);
    return n;
}

// A default Next already has the kind Stay.
Next Next::stay() { return Next{}; }

Next Next::succeed(QString text)
{
    Next n;
    n.kind = Kind::Succeed;
    n.text = std::move(text);
    return n;
}

Next Next::end(QString text)
{
    Next n;
    n.kind = Kind::End;
    n.text = std::move(text);
    return n;
}

Next Next::awaitTls(Next then)
{
    Next n;
    n.kind = Kind::AwaitTls;
    // The follow-up is held by pointer because a Next cannot contain another Next by value.
    n.then = std::make_shared<Next>(std::move(then));
    return n;
}

Codes Codes::any()
{
    Codes c;
    c.m_any = true;
    return c;
}

Codes Codes::of(std::initializer_list<int> codes)
{
    Codes c;
    c.m_codes.assign(codes);
    return c;
}

Codes Codes::firstDigit(int digit)
{
    Codes c;
    c.m_firstDigit = digit;
    return c;
}

bool Codes::accepts(int code) const
{
    if (m_any)
        return true;
    // With digit 2, code 226 becomes "226" and passes, 426 does not; zero and negative codes fail.
    if (m_firstDigit >= 0)
        return code > 0 && QString::number(code).startsWith(QChar('0' + m_firstDigit));
    for (int c : m_codes)
        if (c == code)
            return true;
    return false;
}

Rows& operator+=(Rows& rows, const Rows& more)
{
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

MachineRegistry& MachineRegistry::instance()
{
    static MachineRegistry* registry = [] {
        auto* r = new MachineRegistry;
        // The new registry is passed in because calling instance() from here would re-enter its
        // own initialization.
        registerCoreMachines(*r);
        return r;
    }();
    return *registry;
}

void MachineRegistry::add(Machine machine)
{
    // The key is taken before the move empties the machine. A second table of the same type
    // replaces the first.
    const QString key = machine.type.toLower();
    m_machines[key] = std::move(machine);
}

const Machine* MachineRegistry::find(const QString& type) const
{
    const auto it = m_machines.find(type.toLower());
    return it == m_machines.end() ? nullptr : &it->second;
}

std::vector<QString> MachineRegistry::types() const
{
    std::vector<QString> out;
    for (const auto& [key, m] : m_machines)
        out.push_back(m.type);
    return out;
}
