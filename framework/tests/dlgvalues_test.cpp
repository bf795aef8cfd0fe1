// Values in dialog controls: the data exchange and validation routines and the checked readers.
#include "framework/dlgvalues.h"

#include "framework/tests/ui_fixture.h"
#include "platform/mfc/ui/controls.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// The check boxes are found by offset from kFirstCheck, so its next three ids have to stay free
// for them.
constexpr int kEdit = 100, kCombo = 101, kSpin = 102, kFirstCheck = 110;

// A window with an edit, a combo box, an up-down control and four check boxes (ids 110, 111,
// 113 and a push button at 112).
class DlgValues : public UiTest
{
protected:
    std::unique_ptr<CWnd> host;

    // The host must exist before any child is made, since Child passes its window handle as the
    // parent.
    void SetUp() override
    {
        UiTest::SetUp();
        host = std::make_unique<CWnd>();
        ASSERT_TRUE(host->CreateEx(0, nullptr, u"values", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr, nullptr));
        Child(u"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, kEdit);
        Child(u"COMBOBOX", CBS_DROPDOWNLIST, kCombo);
        Child(UPDOWN_CLASS, 0, kSpin);
        Child(u"BUTTON", BS_AUTOCHECKBOX, kFirstCheck);
        Child(u"BUTTON", BS_AUTOCHECKBOX, kFirstCheck + 1);
        Child(u"BUTTON", BS_PUSHBUTTON, kFirstCheck + 2);
        Child(u"BUTTON", BS_AUTOCHECKBOX, kFirstCheck + 3);
    }
    void TearDown() override
    {
        // The host goes, and its children with it, before the base fixture takes down what it set
        // up.
        host->DestroyWindow();
        UiTest::TearDown();
    }

    HWND Child(LPCTSTR cls, DWORD style, int id)
    {
        // For a child window the menu parameter carries the control id, which is what GetDlgItem
        // later looks up.
        HWND h = ::CreateWindowEx(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 80, 20, host->m_hWnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a handle.
        EXPECT_TRUE(h) << id;
        return h;
    }
    HWND Item(int id) const { return ::GetDlgItem(host->m_hWnd, id); }
    void SetText(const char16_t* text) { ::SetWindowText(Item(kEdit), text); }
    CString Text() const { return GetWindowTextString(Item(kEdit)); }

    // Runs one exchange; false when it failed.
    template <class F>
    bool Exchange(bool save, F&& fn)
    {
        // With save true, values go from the controls to the variables; with save false, the other
        // way. A failed exchange or validation leaves by throwing CUserException, so anything
        // after it in fn is skipped. Other exceptions pass through and fail the test.
        CDataExchange dx(host.get(), save);
        try {
            fn(&dx);
        } catch (const CUserException&) {
            return false;
        }
        return true;
    }
};

TEST_F(DlgValues, HexFieldsRefuseWhatDoesNotFit)
{
    struct Case {
        int bits;
        const char16_t* text;
        // Wider than DWORD so that the valid result 0xFFFFFFFF stays distinct from the -1 marker.
        long long want;  // -1: refused with 1012
    } cases[] = {
        {32, u"1aF", 0x1AF},      {32, u"  ffffffff", 0xFFFFFFFF}, {32, u"123456789", -1}, {32, u"ff ", -1},
        {32, u"", -1},            {32, u"0x10", -1},                {16, u"ffff", 0xFFFF},  {16, u"10000", -1},
        {8, u"FF", 0xFF},         {8, u"100", -1},                  {8, u"-1", -1},
    };
    // The accepted form is narrow: leading blanks pass, but a trailing blank, a sign, a 0x prefix
    // or an empty field is refused. Too many digits for the width fail as well: 10000 in 16 bits,
    // 100 in 8.
    for (const Case& c : cases) {
        SetText(c.text);
        // Cleared for each case, so the count checked below belongs to this text alone.
        boxes.clear();
        // A marker that differs from every expected result. After a refusal it must still be
        // there, as the exchange throws before the variable is assigned.
        DWORD value = 0x55;
        const bool ok = Exchange(true, [&](CDataExchange* dx) {
            if (c.bits == 32) DDX_TextHexDWord(dx, kEdit, value);
            if (c.bits == 16) {
                WORD w = 0x55;
                DDX_TextHexWord(dx, kEdit, w);
                value = w;
            }
            if (c.bits == 8) {
                BYTE b = 0x55;
                DDX_TextHexByte(dx, kEdit, b);
                value = b;
            }
        });
        const std::string what = CString(c.text).ToUtf8();
        if (c.want < 0) {
            EXPECT_FALSE(ok) << what;
            EXPECT_EQ(value, 0x55u) << what;
            ASSERT_EQ(boxes.size(), 1u) << what;
            EXPECT_EQ(boxes[0].text, CString(u"Invalid character(s) in number."));
            EXPECT_EQ(boxes[0].type & MB_ICONMASK, 0u);  // a plain box
        } else {
            EXPECT_TRUE(ok) << what;
            EXPECT_EQ(value, static_cast<DWORD>(c.want)) << what;
            EXPECT_TRUE(boxes.empty());
        }
    }

    DWORD d = 0x1AF;
    WORD w = 0xFFFF;
    BYTE b = 0x7;
    // Towards the control, the width of the type sets the number of digits: eight, four and two,
    // in upper case with leading zeros.
    Exchange(false, [&](CDataExchange* dx) { DDX_TextHexDWord(dx, kEdit, d); });
    EXPECT_EQ(Text(), CString(u"000001AF"));
    Exchange(false, [&](CDataExchange* dx) { DDX_TextHexWord(dx, kEdit, w); });
    EXPECT_EQ(Text(), CString(u"FFFF"));
    Exchange(false, [&](CDataExchange* dx) { DDX_TextHexByte(dx, kEdit, b); });
    EXPECT_EQ(Text(), CString(u"07"));
}

TEST_F(DlgValues, HexBytesTakePairsBetweenSeparators)
{
    struct Case {
        const char16_t* text;
        std::vector<BYTE> want;
        bool ok;
    } cases[] = {
        {u"01 AB-ff_7", {0x01, 0xAB, 0xFF, 0x07}, true},
        {u"7-8", {0x07, 0x08}, true},  // one digit takes the separator with it
        {u"  -_ ", {}, true},
        {u"0102", {0x01, 0x02}, true},
        {u"1G", {}, false},
        {u"01 zz", {}, false},
        {u"123", {0x12, 0x03}, true},
    };
    // Blank, minus and underscore separate bytes, and digits without a separator are taken two at
    // a time. So 123 gives 12 and then a lone 3, stored as 03, while a text of separators only is
    // a valid empty list.
    for (const Case& c : cases) {
        SetText(c.text);
        CByteArray bytes;
        // An old element that must be gone afterwards: a successful exchange replaces the contents
        // instead of adding to them.
        bytes.Add(0x99);
        const bool ok = Exchange(true, [&](CDataExchange* dx) { DDX_HexBytes(dx, kEdit, bytes); });
        EXPECT_EQ(ok, c.ok) << CString(c.text).ToUtf8();
        // After a refusal the contents of the array are left unchecked.
        if (!c.ok) continue;
        std::vector<BYTE> got(bytes.GetData(), bytes.GetData() + bytes.GetSize());
        EXPECT_EQ(got, c.want) << CString(c.text).ToUtf8();
    }
    // This is the message from "01 zz"; the case after it passes and shows no box.
    EXPECT_EQ(LastBox(), CString(u"Invalid character(s) in number."));

    CByteArray bytes;
    for (BYTE v : {0x01, 0xAB, 0x0F}) bytes.Add(v);
    Exchange(false, [&](CDataExchange* dx) { DDX_HexBytes(dx, kEdit, bytes); });
    EXPECT_EQ(Text(), CString(u"01 AB 0F"));
}

TEST_F(DlgValues, DoubleTextAndItsRangeFlags)
{
    // 0.1 has no exact binary form, so this also checks that the text is the short 0.1 and not a
    // long run of digits.
    double v = 0.1;
    Exchange(false, [&](CDataExchange* dx) { DDX_TextDouble(dx, kEdit, v); });
    EXPECT_EQ(Text(), CString(u"0.1"));
    // Blanks on both sides are accepted here, unlike the trailing blank in a hex field.
    SetText(u" 1.5e3  ");
    ASSERT_TRUE(Exchange(true, [&](CDataExchange* dx) { DDX_TextDouble(dx, kEdit, v); }));
    EXPECT_EQ(v, 1500);
    // Respectively a trailing letter, a number too large for a double, an empty field and no
    // number at all. The 1500 read before must survive each of them.
    for (const char16_t* bad : {u"1.5x", u"1e999", u"", u"abc"}) {
        SetText(bad);
        EXPECT_FALSE(Exchange(true, [&](CDataExchange* dx) { DDX_TextDouble(dx, kEdit, v); })) << CString(bad).ToUtf8();
        EXPECT_EQ(v, 1500);
    }

    struct Case {
        double value;
        // Both bounds are checked whatever the flags are; the exclusive flags only decide whether
        // the bound itself passes. With 0 to 5, the value 5 passes with flags 0 and fails with
        // RANGE_UPPER_EXCLUSIVE.
        UINT flags;
        const char16_t* message;  // null: passes
    } cases[] = {
        {5, RANGE_UPPER_EXCLUSIVE, u"The number is too big. Must be less than 5."},
        {5, 0, nullptr},
        {5.5, 0, u"The number is too big. Cannot be greater than 5."},
        {0, RANGE_LOWER_EXCLUSIVE, u"The number is too small. Must be greater than 0."},
        {-0.25, 0, u"The number is too small. Cannot be smaller than 0."},
        {-1, RANGE_UPPER, u"The number is too small. Cannot be smaller than 0."},  // bits 1 and 2 do not matter
    };
    for (const Case& c : cases) {
        boxes.clear();
        const bool ok = Exchange(true, [&](CDataExchange* dx) { DDV_MinMaxFlagsDouble(dx, c.value, 0, 5, c.flags); });
        EXPECT_EQ(ok, c.message == nullptr) << c.value;
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, CString(c.message));
            // Range messages carry the exclamation icon, whereas the box for invalid characters
            // has none.
            EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
        }
    }
    // loading never validates
    EXPECT_TRUE(Exchange(false, [&](CDataExchange* dx) { DDV_MinMaxFlagsDouble(dx, 99, 0, 5, 0); }));
}

