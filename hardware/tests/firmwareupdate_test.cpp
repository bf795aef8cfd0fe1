/*
 * Drives RunFirmwareUpdate with small fake libraries over a scripted stream, which lists the bytes
 * to be written and the answers to give. The result, the traffic and a failed read can thus be
 * checked without a card.
 */
#include "hardware/firmwareupdate.h"
#include "scripted_stream.h"

#include <gtest/gtest.h>

TEST(FirmwareUpdate, LibraryIsLentTheStreamAndTheCardId)
{
    ScriptedStream s;
    // The fake library sends the card id as one byte and accepts only '!', so the '?' scripted
    // below turns the same exchange into a refusal.
    s.Then({60}, {'!'});
    EXPECT_TRUE(RunFirmwareUpdate(CString(FAKE_QUILLON_PATH), s, 60));
    EXPECT_TRUE(s.Done()) << s.Error();

    ScriptedStream refused;
    refused.Then({61}, {'?'});
    EXPECT_FALSE(RunFirmwareUpdate(CString(FAKE_QUILLON_PATH), refused, 61));
}

TEST(FirmwareUpdate, MissingLibraryOrExportIsNoUpdateAndTheProgramGoesOn)
{
    ScriptedStream s;
    EXPECT_FALSE(RunFirmwareUpdate(u"/nonexistent/libquillon.so", s, 60));
    EXPECT_FALSE(RunFirmwareUpdate(CString(FAKE_QUILLON_NOEXPORT_PATH), s, 60));
    // never searched for by name
    EXPECT_FALSE(RunFirmwareUpdate(u"libquillon.so", s, 60));
    // No attempt above may touch the stream, since nothing was loaded that could use it.
    EXPECT_TRUE(s.m_written.empty());
}

TEST(FirmwareUpdate, StreamFailureInsideTheUpdatePassesOn)
{
    ScriptedStream s;  // nothing to read: the read fails like a time-out
    s.Then({60});
    try {
        RunFirmwareUpdate(CString(FAKE_QUILLON_PATH), s, 60);
        ADD_FAILURE() << "no exception";
    } catch (const CStreamException&) {
    }
}

TEST(FirmwareUpdate, LibraryLivesInTheProgramsFolder)
{
    const CString path = UpdaterLibraryPath();
    EXPECT_EQ(path.Left(1), CString(u"/"));
    EXPECT_EQ(path.Right(14), CString(u"/libquillon.so"));
}
