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
#include "platform/DateTime.h"
#include "store/Field.h"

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

class Table {
public:
    virtual ~Table() = default;

    virtual const FieldList &Fields() const = 0;
    virtual TableState State() const = 0;
    virtual bool Active() const = 0;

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

    // Every change between browse and edit/insert is reported here (the schedule monitor listens).
    std::function<void(TableState)> OnStateChange;
};

} // namespace tarvo::store
