#pragma once

// Status lines as the activity log would show them, without their stamps.

#include "core/Globals.h"
#include "tests/support/QtPrinters.h"

#include <QStringList>

#include <optional>

namespace testsupport {

class StatusRecorder : public StatusView {
public:
    // Leaves the verbose setting as it is.
    StatusRecorder();
    // Sets the verbose setting for the recorder's life.
    explicit StatusRecorder(bool verbose);
    ~StatusRecorder() override;
    StatusRecorder(const StatusRecorder&) = delete;
    StatusRecorder& operator=(const StatusRecorder&) = delete;

    void UpdateTimeStamp() override;
    void SetStatus() override;

    bool contains(const QString& text) const { return lines.contains(text); }
    int count(const QString& text) const { return int(lines.count(text)); }
    QString joined() const { return lines.join(QLatin1Char('\n')); }

    QStringList lines;

private:
    std::optional<bool> m_oldVerbose;
};

}  // namespace testsupport
