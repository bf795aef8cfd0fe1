#pragma once
// A framework file over a stream, so that archives read and write storage streams.
#include "platform/com/streams.h"
#include "platform/mfc/file.h"

class COleStreamFile : public CFile
{
    DECLARE_DYNAMIC(COleStreamFile)

public:
    // Takes a reference on the stream when given one.
    explicit COleStreamFile(IStream* stream = nullptr);
    ~COleStreamFile() override;

    void Attach(IStream* stream);  // takes over the caller's reference
    IStream* Detach();             // hands the reference back
    IStream* GetStream() const { return m_stream; }

    // Failures throw CFileException with the stream's result code as the system error.
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG newLength) override;
    ULONGLONG GetPosition() const override;
    void Flush() override;
    void Close() override;
    void Abort() override;

private:
    [[noreturn]] void Throw(HRESULT hr) const;
    IStream* m_stream = nullptr;
};
