#pragma once
// An in-memory table with a current row, editing states (browse, edit, insert) and the conversions the
// program relies on. Text values are UTF-8 in memory; entry limits count characters.
//
// Contract used by every subsystem:
//   - navigation: First, Next, Eof, IsEmpty, RecordCount, Locate; rows are visited in the active order and
//     within the active range (the file-entry table shows only the current job's entries);
//   - field access on the current row by name: As*/Set*; reading an empty field gives 0, false, "" or the
//     day number 0; Set* on a browse table throws (call Edit first);
//   - Edit/Insert/Post/Cancel/Delete; Edit on an empty table starts an Insert;
//   - a value that does not convert (a text that is not a number into an integer field, a text that is not a
//     time into a time field) throws ConversionError; the field keeps its earlier value and the row stays in
//     edit mode;
//   - moving (First, Next, Locate) first posts the table's own pending edit when it changed a field, else
//     cancels it; Post in browse state does nothing; Delete in insert state cancels the insert;
//   - an empty text written into a field makes it empty (null); a text field keeps at most its entry limit;
//   - a text field read as boolean is true when its first character is T, t, Y or y; an integer field read as
//     text gives its digits; a time field read as a date-time gives the fraction of a day;
//   - a closed table (its file could not be read) reads as empty and throws StoreError on Edit/Insert/Delete.
//
// Contract for grids and other views that show many rows:
//   - every stored row has a RowId that stays the same while the row lives, whatever the order or the range
//     does to it (a reschedule re-orders the job table; a grid keeps its selection with GoToRow(CurrentRow()
//     taken before)); ids are never reused, and reopening the table gives its rows new ids;
//   - RowAt/IndexOfRow map between ids and positions in the active order within the active range;
//     RecordCount is the number of positions;
//   - *At reads any visible or hidden row by id without moving the current row and without any notice; the
//     row being edited reads its pending values (as the current-row reads do); an unknown id throws
//     StoreError; a row being inserted has no id until it is posted (CurrentRow gives kNoRow meanwhile);
//   - GoToRow makes a visible row current like Locate (a pending edit is posted or cancelled first); false and
//     the current row unchanged when the row is gone or outside the range;
//   - Listen subscribes a listener to the table's notices for as long as the returned Subscription lives
//     (see store/Listeners.h for re-entrancy). Notices come after the change is complete:
//       StateChanged   the state changed (State() gives it);
//       RowsChanged    rows were stored, deleted, loaded or dropped, or the order or range changed: positions
//                      and the row count may have changed, ids of surviving rows did not;
//       CurrentChanged the current row moved, or a value of its edit buffer changed.
//     A post gives StateChanged, CurrentChanged, RowsChanged in that order; the write of the data file comes
//     after all three, so listeners see the change even when the write then fails.
#include "platform/DateTime.h"
#include "store/Field.h"
#include "store/Listeners.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace tarvo::store {

enum class TableState { Inactive, Browse, Edit, Insert };

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class ConversionError : public StoreError {
public:
    using StoreError::StoreError;
};

// Identity of a stored row; kNoRow is no row.
using RowId = uint64_t;
inline constexpr RowId kNoRow = 0;

enum class TableEvent { StateChanged, RowsChanged, CurrentChanged };

class Table;
using TableListener = std::function<void(Table &, TableEvent)>;

class Table {
public:
    Table() = default;
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    virtual ~Table() = default;

    virtual const FieldList &Fields() const = 0;
    virtual TableState State() const = 0;
    virtual bool Active() const = 0;
    // A change of the current row is pending (edit or insert state).
    bool Editing() const { return State() == TableState::Edit || State() == TableState::Insert; }
    // There is a row to work on: a stored one, or one being inserted into an empty table.
    bool HasRow() const { return !IsEmpty() || State() == TableState::Insert; }

    // Navigation.
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual int RecordCount() const = 0;
    // Makes the first row whose integer field equals value current; false (current row unchanged) if none.
    virtual bool Locate(const std::string &field, int32_t value) = 0;

    // Field access on the current row.
    virtual bool IsNull(const std::string &field) const = 0;
    virtual std::string AsString(const std::string &field) const = 0;
    virtual int32_t AsInteger(const std::string &field) const = 0;
    virtual bool AsBoolean(const std::string &field) const = 0;
    virtual platform::TDateTime AsDateTime(const std::string &field) const = 0;

    virtual void SetString(const std::string &field, const std::string &value) = 0;
    virtual void SetInteger(const std::string &field, int32_t value) = 0;
    virtual void SetBoolean(const std::string &field, bool value) = 0;
    virtual void SetDateTime(const std::string &field, platform::TDateTime value) = 0;
    virtual void SetNull(const std::string &field) = 0;

    // Editing.
    virtual void Edit() = 0;
    virtual void Insert() = 0;
    virtual void Post() = 0;
    virtual void Cancel() = 0;
    virtual void Delete() = 0;

    // Rows by identity (grids).
    virtual RowId RowAt(int index) const = 0;    // kNoRow outside 0 .. RecordCount()-1
    virtual int IndexOfRow(RowId row) const = 0; // -1 when the row is gone or outside the range
    virtual RowId CurrentRow() const = 0;        // kNoRow when there is none or a row is being inserted
    virtual bool GoToRow(RowId row) = 0;
    virtual bool IsNullAt(RowId row, const std::string &field) const = 0;
    virtual std::string AsStringAt(RowId row, const std::string &field) const = 0;
    virtual int32_t AsIntegerAt(RowId row, const std::string &field) const = 0;
    virtual bool AsBooleanAt(RowId row, const std::string &field) const = 0;
    virtual platform::TDateTime AsDateTimeAt(RowId row, const std::string &field) const = 0;

    // Change notices, for as long as the subscription lives.
    [[nodiscard]] Subscription Listen(TableListener listener) { return listeners_.Add(std::move(listener)); }

protected:
    void Announce(TableEvent event) { listeners_.Notify(*this, event); }
    void ForgetListeners() { listeners_.Clear(); }

private:
    ListenerList<Table &, TableEvent> listeners_;
};

} // namespace tarvo::store
