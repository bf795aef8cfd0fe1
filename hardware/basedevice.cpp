/*
 * Sets and clears the flag that IsRunning reads; starting always succeeds.
 */
#include "hardware/basedevice.h"

bool CBaseDevice::StartMeasurement()
{
    m_bRunning = true;
    return true;
}

void CBaseDevice::StopMeasurement() { m_bRunning = false; }
