/*
 * Makes firmware images and turns them into Intel HEX and back with srec_cat. Images travel as
 * byte arrays and reach the tool through files; a failed run comes back as an empty array.
 * makeImage leaves the first word zero, which withReconciliationWord needs in order to fill it.
 */
#include "tests/support/DeviceFixtures.h"

#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <random>

namespace testsupport {

bool haveTool(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

bool runTool(const QString& program, const QStringList& args, QByteArray* out)
{
    QProcess p;
    p.start(program, args);
    // Also false when the program could not be started.
    if (!p.waitForFinished(60000))
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray makeImage(unsigned seed, const QByteArray& version)
{
    // The standard fixes this generator's output, so a seed gives the same image everywhere.
    std::mt19937 rng(seed);
    QByteArray image(30144, '\0');
    for (char& c : image)
        c = char(rng() & 0xFF);
    image[0] = 0;
    image[1] = 0;
    // The version needs four bytes; a shorter one would shrink the image.
    image.replace(4, 4, version.left(4));
    return image;
}

QByteArray withReconciliationWord(QByteArray image)
{
    std::uint16_t sum = 0;
    // Big-endian words, summed modulo 65536; an odd last byte is left out.
    for (int i = 0; i + 1 < image.size(); i += 2)
        sum = std::uint16_t(sum + std::uint8_t(image[i]) * 256 + std::uint8_t(image[i + 1]));
    if (std::uint8_t(image[0]) == 0 && std::uint8_t(image[1]) == 0 && sum != 0) {
        // A sum of 0x1234 gives 0xEDCC, and together they wrap to zero.
        const std::uint16_t w = std::uint16_t(65536 - sum);
        image[0] = char(w >> 8);
        image[1] = char(w & 0xFF);
    }
    return image;
}

QByteArray hexBySrecCat(const QByteArray& image, int recordLength, const QStringList& extraOutputOptions)
{
    QTemporaryDir dir;
    const QString bin = dir.filePath("image.bin");
    QFile f(bin);
    if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size())
        return {};
    f.close();
    QStringList args{
        bin, "-binary", "-offset", "0x800", "-o", "-", "-intel", "-output_block_size", QString::number(recordLength)};
    args += extraOutputOptions;
    QByteArray out;
    if (!runTool("srec_cat", args, &out))
        return {};
    return out;
}

QByteArray imageBySrecCat(const QString& hexPath)
{
    QByteArray out;
    // The crop's upper end is exclusive: 0x7DC0 - 0x800 is 30144 bytes. The fill closes gaps, and
    // the negative offset then moves the image to zero, or the binary would start with 0x800 bytes
    // of padding.
    if (!runTool("srec_cat",
                 {hexPath, "-intel", "-crop", "0x800", "0x7DC0", "-fill", "0xFF", "0x800", "0x7DC0", "-offset",
                  "-0x800", "-o", "-", "-binary"},
                 &out))
        return {};
    return out;
}

QString firmwareFolderWith(const QString& name, const QByteArray& content)
{
    const QString folder = testsupport::freshFolder("firmware");
    QFile f(folder + "/" + name);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(content);
        f.close();
    }
    Globals::m_FolderPath = folder + "/";
    VersionedFilename::m_mstrPath = name;
    return folder + "/" + name;
}

}  // namespace testsupport
