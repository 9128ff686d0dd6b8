// DataTable::Merge: this table's changes since its last read or write, applied onto the rows the file holds now.
#include "store/DataTable.h"

#include <deque>
#include <map>
#include <unordered_set>

namespace tarvo::store {

namespace {

// What a row is matched by: its unique field, or all its values.
RowValues MatchKey(const RowValues &values, int uniqueField) {
    if (uniqueField < 0)
        return values;
    return {values[static_cast<size_t>(uniqueField)]};
}

} // namespace

DataTable::MergeResult DataTable::Merge(std::vector<RowValues> fileRows, bool singleRow) {
    RequireActive();
    MergeResult result;

    // Our rows by the key of their base, in physical order (equal rows of a table without a key pair in order).
    std::map<RowValues, std::deque<Row *>> byBase;
    for (const auto &row : rows_)
        if (row->base)
            byBase[MatchKey(*row->base, uniqueField_)].push_back(row.get());
    std::map<RowValues, int> deleted;
    for (const RowValues &base : deletedBases_)
        ++deleted[MatchKey(base, uniqueField_)];

    std::unordered_set<Row *> matched;
    std::vector<RowValues> added;
    for (RowValues &fileRow : fileRows) {
        fileRow.resize(fields_.size());
        Row *mine = nullptr;
        if (singleRow) {
            if (matched.empty() && !rows_.empty())
                mine = rows_.front().get();
        } else {
            const RowValues key = MatchKey(fileRow, uniqueField_);
            auto it = byBase.find(key);
            if (it != byBase.end() && !it->second.empty()) {
                mine = it->second.front();
                it->second.pop_front();
            } else if (auto d = deleted.find(key); d != deleted.end() && d->second > 0) {
                --d->second; // deleted here: stays deleted
                continue;
            }
        }
        if (!mine) {
            added.push_back(std::move(fileRow));
            continue;
        }
        matched.insert(mine);
        // A row inserted here into a single-row table meets the row inserted elsewhere: every value it holds
        // counts as its own change.
        const RowValues base = mine->base ? *mine->base : RowValues(fields_.size());
        RowValues merged = fileRow;
        for (size_t f = 0; f < merged.size() && f < mine->values.size(); ++f)
            if (mine->values[f] != base[f])
                merged[f] = mine->values[f];
        if (state_ == TableState::Edit && mine == current_) {
            // The pending edit takes the new values of the fields it did not touch.
            for (size_t f = 0; f < buffer_.size() && f < merged.size(); ++f)
                if (buffer_[f] == mine->values[f])
                    buffer_[f] = merged[f];
        }
        if (merged != mine->values) {
            SetRowValues(mine, std::move(merged));
            result.rowsChanged = true;
        }
        mine->base = std::move(fileRow);
    }

    // Rows whose base left the file were deleted elsewhere; rows inserted here stay.
    std::vector<Row *> gone;
    for (const auto &row : rows_)
        if (row->base && !matched.count(row.get()))
            gone.push_back(row.get());
    for (Row *row : gone) {
        if (state_ == TableState::Edit && row == current_) {
            buffer_.clear();
            modified_ = false;
            state_ = TableState::Browse;
            Announce(TableEvent::StateChanged);
        }
        RemoveRow(row);
        result.rowsChanged = true;
    }
    for (RowValues &values : added) {
        Row *row = AddRow(std::move(values));
        row->base = row->values;
        result.rowsChanged = true;
    }

    // A key inserted here and meanwhile taken by a row of the file moves past the largest key.
    const auto taken = [this](int32_t key, int rows) {
        auto it = uniqueCount_.find(key);
        return it != uniqueCount_.end() && it->second >= rows;
    };
    if (uniqueField_ >= 0) {
        for (const auto &row : rows_) {
            const int32_t *key = std::get_if<int32_t>(&row->values[static_cast<size_t>(uniqueField_)]);
            if (row->base || !key || !taken(*key, 2))
                continue;
            const int32_t from = *key;
            RowValues values = row->values;
            values[static_cast<size_t>(uniqueField_)] = MaxInteger(uniqueField_) + 1;
            SetRowValues(row.get(), std::move(values));
            result.renumbered.push_back({from, *std::get_if<int32_t>(&row->values[static_cast<size_t>(uniqueField_)])});
            result.rowsChanged = true;
        }
    }

    // So does the key of a row being inserted here.
    if (uniqueField_ >= 0 && state_ == TableState::Insert) {
        Value &key = buffer_[static_cast<size_t>(uniqueField_)];
        if (const int32_t *k = std::get_if<int32_t>(&key); k && taken(*k, 1)) {
            const int32_t from = *k;
            key = std::max(MaxInteger(uniqueField_), from) + 1;
            result.renumbered.push_back({from, std::get<int32_t>(key)});
            Announce(TableEvent::CurrentChanged);
        }
    }

    if (result.rowsChanged) {
        Rebuild(current_);
        if (view_.empty())
            eof_ = true;
        Announce(TableEvent::RowsChanged);
        Announce(TableEvent::CurrentChanged);
    }
    return result;
}

void DataTable::RenumberInserted(int fieldIndex, int32_t from, int32_t to) {
    const size_t f = static_cast<size_t>(fieldIndex);
    bool changed = false;
    for (const auto &row : rows_) {
        const int32_t *key = std::get_if<int32_t>(&row->values[f]);
        if (row->base || !key || *key != from)
            continue;
        RowValues values = row->values;
        values[f] = to;
        SetRowValues(row.get(), std::move(values));
        changed = true;
    }
    if (state_ == TableState::Insert && f < buffer_.size()) {
        if (const int32_t *key = std::get_if<int32_t>(&buffer_[f]); key && *key == from)
            buffer_[f] = to;
    }
    if (changed && Active()) {
        Rebuild(current_);
        Announce(TableEvent::RowsChanged);
        Announce(TableEvent::CurrentChanged);
    }
}

} // namespace tarvo::store
