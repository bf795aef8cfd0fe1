/*
 * Checks the parameter block's bounded steps and change bits, and the base device built on them,
 * using a minimal card and a device with two settings. A setter stores its value under the lock
 * and raises a bit; ApplyChanges takes the raised bits, copies each marked value and sends it
 * through the stream obtained from the card. Tests either inspect the bits directly or compare the
 * sent bytes with a script. One test runs a setter and a worker on separate threads, and the last
 * follows the stream's lifetime after the card lets go of it.
 */
#include "hardware/basedevice.h"
#include "hardware/tests/scripted_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Accepts whatever stream is attached and counts the calls, so a test can see that AttachStream
// identifies the unit.
class Card : public CStreamDevice
{
public:
    bool Identify() override
    {
        ++identified;
        return true;
    }
    int identified = 0;
};

// A device with two settings: a level (bit 1, opcode 0x41) and a frequency (bit 2, 0x42).
class LevelDevice : public CBaseDevice
{
public:
    static constexpr DWORD kLevel = 1, kFreq = 2;
    struct Settings : CDeviceSettings
    {
        LONG level;
        LONG freq;
    };
    using CBaseDevice::CBaseDevice;

    void SetLevel(LONG v)
    {
        Lock();
        m_level = v;
        // The bit is raised after the value is stored, so whoever takes the bit finds the new
        // value.
        UnlockChanged(kLevel);
    }
    void SetFreq(LONG v)
    {
        Lock();
        m_freq = v;
        UnlockChanged(kFreq);
    }
    std::unique_ptr<CDeviceSettings> SaveSettings() override
    {
        auto s = std::make_unique<Settings>();
        Lock();
        s->level = m_level;
        s->freq = m_freq;
        // Raising no bits just releases the lock: saving must not look like a change.
        UnlockChanged(0);
        return s;
    }
    void RestoreSettings(std::unique_ptr<CDeviceSettings> record) override
    {
        // A null record or one of another device's type is ignored, leaving values and bits as
        // they were.
        auto* s = dynamic_cast<Settings*>(record.get());
        if (!s) return;
        Lock();
        m_level = s->level;
        m_freq = s->freq;
        // Both bits are raised even if the values are the same as before, so the next ApplyChanges
        // sends the full state.
        UnlockChanged(kLevel | kFreq);
    }
    void ApplyChanges() override
    {
        // The bits are taken before the values are copied. A setter that comes in between raises
        // its bit again, so at worst a value is sent twice; the other order could lose a change.
        const DWORD bits = TakeChanges();
        // The handle is held until the last command is done, which keeps the stream alive if the
        // card drops it meanwhile.
        StreamHandle s = GetStream();
        if (bits & kLevel) Send(*s, 0x41, CopyLocked(m_level));
        if (bits & kFreq) Send(*s, 0x42, CopyLocked(m_freq));
    }

    LONG m_level = 0;
    LONG m_freq = 0;

private:
    // One command is five bytes, the opcode and the value high byte first, and its acknowledgement
    // is read before the next one starts.
    static void Send(CStreamIO& s, BYTE op, LONG v)
    {
        s.Write(&op, 1);
        s.WriteBE32(static_cast<DWORD>(v));
        s.ReadAckByte();
    }
};

}  // namespace

