#pragma once

// What every fuzz target needs before its first input: a headless
// application with a private home folder, and effects that neither block nor
// pile up over millions of inputs.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

// Idempotent; call at the top of LLVMFuzzerTestOneInput.
void ensureApplication();

// A private folder for files a target writes; it lives as long as the process.
QString scratchFolder();

// Reads bytes as a series of fields, so one input can drive several values.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    std::uint8_t byte();
    // The bytes up to the next separator (or the end), without it.
    QByteArray field(char separator = '\0');
    QByteArray rest();

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace fuzzsupport
