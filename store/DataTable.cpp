/*
 * Implements the in-memory table. rows_ owns every row in order of addition, byId_ finds a row by
 * its sequence number, and view_ lists the rows of the active range in the active order, with pos_
 * and current_ marking the current one. Edits go into buffer_ and reach the stored row only on
 * Post, which checks the unique key through uniqueCount_ and moves the row within view_ when its
 * sort or range value changed. Every change to a stored row's values is bracketed by IndexRemove
 * and IndexAdd so that uniqueCount_ and rangeIndex_ stay in step. Moves and Insert run the
 * beforeChange hook, then CheckBrowseMode, so a pending edit is posted or cancelled before the
 * position changes.
 */
#include "store/DataTable.h"

#include "store/FieldConversion.h"

#include <algorithm>
#include <limits>

namespace tarvo::store {

namespace {

// Gives null both for a negative field index (no such field is set) and for a value that is not an
// integer, so callers treat empty and non-integer values alike as having no key.
const int32_t *IntegerAt(const RowValues &values, int field) {
    return field < 0 ? nullptr : std::get_if<int32_t>(&values[static_cast<size_t>(field)]);
}

// The sort key of a day-number field in whole milliseconds; empty values come first.
int64_t SortKey(const RowValues &values, int field) {
    // Any value that is not a double, not only an empty one, gets the lowest int64 and sorts
    // before every date.
    if (const double *d = std::get_if<double>(&values[static_cast<size_t>(field)]))
        return platform::ToMilliseconds(*d);
    return std::numeric_limits<int64_t>::min();
}

// A negative field counts as unchanged, so Post treats a table with no sort or range field as one
// where the row always keeps its place.
bool SameValue(const RowValues &a, const RowValues &b, int field) {
    return field < 0 || a[static_cast<size_t>(field)] == b[static_cast<size_t>(field)];
}

} // namespace

// declaredCount_ records how many fields the program declared, so KeepFileFields can cut back to
// them before appending a load's extra fields.
DataTable::DataTable(FieldList fields) : fields_(std::move(fields)), declaredCount_(fields_.size()) {}

void DataTable::KeepFileFields(FieldList kept, std::vector<int> fileOrder) {
    // Drops the fields an earlier load kept; the declared fields keep their indexes.
    fields_.resize(declaredCount_, FieldDef{});
    for (FieldDef &f : kept)
        fields_.push_back(std::move(f));
    fileOrder_ = std::move(fileOrder);
}

int DataTable::FieldIndex(const std::string &name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Throws for an unknown name, so every named accessor fails before it reads or changes anything;
// index is filled only when given.
const FieldDef &DataTable::Def(const std::string &name, int *index) const {
    int i = FieldIndex(name);
    if (i < 0)
        throw StoreError("Field '" + name + "' not found");
    if (index)
        *index = i;
    return fields_[static_cast<size_t>(i)];
}

void DataTable::SetEntryLimit(int fieldIndex, int limit) {
    // at() throws std::out_of_range for an index outside fields_.
    fields_.at(static_cast<size_t>(fieldIndex)).entryLimit = limit;
}

const RowValues *DataTable::CurrentValues() const {
    // In Edit or Insert reads come from the buffer, so callers see pending values; in Browse from
    // the current row; otherwise null, which Read turns into an empty Value.
    if (state_ == TableState::Edit || state_ == TableState::Insert)
        return &buffer_;
    if (state_ == TableState::Browse && current_)
        return &current_->values;
    return nullptr;
}

void DataTable::RequireActive() const {
    if (state_ == TableState::Inactive)
        throw StoreError("Cannot perform this operation on a closed dataset");
}

void DataTable::RequireEditing(const std::string &field) const {
    RequireActive();
    if (state_ != TableState::Edit && state_ != TableState::Insert)
        throw StoreError("Dataset not in edit or insert mode (field '" + field + "')");
}

void DataTable::SetState(TableState state) {
    // StateChanged is announced only on a real change, so repeated calls with the same state stay
    // silent.
    if (state_ == state)
        return;
    state_ = state;
    Announce(TableEvent::StateChanged);
}

DataTable::Row *DataTable::AddRow(RowValues values) {
    // nextSeq_ only grows, so rows_ stays sorted by seq, which the binary search in RemoveRow
    // relies on.
    rows_.push_back(std::make_unique<Row>(Row{nextSeq_++, std::move(values), std::nullopt}));
    Row *row = rows_.back().get();
    byId_[row->seq] = row;
    IndexAdd(row);
    return row;
}

// ---- opening and closing

void DataTable::Open(std::vector<RowValues> rows) {
    // Close discards a pending edit and tells listeners the table went inactive; it returns at
    // once when already closed, so the rows are cleared again here.
    Close();
    rows_.clear();
    byId_.clear();
    RebuildIndexes();
    for (auto &values : rows) {
        // Each loaded row is padded or cut to the field count, so indexing any field stays within
        // the row.
        values.resize(fields_.size());
        Row *row = AddRow(std::move(values));
        // A loaded row is its own base, so Merge sees it as unchanged until it is edited.
        row->base = row->values;
    }
    deletedBases_.clear();
    changed_ = false;
    pos_ = 0;
    // With pos_ at 0 and no row to keep, the first row of the view becomes current.
    Rebuild(nullptr);
    eof_ = view_.empty();
    SetState(TableState::Browse);
    Announce(TableEvent::CurrentChanged);
    Announce(TableEvent::RowsChanged);
}

void DataTable::Close() {
    if (state_ == TableState::Inactive)
        return;
    buffer_.clear();
    modified_ = false;
    SetState(TableState::Inactive);
    view_.clear();
    rows_.clear();
    byId_.clear();
    deletedBases_.clear();
    RebuildIndexes();
    current_ = nullptr;
    beforeInsert_ = nullptr;
    eof_ = true;
    Announce(TableEvent::CurrentChanged);
    Announce(TableEvent::RowsChanged);
}

std::vector<RowValues> DataTable::PhysicalRows() const {
    std::vector<RowValues> out;
    out.reserve(rows_.size());
    for (const auto &row : rows_)
        out.push_back(row->values);
    return out;
}

int32_t DataTable::MaxInteger(int fieldIndex) const {
    // Starting at 0 means negative and non-integer values never raise the result: keys -5 and 3
    // give 3, a lone -5 gives 0.
    int32_t largest = 0;
    for (const auto &row : rows_)
        if (const int32_t *v = IntegerAt(row->values, fieldIndex))
            largest = std::max(largest, *v);
    return largest;
}

void DataTable::MarkWritten() {
    // Every row becomes its own base and the deleted bases are dropped, so a later Merge treats
    // nothing as changed here.
    for (const auto &row : rows_)
        row->base = row->values;
    deletedBases_.clear();
    changed_ = false;
}

void DataTable::RemoveRow(Row *gone) {
    // Index removal reads the row's values, so it must happen before the erase below destroys the
    // Row.
    byId_.erase(gone->seq);
    IndexRemove(gone);
    // Fast path for the usual case, the current row, avoiding a scan of the view.
    if (pos_ < view_.size() && view_[pos_] == gone)
        view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(pos_));
    else
        view_.erase(std::remove(view_.begin(), view_.end(), gone), view_.end());
    if (current_ == gone)
        current_ = nullptr;
    if (beforeInsert_ == gone)
        beforeInsert_ = nullptr;
    // rows_ is in order of addition, so the row is found by its sequence number.
    rows_.erase(std::lower_bound(rows_.begin(), rows_.end(), gone->seq,
                                 [](const std::unique_ptr<Row> &r, RowId seq) { return r->seq < seq; }));
}

void DataTable::SetRowValues(Row *row, RowValues values) {
    // The row leaves the indexes under its old keys before the values change, since IndexRemove
    // finds entries by the values it reads.
    IndexRemove(row);
    row->values = std::move(values);
    IndexAdd(row);
}

// ---- indexes

void DataTable::IndexAdd(Row *row) {
    // Only integer keys are counted; Post checks other non-empty key values by scanning every row.
    if (const int32_t *key = IntegerAt(row->values, uniqueField_))
        ++uniqueCount_[*key];
    if (const int32_t *key = IntegerAt(row->values, rangeField_)) {
        auto &bucket = rangeIndex_[*key];
        // Inserting after every lower seq keeps each bucket in physical order, so Rebuild can copy
        // a bucket straight into the view.
        auto at = std::upper_bound(bucket.begin(), bucket.end(), row->seq,
                                   [](RowId seq, const Row *r) { return seq < r->seq; });
        bucket.insert(at, row);
    }
}

void DataTable::IndexRemove(Row *row) {
    if (const int32_t *key = IntegerAt(row->values, uniqueField_)) {
        auto it = uniqueCount_.find(*key);
        // A count that reaches zero is erased, so a missing key always means no row holds it.
        if (it != uniqueCount_.end() && --it->second == 0)
            uniqueCount_.erase(it);
    }
    if (const int32_t *key = IntegerAt(row->values, rangeField_)) {
        auto it = rangeIndex_.find(*key);
        if (it != rangeIndex_.end()) {
            auto &bucket = it->second;
            // Binary search by seq in the ordered bucket; only the entry pointing at this very row
            // is erased.
            auto at = std::lower_bound(bucket.begin(), bucket.end(), row->seq,
                                       [](const Row *r, RowId seq) { return r->seq < seq; });
            if (at != bucket.end() && *at == row)
                bucket.erase(at);
            if (bucket.empty())
                rangeIndex_.erase(it);
        }
    }
}

// Needed whenever the unique or range field changes, since existing entries are keyed by the old
// field.
void DataTable::RebuildIndexes() {
    uniqueCount_.clear();
    rangeIndex_.clear();
    for (const auto &row : rows_)
        IndexAdd(row.get());
}

// ---- order and range

bool DataTable::InRange(const Row *row) const {
    // With no range field every row is in; with a range field but no key, no row is.
    if (rangeField_ < 0)
        return true;
    const int32_t *key = IntegerAt(row->values, rangeField_);
    return rangeKey_ && key && *key == *rangeKey_;
}

bool DataTable::OrderedBefore(const Row *a, const Row *b) const {
    if (sortField_ >= 0) {
        const int64_t ka = SortKey(a->values, sortField_), kb = SortKey(b->values, sortField_);
        if (ka != kb)
            return ka < kb;
    }
    // Example: two rows with the same date and seq 4 and 9 order 4 first; with no sort field only
    // seq decides.
    return a->seq < b->seq; // ties, and the physical order, follow the order of addition
}

void DataTable::Rebuild(Row *keep) {
    view_.clear();
    // No range gives every row in physical order; a range with a key copies its bucket; a range
    // without a key leaves the view empty.
    if (rangeField_ < 0) {
        for (const auto &row : rows_)
            view_.push_back(row.get());
    } else if (rangeKey_) {
        auto it = rangeIndex_.find(*rangeKey_);
        if (it != rangeIndex_.end())
            view_ = it->second;
    }
    // std::sort is not stable, but OrderedBefore never ties distinct rows, so the result is the
    // same each time.
    if (sortField_ >= 0)
        std::sort(view_.begin(), view_.end(), [this](const Row *a, const Row *b) { return OrderedBefore(a, b); });
    // The kept row keeps its place when still in the view; otherwise pos_ is clamped: pos_ 7 with
    // 5 rows becomes 4.
    auto it = keep ? std::find(view_.begin(), view_.end(), keep) : view_.end();
    if (it != view_.end()) {
        pos_ = static_cast<size_t>(it - view_.begin());
    } else if (!view_.empty()) {
        pos_ = std::min(pos_, view_.size() - 1);
    } else {
        pos_ = 0;
    }
    current_ = view_.empty() ? nullptr : view_[pos_];
}

void DataTable::SetSortField(int fieldIndex) {
    // On a closed table the field is only stored; Open's Rebuild applies it.
    sortField_ = fieldIndex;
    if (!Active())
        return;
    Rebuild(current_);
    Announce(TableEvent::RowsChanged);
}

void DataTable::SetUniqueField(int fieldIndex) {
    // The counts are rebuilt from every stored row under the new field.
    uniqueField_ = fieldIndex;
    RebuildIndexes();
}

void DataTable::SetRange(int fieldIndex, std::optional<int32_t> key) {
    if (Active())
        CheckBrowseMode();
    // Indexes are rebuilt only when the field changes; a new key alone reads from the existing
    // range index.
    if (rangeField_ != fieldIndex) {
        rangeField_ = fieldIndex;
        RebuildIndexes();
    }
    rangeKey_ = key;
    if (!Active())
        return;
    // pos_ is reset so Rebuild, with no row to keep, lands on the first row of the new range.
    pos_ = 0;
    Rebuild(nullptr);
    eof_ = view_.empty();
    Announce(TableEvent::CurrentChanged);
    Announce(TableEvent::RowsChanged);
}

// ---- navigation

void DataTable::Move(const std::function<void()> &step) {
    if (!Active())
        return; // a closed table reads as empty
    Notify(hooks.beforeChange);
    CheckBrowseMode();
    step();
    Announce(TableEvent::CurrentChanged);
}

void DataTable::First() {
    Move([this] {
        pos_ = 0;
        current_ = view_.empty() ? nullptr : view_[0];
        eof_ = view_.empty();
    });
}

void DataTable::Next() {
    Move([this] {
        // At the last row only eof_ is set: the current row and pos_ stay, and CurrentChanged is
        // still announced by Move.
        if (current_ && pos_ + 1 < view_.size()) {
            current_ = view_[++pos_];
        } else {
            eof_ = true;
        }
    });
}

bool DataTable::Eof() const {
    // Inactive or empty reads as end of data whatever eof_ holds.
    return !Active() || eof_ || view_.empty();
}

bool DataTable::IsEmpty() const {
    // A table in Insert is not empty even with no rows, because the buffer is a row.
    return !Active() || (view_.empty() && state_ != TableState::Insert);
}

int DataTable::RecordCount() const {
    return Active() ? static_cast<int>(view_.size()) : 0;
}

bool DataTable::Locate(const std::string &field, int32_t value) {
    int index = 0;
    // Unknown fields throw before any move; the first match in view order wins, and non-integer
    // values never match.
    Def(field, &index);
    return MoveTo([&] {
        for (size_t i = 0; i < view_.size(); ++i) {
            const int32_t *v = std::get_if<int32_t>(&view_[i]->values[static_cast<size_t>(index)]);
            if (v && *v == value) {
                pos_ = i;
                return true;
            }
        }
        return false;
    });
}

bool DataTable::GoToRow(RowId row) {
    // Only rows in the current view are found; a row outside the range gives false.
    return MoveTo([&] {
        auto it = std::find_if(view_.begin(), view_.end(), [row](const Row *r) { return r->seq == row; });
        if (it == view_.end())
            return false;
        pos_ = static_cast<size_t>(it - view_.begin());
        return true;
    });
}

// Posts or cancels a pending edit, then makes the row at the position `find` sets current; nothing moves when
// find gives false.
bool DataTable::MoveTo(const std::function<bool()> &find) {
    if (!Active())
        return false;
    Notify(hooks.beforeChange);
    CheckBrowseMode();
    // CheckBrowseMode has already run, so even a failed search ends a pending edit.
    if (!find())
        return false;
    current_ = view_[pos_];
    eof_ = false;
    Announce(TableEvent::CurrentChanged);
    return true;
}

// ---- rows by identity

RowId DataTable::RowAt(int index) const {
    // Out-of-range indexes and a closed table give kNoRow rather than throwing.
    if (!Active() || index < 0 || static_cast<size_t>(index) >= view_.size())
        return kNoRow;
    return view_[static_cast<size_t>(index)]->seq;
}

int DataTable::IndexOfRow(RowId row) const {
    auto it = std::find_if(view_.begin(), view_.end(), [row](const Row *r) { return r->seq == row; });
    return it == view_.end() ? -1 : static_cast<int>(it - view_.begin());
}

RowId DataTable::CurrentRow() const {
    // The row being inserted has no RowId yet, so Insert gives kNoRow.
    if (!Active() || state_ == TableState::Insert || !current_)
        return kNoRow;
    return current_->seq;
}

const RowValues &DataTable::ValuesOf(RowId row) const {
    auto it = byId_.find(row);
    if (it == byId_.end())
        throw StoreError("Row " + std::to_string(row) + " not found");
    // In Edit the current row reads from the buffer so row-by-id readers see pending values; an
    // inserted buffer has no RowId and is never returned here.
    if (state_ == TableState::Edit && it->second == current_)
        return buffer_;
    return it->second->values;
}

bool DataTable::IsNullAt(RowId row, const std::string &field) const {
    return ReadAt(row, field, [](const FieldDef &, const Value &v) { return IsNullValue(v); });
}
std::string DataTable::AsStringAt(RowId row, const std::string &field) const {
    return ReadAt(row, field, ValueAsString);
}
int32_t DataTable::AsIntegerAt(RowId row, const std::string &field) const {
    return ReadAt(row, field, ValueAsInteger);
}
bool DataTable::AsBooleanAt(RowId row, const std::string &field) const {
    return ReadAt(row, field, ValueAsBoolean);
}
platform::TDateTime DataTable::AsDateTimeAt(RowId row, const std::string &field) const {
    return ReadAt(row, field, ValueAsDateTime);
}

// ---- field access

bool DataTable::IsNull(const std::string &field) const {
    int i = 0;
    Def(field, &i);
    const RowValues *values = CurrentValues();
    // No current values, as on a closed or empty table, counts as null.
    return !values || IsNullValue((*values)[static_cast<size_t>(i)]);
}

std::string DataTable::AsString(const std::string &field) const {
    return Read(field, ValueAsString);
}
int32_t DataTable::AsInteger(const std::string &field) const {
    return Read(field, ValueAsInteger);
}
bool DataTable::AsBoolean(const std::string &field) const {
    return Read(field, ValueAsBoolean);
}
platform::TDateTime DataTable::AsDateTime(const std::string &field) const {
    return Read(field, ValueAsDateTime);
}

void DataTable::SetValue(const std::string &field, const std::function<Value(const FieldDef &)> &convert) {
    int i = 0;
    // The field lookup runs before RequireEditing, so an unknown name is reported even outside
    // edit mode.
    const FieldDef &def = Def(field, &i);
    RequireEditing(field);
    Value v = convert(def); // throws before anything changes
    buffer_[static_cast<size_t>(i)] = std::move(v);
    modified_ = true;
    // Each set marks the buffer modified, which later makes CheckBrowseMode post rather than
    // cancel.
    Announce(TableEvent::CurrentChanged);
}

void DataTable::SetString(const std::string &field, const std::string &value) {
    SetValue(field, [&](const FieldDef &d) { return ValueFromString(d, value); });
}
void DataTable::SetInteger(const std::string &field, int32_t value) {
    SetValue(field, [&](const FieldDef &d) { return ValueFromInteger(d, value); });
}
void DataTable::SetBoolean(const std::string &field, bool value) {
    SetValue(field, [&](const FieldDef &d) { return ValueFromBoolean(d, value); });
}
void DataTable::SetDateTime(const std::string &field, platform::TDateTime value) {
    SetValue(field, [&](const FieldDef &d) { return ValueFromDateTime(d, value); });
}
void DataTable::SetNull(const std::string &field) {
    SetValue(field, [](const FieldDef &) { return Value{}; });
}

// ---- editing

void DataTable::CheckBrowseMode() {
    if (state_ != TableState::Edit && state_ != TableState::Insert)
        return;
    // modified_ is set only by SetValue, so an edit or insert with nothing set is cancelled and
    // the post hooks never run for it.
    if (modified_) {
        Post();
    } else {
        Cancel();
    }
}

void DataTable::Edit() {
    RequireActive();
    if (state_ == TableState::Edit || state_ == TableState::Insert)
        return;
    // Editing an empty table starts an insert instead.
    if (IsEmpty()) {
        Insert();
        return;
    }
    Notify(hooks.beforeChange);
    // Checked after the hook; with no current row Edit does nothing.
    if (!current_)
        return;
    buffer_ = current_->values;
    modified_ = false;
    SetState(TableState::Edit);
    Notify(hooks.afterEdit);
}

void DataTable::Insert() {
    RequireActive();
    Notify(hooks.beforeChange);
    CheckBrowseMode();
    Notify(hooks.beforeInsert);
    // Remembered so Cancel can return to the row that was current before the insert.
    beforeInsert_ = current_;
    // The new row starts with an empty value in every field.
    buffer_.assign(fields_.size(), Value{});
    modified_ = false;
    SetState(TableState::Insert);
    Notify(hooks.afterInsert);
    Announce(TableEvent::CurrentChanged);
}

void DataTable::Post() {
    RequireActive();
    if (state_ != TableState::Edit && state_ != TableState::Insert)
        return;
    Notify(hooks.beforeChange);
    if (state_ != TableState::Edit && state_ != TableState::Insert)
        return;               // the tie may not touch us, but be safe
    Notify(hooks.beforePost); // a refusal leaves the row in edit with its pending values
    // Edit with no current row stores the buffer as a new row.
    const bool editing = state_ == TableState::Edit && current_;
    if (uniqueField_ >= 0) {
        const Value &key = buffer_[static_cast<size_t>(uniqueField_)];
        bool clash = false;
        // Example: editing the row with key 7 (count 1) and leaving it 7 gives 0 others, no clash;
        // changing it to 8 while another row holds 8 gives 1, a clash.
        if (const int32_t *k = std::get_if<int32_t>(&key)) {
            auto it = uniqueCount_.find(*k);
            int others = it == uniqueCount_.end() ? 0 : it->second;
            const int32_t *own = editing ? IntegerAt(current_->values, uniqueField_) : nullptr;
            if (own && *own == *k)
                --others;
            clash = others > 0;
        } else if (!IsNullValue(key)) {
            for (const auto &row : rows_)
                if (!(editing && row.get() == current_) && row->values[static_cast<size_t>(uniqueField_)] == key)
                    clash = true;
        }
        // Throwing here leaves the table in Edit or Insert with the buffer intact.
        if (clash)
            throw StoreError("Key violation.");
    }
    Row *stored = nullptr;
    bool keepsPlace = false;
    if (editing) {
        stored = current_;
        // When the sort and range values are unchanged the view order stays valid, so the row is
        // not moved.
        keepsPlace = SameValue(stored->values, buffer_, sortField_) && SameValue(stored->values, buffer_, rangeField_);
        IndexRemove(stored);
        stored->values = std::move(buffer_);
        IndexAdd(stored);
    } else {
        // A new row gets the highest seq, so among equal sort keys it goes last.
        stored = AddRow(std::move(buffer_));
    }
    buffer_.clear();
    modified_ = false;
    changed_ = true;
    if (!keepsPlace) {
        // Reposition expects the row outside the view, so an edited row is taken out first; a new
        // row never was in it.
        if (editing && pos_ < view_.size() && view_[pos_] == stored)
            view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(pos_));
        else if (editing)
            view_.erase(std::remove(view_.begin(), view_.end(), stored), view_.end());
        Reposition(stored);
    }
    eof_ = view_.empty();
    SetState(TableState::Browse);
    Announce(TableEvent::CurrentChanged);
    Announce(TableEvent::RowsChanged);
    Notify(hooks.afterStore);
}

