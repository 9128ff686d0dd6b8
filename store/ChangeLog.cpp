/*
 * Resolves recorded rows with two parallel tables: root maps each recorded row to the current row
 * it stands for (or -1), and alive marks the rows to emit. The log groups, or without a log each
 * modified row's predecessor, rewire both tables before a final pass collects the alive rows.
 */
#include "store/ChangeLog.h"

namespace tarvo::store {
namespace {

constexpr int kDeleted = 2;
constexpr int kInserted = 4;
constexpr int kModified = 8;

// Only fields set in from replace those of onto, and onto grows first so a longer change row
// cannot index past it. The values are moved, so from's fields are left empty.
void Overlay(PacketRow &onto, PacketRow &from) {
    if (onto.size() < from.size())
        onto.resize(from.size());
    for (size_t i = 0; i < from.size(); ++i)
        if (from[i])
            onto[i] = std::move(from[i]);
}

} // namespace

std::vector<PacketRow> ResolveChangeLog(std::vector<LoggedRow> rows, const std::vector<long long> *changeLog) {
    const long long n = static_cast<long long>(rows.size());
    std::vector<long long> root(rows.size(), -1); // the current row a recorded row stands for
    std::vector<char> alive(rows.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        if ((rows[i].rowState & (kDeleted | kModified)) == 0) {
            root[i] = static_cast<long long>(i);
            alive[i] = 1;
        }
    }
    // Going through root[target] rather than target makes chains land on one row. With the log 2 1
    // 8 3 2 8, row 2 gets root 0 and merges into row 1. Row 3 names row 2 and so also merges into
    // row 1.
    auto modify = [&](long long rec, long long target) {
        const long long r = root[static_cast<size_t>(target)];
        if (r < 0 || r == rec)
            return;
        root[static_cast<size_t>(rec)] = r;
        alive[static_cast<size_t>(rec)] = 0;
        Overlay(rows[static_cast<size_t>(r)].values, rows[static_cast<size_t>(rec)].values);
    };

    if (changeLog) {
        const auto &log = *changeLog;
        // A trailing group of fewer than three numbers is skipped.
        for (size_t g = 0; g + 2 < log.size(); g += 3) {
            const long long rec = log[g] - 1, target = log[g + 1] - 1, kind = log[g + 2];
            if (rec < 0 || rec >= n || target >= n)
                continue; // a group naming no row is ignored
            if (kind & kModified) {
                if (target >= 0)
                    modify(rec, target);
            } else if (kind & kDeleted) {
                // Removes the current row that the named row stands for, so deleting a merged
                // modified row removes the row it merged into.
                const long long named = target >= 0 ? target : rec;
                const long long r = root[static_cast<size_t>(named)];
                if (r >= 0)
                    alive[static_cast<size_t>(r)] = 0;
                alive[static_cast<size_t>(rec)] = 0;
            } else if (kind & kInserted) {
                // Only a row that is not yet current and not flagged deleted is revived.
                if (root[static_cast<size_t>(rec)] < 0 && !(rows[static_cast<size_t>(rec)].rowState & kDeleted)) {
                    root[static_cast<size_t>(rec)] = rec;
                    alive[static_cast<size_t>(rec)] = 1;
                }
            }
        }
    } else {
        // A modified first row has no predecessor, so it never becomes current.
        for (long long i = 1; i < n; ++i)
            if (rows[static_cast<size_t>(i)].rowState & kModified)
                modify(i, i - 1);
    }

    std::vector<PacketRow> current;
    for (size_t i = 0; i < rows.size(); ++i)
        if (alive[i])
            current.push_back(std::move(rows[i].values));
    return current;
}

} // namespace tarvo::store
