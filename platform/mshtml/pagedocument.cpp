/*
 * Builds a DOM-port document from snapshot text and hands it out as a COM object, keeping the port
 * beside it so that the document's pointer later finds its journal. HtmlUseDomPort installs one
 * factory for the process. Each FromSnapshot call first drops the oldest ports, then stores the
 * new one, so a journal must be fetched before its port is dropped.
 */
#include "platform/mshtml/pagedocument.h"

#include "platform/mshtml/dom_port.h"

#include <deque>
#include <map>
#include <memory>
#include <string>

namespace {

class DomFactory final : public HtmlDocumentFactory
{
public:
    CComPtr<IDispatch> FromSnapshot(const std::string& json, std::string& error,
                                    std::function<CComPtr<IDispatch>(const CString&)> hostObject,
                                    std::string_view base) override
    {
        Sweep();
        std::unique_ptr<mshtml::DomPort> port = mshtml::DomPort::FromSnapshot(json, error, base);
        if (!port) return {};
        if (hostObject) {
            port->SetObjectResolver([hostObject](std::u16string_view hostId, std::u16string_view) -> CComPtr<IDispatch> {
                if (hostId.empty()) return {};
                return hostObject(CString(std::u16string(hostId)));
            });
        }
        CComPtr<IHTMLDocument2> doc = port->Document();
        CComPtr<IDispatch> d(static_cast<IDispatch*>(doc.p()));
        // The address is queued only when the map had no entry for it, so Sweep finds one entry
        // for each address it pops.
        if (m_ports.insert_or_assign(d.p(), Entry{d, std::move(port)}).second) m_order.push_back(d.p());
        return d;
    }

    std::string Journal(IDispatch* document) override
    {
        auto it = m_ports.find(document);
        // An unknown or already dropped document gives the same empty text as one without changes.
        if (it == m_ports.end() || !it->second.port->HasChanges()) return {};
        return it->second.port->Journal();
    }

    bool IsDocument(IDispatch* object) override
    {
        if (!object) return false;
        void* p = nullptr;
        if (FAILED(object->QueryInterface(IID_IHTMLDocument2, &p)) || !p) return false;
        static_cast<IUnknown*>(p)->Release();
        return true;
    }

private:
    struct Entry
    {
        // This reference keeps the object alive while its address is a key, so no new document can
        // take the same address.
        CComPtr<IDispatch> document;
        std::unique_ptr<mshtml::DomPort> port;
    };

    // The document objects keep their tree alive without the port; only the journal goes with
    // it, and it is read right after the call or step that made the document.
    void Sweep()
    {
        while (m_order.size() >= kKept) {
            m_ports.erase(m_order.front());
            m_order.pop_front();
        }
    }
    static constexpr size_t kKept = 16;
    std::deque<IDispatch*> m_order;
    std::map<IDispatch*, Entry> m_ports;
};

}  // namespace

void HtmlUseDomPort()
{
    static DomFactory factory;
    HtmlSetDocumentFactory(&factory);
}
