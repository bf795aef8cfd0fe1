/*
 * Collects the pieces of one snapshot in order, then hands the joined text over once; a refused
 * piece or any Take, successful or not, empties the store, so the sender must start again at piece
 * 0.
 */
#include "platform/mshtml/snapshot_pieces.h"

namespace mshtml {

bool SnapshotPieces::Add(int64_t sid, int k, int of, std::string_view text, std::string& error)
{
    if (of < 1 || of > kMaxPieces || k < 0 || k >= of) {
        Clear();
        error = "bad piece number";
        return false;
    }
    if (k == 0) {
        // a new snapshot starts: what was left of another is dropped
        Clear();
        m_sid = sid;
        m_of = of;
    } else if (sid != m_sid || of != m_of || k != m_next) {
        Clear();
        error = "pieces out of order";
        return false;
    }
    if (m_text.size() + text.size() > kMaxBytes) {
        Clear();
        error = "snapshot too large";
        return false;
    }
    m_text.append(text);
    m_next = k + 1;
    return true;
}

bool SnapshotPieces::Take(int64_t sid, std::string& json, std::string& error)
{
    // After Clear both counters are 0 and the id is -1, so without the last test Take(-1) would
    // succeed with empty text.
    const bool complete = sid == m_sid && m_next == m_of && m_of > 0;
    if (complete) json = std::move(m_text);
    else error = "snapshot pieces missing";
    Clear();
    return complete;
}

void SnapshotPieces::Clear()
{
    m_sid = -1;
    m_next = m_of = 0;
    m_text.clear();
    m_text.shrink_to_fit();
}

}  // namespace mshtml
