#pragma once
// The data-access interfaces the stores call: the data-initialisation service, data sources from
// an initialisation string, sessions, commands with parameters, rowsets with accessors by
// ordinal, row changes and inserts, and the thread's error object with its records.
//
// Two providers exist: "SQLite" (an embedded database file, the default) and "PostgreSQL" (a
// server). Interface layouts are ours; they keep the member names the system code uses.
#include "platform/com/com.h"
#include "platform/com/streams.h"

#include <cstdint>
#include <string>
#include <vector>

using DBORDINAL = ULONG_PTR;
using DBCOUNTITEM = ULONG_PTR;
using DBROWCOUNT = intptr_t;
using DBROWOFFSET = intptr_t;
using DBLENGTH = ULONG_PTR;
using DBBYTEOFFSET = ULONG_PTR;
using DBREFCOUNT = ULONG;
using DB_UPARAMS = ULONG_PTR;
using HROW = ULONG_PTR;
using HACCESSOR = ULONG_PTR;
using HCHAPTER = ULONG_PTR;
using DBSTATUS = DWORD;
using DBTYPE = WORD;
using DBPART = DWORD;
using DBPARAMIO = DWORD;
using DBACCESSORFLAGS = DWORD;
using DBBINDSTATUS = DWORD;
using DBPROPID = DWORD;
using DBPROPOPTIONS = DWORD;
using DBPROPSTATUS = DWORD;

constexpr HCHAPTER DB_NULL_HCHAPTER = 0;

// Value types of a binding.
constexpr DBTYPE DBTYPE_I4 = 3;
constexpr DBTYPE DBTYPE_IUNKNOWN = 13;
constexpr DBTYPE DBTYPE_BYTES = 128;
constexpr DBTYPE DBTYPE_WSTR = 130;

constexpr DBPART DBPART_VALUE = 0x1;
constexpr DBPART DBPART_LENGTH = 0x2;
constexpr DBPART DBPART_STATUS = 0x4;

constexpr DBPARAMIO DBPARAMIO_NOTPARAM = 0;
constexpr DBPARAMIO DBPARAMIO_INPUT = 0x1;

constexpr DBACCESSORFLAGS DBACCESSOR_ROWDATA = 0x2;
constexpr DBACCESSORFLAGS DBACCESSOR_PARAMETERDATA = 0x4;

constexpr DBSTATUS DBSTATUS_S_OK = 0;
constexpr DBSTATUS DBSTATUS_S_TRUNCATED = 2;
constexpr DBSTATUS DBSTATUS_S_ISNULL = 3;
constexpr DBSTATUS DBSTATUS_E_CANTCONVERTVALUE = 1;

constexpr DBBINDSTATUS DBBINDSTATUS_OK = 0;
constexpr DBBINDSTATUS DBBINDSTATUS_BADBINDINFO = 3;

// Rowset properties.
constexpr DBPROPID DBPROP_IRowsetChange = 0xC5;
constexpr DBPROPID DBPROP_UPDATABILITY = 0x44;
constexpr LONG DBPROPVAL_UP_CHANGE = 0x1;
constexpr LONG DBPROPVAL_UP_DELETE = 0x2;
constexpr LONG DBPROPVAL_UP_INSERT = 0x4;
constexpr DBPROPOPTIONS DBPROPOPTIONS_REQUIRED = 0;
constexpr DBPROPSTATUS DBPROPSTATUS_OK = 0;

