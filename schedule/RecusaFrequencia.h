#pragma once
// The values of a job's frequency that the next-run computation cannot use, refused where they are typed: the
// daily interval "Freq_TimeStep" (hh:mm:ss, at least one second, less than a day) and the count "Freq_Count" of
// days, weeks, months or years (a whole number from 1).
#include <optional>
#include <string>

namespace tarvo::schedule {

// The message for an unusable text, nullopt when the text is a usable value.
std::optional<std::string> RecusaIntervalo(const std::string &texto);
std::optional<std::string> RecusaQuantidade(const std::string &texto);

} // namespace tarvo::schedule
