// A stand-in for an installed program in the updater's tests: it waits until it is ended. With the first
// argument "surdo" it ignores the request to end in order.
#include <csignal>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "surdo") == 0)
        std::signal(SIGTERM, SIG_IGN);
    for (;;)
        pause();
}
