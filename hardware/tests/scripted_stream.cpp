/*
 * Plays a script of expected writes and prepared replies in place of a real link. Written bytes,
 * either one call's or a whole block's, go through Accept, which compares them with the current
 * step and releases its reply to the input after the last match. Read takes from that input. The
 * first mismatch is kept, and later writes are recorded but no longer advance the script.
 */
#include "hardware/tests/scripted_stream.h"

#include <cstdio>

ScriptedStream& ScriptedStream::Then(Bytes expect, Bytes reply)
{
    m_steps.push_back({std::move(expect), std::move(reply)});
    // steps without an expectation deliver as soon as they are reached
    while (m_step < m_steps.size() && m_steps[m_step].expect.empty() && m_matched == 0) {
        m_input.insert(m_input.end(), m_steps[m_step].reply.begin(), m_steps[m_step].reply.end());
        ++m_step;
    }
    return *this;
}

ScriptedStream& ScriptedStream::Feed(Bytes reply)
{
    m_input.insert(m_input.end(), reply.begin(), reply.end());
    return *this;
}

bool ScriptedStream::Open()
{
    m_log.push_back("open");
    // Opens nest: two Opens and two Closes count as one link opening and one release.
    if (IncOpenCount() == 1) ++m_linkOpens;
    m_open = true;
    return true;
}

void ScriptedStream::Close()
{
    m_log.push_back("close");
    // A surplus Close is logged but must not push the count below zero.
    if (m_nOpenCount == 0) return;
    if (DecOpenCount() == 0) {
        ++m_linkCloses;
        m_open = false;
    }
}

void ScriptedStream::Read(void* buffer, UINT n)
{
    m_log.push_back("read " + std::to_string(n));
    // A short read delivers nothing: with 3 bytes there and 5 wanted, the 3 are dropped and 20009
    // is thrown.
    if (m_input.size() < n) {
        m_input.clear();
        ThrowStreamError(20009);
    }
    auto* out = static_cast<BYTE*>(buffer);
    for (UINT i = 0; i < n; ++i) {
        out[i] = m_input.front();
        m_input.pop_front();
    }
}

void ScriptedStream::Accept(const BYTE* p, UINT n)
{
    for (UINT i = 0; i < n; ++i) {
        m_written.push_back(p[i]);
        if (!m_error.empty()) continue;
        if (m_step >= m_steps.size()) {
            char buf[80];
            std::snprintf(buf, sizeof buf, "unexpected byte 0x%02X at %zu after the script", p[i], m_written.size() - 1);
            m_error = buf;
            continue;
        }
        const Step& s = m_steps[m_step];
        // The index is valid because steps with an empty expectation are skipped whenever the
        // script advances.
        if (s.expect[m_matched] != p[i]) {
            char buf[120];
            std::snprintf(buf, sizeof buf, "step %zu byte %zu: wrote 0x%02X, expected 0x%02X", m_step, m_matched, p[i],
                          s.expect[m_matched]);
            m_error = buf;
            continue;
        }
        if (++m_matched == s.expect.size()) {
            m_input.insert(m_input.end(), s.reply.begin(), s.reply.end());
            m_matched = 0;
            ++m_step;
            while (m_step < m_steps.size() && m_steps[m_step].expect.empty()) {
                m_input.insert(m_input.end(), m_steps[m_step].reply.begin(), m_steps[m_step].reply.end());
                ++m_step;
            }
        }
    }
}

void ScriptedStream::Write(const void* buffer, UINT n)
{
    m_log.push_back("write " + std::to_string(n));
    const auto* p = static_cast<const BYTE*>(buffer);
    m_writeCalls.emplace_back(p, p + n);
    // Within a block the call is noted, but its bytes reach the script only at EndBlock.
    if (m_inBlock) {
        m_block.insert(m_block.end(), p, p + n);
        return;
    }
    m_transfers.emplace_back(p, p + n);
    Accept(p, n);
}

void ScriptedStream::Purge()
{
    m_log.push_back("purge");
    ++m_purges;
    m_input.clear();
}

void ScriptedStream::BeginBlock()
{
    m_log.push_back("begin");
    m_inBlock = true;
    m_block.clear();
}

void ScriptedStream::EndBlock()
{
    m_log.push_back("end");
    m_inBlock = false;
    // An empty block leaves no transfer behind.
    if (m_block.empty()) return;
    m_transfers.push_back(m_block);
    Accept(m_block.data(), static_cast<UINT>(m_block.size()));
    m_block.clear();
}
