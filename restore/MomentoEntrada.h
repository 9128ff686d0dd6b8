#pragma once
// The modification time an archive's entry carries: its Unix time when it has one, else its MS-DOS local time.
#include "platform/DateTime.h"
#include "zip/StoredEntries.h"

namespace tarvo::restore {

inline platform::TDateTime MomentoEntrada(const zip::StoredEntry &entrada) {
    return entrada.unixModified ? platform::FromTimeT(static_cast<std::time_t>(*entrada.unixModified))
                                : platform::FromDosDateTime((uint32_t(entrada.dosDate) << 16) | entrada.dosTime);
}

} // namespace tarvo::restore
