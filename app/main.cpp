// Tarvo Backup: a headless command when the first argument names one, else the program in the tray.
#include "app/Aplicativo.h"
#include "app/cli/ComandosHeadless.h"

int main(int argc, char **argv) {
    int exitCode = 0;
    if (tarvo::cli::ExecutarComandoHeadless(argc, argv, exitCode))
        return exitCode;
    return tarvo::app::ExecutarAplicativo(argc, argv);
}
