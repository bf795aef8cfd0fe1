/*
 * Turns the source text of a layout or skin into the bytes the program loads, and checks them
 * before handing them out. The text is parsed into an object, stored to memory, loaded by the same
 * reader the program uses and stored again; both byte runs must match. Mistakes in the source
 * surface as SourceError from the parser, a failed read-back as std::runtime_error.
 */
#include "tools/vicompile/source.h"

#include "platform/mfc/file.h"

#include <functional>

namespace vic {

namespace {
std::vector<BYTE> StoreBytes(const std::function<void(CArchive&)>& store)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        store(ar);
        // Flushes what the archive still buffers into the file; GetBytes below would otherwise
        // miss the tail.
        ar.Close();
    }
    return file.GetBytes();
}

std::string Describe(const CException& e)
{
    CString message;
    e.GetErrorMessage(message);
    return message.ToUtf8();
}
}  // namespace

std::vector<BYTE> CompileLayout(const std::string& text)
{
    LayoutDocument doc;
    ParseLayout(text, doc);
    std::vector<BYTE> bytes = StoreBytes([&](CArchive& ar) { doc.Store(ar); });

    // read it back the way the program will
    LayoutDocument back;
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    LayoutStop stop;
    try {
        stop = LoadLayoutDocument(ar, back);
    } catch (const CException& e) {
        throw std::runtime_error("the layout reader fails on the result: " + Describe(e));
    }
    if (stop != LayoutStop::EndRecord)
        throw std::runtime_error("the layout reader stops before the end record, after " + std::to_string(back.records.size()) +
                                 " records");
    // The reader stops at the end record by itself, so surplus bytes would go unnoticed without
    // this check.
    if (!ar.IsBufferEmpty()) throw std::runtime_error("the layout reader leaves bytes after the end record");
    if (back.records.size() != doc.records.size()) throw std::runtime_error("the layout reader sees another number of records");
    // An equal record count says nothing about the fields. Storing the loaded copy again exposes
    // any value the reader dropped or changed.
    if (StoreBytes([&](CArchive& a) { back.Store(a); }) != bytes)
        throw std::runtime_error("the records read back differ from the ones written");
    return bytes;
}

std::vector<BYTE> CompileSkin(const std::string& text)
{
    CVISkin skin;
    ParseSkin(text, skin);
    std::vector<BYTE> bytes = StoreBytes([&](CArchive& ar) { skin.Serialize(ar); });

    CVISkin back;
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    try {
        back.Serialize(ar);
    } catch (const CException& e) {
        throw std::runtime_error("the skin reader fails on the result: " + Describe(e));
    }
    if (!ar.IsBufferEmpty()) throw std::runtime_error("the skin reader leaves bytes at the end");
    if (back.GetStatusStyleCount() != skin.GetStatusStyleCount()) throw std::runtime_error("the skin reader sees another number of lamps");
    if (StoreBytes([&](CArchive& a) { back.Serialize(a); }) != bytes)
        throw std::runtime_error("the skin read back differs from the one written");
    return bytes;
}

}  // namespace vic
