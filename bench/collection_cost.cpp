// bench_collection_cost TREE...: times CollectFiles, and the same selection taken into an archive's directory,
// over each tree (made by bench/make-tree.sh; bench/collection-cost.sh runs it) and prints the time per file,
// which stays flat when the cost per file is constant.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "zip/FileCollector.h"
#include "zip/ZipArchiver.h"

namespace fs = std::filesystem;

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_collection_cost TREE...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const fs::path tree = fs::absolute(argv[i]);
        const fs::path scratch = fs::temp_directory_path();
        tarvo::zip::CollectSettings settings;
        settings.baseDir = tree.string();
        settings.fileMasks = {"*.*"};
        settings.storePath = tarvo::zip::TZipStorePathMode::spFullPath;
        settings.archiveFileName = (scratch / "tarvo-collect-x.zip").string();
        double best = 1e9;
        size_t count = 0;
        for (int run = 0; run < 3; ++run) {
            count = 0;
            const auto start = std::chrono::steady_clock::now();
            tarvo::zip::CollectFiles(settings, [&](tarvo::zip::CollectedFile &&) { ++count; });
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        // The same selection taken into an archive's directory (name index included), the commit cancelled at its
        // first event so that nothing is compressed.
        double bestAdd = 1e9;
        for (int run = 0; run < 3; ++run) {
            tarvo::zip::TZipArchiver zip;
            zip.FileName = (scratch / "tarvo-collect-empty.zip").string();
            zip.Open(tarvo::zip::TZipOpenMode::zoCreate);
            zip.BaseDir = tree.string();
            zip.FileMasks = {"*.*"};
            zip.Options.StorePath = tarvo::zip::TZipStorePathMode::spFullPath;
            zip.OnOverallProgress = [](tarvo::zip::TBaseArchiver &, double, tarvo::zip::TZipProcessOperation,
                                       tarvo::zip::TZipProgressPhase, bool &cancel) { cancel = true; };
            const auto start = std::chrono::steady_clock::now();
            zip.AddFromMasks();
            bestAdd =
                std::min(bestAdd, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            zip.Close();
        }
        std::printf("%7zu items: collect %.3f s (%.2f us per item); into the directory %.3f s (%.2f us per item)\n",
                    count, best, best * 1e6 / double(count), bestAdd, bestAdd * 1e6 / double(count));
    }
    return 0;
}
