// The Intel HEX reader on any bytes, building the module's image as a load
// does, and checking the file alone as the copy job does: both must agree on
// whether the file is sound, and the image must never be written outside.

#include "device/IntelHexReader.h"
#include "device/MCULoader.h"
#include "device/Wire.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::ensureApplication();
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));

    std::vector<std::uint8_t> image(wire::kImageSize, 0xFF);
    IntelHexReader building(content);
    building.storeInto(&image, wire::kImageLow, wire::kImageHigh, int(image.size()) - 1);
    const bool built = building.readToEnd();

    IntelHexReader checking(content);
    if (checking.readToEnd() != built)
        std::abort();
    if (image.size() != wire::kImageSize)
        std::abort();

    if (built) {
        MCULoader::m_firmwareBuffer = image;
        MCULoader::m_pbEnd = int(image.size()) - 1;
        MCULoader::FixupChecksum();
    }
    return 0;
}
