#pragma once
// Puts the meter instruments of the interface unit into the interface object's factory:
// 10057, 10060 and 10061 to 10072.
void RegisterMeterInstruments();
