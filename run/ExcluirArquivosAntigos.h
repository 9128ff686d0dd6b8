#pragma once
// Retention: the job's archives are every file below the destination's folder (at any depth) whose name
// matches "*" + the destination's file name, ignoring letter case; files and folders that are both hidden
// and system are left out. Sorted by full path (case-insensitive, digits before letters), the first one is
// the oldest archive.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::run {

// Case-insensitive wildcard match of a file name: '*' any sequence, '?' one character. This is the file
// system's search rule that lists the retention set ('*' may match nothing, bytes compared with ASCII case
// folding), not the archiver's mask rule (zip/Wildcard.h), whose '*' needs a character.
bool CorrespondeMascara(std::string_view nome, std::string_view mascara);

// The retention set of `pasta` and `mascara`, sorted. An unreadable subfolder is passed over.
std::vector<std::string> ListarConjuntoRetencao(const std::string &pasta, const std::string &mascara);

// Deletes the first file of the sorted set when it holds more than `maximo` files: at most one file per call.
// A failed deletion is ignored. An empty `pasta` (a destination without a folder) deletes and searches
// nothing: walking the whole disk at every step is refused; the run reports that destination itself.
void ExcluirArquivosAntigos(const std::string &pasta, const std::string &mascara, int maximo);
// The same, but a file of `protegidos` (the archives the current run wrote) is never deleted: when the set holds
// more than `maximo` files, the first file that is not protected is deleted, if there is one. So a job with more
// entries than its count keeps every archive of the run, and a count of 0 keeps only the run's archives.
void ExcluirArquivosAntigos(const std::string &pasta, const std::string &mascara, int maximo,
                            const std::set<std::string> &protegidos);

} // namespace tarvo::run
