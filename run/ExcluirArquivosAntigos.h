#pragma once
// Retention: the job's archives are the files below the destination's folder (at any depth) named with a time
// stamp followed by the destination's file name ("20240315143005_dados.zip"; the mask "*dados.zip", whose '*'
// stands for the stamp), ignoring letter case; files and folders that are both hidden and system are left out.
// Sorted by full path (case-insensitive, digits before letters), the first one is the oldest archive. A file
// that merely ends with the destination's name is not one of them: the archives of another job whose
// destination is "copia_dados.zip", or the file "dados.zip" itself, are never counted nor deleted.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::run {

// Case-insensitive wildcard match of a file name: '*' any sequence, '?' one character. This is the file
// system's search rule that lists the retention set ('*' may match nothing, bytes compared with ASCII case
// folding), not the archiver's mask rule (zip/Wildcard.h), whose '*' needs a character.
bool CorrespondeMascara(std::string_view nome, std::string_view mascara);

// Whether a file name belongs to the set of `mascara`: with a leading '*', the name is a 14-digit time stamp and
// "_" (after the leading '.' of a hidden file) followed by what the rest of the mask matches; any other mask is
// matched as it is.
bool NomeComCarimbo(std::string_view nome, std::string_view mascara);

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
