#pragma once
// Reports from a card's worker. The worker holds the communication lock while it talks to the
// unit; showing a message there would wait for the user-interface thread, and a command on that
// thread that takes the same lock would wait for the worker: both would hang. So the report is
// posted to the user-interface thread and the worker's step gives up at once.
#include "platform/win32/types.h"

class CException;
class CInterfaceVI;

namespace cards {

// Posts the stream error with the message id (20014 when 0) to the card's user-interface thread
// and returns false, so a step can `return FailFromWorker(card, id);`. On the user-interface
// thread itself the message is shown at once.
bool FailFromWorker(CInterfaceVI& card, UINT messageId = 0);
// The same for an exception the step caught.
bool FailFromWorker(CInterfaceVI& card, const CException& e);

}  // namespace cards
