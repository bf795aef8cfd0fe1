#pragma once
// Scaled time for tests: the tick count advances factor times as fast as real time and Sleep
// waits ms / factor, so code that waits fixed times finishes sooner and still sees them pass.
// 1 restores real time; the tick count never goes back. A tick source (SetTickSource) wins.
namespace win32 {

void SetTimeScale(double factor);
double GetTimeScale();

}  // namespace win32