TEST_F(DlgValues, IntegerAndHexRanges)
{
    struct Case {
        int value;
        // In the integer version a bound counts only when its flag is set, so -5 passes a lower
        // bound of -2 with flags 0. The exclusive flag is given along with the bound's own flag.
        UINT flags;
        const char16_t* message;
    } cases[] = {
        {-5, 0, nullptr},  // no bound without its flag
        {-5, RANGE_LOWER, u"The number is too small. Cannot be smaller than -2."},
        {-2, RANGE_LOWER | RANGE_LOWER_EXCLUSIVE, u"The number is too small. Must be greater than -2."},
        {10, RANGE_UPPER | RANGE_UPPER_EXCLUSIVE, u"The number is too big. Must be less than 10."},
        {10, RANGE_UPPER, nullptr},
        {11, RANGE_LOWER | RANGE_UPPER, u"The number is too big. Cannot be greater than 10."},
    };
    for (const Case& c : cases) {
        boxes.clear();
        const bool ok = Exchange(true, [&](CDataExchange* dx) { DDV_MinMaxFlagsInt(dx, c.value, -2, 10, c.flags); });
        EXPECT_EQ(ok, c.message == nullptr) << c.value;
        if (c.message) {
            EXPECT_EQ(LastBox(), CString(c.message));
        }
    }

    // The lower bound belongs to the range, so 0x10 itself passes.
    EXPECT_TRUE(Exchange(true, [&](CDataExchange* dx) { DDV_MinMaxHex(dx, 0x10, 0x10, 0xFF); }));
    EXPECT_FALSE(Exchange(true, [&](CDataExchange* dx) { DDV_MinMaxHex(dx, 0xFFFFFFFF, 0x10, 0xFF); }));
    // The bounds appear in the message in hexadecimal and without a prefix, matching how the field
    // is typed.
    EXPECT_EQ(LastBox(), CString(u"Please enter an integer between 10 and FF."));

    // the unsigned 16-bit field: the framework's exchange, then the range with decimal bounds
    WORD port = 8080;
    // 70000 does not fit 16 bits. Cut down it would be 4464, which is inside the range, so the
    // refusal shows that the size is checked before the value is narrowed.
    SetText(u"70000");
    EXPECT_FALSE(Exchange(true, [&](CDataExchange* dx) { DDX_TextMinMax(dx, kEdit, port, 1, 65535); }));
    EXPECT_EQ(LastBox(), CString(u"Please enter an integer between 1 and 65535."));
    EXPECT_EQ(port, 8080);
    // Zero is a valid WORD, so here it is the range from 1 that refuses.
    SetText(u"0");
    EXPECT_FALSE(Exchange(true, [&](CDataExchange* dx) { DDX_TextMinMax(dx, kEdit, port, 1, 65535); }));
    SetText(u"9000");
    EXPECT_TRUE(Exchange(true, [&](CDataExchange* dx) { DDX_TextMinMax(dx, kEdit, port, 1, 65535); }));
    EXPECT_EQ(port, 9000);
}

