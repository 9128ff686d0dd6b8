#pragma once
// Items that are not regular files, for the tests of what the program does where it expects files: a FIFO (a
// reader that opens it waits for a writer for ever), a socket, and a loop of two symbolic links.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace tarvo::testing {

inline void MakeFifo(const std::filesystem::path &p) {
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
}

// A Unix socket bound at `p`; the socket is closed, its file stays.
inline void MakeSocket(const std::filesystem::path &p) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(p.string().size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, p.c_str());
    const int bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    ::close(fd);
    ASSERT_EQ(bound, 0) << p;
}

// `p` and `p`2 lead to each other.
inline void MakeLinkLoop(const std::filesystem::path &p) {
    std::filesystem::create_symlink(p.filename().string() + "2", p);
    std::filesystem::create_symlink(p.filename(), p.string() + "2");
}

} // namespace tarvo::testing
