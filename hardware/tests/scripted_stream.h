#pragma once
// A stream double that plays a script: each step is the bytes the code under test must write
// next and the reply that becomes readable once they have been written. Reads past the
// available input fail the way a real read time-out does.
#include "hardware/streamio.h"

#include <deque>
#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

class ScriptedStream : public CStreamIO
{
public:
    struct Step
    {
        Bytes expect;
        Bytes reply;
    };

    // Adds a step; an empty expectation makes its reply readable at once.
    ScriptedStream& Then(Bytes expect, Bytes reply = {});
    // Makes bytes readable without a preceding write.
    ScriptedStream& Feed(Bytes reply);

    bool Open() override;
    void Close() override;
    bool IsOpen() override { return m_open; }
    void Read(void* buffer, UINT n) override;
    void Write(const void* buffer, UINT n) override;
    void Purge() override;
    int GetAvailable() override { return static_cast<int>(m_input.size()); }
    void BeginBlock() override;
    void EndBlock() override;
    bool ResetDevice() override { return true; }

    // All steps played and every expected byte written.
    bool Done() const { return m_step == m_steps.size() && m_matched == 0; }
    // Describes the first mismatch, empty when none.
    const std::string& Error() const { return m_error; }

    bool m_open = true;         // as the stream reports itself
    int m_linkOpens = 0;        // times the link itself was opened
    int m_linkCloses = 0;       // times the link itself was released
    int m_purges = 0;
    Bytes m_written;            // every byte written, in order
    std::vector<Bytes> m_writeCalls;
    std::vector<Bytes> m_transfers;  // what went out in one piece (a block, or a write outside one)
    std::vector<std::string> m_log;  // "open", "close", "purge", "begin", "end", "read n", "write n"

private:
    void Accept(const BYTE* p, UINT n);

    std::vector<Step> m_steps;
    size_t m_step = 0;
    size_t m_matched = 0;  // bytes of the current step's expectation already written
    std::deque<BYTE> m_input;
    bool m_inBlock = false;
    Bytes m_block;
    std::string m_error;
};
