// libFuzzer target: reading the directory of arbitrary bytes as a ZIP archive (end record search, Zip64 records,
// central headers with their extra fields, prefix search, and the rebuild from local headers) must never
// crash, hang or read outside its buffer; the only failure allowed is the archiver's own error. What was read is
// written back and read again, as a commit would.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zip/Stream.h"
#include "zip/ZipDirManager.h"
#include "zip/ZipException.h"

using namespace tarvo::zip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const NameEncoding encoding;
    try {
        MemoryStream stream(bytes);
        TZipDirManager manager(stream, encoding);
        manager.ReadDirectory();
        // Write the directory that was read at the end, and read the result back.
        stream.Seek(stream.Size());
        manager.WriteDirectory();
        TZipDirManager again(stream, encoding);
        again.ReadDirectory();
    } catch (const EZipException &) {
    }
    try {
        MemoryStream stream(bytes);
        TZipDirManager manager(stream, encoding);
        manager.RebuildDirectory();
    } catch (const EZipException &) {
    }
    return 0;
}
