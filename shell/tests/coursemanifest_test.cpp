/*
 * Checks how a course package's manifest is read: organizations, items and their resources, the
 * project block with its exam settings, and the shuffling of pages. Each package is a real folder
 * written for the test and removed with its object. The manifest object is loaded first; item
 * queries and the project reader then work on its document, and loading another package into the
 * same object replaces the earlier one.
 */
#include "shell/coursemanifest.h"

#include "platform/mfc/exceptions.h"
#include "platform/win32/kernel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

// A package folder on disk that lives as long as the object. The manifest's file name can be
// changed, to test both a folder path and a path naming the file.
struct Package
{
    fs::path folder;
    explicit Package(const std::string& xml, const char* name = "imsmanifest.xml")
    {
        // The object's address makes the folder name, so several packages alive in one test do not
        // share a folder.
        folder = fs::path(::testing::TempDir()) / ("pkg_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << xml;
    }
    ~Package() { fs::remove_all(folder); }
    CString path(const char* tail = "") const
    {
        // Joining with an empty name adds the trailing separator, so the tail can follow directly.
        // The tail is widened character by character, which is correct for ASCII alone.
        return CString((folder / "").u16string() + std::u16string(tail, tail + std::char_traits<char>::length(tail)));
    }
};

// Each rule has a competitor in this text: two organizations without a default, two resources with
// the id r1, a base on the resource list besides one on a resource, and a toolset given both as
// metadata and as an attribute.
const char* kManifest = R"(<?xml version="1.0"?>
<manifest identifier="m" xmlns="http://www.imsglobal.org/xsd/imscp_v1p1" xmlns:praxium="urn:not:the:product">
  <organizations>
    <organization identifier="first">
      <title>Course</title>
      <item identifier="i1" identifierref="r1" parameters="?a=1" praxium:toolset="3" praxium:icon="010">
        <title>Page one</title>
        <metadata><toolset id="7"/></metadata>
        <item identifier="i2" identifierref="nothing" isvisible="false"><title>Folder</title></item>
        <item identifier="i3" identifierref="r2" praxium:toolset="0x10" isvisible="2"/>
      </item>
    </organization>
    <organization identifier="second"/>
  </organizations>
  <resources xml:base="ignored/">
    <resource identifier="r1" xml:base="pages/" href="p1.htm"/>
    <resource identifier="r2" href="p2.htm"/>
    <resource identifier="r1" href="duplicate.htm"/>
  </resources>
  <praxium:project>
    <praxium:title>Exam course</praxium:title>
    <praxium:toolset>0x0A</praxium:toolset>
    <praxium:exam pages="5"/>
    <exam duration="99"/>
  </praxium:project>
</manifest>)";

}  // namespace

TEST(CourseManifest, ItemsResourcesAndMetadata)
{
    Package pkg(kManifest);
    CCourseManifest m;
    ASSERT_TRUE(m.ReadManifest(pkg.path()));
    EXPECT_EQ(m.GetPackageFolder(), pkg.path());

    XmlNode org = m.GetOrganization();
    ASSERT_FALSE(org.IsNull());
    EXPECT_EQ(org.GetAttribute(u"identifier"), u"first");  // no default: the first
    EXPECT_EQ(m.GetOrganization(1).GetAttribute(u"identifier"), u"second");
    EXPECT_TRUE(m.GetOrganization(2).IsNull());

    XmlNode i1 = org.SelectSingleNode(u"item");
    XmlNode i2 = i1.SelectSingleNode(u"item[@identifier='i2']");
    XmlNode i3 = i1.SelectSingleNode(u"item[@identifier='i3']");
    EXPECT_EQ(CCourseManifest::GetItemIdentifier(i1), u"i1");
    EXPECT_EQ(CCourseManifest::GetItemTitle(i1), u"Page one");
    EXPECT_EQ(CCourseManifest::GetItemParameters(i1), u"?a=1");
    EXPECT_EQ(m.GetItemPath(i1), u"pages/p1.htm");  // only the resource's own base, first of an id
    // The item's reference matches no resource, so the path is empty and no error is raised.
    EXPECT_EQ(m.GetItemPath(i2), u"");
    EXPECT_EQ(m.GetItemPath(i3), u"p2.htm");
    EXPECT_EQ(CCourseManifest::GetItemToolset(i1), 7);  // metadata before our attribute
    EXPECT_EQ(CCourseManifest::GetItemToolset(i3), 16);
    EXPECT_EQ(CCourseManifest::GetItemToolset(i2), -1);
    // "010" is read as octal, hence 8.
    EXPECT_EQ(CCourseManifest::GetItemIcon(i1), 8);
    // Without the attribute the icon is 10, whereas a missing toolset gives -1.
    EXPECT_EQ(CCourseManifest::GetItemIcon(i3), 10);
    EXPECT_TRUE(CCourseManifest::IsItemVisible(i1));
    EXPECT_FALSE(CCourseManifest::IsItemVisible(i2));
    // The value "2" still counts as visible; i1 shows that a missing attribute does too.
    EXPECT_TRUE(CCourseManifest::IsItemVisible(i3));

    CCourseProject project;
    ASSERT_TRUE(project.Read(m));
    EXPECT_TRUE(project.m_read);
    EXPECT_EQ(project.m_title, u"Exam course");
    EXPECT_EQ(project.m_toolset, 10);
    EXPECT_TRUE(project.m_exam);
    EXPECT_EQ(project.m_pages, 5u);
    // The project element has the prefix here, so its exam must have it as well. The plain exam
    // with duration 99 is passed over and the duration stays 0.
    EXPECT_EQ(project.m_duration, 0u);  // the unprefixed exam is not ours here
    EXPECT_FALSE(project.m_shuffle);
}

