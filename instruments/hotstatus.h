#pragma once
// A round indicator lamp, unlit or lit, in one of the skin's lamp styles or a style of its own.
#include "instruments/controlrecords.h"
#include "instruments/hotspot.h"

#include <memory>

class CHotStatus : public CHotspot
{
public:
    // Takes the skin's first lamp style.
    CHotStatus();

    // Drops an own style and takes the skin's style of that index, sized to it; an index the
    // skin does not have raises the framework's invalid-argument exception.
    void SetStyle(int index);
    // True when the state changed.
    BOOL SetState(BYTE state);
    BYTE GetState() const { return m_state; }
    int GetStyleIndex() const { return m_status.styleIndex; }
    bool HasOwnStyle() const { return m_status.ownStyle != 0; }
    // The style the lamp is drawn with.
    const CHotStatusInfo* GetStyle() const { return m_ownStyle ? m_ownStyle.get() : m_pStyle; }

    BOOL Reset() override;
    BOOL SetOrigin(int x, int y) override;
    void Serialize(CArchive& ar) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    StatusFields m_status;

private:
    const CHotStatusInfo* m_pStyle = nullptr;  // the skin's
    std::unique_ptr<CHotStatusInfo> m_ownStyle;
    BYTE m_state = 0;
};
