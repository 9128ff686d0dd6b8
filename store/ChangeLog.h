#pragma once
// Turns the rows of a data packet that carries the engine's change log into its current rows.
//
// A ROW without RowState is a base row; RowState bits: 1 original values, 2 deleted, 4 inserted, 8 modified
// (only the changed fields), 64 detail updates. CHANGE_LOG lists groups of three numbers in the order the
// changes were made: the row recording the change, the row it changes (0 for none), the kind (4, 8, 2); rows
// are counted from 1.
//
// Rules: base, original and inserted rows start as current rows; a modification overlays its values onto the
// current row that the changed row stands for (following chains of modifications); a deletion removes the row
// it names (or, without one, the recording row's own row). Current rows keep the position of the row they
// started from. Without a CHANGE_LOG, a modified row applies to the row before it and a deleted row is left
// out. Every step is constant work per row and field, so the whole resolution is linear.
#include <optional>
#include <string>
#include <vector>

namespace tarvo::store {

using PacketRow = std::vector<std::optional<std::string>>; // value text by the file's field position

struct LoggedRow {
    int rowState = 0;
    PacketRow values;
};

std::vector<PacketRow> ResolveChangeLog(std::vector<LoggedRow> rows, const std::vector<long long> *changeLog);

} // namespace tarvo::store