// Result codes of the data-access services.
constexpr HRESULT DB_S_ENDOFROWSET = 0x00040EC6;
constexpr HRESULT DB_S_ERRORSOCCURRED = 0x00040EDA;
constexpr HRESULT DB_E_BADACCESSORHANDLE = static_cast<HRESULT>(0x80040E00);
constexpr HRESULT DB_E_BADROWHANDLE = static_cast<HRESULT>(0x80040E04);
constexpr HRESULT DB_E_CANTCONVERTVALUE = static_cast<HRESULT>(0x80040E07);
constexpr HRESULT DB_E_NOCOMMAND = static_cast<HRESULT>(0x80040E0C);
constexpr HRESULT DB_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x80040E10);
constexpr HRESULT DB_E_ERRORSINCOMMAND = static_cast<HRESULT>(0x80040E14);
constexpr HRESULT DB_E_ERRORSOCCURRED = static_cast<HRESULT>(0x80040E21);
constexpr HRESULT DB_E_INTEGRITYVIOLATION = static_cast<HRESULT>(0x80040E2F);
constexpr HRESULT DB_E_NOTABLE = static_cast<HRESULT>(0x80040E37);
constexpr HRESULT DB_SEC_E_AUTH_FAILED = static_cast<HRESULT>(0x80040E4D);

struct DBOBJECT
{
    DWORD dwFlags = 0;
    IID iid{};
};

// One column or parameter of an accessor: where its value, length and status lie in the
// consumer's buffer. Text is fixed-width UTF-16 of cbMaxLen bytes including the terminator.
struct DBBINDING
{
    DBORDINAL iOrdinal = 0;
    DBBYTEOFFSET obValue = 0;
    DBBYTEOFFSET obLength = 0;
    DBBYTEOFFSET obStatus = 0;
    DBOBJECT* pObject = nullptr;
    DBPART dwPart = DBPART_VALUE;
    DBPARAMIO eParamIO = DBPARAMIO_NOTPARAM;
    DBLENGTH cbMaxLen = 0;
    DBTYPE wType = 0;
};

struct DBPARAMS
{
    void* pData = nullptr;
    DB_UPARAMS cParamSets = 0;
    HACCESSOR hAccessor = 0;
};

struct DBPROP
{
    DBPROPID dwPropertyID = 0;
    DBPROPOPTIONS dwOptions = DBPROPOPTIONS_REQUIRED;
    DBPROPSTATUS dwStatus = DBPROPSTATUS_OK;
    VARIANT vValue{};
};

struct DBPROPSET
{
    DBPROP* rgProperties = nullptr;
    ULONG cProperties = 0;
    GUID guidPropertySet{};
};

extern const GUID DBPROPSET_ROWSET;
extern const GUID DBGUID_DEFAULT;
// The data-initialisation service.
extern const CLSID CLSID_MSDAINITIALIZE;

extern const IID IID_IDataInitialize;
extern const IID IID_IDBInitialize;
extern const IID IID_IDBCreateSession;
extern const IID IID_IOpenRowset;
extern const IID IID_IDBCreateCommand;
extern const IID IID_ICommand;
extern const IID IID_ICommandText;
extern const IID IID_ICommandProperties;
extern const IID IID_IAccessor;
extern const IID IID_IRowset;
extern const IID IID_IRowsetChange;
extern const IID IID_IErrorInfo;
extern const IID IID_IErrorRecords;

struct IDataInitialize : IUnknown
{
    // A data source for the initialisation string, not yet initialised.
    virtual HRESULT GetDataSource(IUnknown* outer, DWORD context, LPCOLESTR initString, REFIID iid,
                                  IUnknown** dataSource) = 0;

protected:
    ~IDataInitialize() = default;
};

struct IDBInitialize : IUnknown
{
    // Opens the database file or connects to the server.
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Uninitialize() = 0;

protected:
    ~IDBInitialize() = default;
};

struct IDBCreateSession : IUnknown
{
    virtual HRESULT CreateSession(IUnknown* outer, REFIID iid, IUnknown** session) = 0;

protected:
    ~IDBCreateSession() = default;
};

// Tables are opened through commands here; OpenRowset is not offered.
struct IOpenRowset : IUnknown
{
    virtual HRESULT OpenRowset(IUnknown* outer, LPCOLESTR table, REFIID iid, IUnknown** rowset) = 0;

protected:
    ~IOpenRowset() = default;
};

