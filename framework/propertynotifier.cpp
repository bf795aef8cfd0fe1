/*
 * Carries values between a grid property, which holds a variant, and an object reached through
 * virtual typed setters and getters. HandlePropertyChange chooses the direction by the changed
 * flag: a changed property goes to OnPropertyChanged, any other is filled by UpdateProperty. Both
 * switch on the type of the variant the property holds at that moment, so that type decides which
 * setter or getter is called. When the object refuses a value, the property is read back from it.
 */
#include "framework/propertynotifier.h"

CGridProperty* CGridProperty::AddSubItem(std::unique_ptr<CGridProperty> child)
{
    // The parent owns the child from here on. The returned pointer stays good when the vector
    // grows, because that moves the owning pointers and not the properties.
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

IPropertyChangeNotifier* CGridProperty::GetNotifier() const
{
    // The nearest notifier wins, starting with the property's own, so setting one at the root
    // serves the whole tree.
    for (const CGridProperty* p = this; p; p = p->m_parent)
        if (p->m_notifier) return p->m_notifier;
    return nullptr;
}

bool CGridPropertyList::SelectOption(int i)
{
    if (i < 0 || i >= GetOptionCount()) return false;
    // Goes through the virtual SetValue and leaves the changed flag alone.
    SetValue(CComVariant(m_options[static_cast<size_t>(i)].GetString()));
    return true;
}

void IPropertyChangeNotifier::HandlePropertyChange(CGridProperty* prop)
{
    if (!prop) return;
    if (prop->IsChanged())
        OnPropertyChanged(prop);
    else
        UpdateProperty(prop);
}

void IPropertyChangeNotifier::RefreshProperty(CGridProperty* prop)
{
    if (!prop) return;
    // The flag has to be cleared first, or HandlePropertyChange would send the old value to the
    // object instead of reading from it.
    prop->SetChanged(false);
    HandlePropertyChange(prop);
    for (int i = 0; i < prop->GetSubItemsCount(); ++i) RefreshProperty(prop->GetSubItem(i));
}

bool IPropertyChangeNotifier::OnPropertyChanged(CGridProperty* prop)
{
    if (!prop) return false;
    const DWORD_PTR id = prop->GetData();
    // A copy, so that SelectOption below can replace the property's own value without touching the
    // one in hand.
    CComVariant value(prop->GetValue());
    prop->SetChanged(true);
    bool done = false;
    switch (value.vt) {
    case VT_I4:
        done = SetPropertyInt(id, value.lVal);
        break;
    case VT_R8:
        done = SetPropertyDouble(id, value.dblVal);
        break;
    case VT_BOOL:
        done = SetPropertyInt(id, static_cast<int>(static_cast<SHORT>(value.boolVal)));  // true arrives as -1
        break;
    case VT_UI1:
        done = SetPropertyByte(id, value.bVal);
        break;
    case VT_BSTR: {
        CString text(value.bstrVal ? value.bstrVal : u"");
        auto* list = dynamic_cast<CGridPropertyList*>(prop);
        // The object sees such a list as an index: with the options "Left" and "Right", the text
        // "Right" arrives as SetPropertyInt(id, 1).
        if (list && list->GetOptionCount() > 0 && !list->IsTextValue()) {
            int found = -1;
            for (int i = 0; i < list->GetOptionCount(); ++i)
                if (list->GetOption(i) == text) {
                    found = i;
                    break;
                }
            if (found < 0) return false;  // not one of the options
            list->SelectOption(found);
            done = SetPropertyInt(id, found);
            // This property is among the parent's children, so the refresh also reads it back and
            // clears the flag set above.
            if (done && prop->GetParent()) RefreshProperty(prop->GetParent());  // the choice may change others
        } else if (list) {
            // options without index meaning: the text itself goes to the generic setter
        } else if (auto* font = dynamic_cast<CGridPropertyFont*>(prop)) {
            // The object gets the font structure and the colour; the variant's text just leads to
            // this branch.
            done = SetPropertyFont(id, font->GetLogFont(), font->GetColor());
        } else {
            done = SetPropertyString(id, text);
        }
        break;
    }
    // Types without a case, VT_INT among them, go straight to the generic setter.
    default:
        break;
    }
    if (!done) done = SetPropertyValue(id, value);  // the generic setter, also after a refusal
    if (done) {
        // A property counts as modified once the object has accepted the value, and
        // OnPropertiesChanged follows after that.
        prop->MarkModified();
        OnPropertiesChanged();
        return true;
    }
    UpdateProperty(prop);  // show the object's value again
    return false;
}

void IPropertyChangeNotifier::UpdateProperty(CGridProperty* prop)
{
    if (!prop) return;
    const DWORD_PTR id = prop->GetData();
    // The getters work on a copy, so a getter that fails cannot leave a half-changed value in the
    // property.
    CComVariant copy(prop->GetValue());
    bool got = false;
    switch (copy.vt) {
    case VT_I4: {
        int v = copy.lVal;
        got = GetPropertyInt(id, v);
        copy.lVal = v;
        break;
    }
    case VT_INT: {
        int v = copy.intVal;
        got = GetPropertyInt(id, v);
        copy.intVal = v;
        break;
    }
    case VT_R8:
        got = GetPropertyDouble(id, copy.dblVal);
        break;
    case VT_BOOL: {
        int v = copy.boolVal;
        got = GetPropertyInt(id, v);
        // The low 16 bits are kept: -1 becomes 0xFFFF, which is true as a VARIANT_BOOL.
        copy.boolVal = static_cast<VARIANT_BOOL>(v & 0xFFFF);
        break;
    }
    case VT_UI1:
        got = GetPropertyByte(id, copy.bVal);
        break;
    case VT_BSTR: {
        auto* list = dynamic_cast<CGridPropertyList*>(prop);
        if (list && list->GetOptionCount() > 0 && !list->IsTextValue()) {
            int index = 0;
            // An index out of range is refused by SelectOption, and the old text stays.
            if (GetPropertyInt(id, index)) list->SelectOption(index);
            return;
        }
        if (auto* font = dynamic_cast<CGridPropertyFont*>(prop)) {
            // The getter writes straight into the property's own font and colour through the
            // references.
            got = GetPropertyFont(id, font->GetLogFont(), font->GetColor());
        } else {
            CString text;
            got = GetPropertyString(id, text);
            if (got) copy = CComVariant(text.GetString());
        }
        break;
    }
    default:
        break;
    }
    // An id the object does not know answers false, and the property keeps its value.
    if (got) {
        prop->SetValue(copy);
        prop->Redraw();
    }
}
