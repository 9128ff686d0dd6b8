/*
 * Turns SIGTERM and SIGINT into a Qt signal through a pipe. The handler writes the signal number
 * as one byte to the pipe's write end. A QSocketNotifier on the read end drains it inside the
 * event loop and emits TerminoSolicitado for each byte. The destructor restores the default
 * handlers before closing the pipe.
 */
#include "app/SinaisTermino.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace tarvo::app {
namespace {

// Global because a signal handler can reach no object.
int gPipe[2] = {-1, -1};
constexpr int kSinais[] = {SIGTERM, SIGINT};

void AoReceberSinal(int sinal) {
    // errno is saved because write may change it, and the interrupted code could read it.
    const int erroSalvo = errno;
    const unsigned char byte = static_cast<unsigned char>(sinal);
    // The write end is non-blocking, so a full pipe drops the byte instead of blocking inside the
    // handler.
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = erroSalvo;
}

} // namespace

SinaisTermino::SinaisTermino(QObject *parent) : QObject(parent) {
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot create the signal pipe");
    notificador_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    connect(notificador_.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        // Reads until the empty non-blocking pipe makes read fail.
        while (::read(gPipe[0], &byte, 1) == 1)
            emit TerminoSolicitado(byte);
    });
    struct sigaction acao {};
    acao.sa_handler = AoReceberSinal;
    sigemptyset(&acao.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing.
    acao.sa_flags = SA_RESTART;
    for (int sinal : kSinais)
        ::sigaction(sinal, &acao, nullptr);
}

SinaisTermino::~SinaisTermino() {
    struct sigaction padrao {};
    padrao.sa_handler = SIG_DFL;
    sigemptyset(&padrao.sa_mask);
    // Defaults go back first, so no handler writes to a closed descriptor.
    for (int sinal : kSinais)
        ::sigaction(sinal, &padrao, nullptr);
    notificador_.reset();
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

} // namespace tarvo::app
