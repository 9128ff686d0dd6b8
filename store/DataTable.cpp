#include "store/DataTable.h"

#include "store/FieldConversion.h"

#include <algorithm>
#include <limits>

namespace tarvo::store {

DataTable::DataTable(FieldList fields) : fields_(std::move(fields)), declaredCount_(fields_.size()) {}

void DataTable::KeepFileFields(FieldList kept, std::vector<int> fileOrder) {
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

const FieldDef &DataTable::Def(const std::string &name, int *index) const {
    int i = FieldIndex(name);
    if (i < 0)
        throw StoreError("Field '" + name + "' not found");
    if (index)
        *index = i;
    return fields_[static_cast<size_t>(i)];
}

void DataTable::SetEntryLimit(int fieldIndex, int limit) {
    fields_.at(static_cast<size_t>(fieldIndex)).entryLimit = limit;
}

const RowValues *DataTable::CurrentValues() const {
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
    if (state_ == state)
        return;
    state_ = state;
    Announce(TableEvent::StateChanged);
}

DataTable::Row *DataTable::AddRow(RowValues values) {
    rows_.push_back(std::make_unique<Row>(Row{nextSeq_++, std::move(values)}));
    Row *row = rows_.back().get();
    byId_[row->seq] = row;
    return row;
}

// ---- opening and closing

void DataTable::Open(std::vector<RowValues> rows) {
    Close();
    rows_.clear();
    byId_.clear();
    for (auto &values : rows) {
        values.resize(fields_.size());
        AddRow(std::move(values));
    }
    changed_ = false;
    pos_ = 0;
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
    current_ = nullptr;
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

// ---- order and range

void DataTable::Rebuild(Row *keep) {
    view_.clear();
    for (const auto &row : rows_) {
        if (rangeField_ >= 0) {
            const Value &v = row->values[static_cast<size_t>(rangeField_)];
            const int32_t *id = std::get_if<int32_t>(&v);
            if (!rangeKey_ || !id || *id != *rangeKey_)
                continue;
        }
        view_.push_back(row.get());
    }
    if (sortField_ >= 0) {
        auto key = [this](const Row *r) {
            const Value &v = r->values[static_cast<size_t>(sortField_)];
            if (const double *d = std::get_if<double>(&v))
                return platform::ToMilliseconds(*d);
            return std::numeric_limits<int64_t>::min(); // empty values come first
        };
        std::stable_sort(view_.begin(), view_.end(), [&](const Row *a, const Row *b) { return key(a) < key(b); });
    }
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
    sortField_ = fieldIndex;
    if (!Active())
        return;
    Rebuild(current_);
    Announce(TableEvent::RowsChanged);
}

void DataTable::SetUniqueField(int fieldIndex) {
    uniqueField_ = fieldIndex;
}

void DataTable::SetRange(int fieldIndex, std::optional<int32_t> key) {
    if (Active())
        CheckBrowseMode();
    rangeField_ = fieldIndex;
    rangeKey_ = key;
    if (!Active())
        return;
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
        if (current_ && pos_ + 1 < view_.size()) {
            current_ = view_[++pos_];
        } else {
            eof_ = true;
        }
    });
}

bool DataTable::Eof() const {
    return !Active() || eof_ || view_.empty();
}

bool DataTable::IsEmpty() const {
    return !Active() || (view_.empty() && state_ != TableState::Insert);
}

int DataTable::RecordCount() const {
    return Active() ? static_cast<int>(view_.size()) : 0;
}

bool DataTable::Locate(const std::string &field, int32_t value) {
    int index = 0;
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
    if (!find())
        return false;
    current_ = view_[pos_];
    eof_ = false;
    Announce(TableEvent::CurrentChanged);
    return true;
}

// ---- rows by identity

RowId DataTable::RowAt(int index) const {
    if (!Active() || index < 0 || static_cast<size_t>(index) >= view_.size())
        return kNoRow;
    return view_[static_cast<size_t>(index)]->seq;
}

int DataTable::IndexOfRow(RowId row) const {
    auto it = std::find_if(view_.begin(), view_.end(), [row](const Row *r) { return r->seq == row; });
    return it == view_.end() ? -1 : static_cast<int>(it - view_.begin());
}

RowId DataTable::CurrentRow() const {
    if (!Active() || state_ == TableState::Insert || !current_)
        return kNoRow;
    return current_->seq;
}

const RowValues &DataTable::ValuesOf(RowId row) const {
    auto it = byId_.find(row);
    if (it == byId_.end())
        throw StoreError("Row " + std::to_string(row) + " not found");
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
    const FieldDef &def = Def(field, &i);
    RequireEditing(field);
    Value v = convert(def); // throws before anything changes
    buffer_[static_cast<size_t>(i)] = std::move(v);
    modified_ = true;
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
    if (IsEmpty()) {
        Insert();
        return;
    }
    Notify(hooks.beforeChange);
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
    beforeInsert_ = current_;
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
        return; // the tie may not touch us, but be safe
    if (uniqueField_ >= 0) {
        const Value &key = buffer_[static_cast<size_t>(uniqueField_)];
        if (!IsNullValue(key)) {
            for (const auto &row : rows_) {
                if (state_ == TableState::Edit && row.get() == current_)
                    continue;
                if (row->values[static_cast<size_t>(uniqueField_)] == key)
                    throw StoreError("Key violation.");
            }
        }
    }
    Row *stored = nullptr;
    if (state_ == TableState::Edit && current_) {
        current_->values = std::move(buffer_);
        stored = current_;
    } else {
        stored = AddRow(std::move(buffer_));
    }
    buffer_.clear();
    modified_ = false;
    changed_ = true;
    Rebuild(stored);
    eof_ = view_.empty();
    SetState(TableState::Browse);
    Announce(TableEvent::CurrentChanged);
    Announce(TableEvent::RowsChanged);
    Notify(hooks.afterStore);
}

void DataTable::Cancel() {
    if (state_ != TableState::Edit && state_ != TableState::Insert)
        return;
    Notify(hooks.beforeChange);
    const bool wasInsert = state_ == TableState::Insert;
    buffer_.clear();
    modified_ = false;
    if (wasInsert)
        Rebuild(beforeInsert_ ? beforeInsert_ : current_);
    eof_ = view_.empty();
    SetState(TableState::Browse);
    Announce(TableEvent::CurrentChanged);
}

void DataTable::Delete() {
    RequireActive();
    if (state_ == TableState::Insert) {
        Cancel();
        return;
    }
    if (view_.empty() || !current_)
        throw StoreError("Cannot perform this operation on an empty dataset");
    Notify(hooks.beforeChange);
    Row *gone = current_;
    buffer_.clear();
    modified_ = false;
    byId_.erase(gone->seq);
    rows_.erase(std::find_if(rows_.begin(), rows_.end(), [gone](const auto &r) { return r.get() == gone; }));
    current_ = nullptr;
    Rebuild(nullptr);
    eof_ = view_.empty();
    changed_ = true;
    SetState(TableState::Browse);
    Announce(TableEvent::CurrentChanged);
    Announce(TableEvent::RowsChanged);
    Notify(hooks.afterStore);
}

} // namespace tarvo::store
