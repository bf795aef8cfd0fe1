#pragma once
// Property-change notification between the property grid and the object it shows.
//
// The grid identifies each property by its data word and holds its value as a variant; the
// notifier turns a change in the grid into a call of a typed setter of the object, and fills the
// grid from typed getters. An object overrides the setters and getters of the ids it knows; the
// base ones answer false.
#include "platform/com/com.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/cstring.h"

#include <memory>
#include <vector>

class IPropertyChangeNotifier;

// What the notifier uses of a property of the grid. The property grid's own classes derive from
// these three and add their editing.
class CGridProperty
{
public:
    explicit CGridProperty(DWORD_PTR data = 0, const VARIANT& value = CComVariant()) : m_data(data), m_value(value) {}
    virtual ~CGridProperty() = default;
    CGridProperty(const CGridProperty&) = delete;
    CGridProperty& operator=(const CGridProperty&) = delete;

    DWORD_PTR GetData() const { return m_data; }
    const VARIANT& GetValue() const { return m_value; }
    virtual void SetValue(const VARIANT& v) { m_value = CComVariant(v); }
    // Set for a change the grid passes to the object; cleared by a refresh.
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool on) { m_changed = on; }
    bool IsModified() const { return m_modified; }
    virtual void MarkModified() { m_modified = true; }
    virtual void Redraw() {}

    CGridProperty* GetParent() const { return m_parent; }
    int GetSubItemsCount() const { return static_cast<int>(m_children.size()); }
    CGridProperty* GetSubItem(int i) const { return m_children.at(static_cast<size_t>(i)).get(); }
    CGridProperty* AddSubItem(std::unique_ptr<CGridProperty> child);

    // The notifier of the object the grid shows (held by the grid window).
    IPropertyChangeNotifier* GetNotifier() const;
    void SetNotifier(IPropertyChangeNotifier* n) { m_notifier = n; }

private:
    DWORD_PTR m_data;
    CComVariant m_value;
    bool m_changed = false;
    bool m_modified = false;
    CGridProperty* m_parent = nullptr;
    IPropertyChangeNotifier* m_notifier = nullptr;
    std::vector<std::unique_ptr<CGridProperty>> m_children;
};

// A property with a list of option texts. With the text-value flag the value is plain text and
// not mapped to an option index.
class CGridPropertyList : public CGridProperty
{
public:
    using CGridProperty::CGridProperty;
    int GetOptionCount() const { return static_cast<int>(m_options.size()); }
    CString GetOption(int i) const { return m_options.at(static_cast<size_t>(i)); }
    void AddOption(const CString& s) { m_options.push_back(s); }
    // Makes the option's text the value; false for an index out of range.
    bool SelectOption(int i);
    bool IsTextValue() const { return m_textValue; }
    void SetTextValue(bool on) { m_textValue = on; }

private:
    std::vector<CString> m_options;
    bool m_textValue = false;
};

// A property with a font and a colour; its value is the font's description text.
class CGridPropertyFont : public CGridProperty
{
public:
    using CGridProperty::CGridProperty;
    LOGFONTW& GetLogFont() { return m_font; }
    COLORREF& GetColor() { return m_color; }

private:
    LOGFONTW m_font{};
    COLORREF m_color = 0;
};

class IPropertyChangeNotifier
{
public:
    IPropertyChangeNotifier() = default;

    // A changed property goes to the object, any other one is filled from it.
    virtual void HandlePropertyChange(CGridProperty* prop);
    // Grid to object; true when the object took the value.
    virtual bool OnPropertyChanged(CGridProperty* prop);
    // Object to grid.
    virtual void UpdateProperty(CGridProperty* prop);

    virtual bool SetPropertyFont(DWORD_PTR, const LOGFONTW&, COLORREF) { return false; }
    virtual bool SetPropertyString(DWORD_PTR, const CString&) { return false; }
    virtual bool SetPropertyDouble(DWORD_PTR, double) { return false; }
    virtual bool SetPropertyInt(DWORD_PTR, int) { return false; }
    virtual bool SetPropertyByte(DWORD_PTR, BYTE) { return false; }
    virtual bool GetPropertyFont(DWORD_PTR, LOGFONTW&, COLORREF&) { return false; }
    virtual bool GetPropertyString(DWORD_PTR, CString&) { return false; }
    virtual bool GetPropertyDouble(DWORD_PTR, double&) { return false; }
    virtual bool GetPropertyInt(DWORD_PTR, int&) { return false; }
    virtual bool GetPropertyByte(DWORD_PTR, BYTE&) { return false; }
    virtual bool SetPropertyValue(DWORD_PTR, const VARIANT&) { return false; }
    virtual void OnPropertiesChanged() {}

    virtual ~IPropertyChangeNotifier() = default;

    // The grid's refresh: the property and all its sub-properties, each with its changed flag
    // cleared, are filled from the object.
    void RefreshProperty(CGridProperty* prop);
};
