#pragma once
// What the two providers have in common below the interfaces: values, fetched rows, errors and
// one connection per data source.
#include "platform/oledb/oledb.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oledb {

struct Value
{
    enum Kind { Null, Int, Real, Text, Blob } kind = Null;
    int64_t i = 0;
    double d = 0;
    std::u16string text;
    // shared: a fetched blob goes to the consumer's stream and to a changed row without copies
    std::shared_ptr<const std::vector<uint8_t>> blob;

    const std::vector<uint8_t>& Bytes() const
    {
        static const std::vector<uint8_t> none;
        return blob ? *blob : none;
    }

    static Value MakeInt(int64_t v)
    {
        Value x;
        x.kind = Int;
        x.i = v;
        return x;
    }
    static Value MakeText(std::u16string v)
    {
        Value x;
        x.kind = Text;
        x.text = std::move(v);
        return x;
    }
    static Value MakeBlob(std::vector<uint8_t> v)
    {
        Value x;
        x.kind = Blob;
        x.blob = std::make_shared<const std::vector<uint8_t>>(std::move(v));
        return x;
    }
};

struct ResultSet
{
    std::vector<std::u16string> columns;
    std::vector<std::vector<Value>> rows;
};

// A failure: its code and the records the thread's error object gets.
struct Failure
{
    HRESULT hr = E_FAIL;
    std::vector<ErrorRecordText> records;
};

// Sets the thread's error object from the failure and gives its code.
HRESULT Fail(const Failure& f);
HRESULT Fail(HRESULT hr, const std::u16string& description);

// The initialisation string as keys (lower case, trimmed) and values, in order.
using InitEntries = std::vector<std::pair<std::u16string, std::u16string>>;
bool ParseInitString(std::u16string_view text, InitEntries& out, std::u16string& error);

class Connection
{
public:
    virtual ~Connection() = default;
    virtual std::optional<Failure> Open() = 0;
    // Placeholders "?" in the text, already checked to be one statement's worth.
    virtual std::optional<Failure> Run(const std::u16string& sql, const std::vector<Value>& params,
                                       ResultSet* result, int64_t* affected) = 0;
    virtual std::optional<Failure> Begin(bool write) = 0;
    virtual std::optional<Failure> Commit() = 0;
    virtual void Rollback() = 0;
    virtual std::optional<Failure> RunScript(const std::string& utf8) = 0;

    // Row identity of an updatable rowset: the select that fetches it as an extra first column,
    // and the condition that finds the row again.
    virtual std::u16string IdentitySelect(const std::u16string& table, const std::u16string& where) = 0;
    virtual std::u16string IdentityCondition() = 0;
    // Appended to an INSERT so that it gives the new row's identity; empty when the provider
    // reads it otherwise.
    virtual std::u16string InsertReturning() = 0;
    virtual std::optional<Value> LastInsertIdentity() = 0;

    // Whether an operation's transaction is open on this connection.
    bool inTransaction = false;
};

std::unique_ptr<Connection> MakeSqliteConnection(const InitEntries& entries, Failure& failure);
std::unique_ptr<Connection> MakePostgresConnection(const InitEntries& entries, Failure& failure);

// A quoted identifier.
std::u16string QuoteIdentifier(const std::u16string& name);

}  // namespace oledb