TEST(CourseManifest, PathsOrganisationsAndProjectForms)
{
    Package pkg(R"(<manifest><organizations default="b"><organization identifier="a"/><organization identifier="b"/></organizations>
<metadata><project><title>T</title><exam pages="3" duration="600" shuffle="1"/><praxium:exam xmlns:praxium="u" pages="9"/></project></metadata></manifest>)",
                "course.xml");
    CCourseManifest m;
    EXPECT_FALSE(m.ReadManifest(pkg.path()));  // the folder has no imsmanifest.xml
    EXPECT_TRUE(m.GetPackageFolder().IsEmpty());
    ASSERT_TRUE(m.ReadManifest(pkg.path("course.xml")));
    EXPECT_EQ(m.GetOrganization().GetAttribute(u"identifier"), u"b");
    CCourseProject p;
    ASSERT_TRUE(p.Read(m));
    EXPECT_EQ(p.m_title, u"T");
    // This is the reverse of the prefixed form: in a plain project the plain exam counts, giving 3
    // pages, and the prefixed one with 9 is ignored.
    EXPECT_EQ(p.m_pages, 3u);
    EXPECT_EQ(p.m_duration, 600u);
    EXPECT_TRUE(p.m_shuffle);

    Package none(R"(<manifest><organizations default="zz"><organization identifier="a"/></organizations></manifest>)");
    ASSERT_TRUE(m.ReadManifest(none.path()));
    EXPECT_TRUE(m.GetOrganization().IsNull());  // a default naming nothing inserts nothing
    // The same object is read again; without a project element the call fails and the exam flag is
    // off.
    EXPECT_FALSE(p.Read(m));
    EXPECT_FALSE(p.m_exam);

    Package bare(R"(<manifest/>)");
    ASSERT_TRUE(m.ReadManifest(bare.path()));
    // A manifest with no organizations element at all throws, while a missing organization inside
    // that element just gives a null node.
    EXPECT_THROW(m.GetOrganization(), CException);

    Package broken(R"(<manifest><organizations></manifest>)");
    EXPECT_FALSE(m.ReadManifest(broken.path()));
}

TEST(CourseManifest, ShuffleMovesPagesAndSkipsMissingPositions)
{
    std::string xml = "<manifest><resources>";
    for (int i = 0; i < 4; ++i) xml += "<resource identifier=\"r" + std::to_string(i) + "\" href=\"p" + std::to_string(i) + ".htm\"/>";
    xml += "</resources></manifest>";
    Package pkg(xml);
    for (ULONGLONG seed : {1ull, 77ull, 12345ull, 999999ull}) {
        // The tick source is replaced before the manifest is made, so each round runs with a
        // known, repeatable tick count.
        win32::SetTickSource([seed] { return seed; });
        CCourseManifest m;
        ASSERT_TRUE(m.ReadManifest(pkg.path()));
        m.ShuffleResources(2, 10);  // far more pages than resources
        XmlNodeList list = m.GetDocument().SelectNodes(u"//resource");
        std::set<std::u16string> hrefs;
        // A set drops equal strings, so its size is 4 only if the four references are still
        // different from one another.
        for (long i = 0; i < list.GetLength(); ++i) hrefs.insert(list.GetItem(i).GetAttribute(u"href").GetString());
        EXPECT_EQ(hrefs.size(), 4u);  // nothing lost or doubled
        EXPECT_EQ(list.GetItem(0).GetAttribute(u"href"), u"p0.htm");
    }
    // The source outlives this test, so the fixed ticks are removed for the tests that follow.
    win32::SetTickSource(nullptr);
}
