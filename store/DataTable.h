#pragma once
// The in-memory table behind the Table contract: rows in the order they were added (the physical order), an
// active order (physical, or by one day-number field with ties in physical order), an optional range on one
// integer field (the detail link), an optional unique integer field, and the edit buffer of the current row.
//
// The job store attaches its rules through Hooks: the settings tie runs before every post, cancel, edit,
// insert and move; new-row defaults run after an insert or edit starts; stored changes are written after every
// post or delete. Everything else that follows the table (the detail link, the monitor, grids) listens.
//
// Costs: moving, reading and posting an edit that keeps the row's place cost the same whatever the number of
// rows; the unique key is checked through a count per key, and a range is read from an index per key, so a
// pass that posts every row, or moves the master over every row, grows linearly with the rows.
#include "store/Table.h"
#include "store/Value.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace tarvo::store {

using RowValues = std::vector<Value>;

class DataTable final : public Table {
public:
    struct Hooks {
        std::function<void()> beforeChange; // about to post, cancel, edit, insert, delete or move
        std::function<void()> beforePost;   // the pending row is about to be stored; throwing refuses the post
        std::function<void()> beforeInsert; // dsListaTrabalhosBeforeInsert
        std::function<void()> afterInsert;  // new-row defaults
        std::function<void()> afterEdit;    // dsConfigAfterEdit
        std::function<void()> beforeDelete; // the current row is about to be deleted
        std::function<void()> afterStore;   // a post or delete changed the stored rows (after the notices)
    };
    Hooks hooks;

    explicit DataTable(FieldList fields);

    // Table contract.
    const FieldList &Fields() const override { return fields_; }
    TableState State() const override { return state_; }
    bool Active() const override { return state_ != TableState::Inactive; }
    void First() override;
    void Next() override;
    bool Eof() const override;
    bool IsEmpty() const override;
    int RecordCount() const override;
    bool Locate(const std::string &field, int32_t value) override;
    bool IsNull(const std::string &field) const override;
    std::string AsString(const std::string &field) const override;
    int32_t AsInteger(const std::string &field) const override;
    bool AsBoolean(const std::string &field) const override;
    platform::TDateTime AsDateTime(const std::string &field) const override;
    void SetString(const std::string &field, const std::string &value) override;
    void SetInteger(const std::string &field, int32_t value) override;
    void SetBoolean(const std::string &field, bool value) override;
    void SetDateTime(const std::string &field, platform::TDateTime value) override;
    void SetNull(const std::string &field) override;
    void Edit() override;
    void Insert() override;
    void Post() override;
    void Cancel() override;
    void Delete() override;
    RowId RowAt(int index) const override;
    int IndexOfRow(RowId row) const override;
    RowId CurrentRow() const override;
    bool GoToRow(RowId row) override;
    bool IsNullAt(RowId row, const std::string &field) const override;
    std::string AsStringAt(RowId row, const std::string &field) const override;
    int32_t AsIntegerAt(RowId row, const std::string &field) const override;
    bool AsBooleanAt(RowId row, const std::string &field) const override;
    platform::TDateTime AsDateTimeAt(RowId row, const std::string &field) const override;

    // Store side.
    int FieldIndex(const std::string &name) const; // -1 when the table has no such field
    void SetEntryLimit(int fieldIndex, int limit);
    void Open(std::vector<RowValues> rows);   // loaded rows, in physical order; the table is unchanged
    void Close();                             // discards a pending edit
    void EndNotices() { ForgetListeners(); }  // the owner is ending: nobody is told of the last changes
    void CheckBrowseMode();                   // posts a pending edit that changed something, else cancels it
    bool Changed() const { return changed_; } // a post or delete since Open or MarkWritten
    // What is stored is now what the file holds: every row becomes its own base (below).
    void MarkWritten();
    std::vector<RowValues> PhysicalRows() const; // every stored row, whatever the order and range
    // The largest value of an integer field over every stored row, an empty value counting as 0; 0 when none.
    int32_t MaxInteger(int fieldIndex) const;

    // The fields of the loaded file that the program does not use (kept after the declared fields, so that the
    // declared ones keep their indexes) and the order of all fields in the file, as table indexes; empty: the
    // table's own order. Replaces what an earlier load kept. For a closed table.
    void KeepFileFields(FieldList kept, std::vector<int> fileOrder);
    const std::vector<int> &FileOrder() const { return fileOrder_; }

