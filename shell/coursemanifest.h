#pragma once
// A course package's manifest: its organisations and nested items, the resources that give the
// items their pages, our own per-item metadata and the course's project record.
#include "framework/xmldocument.h"

#include <map>
#include <string>

class CCourseManifest
{
public:
    // A path ending in a separator reads "imsmanifest.xml" in that folder. False when the file
    // cannot be loaded; an XML error raised while loading is shown first.
    bool ReadManifest(const CString& path);

    XmlDocument& GetDocument() { return m_document; }
    // The manifest's folder with its trailing separator; empty until a manifest was read.
    const CString& GetPackageFolder() const { return m_folder; }

    // index -1: the default organisation (the first when no default is named); else the one at
    // that position. Null when there is none; a manifest without organisations throws.
    XmlNode GetOrganization(int index = -1) const;

    static CString GetItemIdentifier(const XmlNode& item);
    static bool IsItemVisible(const XmlNode& item);
    static CString GetItemTitle(const XmlNode& item);
    static CString GetItemParameters(const XmlNode& item);
    static int GetItemIcon(const XmlNode& item, int defaultValue = 10);
    static int GetItemToolset(const XmlNode& item, int defaultValue = -1);
    // The referenced resource's own "xml:base" followed by its "href"; empty without one.
    CString GetItemPath(const XmlNode& item) const;

    // Permutes the pages among the resources from position first on.
    void ShuffleResources(int first, int count);

private:
    XmlNode FindResource(const XmlNode& item, const CString& identifier) const;

    XmlDocument m_document;
    CString m_folder;
    // identifier -> first resource of that identifier, made on first use
    mutable std::map<std::u16string, XmlNode> m_resources;
    mutable bool m_indexed = false;
};

// The exam settings and other data of a course, from our own project element.
class CCourseProject
{
public:
    bool Read(const CCourseManifest& manifest);

    bool m_read = false;
    CString m_title;
    CString m_subfolder;
    CString m_filePrefix;
    CString m_questioner;
    int m_toolset = -1;
    bool m_exam = false;
    unsigned m_pages = 0;
    unsigned m_duration = 0;
    bool m_shuffle = false;
};
