/*
 * Builds what archiver tests work on: seeded text or noise bytes for source files, sparse files,
 * an archiver set up with the run's settings, and a single open, add and close. EventLog turns the
 * archiver's progress and failure callbacks into text lines that a test can compare as a list.
 */
#include "support/ArchiveFixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <stdexcept>

namespace tarvo::zip::testing {

namespace fs = std::filesystem;

// Appends whole words picked by a seeded Mersenne Twister until the string reaches size, then cuts
// off the overshoot of the last word. The same seed gives the same bytes, and size 0 gives an
// empty string.
std::string TextBytes(size_t size, unsigned seed) {
    static const char *kWords[] = {"backup ", "arquivo ", "dados ", "1234 ", "Relatório ", "\n", "zip ", "tarvo "};
    std::mt19937 random(seed);
    std::string out;
    out.reserve(size + 16);
    while (out.size() < size)
        out += kWords[random() % 8];
    out.resize(size);
    return out;
}

std::string NoiseBytes(size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    // Each byte is the low 8 bits of a separate 64-bit draw, so the bytes are spread evenly and
    // give a compressor nothing to exploit.
    std::string out(size, '\0');
    for (auto &c : out)
        c = static_cast<char>(random());
    return out;
}

void ConfigureLikeTheRun(TZipArchiver &zip, const fs::path &archive, const fs::path &folder,
                         std::vector<std::string> masks) {
    zip.Name = "abzpr1";
    zip.Zip64Mode = TZip64Mode::z64Auto;
    zip.FileName = archive.string();
    zip.BaseDir = folder.string();
    zip.FileMasks = std::move(masks);
    zip.Options.Recurse = true;
    zip.Options.StorePath = TZipStorePathMode::spFullPath;
    zip.Options.FlushBuffers = false; // the tests' files need not reach the disk
}

void AddFolder(TZipArchiver &zip) {
    // An existing archive is opened as it is, so a second call adds to it rather than starting
    // over; only a missing file is created.
    if (fs::exists(zip.FileName))
        zip.Open();
    else
        zip.Open(TZipOpenMode::zoCreate);
    try {
        zip.AddFromMasks();
    } catch (...) {
        zip.Close();
        throw;
    }
    zip.Close();
}

std::vector<std::string> FilesStartingWith(const fs::path &folder, const std::string &prefix) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

namespace {

const char *PhaseName(TZipProgressPhase phase) {
    switch (phase) {
    case TZipProgressPhase::ppStart:
        return "ppStart";
    case TZipProgressPhase::ppProcess:
        return "ppProcess";
    default:
        return "ppEnd";
    }
}

const char *OperationName(TZipProcessOperation op) {
    switch (op) {
    case TZipProcessOperation::poAdd:
        return "poAdd";
    case TZipProcessOperation::poUpdate:
        return "poUpdate";
    case TZipProcessOperation::poDelete:
        return "poDelete";
    default:
        return "other";
    }
}

} // namespace

void EventLog::Attach(TZipArchiver &zip) {
    zip.OnOverallProgress = [this](TBaseArchiver &, double progress, TZipProcessOperation op, TZipProgressPhase phase,
                                   bool &) {
        char text[128];
        std::snprintf(text, sizeof text, "overall %s %.1f %s", PhaseName(phase), progress, OperationName(op));
        lines.push_back(text);
    };
    zip.OnFileProgress = [this](TBaseArchiver &, const std::string &name, double progress, TZipProcessOperation op,
                                TZipProgressPhase phase, bool &) {
        char text[64];
        std::snprintf(text, sizeof text, "file %s %.1f %s ", PhaseName(phase), progress, OperationName(op));
        lines.push_back(text + name);
    };
    zip.OnProcessFileFailure = [this](TBaseArchiver &, const std::string &name, TZipProcessOperation, int nativeError,
                                      int, const std::string &, TZipAction &) {
        lines.push_back("failure " + std::to_string(nativeError) + " " + name);
    };
}

void WriteSparseFile(const fs::path &file, uint64_t size, const std::string &tail) {
    const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    // ftruncate sets the length without writing data, which leaves holes, and pwrite puts the tail
    // in the last bytes. If any step fails, the descriptor is closed and an exception is thrown.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) !=
            static_cast<ssize_t>(tail.size())) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot write " + file.string());
    }
    ::close(fd);
}

} // namespace tarvo::zip::testing
