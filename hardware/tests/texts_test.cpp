// The link's texts as the program carries them, English and German.
#include "hardware/streamio.h"
#include "platform/resources/chain.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/hardware.h"

#include <gtest/gtest.h>

TEST(LinkTexts, StreamExceptionShowsTheProgramsText)
{
    // The resources are registered before the first lookup, as the exception's code is used as the
    // id of a string in them.
    ASSERT_TRUE(RegisterPraxiumResources());
    CString text;
    EXPECT_TRUE(CStreamException(IDS_COMMAND_NOT_ACCEPTED).GetErrorMessage(text));
    EXPECT_EQ(text, CString(u"The interface did not accept the command sended."));
    EXPECT_TRUE(CStreamException(IDS_USB_READ_ERROR).GetErrorMessage(text));
    EXPECT_EQ(text, CString(u"Error reading from the USB device.\nThe requested data could not be read."));
    // Code 0 names no text of its own and gives the general sentence about the failed connection.
    EXPECT_TRUE(CStreamException(0).GetErrorMessage(text));
    EXPECT_EQ(text, CString(u"The connection to the interface failed."));
    text.LoadString(IDS_NO_INTERFACE_NAMED);
    EXPECT_EQ(text, CString(u"No interface \"%1\" can be found on the selected communication line.\n\n"
                            u"Check the device and its connection."));
    // Both ends are included and each number between them must have a text, so a gap in the ids
    // fails here, with the id printed.
    for (UINT id = IDS_COM_FREE; id <= IDS_PORT_DISCONNECTED; ++id) EXPECT_TRUE(text.LoadString(id)) << id;
}

TEST(LinkTexts, GermanSatelliteCarriesEveryText)
{
    ASSERT_TRUE(RegisterPraxiumResources());
    HMODULE de = LoadResourceModule(CString::FromUtf8(PRAXIUM_BIN_DIR "/1031/praxium.res"));
    ASSERT_TRUE(de);
    // From here on ordinary lookups find the German texts, as the next checks show.
    AfxAddResourceModule(de);
    CString text;
    EXPECT_TRUE(CStreamException(IDS_COMMAND_NOT_ACCEPTED).GetErrorMessage(text));
    EXPECT_EQ(text, CString(u"Das Interface hat den gesendeten Befehl nicht angenommen."));
    text.LoadString(IDS_TRANSFER_ERROR);
    EXPECT_EQ(text, CString(u"Fehler bei der Datenübertragung zum oder vom Gerät."));
    for (UINT id = IDS_COM_FREE; id <= IDS_PORT_DISCONNECTED; ++id) {
        // The search is confined to the German module, so an English text cannot stand in for a
        // missing translation.
        ResourceString s = FindResourceStringIn(de, id);
        EXPECT_TRUE(s.counted) << id;
    }
    EXPECT_EQ(FindResourceStringIn(de, IDS_START_MEASUREMENT).Text(), CString(u"Messung &starten\tF5"));
    EXPECT_EQ(FindResourceStringIn(de, IDS_STOP_MEASUREMENT).Text(), CString(u"Messung &beenden\tF5"));
    // The module leaves the lookup list before it is freed; otherwise later lookups, also those of
    // other tests, would search released memory.
    AfxRemoveResourceModule(de);
    FreeResourceModule(de);
}
