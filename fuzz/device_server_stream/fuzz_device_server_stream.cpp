// The device-server stream against a far end that sends whatever the input says: the login
// reply, then the answers to the read requests, card-bus reply frames among them. The far end
// is a listener on the loopback address inside this process; it sends the input's bytes, ends
// its side, and swallows what the stream sends until the stream closes.
//
// Input: the number of operations, four bytes per operation, then the bytes the server sends
// (the 260-byte login reply first).
#include "hardware/cardbusframe.h"
#include "hardware/devicekey.h"
#include "hardware/streamsocket.h"
#include "hardware/tests/fake_prompts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const CString kDevice = u"MK5100-A0";

// The far end: one connection at a time, each sent the script that was current when it came.
class FarEnd
{
public:
    void Start()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
            ::listen(m_listener, 4) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
            abort();
        m_port = ntohs(sa.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    WORD Port() const { return m_port; }

    void SetScript(std::vector<BYTE> script)
    {
        std::lock_guard lock(m_mutex);
        m_script = std::move(script);
    }
    // Waits until the far end has seen the stream close, so that one input never meets the next.
    void WaitIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_served == m_connected; });
    }

private:
    void Serve()
    {
        for (;;) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::vector<BYTE> script;
            {
                std::lock_guard lock(m_mutex);
                script = m_script;
                ++m_connected;
            }
            size_t done = 0;
            while (done < script.size()) {
                const ssize_t n = ::send(fd, script.data() + done, script.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            BYTE sink[4096];
            while (::recv(fd, sink, sizeof sink, 0) > 0) {
            }
            ::close(fd);
            {
                std::lock_guard lock(m_mutex);
                ++m_served;
            }
            m_idle.notify_all();
        }
    }

    int m_listener = -1;
    WORD m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::vector<BYTE> m_script;
    unsigned long m_connected = 0, m_served = 0;
};

FarEnd& Far()
{
    static FarEnd far;
    return far;
}

void Run(CStreamSocketUsb& stream, CardBusFrame& frame, const BYTE* op)
{
    const BYTE a = op[1], b = op[2], c = op[3];
    switch (op[0] % 9) {
    case 0: frame.Ping(); break;
    case 1: frame.QueryValue(a, b); break;
    case 2: {
        const UINT length = (static_cast<UINT>(b) << 8 | c) % 1200;
        std::vector<BYTE> out(length);
        frame.ReadBlock(a, length, out.data());
        break;
    }
    case 3: {
        const UINT length = (static_cast<UINT>(b) << 8 | c) % 6000;
        std::vector<BYTE> in(length, a);
        if (a & 1) stream.BeginBlock();
        stream.Write(in.data(), length);
        if (a & 1) stream.EndBlock();
        break;
    }
    case 4: stream.ReadAckByte(); break;
    case 5:
        stream.ReadBE16();
        stream.ReadBE32();
        break;
    case 6: stream.ReadCString(); break;
    case 7: {
        std::vector<BYTE> out(c);
        stream.Read(out.data(), c);
        break;
    }
    default: stream.Purge(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static FakePrompts prompts;  // refused logins are told to it, not to standard error
    std::string dir = "/tmp/praxium-fuzz-reg-XXXXXX";
    if (!::mkdtemp(dir.data())) abort();
    ::setenv("PRAXIUM_REGISTRY_DIR", dir.c_str(), 1);
    static std::string registryDir = dir;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(registryDir, ec);
    });
    Far().Start();
    devicekey::WriteDword(kDevice, u"Enabled", 1);
    devicekey::WriteString(kDevice, u"Address", u"127.0.0.1");
    devicekey::WriteDword(kDevice, u"Port", Far().Port());
    devicekey::WriteDword(kDevice, u"Product", 0x0102);
    devicekey::WriteString(kDevice, u"Name", u"Lab unit");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16)) return 0;
    const size_t ops = 1 + data[0] % 16;
    const size_t script = 1 + 4 * ops;
    if (size < script) return 0;
    Far().SetScript(std::vector<BYTE>(data + script, data + size));
    {
        CStreamSocketUsb stream(kDevice);
        stream.SetTimeouts(2000, 2000, 2000);
        if (stream.Open()) {
            CardBusFrame frame(&stream, 5);
            for (size_t i = 0; i < ops; ++i) {
                try {
                    Run(stream, frame, data + 1 + 4 * i);
                } catch (const CStreamException&) {
                }
            }
            stream.Close();
        }
    }
    Far().WaitIdle();
    return 0;
}
