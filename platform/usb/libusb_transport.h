#pragma once
// The transport over libusb that the USB functions use unless a test installs its own.
#include "platform/usb/usb.h"

namespace usb {

ITransport& DefaultLibusbTransport();

}  // namespace usb
