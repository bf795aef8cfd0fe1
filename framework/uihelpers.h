#pragma once
// Small user-interface helpers shared across the program: a message pump for long operations,
// key and mouse state, the one-line prompt dialog, the folder chooser and menu and dialog helpers.
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dialog.h"

// Dispatches every waiting message of the thread. True when the queue is empty; false when the
// thread is to end (the quit message is posted again and the caller abandons its work).
bool PumpMessages();

// The keys held now: 8 Ctrl, 4 Shift, 0x10 Alt.
UINT GetModifierFlags();
// True while the key is down: from the physical state with asynchronous set, else from the
// thread's key state.
bool IsKeyDown(int virtualKey, bool asynchronous = false);
bool IsMouseButtonDown();
// Arrow keys move the mouse cursor by 1 pixel (10 with Ctrl held); the new position is stored.
// Other keys return false.
bool MoveCursorByKey(UINT virtualKey, POINT& position);

// Selects the whole text of the edit (the window itself for id 0) and gives it the focus.
void SelectAllAndFocus(CWnd* wnd, int childId = 0);
// Moves a dialog's control down by distance pixels in the dialog's client coordinates.
void MoveControlDown(CWnd* dialog, int controlId, int distance);

// A one-line text prompt (dialog 3005). The prompt grows with its text and the dialog with it.
class CLineInputDialog : public CDialog
{
public:
    CLineInputDialog(UINT captionId, UINT promptId, const CString& text, CWnd* parent = nullptr);
    CString m_strText;
    UINT m_nCaptionId;
    UINT m_nPromptId;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};

// Shows CLineInputDialog with the text preset; on OK stores the edited text and returns true.
bool PromptForText(UINT captionId, UINT promptId, CString& text);

// Shows the first pop-up of a menu resource at the screen point (the cursor for x or y of -1),
// tracked with the right button, with the item at defaultItem as default (-1: none).
void TrackContextMenu(CWnd* wnd, int x, int y, UINT menuId, int defaultItem = -1);

// IsDirectory and FileExists live with the path helpers (framework/filepath.h).

// The folder chooser for file-system folders. A non-empty path is preselected: it is shortened
// at its last separator until it names an existing folder. rootFolder is a shell folder id
// (0: the whole file system). True when a folder was chosen; it is stored in path.
bool BrowseForFolder(CWnd* owner, CString& path, UINT titleId = 0, int rootFolder = 0, bool hideNewFolder = false);

// Parses text (or a string resource) at the separator and fills the combo box with the fields.
void FillComboBox(CComboBox* combo, const CString& text, char16_t separator);
void FillComboBox(CComboBox* combo, UINT stringId, char16_t separator);