TEST(ParamBlock, StepsStopAtTheBound)
{
    ParamBlock p;
    BYTE u8 = 250;
    // 250 + 10 = 260 passes the bound, so the value becomes 255. A shortened step still counts as
    // a change.
    EXPECT_TRUE(p.StepUp(&u8, 10, 255, 0x1));
    EXPECT_EQ(u8, 255);
    EXPECT_EQ(p.TakeChangeFlags(), 0x1u);
    EXPECT_FALSE(p.StepUp(&u8, 10, 255, 0x1));  // at the bound: nothing raised
    EXPECT_EQ(p.TakeChangeFlags(), 0u);

    BYTE low = 3;
    EXPECT_TRUE(p.StepDown(&low, 10, 0, 0x8));  // 3 - 10 would wrap in 8 bits
    EXPECT_EQ(low, 0);

    SHORT s16 = -95;
    // -95 - 10 = -105 lies below the bound, so -100 is stored.
    EXPECT_TRUE(p.StepDown(&s16, 10, -100, 0x2));
    EXPECT_EQ(s16, -100);
    s16 = 32760;
    // The sum 32860 does not fit in 16 signed bits; the result must be the bound, not a wrapped
    // value.
    EXPECT_TRUE(p.StepUp(&s16, 100, 32767, 0x2));
    EXPECT_EQ(s16, 32767);

    WORD u16 = 65530;
    EXPECT_TRUE(p.StepUp(&u16, 100, 65535, 0x2));
    EXPECT_EQ(u16, 65535);
    u16 = 500;
    EXPECT_TRUE(p.StepDown(&u16, 100, 0, 0x2));
    EXPECT_EQ(u16, 400);

    LONG s32 = 0x7FFFFFF0;
    // Here the plain sum would overflow a signed 32-bit value.
    EXPECT_TRUE(p.StepUp(&s32, 0x100, 0x7FFFFFFF, 0x4));
    EXPECT_EQ(s32, 0x7FFFFFFF);

    double d = 0.3;
    // 0.3 - 0.1 falls below 0.25 and is held there; the next step of 0.5 stays within its bound
    // and gives 0.75.
    EXPECT_TRUE(p.StepDown(&d, 0.1, 0.25, 0x10));
    EXPECT_DOUBLE_EQ(d, 0.25);
    EXPECT_TRUE(p.StepUp(&d, 0.5, 10.0, 0x10));
    EXPECT_DOUBLE_EQ(d, 0.75);
    // The bits gather across steps until taken: 0x2 + 0x4 + 0x8 + 0x10 = 0x1E. Bit 0x1 was taken
    // earlier.
    EXPECT_EQ(p.TakeChangeFlags(), 0x1Eu);
}

TEST(ParamBlock, FlagWordOperations)
{
    ParamBlock p;
    p.RaiseChangeFlags(0x5);
    EXPECT_TRUE(p.TestChangeFlags(0x4));
    EXPECT_FALSE(p.TestChangeFlags(0x2));
    p.ClearChangeFlags(0x1);
    EXPECT_EQ(p.TakeChangeFlags(), 0x4u);
    EXPECT_EQ(p.TakeChangeFlags(), 0u);
    p.Lock();
    p.UnlockAndRaise(0x80);
    EXPECT_TRUE(p.GetLock().TryLock());  // the setter left the lock
    p.GetLock().Unlock();
    EXPECT_EQ(p.TakeChangeFlags(), 0x80u);
}

// A setter on one thread and the worker on another: each raise is taken exactly once, and the
// worker sees the value stored before the bit.
TEST(ParamBlock, FlagsTakenAtomicallyWhileAnotherThreadSetsThem)
{
    Card card;
    LevelDevice dev(&card);
    constexpr int kRounds = 20000;
    std::atomic<int> taken{0};
    std::atomic<bool> done{false};
    std::atomic<int> wrongValue{0};

    std::thread worker([&] {
        while (!done.load()) {
            DWORD bits = dev.TakeChanges();
            if (bits & 0x4) {
                const LONG v = dev.CopyLocked(dev.m_level);
                // The setter waits for each round to be taken before starting the next, so the
                // value seen must be one more than the rounds counted so far.
                if (v != taken.load() + 1) ++wrongValue;
                ++taken;
            }
        }
    });
    bool lost = false;
    for (int i = 1; i <= kRounds && !lost; ++i) {
        // Odd rounds store the value by hand and even rounds step it from i - 1 to i, so both ways
        // of raising the bit are tried.
        if (i % 2) {
            dev.Lock();
            dev.m_level = i;
            dev.UnlockChanged(0x4);
        } else {
            EXPECT_TRUE(dev.GetParams().StepUp(&dev.m_level, 1, 0x7FFFFFFF, 0x4));
        }
        // the unrelated bits of other setters come and go meanwhile
        dev.MarkChanged(0x100);
        // The deadline turns a lost bit into a failed test instead of an endless wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (taken.load() < i) {
            if (std::chrono::steady_clock::now() > deadline) {
                lost = true;
                break;
            }
            std::this_thread::yield();
        }
    }
    done = true;
    worker.join();
    EXPECT_FALSE(lost) << "a raised bit was never taken";
    EXPECT_EQ(taken.load(), kRounds);
    EXPECT_EQ(wrongValue.load(), 0);
}