// The row is out of the view: it goes in at its place in the active order when it belongs to the range
// and becomes current; otherwise the current row is the one at the same position, as after a rebuild.
void DataTable::Reposition(Row *row) {
    if (InRange(row)) {
        // upper_bound puts the row after every row ordered before it; distinct seq numbers make
        // that place unique.
        auto at = std::upper_bound(view_.begin(), view_.end(), row,
                                   [this](const Row *a, const Row *b) { return OrderedBefore(a, b); });
        pos_ = static_cast<size_t>(at - view_.begin());
        view_.insert(at, row);
    } else {
        // A row outside the range leaves the position clamped to the view.
        pos_ = view_.empty() ? 0 : std::min(pos_, view_.size() - 1);
    }
    current_ = view_.empty() ? nullptr : view_[pos_];
}

void DataTable::Cancel() {
    if (state_ != TableState::Edit && state_ != TableState::Insert)
        return;
    Notify(hooks.beforeChange);
    const bool wasInsert = state_ == TableState::Insert;
    buffer_.clear();
    modified_ = false;
    // Only an insert needs this: it returns to the row current before the insert, or else keeps
    // the current one; a cancelled edit never touched the stored row.
    if (wasInsert)
        Rebuild(beforeInsert_ ? beforeInsert_ : current_);
    eof_ = view_.empty();
    SetState(TableState::Browse);
    Announce(TableEvent::CurrentChanged);
}

void DataTable::Delete() {
    RequireActive();
    // Deleting during an insert just discards the pending row.
    if (state_ == TableState::Insert) {
        Cancel();
        return;
    }
    if (view_.empty() || !current_)
        throw StoreError("Cannot perform this operation on an empty dataset");
    Notify(hooks.beforeChange);
    Notify(hooks.beforeDelete);
    Row *gone = current_;
    buffer_.clear();
    modified_ = false;
    // The base is kept so a later Merge leaves this row deleted; a row inserted since has no base
    // and leaves nothing.
    if (gone->base)
        deletedBases_.push_back(std::move(*gone->base));
    RemoveRow(gone);
    // pos_ is unchanged, so the next row slides into the place; deleting the last row makes the
    // new last row current.
    pos_ = view_.empty() ? 0 : std::min(pos_, view_.size() - 1);
    current_ = view_.empty() ? nullptr : view_[pos_];
    eof_ = view_.empty();
    changed_ = true;
    SetState(TableState::Browse);
    Announce(TableEvent::CurrentChanged);
    Announce(TableEvent::RowsChanged);
    Notify(hooks.afterStore);
}

} // namespace tarvo::store