TEST_F(DlgValues, FileNamesAndEmptyTexts)
{
    CString name = u"  a.txt ";
    // The name is passed by reference and trimmed in place. FALSE means the file need not exist,
    // so a.txt passes without being created.
    EXPECT_TRUE(Exchange(true, [&](CDataExchange* dx) { DDV_FileName(dx, name, FALSE); }));
    EXPECT_EQ(name, CString(u"a.txt"));

    struct Case {
        const char16_t* name;
        const char16_t* message;
    } cases[] = {
        {u"a;b", u"Invalid filename."},
        {u"   ", u"Please enter a filename."},
        {u"x\"y", u"Invalid filename."},
        {u"/no/such/folder/file.txt", u"A file with this name does not exist. Please enter the name of an existing file."},
    };
    for (const Case& c : cases) {
        // A fresh CString for each case, because the check may change the string it is given.
        CString n = c.name;
        // The first three names are refused for their text, with their own messages; only the last
        // gets as far as the search for the file. Three blanks count as no name, since trimming
        // leaves nothing.
        EXPECT_FALSE(Exchange(true, [&](CDataExchange* dx) { DDV_FileName(dx, n, TRUE); }));
        EXPECT_EQ(LastBox(), CString(c.message)) << CString(c.name).ToUtf8();
    }
    const auto file = std::filesystem::temp_directory_path() / "dlgvalues-exists.txt";
    // Opening for writing and closing at once leaves an empty file, which is enough for the
    // existence check.
    std::fclose(std::fopen(file.c_str(), "w"));
    CString existing = CString::FromUtf8(file.string());
    EXPECT_TRUE(Exchange(true, [&](CDataExchange* dx) { DDV_FileName(dx, existing, TRUE); }));
    std::filesystem::remove(file);

    // The caller picks the message through its resource id, so the same check can serve other
    // fields.
    EXPECT_FALSE(Exchange(true, [&](CDataExchange* dx) { DDV_NotEmpty(dx, CString(), IDS_ENTER_FILENAME); }));
    EXPECT_EQ(LastBox(), CString(u"Please enter a filename."));
    EXPECT_TRUE(Exchange(true, [&](CDataExchange* dx) { DDV_NotEmpty(dx, u"x", IDS_ENTER_FILENAME); }));
}