TEST(BaseDevice, AppliesOnlyChangedSettings)
{
    Card card;
    auto s = std::make_shared<ScriptedStream>();
    // 1000 is 0x3E8. The script has no 0x41 command, so sending the untouched level would fail the
    // test.
    s->Then({0x42, 0x00, 0x00, 0x03, 0xE8}, {'!'});
    card.AttachStream(s);
    EXPECT_EQ(card.identified, 1);
    LevelDevice dev(&card);
    dev.SetFreq(1000);
    dev.ApplyChanges();
    dev.ApplyChanges();  // nothing changed since: nothing sent
    EXPECT_TRUE(s->Done()) << s->Error();
    EXPECT_EQ(s->m_written.size(), 5u);
}

TEST(BaseDevice, SnapshotAndRestoreMarkEverythingChanged)
{
    Card card;
    LevelDevice dev(&card);
    dev.SetLevel(7);
    dev.SetFreq(50);
    // Clears the setters' bits, so that the next check sees only what SaveSettings raises.
    dev.TakeChanges();
    std::unique_ptr<CDeviceSettings> saved = dev.SaveSettings();
    EXPECT_EQ(dev.TakeChanges(), 0u);  // taking a snapshot changes nothing
    dev.SetLevel(99);
    dev.SetFreq(60);
    dev.TakeChanges();
    dev.RestoreSettings(std::move(saved));
    EXPECT_EQ(dev.m_level, 7);
    EXPECT_EQ(dev.m_freq, 50);
    EXPECT_EQ(dev.TakeChanges(), LevelDevice::kLevel | LevelDevice::kFreq);
}

TEST(BaseDevice, RunningFlagFollowsStartAndStop)
{
    Card card;
    LevelDevice dev(&card);
    EXPECT_FALSE(dev.IsRunning());
    EXPECT_TRUE(dev.StartMeasurement());
    EXPECT_TRUE(dev.IsRunning());
    dev.StopMeasurement();
    EXPECT_FALSE(dev.IsRunning());
}

// The card drops its stream while a device is in the middle of a command: the device's handle
// keeps the stream alive, and the next command goes to the null stream instead of freed memory.
TEST(BaseDevice, StreamDroppedByTheCardStaysValidForTheDevice)
{
    Card card;
    // A weak pointer watches the stream without keeping it alive.
    std::weak_ptr<CStreamIO> watch;
    {
        // This local owner ends with the scope, so afterwards only the card and handles taken from
        // it can keep the stream.
        auto s = std::make_shared<ScriptedStream>();
        s->Then({0x41, 0, 0, 0, 5}, {'!'});
        watch = s;
        card.AttachStream(s);
    }
    LevelDevice dev(&card);
    StreamHandle held = dev.GetStream();
    EXPECT_TRUE(card.DetachStream());
    EXPECT_FALSE(card.IsConnected());
    EXPECT_FALSE(watch.expired());
    EXPECT_TRUE(held->IsOpen());  // still a live object
    // With the card detached, this was the last owner, so the stream is destroyed here.
    held.reset();
    EXPECT_TRUE(watch.expired());

    dev.SetLevel(5);
    EXPECT_NO_THROW(dev.ApplyChanges());  // no stream: the null stream takes the command
    EXPECT_FALSE(dev.GetStream()->IsOpen());
}
