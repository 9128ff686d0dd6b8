/*
 * Helpers shared by the app tests. They provide one QApplication per process whose config folder
 * is a temporary directory alive until exit, waits that poll a condition (with or without running
 * Qt events), and a child process started by fork and execve. The child's arguments and
 * environment are fully built before fork, and pid_ is set to -1 once the child has been reaped,
 * so the destructor only kills a child that is still unreaped.
 */
#include "AplicativoTeste.h"

#include "support/EsperarAte.h"
#include "support/EstadoProcesso.h"
#include "support/TempDir.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvo::app::testing {

// The static TempDir lives until the process exits. Both the test application and every child
// program use it as XDG_CONFIG_HOME, so all tests in one process share this folder.
const std::filesystem::path &PastaConfiguracaoDeTeste() {
    static tarvo::testing::TempDir pasta;
    return pasta.path();
}

QApplication &AplicativoDeTeste() {
    // argc and argv are static because QApplication keeps referring to them for its whole life.
    static int argc = 1;
    static char nome[] = "test_app";
    static char *argv[] = {nome, nullptr};
    static QApplication *aplicativo = [] {
        // The tray tests run on a real X server with a tray host (TARVO_PLATAFORMA_TESTE=xcb); every other
        // test runs offscreen.
        qputenv("QT_QPA_PLATFORM",
                qEnvironmentVariable("TARVO_PLATAFORMA_TESTE", QStringLiteral("offscreen")).toUtf8());
        // The variable is set before the QApplication is created, inside the one-time initializer,
        // so it is in place before Qt starts.
        setenv("XDG_CONFIG_HOME", PastaConfiguracaoDeTeste().c_str(), 1);
        auto *app = new QApplication(argc, argv);
        // Closing a test's last window does not quit the application that later tests reuse.
        QApplication::setQuitOnLastWindowClosed(false);
        return app;
    }();
    return *aplicativo;
}

// The condition is checked every 2 ms. Each failed check runs pending events for up to 10 ms, so
// timers and queued signals are delivered while waiting.
bool EsperarAte(const std::function<bool()> &condicao, std::chrono::milliseconds limite) {
    return tarvo::testing::EsperarAte(
        [&] {
            if (condicao())
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return false;
        },
        limite, std::chrono::milliseconds(2));
}

// The whole file is reread every 50 ms. A missing file counts as "not yet" rather than as a
// failure.
bool EsperarLinhaNoLog(const std::filesystem::path &log, const std::string &linha, std::chrono::seconds limite) {
    return tarvo::testing::EsperarAte(
        [&] {
            std::error_code erro;
            if (!std::filesystem::exists(log, erro))
                return false;
            std::ifstream in(log, std::ios::binary);
            const std::string texto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return texto.find(linha) != std::string::npos;
        },
        limite, std::chrono::milliseconds(50));
}

ProgramaEmExecucao::ProgramaEmExecucao(const std::filesystem::path &executavel, const std::filesystem::path &pasta,
                                       const std::vector<std::string> &argumentos,
                                       const std::vector<std::string> &extras, const std::filesystem::path &saida) {
    // Everything the child needs is built before fork: the parent has threads, so the child only calls
    // functions that are safe after fork.
    std::vector<std::string> palavras = {executavel.string()};
    palavras.insert(palavras.end(), argumentos.begin(), argumentos.end());
    std::vector<std::string> ambiente = {"QT_QPA_PLATFORM=offscreen",
                                         "XDG_CONFIG_HOME=" + PastaConfiguracaoDeTeste().string()};
    ambiente.insert(ambiente.end(), extras.begin(), extras.end());
    // The name is compared up to and including '=', so only inherited variables are filtered.
    // Example: an inherited QT_QPA_PLATFORM=xcb is dropped because the list already names it. An
    // inherited entry with no '=' gives an empty name, which matches any entry, so it is dropped
    // too.
    const auto definida = [&ambiente](const std::string &variavel) {
        const std::string nome = variavel.substr(0, variavel.find('=') + 1);
        for (const auto &v : ambiente)
            if (v.rfind(nome, 0) == 0)
                return true;
        return false;
    };
    for (char **e = environ; *e; ++e) {
        const std::string variavel = *e;
        if (!definida(variavel))
            ambiente.push_back(variavel);
    }
    // These pointers point into palavras and ambiente, which stay alive and unchanged until execve
    // in the child.
    std::vector<char *> argv, envp;
    for (auto &p : palavras)
        argv.push_back(p.data());
    argv.push_back(nullptr);
    for (auto &v : ambiente)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string pastaTexto = pasta.string();
    const std::string saidaTexto = saida.empty() ? std::string("/dev/null") : saida.string();

    // In the parent, pid_ is the child's id, or -1 when fork failed; every other method acts only
    // when pid_ > 0.
    pid_ = fork();
    if (pid_ == 0) {
        const int nulo = open("/dev/null", O_RDWR);
        // O_APPEND lets several runs add to one output file; mode 0600 applies only when the file
        // is created.
        const int destino = open(saidaTexto.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // Exit code 127 reports a failed setup before anything is redirected, as it does after a
        // failed execve, because execve returns only on failure.
        if (nulo < 0 || destino < 0 || chdir(pastaTexto.c_str()) != 0)
            _exit(127);
        dup2(nulo, 0);
        dup2(destino, 1);
        dup2(destino, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

// waitpid after SIGKILL reaps the child so that no zombie remains. After a successful Aguardar,
// pid_ is -1 and nothing is done.
ProgramaEmExecucao::~ProgramaEmExecucao() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void ProgramaEmExecucao::EnviarSinal(int sinal) {
    if (pid_ > 0)
        kill(pid_, sinal);
}

int ProgramaEmExecucao::Aguardar(std::chrono::seconds limite) {
    int codigo = -1;
    // waitpid with WNOHANG returns 0 while the child runs; any value other than pid_ keeps the
    // poll going, once every 20 ms, until the limit.
    const bool terminou = pid_ > 0 && tarvo::testing::EsperarAte(
                                          [&] {
                                              int status = 0;
                                              if (waitpid(pid_, &status, WNOHANG) != pid_)
                                                  return false;
                                              // An end by a signal gives -1, the same value as a
                                              // timeout.
                                              codigo = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                                              return true;
                                          },
                                          limite, std::chrono::milliseconds(20));
    if (terminou)
        pid_ = -1;
    return codigo; // when the time is up, the destructor kills it
}

bool ProgramaEmExecucao::CapturaSinal(int sinal) const {
    // False when no child was started or it was already reaped.
    return pid_ > 0 && tarvo::testing::ProcessoTrataSinal(pid_, sinal);
}

} // namespace tarvo::app::testing

// Fontconfig keeps its configuration until the process ends; that is not ours to free.
extern "C" const char *__lsan_default_suppressions() {
    // Each line of the returned text is one LeakSanitizer suppression in the form
    // "leak:<pattern>".
    return "leak:libfontconfig.so\n";
}
