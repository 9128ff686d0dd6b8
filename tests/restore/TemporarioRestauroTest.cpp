// The hidden files of a restore against the restores that clean their folder at the same time: a file handed to
// its writer is never taken from under it, however the creation and the cleaning interleave, and once its writer
// lets it go it is removed.
#include "restore/TemporarioRestauro.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

TEST(TemporarioRestauro, AFileHeldByItsWriterIsNeverRemovedWhileTheFolderIsCleaned) {
    tarvo::testing::TempDir dir;
    const int pasta = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(pasta, 0);
    std::atomic<bool> fim{false};
    std::atomic<int> removidos{0};
    std::thread limpador([&] {
        while (!fim)
            removidos += static_cast<int>(restore::RemoverTemporariosAbandonados(pasta).size());
    });
    int perdidos = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string nome;
        platform::FileLock trava;
        const int fd = restore::CriarTemporarioRestauro(pasta, nome, trava);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        struct stat info {};
        if (::fstatat(pasta, nome.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            ++perdidos;
        ::close(fd);
        if (i % 2 == 0)
            ::unlinkat(pasta, nome.c_str(), 0); // renamed into place, as a restore does; the others it lets go
    }
    fim = true;
    limpador.join();
    EXPECT_EQ(perdidos, 0) << "a file was removed while its writer held it";
    // The 1000 let go, and any the cleaner took between a creation and its lock (its writer then made another).
    EXPECT_GE(restore::RemoverTemporariosAbandonados(pasta).size() + static_cast<size_t>(removidos), 1000u);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    ::close(pasta);
}

} // namespace