struct IDBCreateCommand : IUnknown
{
    virtual HRESULT CreateCommand(IUnknown* outer, REFIID iid, IUnknown** command) = 0;

protected:
    ~IDBCreateCommand() = default;
};

struct ICommand : IUnknown
{
    // Runs the command text with the parameters; with a null rowset pointer (or IID_NULL) no
    // rowset is made. Placeholders are "?", numbered from 1 in text order.
    virtual HRESULT Execute(IUnknown* outer, REFIID iid, DBPARAMS* params, DBROWCOUNT* affected,
                            IUnknown** rowset) = 0;

protected:
    ~ICommand() = default;
};

struct ICommandText : ICommand
{
    virtual HRESULT SetCommandText(const GUID& dialect, LPCOLESTR text) = 0;

protected:
    ~ICommandText() = default;
};

struct ICommandProperties : IUnknown
{
    virtual HRESULT SetProperties(ULONG count, DBPROPSET sets[]) = 0;

protected:
    ~ICommandProperties() = default;
};

struct IAccessor : IUnknown
{
    virtual HRESULT CreateAccessor(DBACCESSORFLAGS flags, DBCOUNTITEM count, const DBBINDING bindings[],
                                   DBLENGTH rowSize, HACCESSOR* accessor, DBBINDSTATUS status[]) = 0;
    virtual HRESULT ReleaseAccessor(HACCESSOR accessor, DBREFCOUNT* refCount) = 0;

protected:
    ~IAccessor() = default;
};

struct IRowset : IUnknown
{
    // Fetches up to count rows from the cursor into the caller's array (*rows must point to
    // room for count handles); DB_S_ENDOFROWSET when fewer were left.
    virtual HRESULT GetNextRows(HCHAPTER chapter, DBROWOFFSET offset, DBROWCOUNT count, DBCOUNTITEM* obtained,
                                HROW** rows) = 0;
    // Stream objects handed out here belong to the caller, who releases them.
    virtual HRESULT GetData(HROW row, HACCESSOR accessor, void* data) = 0;
    virtual HRESULT ReleaseRows(DBCOUNTITEM count, const HROW rows[], void* options, DBREFCOUNT* refCounts,
                                DBSTATUS* status) = 0;
    virtual HRESULT RestartPosition(HCHAPTER chapter) = 0;

protected:
    ~IRowset() = default;
};

// Only on rowsets of "SELECT * FROM <table> [WHERE ...]" opened with DBPROP_IRowsetChange. Each
// change is one parameterised statement and ends the operation's transaction.
struct IRowsetChange : IUnknown
{
    virtual HRESULT DeleteRows(HCHAPTER chapter, DBCOUNTITEM count, const HROW rows[], DBSTATUS status[]) = 0;
    virtual HRESULT SetData(HROW row, HACCESSOR accessor, void* data) = 0;
    virtual HRESULT InsertRow(HCHAPTER chapter, HACCESSOR accessor, void* data, HROW* row) = 0;

protected:
    ~IRowsetChange() = default;
};

struct IErrorInfo : IUnknown
{
    virtual HRESULT GetGUID(GUID* guid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

struct IErrorRecords : IUnknown
{
    virtual HRESULT GetRecordCount(ULONG* count) = 0;
    virtual HRESULT GetErrorInfo(ULONG record, LCID locale, IErrorInfo** info) = 0;

protected:
    ~IErrorRecords() = default;
};

// The calling thread's error object: GetErrorInfo hands it over and clears it (S_FALSE and null
// when there is none); SetErrorInfo replaces it.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);

namespace oledb {

// A thread error object with these records (source, description), for tests and for the
// callers that report errors of their own in the same form.
struct ErrorRecordText
{
    std::u16string source;
    std::u16string description;
};
CComPtr<IErrorInfo> MakeErrorObject(const std::vector<ErrorRecordText>& records);

// Runs a script of several statements without parameters (table creation by an administrator
// or a test); the data source must be initialised.
HRESULT ExecuteScript(IUnknown* dataSource, const char* utf8Script);

}  // namespace oledb
