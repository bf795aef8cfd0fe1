// A firmware-update library for the tests: it writes the card id to the lent stream, reads one
// byte back and says whether it was the acknowledgement.
#include "hardware/verquillon.h"

namespace {

class FakeUpdater : public IVerQuillon
{
public:
    int GetVersion() override { return 100; }
    bool UpdateCard(CStreamIO* stream, int cardId) override
    {
        const BYTE id = static_cast<BYTE>(cardId);
        stream->Write(&id, 1);
        BYTE answer = 0;
        stream->Read(&answer, 1);
        stream->Purge();
        return answer == '!';
    }
};

FakeUpdater g_updater;

}  // namespace

extern "C" __attribute__((visibility("default"))) IVerQuillon* GetUpdater() { return &g_updater; }