TEST_F(DlgValues, ComboItemDataChecksSpinAndState)
{
    CComboBox* combo = static_cast<CComboBox*>(CWnd::FromHandle(Item(kCombo)));
    // Item data is 100 plus the index, so a mix-up of data and index would show. AddString returns
    // the index that SetItemData needs.
    for (int i = 0; i < 3; ++i) combo->SetItemData(combo->AddString(CString::Formatted(u"item %d", i)), 100 + i);
    int data = 102;
    Exchange(false, [&](CDataExchange* dx) { DDX_CBItemData(dx, kCombo, data); });
    EXPECT_EQ(combo->GetCurSel(), 2);
    // No item carries 7, so loading clears the selection instead of keeping item 2.
    data = 7;
    Exchange(false, [&](CDataExchange* dx) { DDX_CBItemData(dx, kCombo, data); });
    EXPECT_EQ(combo->GetCurSel(), -1);
    Exchange(true, [&](CDataExchange* dx) { DDX_CBItemData(dx, kCombo, data); });
    EXPECT_EQ(data, 7);  // nothing selected: the value stays
    combo->SetCurSel(1);
    Exchange(true, [&](CDataExchange* dx) { DDX_CBItemData(dx, kCombo, data); });
    EXPECT_EQ(data, 101);

    // check box k is bit k; the push button at 112 takes no part but keeps its place
    DWORD mask = 0b1011;
    Exchange(false, [&](CDataExchange* dx) { DDX_CheckMask(dx, kFirstCheck, kFirstCheck + 4, mask); });
    EXPECT_EQ(host->IsDlgButtonChecked(kFirstCheck), BST_CHECKED);
    EXPECT_EQ(host->IsDlgButtonChecked(kFirstCheck + 1), BST_CHECKED);
    EXPECT_EQ(host->IsDlgButtonChecked(kFirstCheck + 3), BST_CHECKED);
    host->CheckDlgButton(kFirstCheck, BST_UNCHECKED);
    // The high bits are set beforehand to show that saving builds the mask anew. With box 110 now
    // unchecked, bits 1 and 3 remain: 0b1010.
    mask = 0xFFFF0000;
    Exchange(true, [&](CDataExchange* dx) { DDX_CheckMask(dx, kFirstCheck, kFirstCheck + 4, mask); });
    EXPECT_EQ(mask, 0b1010u);

    bool on = true;
    Exchange(false, [&](CDataExchange* dx) { DDX_CheckBool(dx, kFirstCheck, on); });
    EXPECT_EQ(host->IsDlgButtonChecked(kFirstCheck), BST_CHECKED);
    host->CheckDlgButton(kFirstCheck, BST_UNCHECKED);
    Exchange(true, [&](CDataExchange* dx) { DDX_CheckBool(dx, kFirstCheck, on); });
    EXPECT_FALSE(on);

    int pos = -3;
    Exchange(false, [&](CDataExchange* dx) { DDX_Spin(dx, kSpin, pos, -10, 10); });
    // The position comes back in the low 16 bits, so -3 arrives as 0xFFFD and needs the cast to
    // SHORT to regain its sign.
    EXPECT_EQ(static_cast<SHORT>(LOWORD(::SendMessage(Item(kSpin), UDM_GETPOS, 0, 0))), -3);
    ::SendMessage(Item(kSpin), UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(-7), 0));
    Exchange(true, [&](CDataExchange* dx) { DDX_Spin(dx, kSpin, pos, -10, 10); });
    EXPECT_EQ(pos, -7);

    Exchange(false, [&](CDataExchange* dx) {
        DDX_Enable(dx, kEdit, FALSE);
        DDX_Show(dx, kCombo, FALSE);
    });
    // Enabling and showing act only while loading, when the program's state goes to the controls.
    EXPECT_FALSE(::IsWindowEnabled(Item(kEdit)));
    EXPECT_FALSE(::IsWindowVisible(Item(kCombo)));
    // saving leaves the state alone
    Exchange(true, [&](CDataExchange* dx) {
        DDX_Enable(dx, kEdit, TRUE);
        DDX_Show(dx, kCombo, TRUE);
    });
    EXPECT_FALSE(::IsWindowEnabled(Item(kEdit)));
}

