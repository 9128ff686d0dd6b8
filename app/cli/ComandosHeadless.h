#pragma once
// The headless command line: each command runs without a display and returns the process exit code.
// `args` holds the words after the command's own name (for "--executar 3": {"3"}).
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tarvo::cli {

using Argumentos = std::vector<std::string>;

int ComandoListar(const Argumentos &args, std::ostream &out, std::ostream &err);
int ComandoExecutar(const Argumentos &args, std::ostream &out, std::ostream &err);
int ComandoCompactar(const Argumentos &args, std::ostream &out, std::ostream &err);
int ComandoVerificar(const Argumentos &args, std::ostream &out, std::ostream &err);
int ComandoEstado(const Argumentos &args, std::ostream &out, std::ostream &err);
int ComandoServico(const Argumentos &args, std::ostream &out, std::ostream &err);
int ComandoBackups(const Argumentos &args, std::ostream &out, std::ostream &err);
int ComandoVersoes(const Argumentos &args, std::ostream &out, std::ostream &err);
int ComandoRestaurar(const Argumentos &args, std::ostream &out, std::ostream &err);
int ComandoAjuda(const Argumentos &args, std::ostream &out, std::ostream &err);

// A job's id as a command's word: the whole word is a number that fits.
bool LerIdTrabalho(const std::string &texto, int32_t &id);

// Returns true and sets `exitCode` when argv names a headless command; false for a window start.
bool ExecutarComandoHeadless(int argc, char **argv, int &exitCode);

} // namespace tarvo::cli
