#pragma once
// Joins a snapshot that the page's script sent in pieces (SNAPSHOT.md, "Pieces").
#include <cstdint>
#include <string>
#include <string_view>

namespace mshtml {

class SnapshotPieces
{
public:
    static constexpr int kMaxPieces = 64;
    static constexpr size_t kMaxBytes = 16u << 20;

    // One piece: k of of, in order. False with a reason when it is out of order, too many or
    // too large; the pieces of that snapshot are then dropped.
    bool Add(int64_t sid, int k, int of, std::string_view text, std::string& error);
    // The joined text of a complete snapshot; the pieces of every other snapshot are dropped.
    bool Take(int64_t sid, std::string& json, std::string& error);
    // Drops everything (the page goes).
    void Clear();

private:
    int64_t m_sid = -1;
    int m_next = 0, m_of = 0;
    std::string m_text;
};

}  // namespace mshtml
