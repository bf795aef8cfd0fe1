/*
 * Moves a setting one step toward a bound and raises its change bits if the value changed. The
 * public overloads do no work of their own: each picks the value type, a wider type for the sums
 * and the direction, then calls the shared template. A caller may step from one thread while
 * another reads under the same lock.
 */
#include "hardware/paramblock.h"

template <class T, class Wide>
bool ParamBlock::Step(T* value, Wide step, Wide bound, DWORD bits, bool up)
{
    CSingleLock lock(&m_lock, true);
    // sums and differences in a wider type, so small types never wrap
    const Wide old = static_cast<Wide>(*value);
    Wide next;
    // For a BYTE at 250 with step 10 and bound 255, 245 is below 250, so the result is 255, not
    // 260. A value already beyond the bound is pulled back to it, and that counts as a change.
    if (up)
        next = (bound - step < old) ? bound : old + step;
    else
        next = (old < step + bound) ? bound : old - step;
    if (next == old) return false;
    *value = static_cast<T>(next);
    // Raised after the store, so whoever takes the bit finds the new value.
    RaiseChangeFlags(bits);
    return true;
}

bool ParamBlock::StepDown(BYTE* v, BYTE step, BYTE bound, DWORD bits) { return Step<BYTE, int>(v, step, bound, bits, false); }
bool ParamBlock::StepUp(BYTE* v, BYTE step, BYTE bound, DWORD bits) { return Step<BYTE, int>(v, step, bound, bits, true); }
bool ParamBlock::StepDown(SHORT* v, SHORT step, SHORT bound, DWORD bits) { return Step<SHORT, int>(v, step, bound, bits, false); }
bool ParamBlock::StepUp(SHORT* v, SHORT step, SHORT bound, DWORD bits) { return Step<SHORT, int>(v, step, bound, bits, true); }
bool ParamBlock::StepDown(WORD* v, WORD step, WORD bound, DWORD bits) { return Step<WORD, int>(v, step, bound, bits, false); }
bool ParamBlock::StepUp(WORD* v, WORD step, WORD bound, DWORD bits) { return Step<WORD, int>(v, step, bound, bits, true); }
bool ParamBlock::StepDown(LONG* v, LONG step, LONG bound, DWORD bits) { return Step<LONG, long long>(v, step, bound, bits, false); }
bool ParamBlock::StepUp(LONG* v, LONG step, LONG bound, DWORD bits) { return Step<LONG, long long>(v, step, bound, bits, true); }
bool ParamBlock::StepDown(double* v, double step, double bound, DWORD bits) { return Step<double, double>(v, step, bound, bits, false); }
bool ParamBlock::StepUp(double* v, double step, double bound, DWORD bits) { return Step<double, double>(v, step, bound, bits, true); }
