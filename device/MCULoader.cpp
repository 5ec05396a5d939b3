/*
 * Carries a firmware file into the module in the order runLoad sets: check the file, build the
 * image, settle its checksum word, enter download mode, send the blocks, send the closing reset
 * block, and compare the version reported afterwards. The steps talk through shared variables:
 * FillFirmwareBuffer sets the limits and the image, ComposeBlock walks m_dwLoadAddress through
 * them and fills m_blockBuffer, and WriteBlockToRadio sends that buffer and repeats it after a
 * wrong or absent answer. Because of this shared state, two loads must not overlap.
 */
#include "device/MCULoader.h"

#include "core/App.h"
#include "core/FirmwareNames.h"
#include "core/Globals.h"
#include "device/DevicePorts.h"
#include "device/IntelHexReader.h"
#include "device/LinkIO.h"
#include "device/ProgressWin.h"
#include "device/RadioState.h"
#include "device/Wire.h"
#include "platform/Clock.h"
#include "platform/Effects.h"
#include "platform/Streams.h"
#include "platform/Text.h"

#include <QFile>
#include <QProgressBar>
#include <QTextEdit>

using platform::ieq;

namespace MCULoader {

namespace {

LoadResult g_lastResult = LoadResult::Loaded;

void progressLog(const QString& line)
{
    ProgressWin& w = ProgressWin::instance();
    w.SetActivityLog(line + "\n");
}

// Trace lines: the progress window is redrawn after each one.
void traceLine(const QString& line)
{
    progressLog(line);
    ProgressWin::instance().Refresh();
}

QString milliseconds(double sinceUs) { return platform::Format((platform::Microseconds() - sinceUs) / 1000.0, "##"); }

// One wait for the answer to a download request.
QString awaitDownloadAnswer(std::chrono::milliseconds limit)
{
    QString answer;
    // A byte other than the expected one does not end the wait; the next pass overwrites it. On a
    // timeout the caller therefore gets what the last pass read, which is empty when the line was
    // silent then.
    device::io::pollUntil(
        limit,
        [&answer] {
            answer = device::io::text(device::io::read(1));
            return ieq(answer, QString(QChar(wire::kDownloadRequest)));
        },
        platform::UserInput::Held);
    return answer;
}

}  // namespace

// ---- Intel HEX and image -------------------------------------------------

namespace {

// Reads the file as a stream with the windows kept alive: a file of any size
// costs little memory and never freezes them.
bool readHexFile(const QString& path, bool needsImageBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    IntelHexReader reader(&file, [] { platform::doEvents(-1); });
    // A throwaway buffer is enough here: storing into it makes bytesStored count just the bytes
    // that fall into the module's range.
    std::vector<std::uint8_t> scratch(wire::kImageSize);
    reader.storeInto(&scratch, wire::kImageLow, wire::kImageHigh, int(scratch.size()) - 1);
    return reader.readToEnd() && (!needsImageBytes || reader.bytesStored() > 0);
}

}  // namespace

bool Verify(const QString& path) { return readHexFile(path, false); }

// Sound Intel HEX with nothing for the module (only an end record, or data
// elsewhere, or a web page holding an end record) is no firmware.
bool VerifyFirmware(const QString& path) { return readHexFile(path, true); }

bool FillFirmwareBuffer() { return FillFirmwareBuffer(Globals::m_FolderPath + VersionedFilename::m_mstrPath); }

bool FillFirmwareBuffer(const QString& path)
{
    // The limits and the buffer size are set before the file is opened, so they change even when
    // the opening fails.
    m_dwAddressLimitLow = wire::kImageLow;
    m_dwAddressLimitHigh = wire::kImageHigh;
    m_firmwareBuffer.resize(m_dwAddressLimitHigh - m_dwAddressLimitLow);
    auto stream = platform::BinaryStream::open(path);
    if (!stream)
        return false;
    QByteArray content;
    while (auto b = stream->Read1())
        content.append(char(*b));
    m_pbStart = 0;
    // For the range 0x800-0x7DBF the image has 30144 bytes, and the last index is 30143.
    m_pbEnd = int(m_firmwareBuffer.size()) - 1;
    // Has to precede the reading: it wipes the bytes of an earlier file and gives addresses the
    // file leaves out the value 0xFF, which then counts in the word sum and is sent like any other
    // data.
    std::fill(m_firmwareBuffer.begin(), m_firmwareBuffer.end(), std::uint8_t(0xFF));
    IntelHexReader reader(content);
    reader.storeInto(&m_firmwareBuffer, m_dwAddressLimitLow, m_dwAddressLimitHigh, m_pbEnd);
    return reader.readToEnd();
}

std::uint16_t AccumulateWordSum()
{
    std::uint16_t sum = 0;
    // Adds the image as 16-bit words, high byte first, and lets the sum wrap: 12 34 FF FF gives
    // 0x1234 + 0xFFFF = 0x1233. The condition keeps both bytes of a pair inside the image.
    for (int i = 0; i + 1 <= m_pbEnd; i += 2)
        sum = std::uint16_t(sum + m_firmwareBuffer[size_t(i)] * 256 + m_firmwareBuffer[size_t(i + 1)]);
    return sum;
}

std::uint8_t FixupChecksum()
{
    // The image's first word is the reconciliation word, which brings the sum of all words to
    // zero. Where the file supplies no bytes for it, the 0xFF fill makes it 0xFFFF, and it is
    // treated as already set.
    const std::uint16_t word = std::uint16_t(m_firmwareBuffer[0] * 256 + m_firmwareBuffer[1]);
    const std::uint16_t sum = AccumulateWordSum();
    if (word != 0)
        return sum != 0 ? 2 : 0;
    // The word needed would be zero itself, which cannot be told from a word that was never set.
    if (sum == 0)
        return 1;
    // The word was zero and added nothing to the sum, so writing the complement brings the total
    // to exactly zero. A sum of 0x1234 gives 0xEDCC, stored as ED CC.
    const std::uint16_t fixed = std::uint16_t(65536 - sum);
    m_firmwareBuffer[0] = std::uint8_t(fixed / 256);
    m_firmwareBuffer[1] = std::uint8_t(fixed % 256);
    return 0;
}

// ---- Block protocol ------------------------------------------------------

std::uint8_t ComputeBlockChecksum(const std::uint8_t* bytes, int count)
{
    std::uint8_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum = std::uint8_t(sum + bytes[i]);
    // Adding this byte to the summed ones gives zero modulo 256: a sum of 0x14 yields 0xEC. A sum
    // of zero yields 256, which the cast turns into 0.
    return std::uint8_t(256 - sum);
}

bool ComposeBlock()
{
    // False ends the sending loop in runLoad. Only the block's start is compared with the limit,
    // so the image must be a whole number of blocks, or the copy below would run past the buffer.
    if (m_dwLoadAddress >= m_dwAddressLimitHigh)
        return false;
    for (int i = 0; i < wire::kBlockDataBytes; ++i)
        m_blockBuffer[size_t(i)] = m_firmwareBuffer[size_t(m_dwLoadAddress + i - m_dwAddressLimitLow)];
    // The address follows the data, low byte first: 0x1240 goes out as 40 12 00.
    m_blockBuffer[wire::kBlockAddressLow] = std::uint8_t(m_dwLoadAddress & 0xFF);
    m_blockBuffer[wire::kBlockAddressMid] = std::uint8_t((m_dwLoadAddress >> 8) & 0xFF);
    m_blockBuffer[wire::kBlockAddressHigh] = std::uint8_t((m_dwLoadAddress >> 16) & 0xFF);
    // Computed last, since it covers the data and the address bytes in front of it.
    m_blockBuffer[wire::kBlockChecksum] = ComputeBlockChecksum(m_blockBuffer.data(), wire::kBlockChecksum);
    // From here on the address is that of the next block, while the buffer still holds this one;
    // the failure message in runLoad subtracts a block for that reason.
    m_dwLoadAddress += wire::kBlockDataBytes;
    return true;
}

void ComposePostLoadReset()
{
    // Returns to the image's first block, which the sending loop leaves out. It holds the checksum
    // word, so that word reaches the module after all the other data.
    m_dwLoadAddress = m_dwAddressLimitLow;
    for (int i = 0; i < wire::kBlockDataBytes; ++i)
        m_blockBuffer[size_t(i)] = m_firmwareBuffer[size_t(i)];
    m_blockBuffer[wire::kBlockAddressLow] = std::uint8_t(m_dwLoadAddress & 0xFF);
    m_blockBuffer[wire::kBlockAddressMid] = std::uint8_t((m_dwLoadAddress >> 8) & 0xFF);
    // The marker takes the place of the address's high byte and tells this block from a data
    // block. The checksum below covers it, so it must be set first.
    m_blockBuffer[wire::kBlockAddressHigh] = wire::kResetBlockMarker;
    m_blockBuffer[wire::kBlockChecksum] = ComputeBlockChecksum(m_blockBuffer.data(), wire::kBlockChecksum);
}

bool EnterDownloadMode()
{
    Globals::SetStatusText("Preparing QM27DT for MCU firmware download", true);
    const QByteArray request(1, wire::kDownloadRequest);
    const QString traceRequest = QStringLiteral("Send \"D\"");
    const QString d{QChar(wire::kDownloadRequest)};

    // Two attempts, each with its own limit. A link lost before an attempt ends the function
    // without a message box, and runLoad then reports the lost port.
    for (std::chrono::milliseconds limit : {wire::kDownloadFirstLimit, wire::kDownloadSecondLimit}) {
        if (!device::io::linkOpen())
            return false;
        // Drops bytes left from earlier traffic, so that an old one is not taken for the answer to
        // this request.
        device::io::flush();
        if (Globals::m_TraceMode)
            traceLine(traceRequest);
        device::io::write(request);
        const double sentUs = platform::Microseconds();
        tcResponse = awaitDownloadAnswer(limit);
        if (Globals::m_TraceMode)
            traceLine("Response \"" + tcResponse + "\" " + milliseconds(sentUs) + " ms");
        if (ieq(tcResponse, d))
            return true;
    }
    // Judges the last attempt only, since each one overwrites tcResponse.
    if (tcResponse.isEmpty())
        platform::MsgBox("QM27DT did not respond to firmware load request");
    else
        platform::MsgBox("QM27DT responded incorrectly to firmware load request");
    return false;
}

bool SynchronizeCommon(std::uint8_t fill, std::uint32_t count, std::uint32_t& sent, QString& response)
{
    sent = 0;
    response.clear();
    device::io::flush();
    // Sends one fill byte at a time and waits after each. If the module is still waiting for the
    // rest of a block, the fill bytes complete it, and any byte it sends back ends the loop. A
    // silent module costs count full waits.
    for (std::uint32_t i = 1; i <= count && device::io::linkOpen(); ++i) {
        device::io::write(QByteArray(1, char(fill)));
        // Kept up to date in the loop, so the caller learns how many fill bytes went out in either
        // outcome.
        sent = i;
        response.clear();
        device::io::pollUntil(
            wire::kFillReplyLimit,
            [&response] {
                response = device::io::text(device::io::read(1));
                return !response.isEmpty();
            },
            platform::UserInput::Runs);
        if (!response.isEmpty()) {
            if (Globals::m_TraceMode)
                Globals::SetStatusText(
                    "Regained synchronization with " + response + " after " + QString::number(sent) + " bytes", false);
            return true;
        }
    }
    if (Globals::m_TraceMode)
        Globals::SetStatusText("Did not resynchronize... Resending Block", true);
    return false;
}

bool SynchronizeToBlockBoundary(std::uint32_t count, std::uint32_t& sent, QString& response)
{
    return SynchronizeCommon(wire::kFillByte, count, sent, response);
}

bool WriteBlockToRadio(const std::array<std::uint8_t, 68>& block, std::uint32_t count, std::uint32_t blockNumber,
                       const QString& acknowledgement)
{
    // Keeps the copy below within the block's array when a caller passes a larger count.
    count = std::min<std::uint32_t>(count, std::uint32_t(block.size()));
    const QByteArray wireText(reinterpret_cast<const char*>(block.data()), qsizetype(count));
    QString traceBlock;
    if (Globals::m_TraceMode)
        traceBlock = "Send " + QString::number(count) + " bytes 0x" + QString::fromLatin1(wireText.toHex().toUpper());

    // Starts anew for each block, while the total and the highest count live on outside this
    // function.
    m_dwCurrentBlockRetries = 0;
    std::uint32_t sent = 0;
    QString resyncResponse;
    bool result = false;
    // A lost device ends the block at once: every retry would wait out its limit.
    while (m_dwCurrentBlockRetries < std::uint32_t(wire::kMaxBlockSends) && device::io::linkOpen()) {
        // A refusal can be followed by more bytes from the module (a late
        // answer, a second byte); they must not be taken for the answer to
        // this send, or one stray byte fails every resend of a good block.
        if (m_dwCurrentBlockRetries > 0)
            device::io::flush();
        if (Globals::m_TraceMode)
            traceLine(traceBlock);
        device::io::write(wireText);
        const double sentUs = platform::Microseconds();
        QString answer;
        // The first byte of any value ends this wait; whether it is the right one is decided
        // afterwards. After silence the answer is empty and is handled like a refusal.
        device::io::pollUntil(
            wire::kBlockAckLimit,
            [&answer] {
                answer = device::io::text(device::io::read(1));
                return !answer.isEmpty();
            },
            platform::UserInput::Held);
        if (Globals::m_TraceMode)
            traceLine("Response \"" + answer + "\" " + milliseconds(sentUs) + " ms");
        if (ieq(answer, acknowledgement)) {
            result = true;
            // Reports the latest resynchronization only. A block accepted at its third send has
            // two retries and is shown with 3 attempts.
            if (m_dwCurrentBlockRetries > 0)
                Globals::SetStatusText("Resynchronized at block " + QString::number(blockNumber) + ", response " +
                                           resyncResponse + ", sent " + QString::number(sent) + ", " +
                                           QString::number(m_dwCurrentBlockRetries + 1) + " attempts",
                                       true);
            break;
        }
        // The result is not needed: with or without an answer the block is sent again, until
        // kMaxBlockSends is reached.
        SynchronizeToBlockBoundary(count, sent, resyncResponse);
        ++m_dwCurrentBlockRetries;
    }
    // A block that was never accepted counts each of its sends as a retry, the first one included.
    m_dwHighestBlockRetries = std::max(m_dwHighestBlockRetries, m_dwCurrentBlockRetries);
    m_dwTotalBlockRetries += m_dwCurrentBlockRetries;
    return result;
}

// ---- Load ---------------------------------------------------------------

namespace {

bool validateFile(const QString& folder, const QString& name)
{
    const bool ok = Verify(folder + name);
    if (ok) {
        progressLog("\"" + name + "\" verification succeeded");
        Globals::SetStatusText(" firmware file \"" + name + "\" verified", true);
    } else {
        progressLog("\"" + name + "\" verification failed");
        Globals::SetStatusText("Verification of firmware file \"" + name + "\" failed", false);
    }
    return ok;
}

}  // namespace

bool ValidateIntelHex(const QString& name) { return validateFile(Globals::m_FolderPath, name); }

namespace {

// The version a firmware file's name carries, as the window shows it ("01.23").
QString versionOfName(const QString& name)
{
    const QString digits = FirmwareNames::middlePart(name, FirmwareNames::kPrefix, FirmwareNames::kExtension);
    // The backslash makes the point a literal character between digits, not a decimal point, so
    // 123 becomes 01.23.
    return platform::Format(platform::Val(digits), "00\\.00");
}

// The device went away: nothing more can pass, and its own line says so.
bool portLost() { return !device::io::linkOpen(); }

LoadResult closing(LoadResult result)
{
    if (m_dwTotalBlockRetries > 0) {
        Globals::SetStatusText("Total number of block retries was " + QString::number(m_dwTotalBlockRetries), true);
        Globals::SetStatusText(
            "Greatest number of retries for any block was " + QString::number(m_dwHighestBlockRetries), true);
    }
    // Puts the stored version back into the label, which shows "Loading" while blocks are sent.
    // The result passes through unchanged, so an exit can be a single return.
    device::setInstalledText(Globals::m_strMcuVersion);
    return result;
}

LoadResult runLoad(const QString& folder, const QString& name)
{
    // With both limits at zero ComposeBlock refuses to build anything, so a load that fails its
    // file check leaves no usable range from an earlier load.
    m_dwAddressLimitHigh = 0;
    m_dwAddressLimitLow = 0;
    progressLog("Verifying file \"" + name + "\"");
    if (!validateFile(folder, name))
        return closing(LoadResult::ValidationFailed);
    progressLog("Preparing QM27DT for firmware download");
    if (!FillFirmwareBuffer(folder + name))
        return closing(LoadResult::ImageFailed);
    // Settled while nothing has yet been sent to the module, so a file rejected here leaves it as
    // it was. It also has to come before the first block is composed, as it may change the image.
    switch (FixupChecksum()) {
    case 1:
        Globals::SetStatusText("The computed checksum reconciliation word is zero", false);
        return closing(LoadResult::ReconciliationWordZero);
    case 2:
        Globals::SetStatusText("Input hex file is corrupt, check sum is not zero", false);
        return closing(LoadResult::FileChecksumNotZero);
    default:
        break;
    }
    if (portLost())
        return closing(LoadResult::PortLost);
    if (!EnterDownloadMode())
        return closing(portLost() ? LoadResult::PortLost : LoadResult::NoDownloadMode);

    // The bar counts addresses, not bytes: its maximum is the upper limit, and each acknowledged
    // block moves it to the next load address.
    ProgressWin::instance().ProgressBar1->setMaximum(int(m_dwAddressLimitHigh));
    ProgressWin::instance().ProgressBar1->setValue(0);
    device::setInstalledText("Loading");
    const QString sending = "Sending firmware file \"" + name + "\" to QM27DT";
    Globals::SetStatusText(sending, false);
    progressLog(sending);

    // Starts at the second block, because ComposePostLoadReset sends the first one at the end.
    m_dwLoadAddress = m_dwAddressLimitLow + wire::kBlockDataBytes;
    std::uint16_t blockCounter = 0;
    while (ComposeBlock()) {
        if (!WriteBlockToRadio(m_blockBuffer, wire::kBlockBytes, blockCounter, QString(QChar(wire::kDataBlockAck)))) {
            // The port is asked first, so that a device that went away is not reported as a failed
            // block.
            if (portLost())
                return closing(LoadResult::PortLost);
            Globals::SetStatusText(
                "Firmware Block write failed at address: " + QString::number(m_dwLoadAddress - wire::kBlockDataBytes),
                false);
            return closing(LoadResult::BlockFailed);
        }
        ++blockCounter;
        QProgressBar* bar = ProgressWin::instance().ProgressBar1;
        bar->setValue(int(m_dwLoadAddress));
        // Painted in the wait for the next block's answer, while the line is
        // busy anyway: a paint here would delay every block by its length.
        bar->update();
    }

    ComposePostLoadReset();
    // This block has an acknowledgement of its own; the one for data blocks would count as a wrong
    // answer here.
    if (!WriteBlockToRadio(m_blockBuffer, wire::kBlockBytes, blockCounter, QString(QChar(wire::kResetBlockAck)))) {
        if (portLost())
            return closing(LoadResult::PortLost);
        Globals::SetStatusText("QM27DT did not acknowledge end of download", false);
        Globals::SetStatusText("Firmware load failed. Verify file source.", false);
        platform::MsgBox(
            "QM27DT did not acknowledge end of download.  Firmware load failed. Verify file source and revision.");
        return closing(LoadResult::ResetNotAcknowledged);
    }

    // ComposeBlock and ComposePostLoadReset read this buffer, so FillFirmwareBuffer has to run
    // again before either is used.
    m_firmwareBuffer.clear();
    // The text states the seconds itself, so it has to change together with kResetWait.
    progressLog("Waiting 6 seconds for reset to complete");
    App::SleepCurrentThread(int(wire::kResetWait.count()));

    // A device that vanished during the reset is reported as a lost port before the module is
    // asked for anything.
    if (portLost())
        return closing(LoadResult::PortLost);
    if (!RadioState::Refresh(10)) {
        Globals::SetStatusText("QM27DT is not responding", false);
        platform::Beep();
        platform::MsgBox("Firmware load failed");
        return LoadResult::NotRespondingAfterReset;
    }

    progressLog("Verifying firmware load");
    Globals::SetStatusText("Verifying firmware load", true);
    const QString available = versionOfName(name);
    // Formatted with the same pattern as the version from the file name, so the two can be
    // compared as text: a reported 123 also becomes 01.23.
    const QString reported = platform::Format(Globals::m_dwMcuVersion, "00\\.00");
    if (!ieq(available, reported)) {
        Globals::SetStatusText("Firmware verification failed", false);
        platform::Beep();
        platform::MsgBox("Loaded firmware revision \"" + available + "\". QM27DT responded with version \"" + reported +
                         "\"");
        return closing(LoadResult::VersionMismatch);
    }
    const QString confirmed =
        "Loaded firmware version " + available + "\n" + "QM27DT responded with version " + reported;
    Globals::SetStatusText(confirmed, false);
    progressLog(confirmed);
    progressLog("Firmware load is complete");
    ProgressWin::instance().Refresh();
    Globals::SetStatusText("Firmware load is complete", false);
    return closing(LoadResult::Loaded);
}

}  // namespace

LoadResult LoadFile(const QString& folder, const QString& name)
{
    // LoadFirmware and Load come through here too, so lastLoadResult covers each way of starting a
    // load. While one runs, it still gives the previous result.
    g_lastResult = runLoad(folder, name);
    return g_lastResult;
}

LoadResult LoadFirmware() { return LoadFile(Globals::m_FolderPath, VersionedFilename::m_mstrPath); }

bool Load()
{
    switch (LoadFirmware()) {
    case LoadResult::ValidationFailed:
    case LoadResult::ImageFailed:
    case LoadResult::NotRespondingAfterReset:
        return false;
    default:
        return true;
    }
}

LoadResult lastLoadResult() { return g_lastResult; }

}  // namespace MCULoader
