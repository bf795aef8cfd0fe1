// Writes the template of a new learner's file: an empty compound file with the storage "User"
// and no logon record, so the login stores the password the learner types.
#include "platform/storage/storage.h"
#include "platform/win32/codepage.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output User.dat>\n", argv[0]);
        return 2;
    }
    std::u16string path = win32::Utf8ToUtf16(argv[1]);
    IStorage* root = nullptr;
    HRESULT hr = StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root);
    IStorage* user = nullptr;
    if (SUCCEEDED(hr)) hr = root->CreateStorage(u"User", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &user);
    if (user) user->Release();
    if (SUCCEEDED(hr)) hr = root->Commit(STGC_DEFAULT);
    if (root) root->Release();
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], win32::Utf16ToUtf8(StgErrorText(hr)).c_str());
        return 1;
    }
    return 0;
}
