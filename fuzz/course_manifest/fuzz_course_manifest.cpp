// Any bytes as a course manifest: read, every organisation's items walked for the content tree,
// the project record read and the resources shuffled.
#include "shell/coursemanifest.h"

#include "platform/mfc/exceptions.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/fuzz_course_manifest_" + std::to_string(getpid()) + ".xml";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CCourseManifest m;
    if (!m.ReadManifest(CString(std::u16string(path.begin(), path.end())))) return 0;
    volatile long sink = 0;
    try {
        for (int o = -1; o < 3; ++o) {
            XmlNode org = m.GetOrganization(o);
            if (org.IsNull()) continue;
            XmlNodeList items = org.SelectNodes(u".//item");
            for (long i = 0; i < items.GetLength() && i < 2000; ++i) {
                XmlNode item = items.GetItem(i);
                sink = sink + m.GetItemPath(item).GetLength() + CCourseManifest::GetItemTitle(item).GetLength() +
                       CCourseManifest::GetItemToolset(item) + CCourseManifest::GetItemIcon(item) +
                       CCourseManifest::IsItemVisible(item);
            }
        }
    } catch (const CException&) {
        // a manifest without organisations is the caller's error to report
    }
    CCourseProject p;
    if (p.Read(m) && p.m_shuffle) m.ShuffleResources(2, static_cast<int>(p.m_pages % 5000));
    m.ShuffleResources(0, 7);
    return 0;
}