TEST_F(DlgValues, CheckedReadersSelectOrRestoreOnFailure)
{
    double d = 2.5;
    SetText(u"7");
    // On success the parsed number is stored in d and no box appears. On failure d keeps its
    // value, which is also what the restore flag writes back into the field.
    EXPECT_TRUE(GetDlgDouble(host.get(), kEdit, d, 0, 10, RANGE_LOWER | RANGE_UPPER));
    EXPECT_EQ(d, 7);
    EXPECT_TRUE(boxes.empty());

    SetText(u"12");
    EXPECT_FALSE(GetDlgDouble(host.get(), kEdit, d, 0, 10, RANGE_UPPER | RANGE_RESTORE_ON_FAIL));
    EXPECT_EQ(LastBox(), CString(u"The number is too big. Cannot be greater than 10."));
    EXPECT_EQ(Text(), CString(u"7"));  // the stored value is back
    EXPECT_EQ(d, 7);

    SetText(u"12");
    EXPECT_FALSE(GetDlgDouble(host.get(), kEdit, d, 0, 10, RANGE_UPPER | RANGE_SELECT_ON_FAIL | RANGE_RESTORE_ON_FAIL));
    EXPECT_EQ(Text(), CString(u"12"));  // selecting wins over restoring
    // EM_GETSEL returns the start in the low word and the end in the high word. 0 and 2 mean that
    // both characters of "12" are selected.
    DWORD sel = static_cast<DWORD>(::SendMessage(Item(kEdit), EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(sel), 0);
    EXPECT_EQ(HIWORD(sel), 2);

    // the integer reader shows its message only when it selects
    int v = 0x20;
    boxes.clear();
    SetText(u"1ff");
    // Radix 16 applies to reading and to restoring: 1ff is 511, above 0xFF, and the old 0x20 comes
    // back as the text 20.
    EXPECT_FALSE(GetDlgInt(host.get(), kEdit, v, 16, 0, 0xFF, RANGE_UPPER | RANGE_RESTORE_ON_FAIL));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Text(), CString(u"20"));
    SetText(u"1ff");
    EXPECT_FALSE(GetDlgInt(host.get(), kEdit, v, 16, 0, 0xFF, RANGE_UPPER | RANGE_SELECT_ON_FAIL));
    // The limit is shown in the radix of the field, here as lower-case ff.
    EXPECT_EQ(LastBox(), CString(u"The number is too big. Cannot be greater than ff."));
    EXPECT_EQ(boxes.back().helpId, UINT(IDS_NUMBER_NOT_ABOVE_LIMIT));
    SetText(u"12 x");
    // Neither bound flag is set, so the bounds 0 and 0 play no part; the refusal comes from the x
    // after the number.
    EXPECT_FALSE(GetDlgInt(host.get(), kEdit, v, 10, 0, 0, RANGE_SELECT_ON_FAIL));
    EXPECT_EQ(LastBox(), CString(u"Invalid character(s) in number."));
    // Blanks around the number are accepted, and a sign is allowed in radix 10.
    SetText(u" -12 ");
    EXPECT_TRUE(GetDlgInt(host.get(), kEdit, v, 10, -20, 0, RANGE_LOWER | RANGE_UPPER));
    EXPECT_EQ(v, -12);

    SetDlgDouble(host.get(), kEdit, 1e-7);
    EXPECT_EQ(Text(), CString(u"1e-07"));
    // The value is scaled to a prefix before the unit: 1500 becomes 1.5 with k.
    SetWindowSiValue(CWnd::FromHandle(Item(kEdit)), u"Hz", 1500);
    EXPECT_EQ(Text(), CString(u"1.5 kHz"));
    // Radix 16 shows the 32-bit pattern of a negative number, while radix 10 keeps the minus sign.
    EXPECT_EQ(FormatIntInRadix(-1, 16), CString(u"ffffffff"));
    EXPECT_EQ(FormatIntInRadix(-1, 10), CString(u"-1"));
}

TEST_F(DlgValues, FailedExchangeFocusesTheControl)
{
    SetText(u"zz");
    DWORD v = 0;
    // Focus starts on the host, so finding it on the edit control afterwards can only come from
    // the failed exchange.
    host->SetFocus();
    EXPECT_FALSE(Exchange(true, [&](CDataExchange* dx) { DDX_TextHexDWord(dx, kEdit, v); }));
    EXPECT_EQ(::GetFocus(), Item(kEdit));
}

}  // namespace
