#pragma once
// Where the catalog and the restore read an archive that is not a file on this disk: a copy on an off-site
// target, named as the backup points name it (an address such as "s3://bucket/key", never a local path).
#include "zip/Stream.h"

#include <memory>
#include <string>

namespace tarvo::restore {

class FonteArquivos {
public:
    virtual ~FonteArquivos() = default;
    // A reader of its own for `arquivo` (each worker of a restore opens its own), or nullptr when the name is not
    // one of this source's (then it is a local file). Reads throw std::system_error when the medium fails.
    virtual std::unique_ptr<zip::Stream> Abrir(const std::string &arquivo) = 0;
    // What tells this version of `arquivo` from another under the same name, for the catalog's cache (where it
    // is, and what its listing says of it); empty when nothing does, and then its directory is not kept.
    virtual std::string Versao(const std::string &arquivo) const = 0;
};

} // namespace tarvo::restore
