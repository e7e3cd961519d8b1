// Order reports come from the network: any bytes, damaged workbooks above all, must read as a
// result or a reason, never crash or hang the program. The reading itself runs in the helper; its
// answer is decoded here, so the decoder gets the same bytes too.
#include "platform/freexl/FreexlWorkbookReader.h"
#include "platform/freexl/WorkbookStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

const std::string& inputPath()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("xd-fuzz-workbook-" + std::to_string(::getpid()) + ".xls"))
            .string();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)WorkbookStream::decode(bytes);

    std::ofstream(inputPath(), std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(size));
    FreexlWorkbookReader reader(
        XD_WORKBOOK_HELPER, FreexlWorkbookReader::Limits{10, std::size_t{512} << 20, std::size_t{64} << 20});
    const WorkbookRead read = reader.read(inputPath());
    if (read.outcome != WorkbookRead::Outcome::Read && read.detail.empty()) {
        std::abort(); // every failure carries its reason
    }
    std::filesystem::remove(inputPath());
    return 0;
}