    // Merging with the file as another process left it. Every row remembers its base, the values it had when
    // it was last read from or written to the file; a row inserted since has none, and a deleted row leaves its
    // base behind. Merge takes the file's current rows and applies onto them what this table changed since:
    //   - a row of the file is matched to a row of ours by its base: by the unique field when the table has one,
    //     as the one row of a single-row table, otherwise by equal values;
    //   - a matched row takes the file's values, except the fields this table changed (value differs from its
    //     base), which keep ours: for the same field changed on both sides this table wins, field by field;
    //   - a row of the file matching a base we deleted stays deleted; a row of the file that matches nothing is
    //     another process's new row and is added at the end;
    //   - a row of ours whose base is no longer in the file was deleted elsewhere and goes (a pending edit of it
    //     is cancelled); a row inserted here stays, and when its unique key is taken meanwhile it gets the
    //     largest key plus one (listed in the result);
    //   - a pending edit follows the fields that it did not touch.
    // The matched rows' bases become the file's values, so what is still ours stays pending (Changed()) until
    // written. Rows keep their identity (RowId) and the current row stays current.
    struct Renumbered {
        int32_t from = 0;
        int32_t to = 0;
    };
    struct MergeResult {
        bool rowsChanged = false;
        std::vector<Renumbered> renumbered;
    };
    MergeResult Merge(std::vector<RowValues> fileRows, bool singleRow);
    // A row inserted here (not yet in the file) whose `field` holds `from` takes `to` (the detail of a
    // renumbered master).
    void RenumberInserted(int fieldIndex, int32_t from, int32_t to);

    void SetSortField(int fieldIndex); // -1: physical order
    void SetUniqueField(int fieldIndex);
    int UniqueField() const { return uniqueField_; }
    // Range on an integer field: only rows whose value equals key (no row when key is empty). Goes to the first
    // row of the new range.
    void SetRange(int fieldIndex, std::optional<int32_t> key);
    std::optional<int32_t> RangeKey() const { return rangeKey_; }

private:
    struct Row {
        RowId seq;
        RowValues values;
        std::optional<RowValues> base; // as last read from or written to the file; none: inserted since
    };
    Row *MatchBase(const RowValues &fileRow, bool singleRow, const std::vector<bool> &taken) const;
    void RemoveRow(Row *gone);
    void SetRowValues(Row *row, RowValues values);

    const FieldDef &Def(const std::string &name, int *index = nullptr) const;
    const RowValues *CurrentValues() const;
    const RowValues &ValuesOf(RowId row) const;
    template <typename Convert> auto ReadAt(RowId row, const std::string &field, Convert convert) const {
        int i = 0;
        const FieldDef &def = Def(field, &i);
        return convert(def, ValuesOf(row)[static_cast<size_t>(i)]);
    }
    Row *AddRow(RowValues values);
    void RequireActive() const;
    void RequireEditing(const std::string &field) const;
    template <typename Convert> auto Read(const std::string &field, Convert convert) const {
        int i = 0;
        const FieldDef &def = Def(field, &i);
        const RowValues *values = CurrentValues();
        return convert(def, values ? (*values)[static_cast<size_t>(i)] : Value{});
    }
    void SetValue(const std::string &field, const std::function<Value(const FieldDef &)> &convert);
    void Move(const std::function<void()> &step);
    void Rebuild(Row *keep);
    // Keeps the indexes of the unique key and of the range field in step with a row's stored values.
    void IndexAdd(Row *row);
    void IndexRemove(Row *row);
    void RebuildIndexes();
    bool InRange(const Row *row) const;
    bool OrderedBefore(const Row *a, const Row *b) const; // the active order: sort key, then physical order
    // Puts a row whose sort key or range membership changed at its place in the view and makes it current.
    void Reposition(Row *row);
    void SetState(TableState state);
    bool MoveTo(const std::function<bool()> &find);
    void Notify(const std::function<void()> &hook) const {
        if (hook)
            hook();
    }

    FieldList fields_;
    size_t declaredCount_ = 0;
    std::vector<int> fileOrder_;
    std::vector<RowValues> deletedBases_; // the bases of rows deleted here since the last read or write
    TableState state_ = TableState::Inactive;
    std::vector<std::unique_ptr<Row>> rows_; // physical order
    std::unordered_map<RowId, Row *> byId_;
    std::vector<Row *> view_; // active order within the range
    Row *current_ = nullptr;
    size_t pos_ = 0;
    bool eof_ = true;
    RowValues buffer_;
    bool modified_ = false;
    bool changed_ = false;
    Row *beforeInsert_ = nullptr;
    uint64_t nextSeq_ = 1;
    int sortField_ = -1;
    int uniqueField_ = -1;
    int rangeField_ = -1;
    std::optional<int32_t> rangeKey_;
    std::unordered_map<int32_t, int> uniqueCount_;               // rows per unique key value
    std::unordered_map<int32_t, std::vector<Row *>> rangeIndex_; // rows per range key, in physical order
};

} // namespace tarvo::store
