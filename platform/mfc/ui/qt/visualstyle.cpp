// The program's look: the toolkit's Fusion style with a light neutral palette, and the system
// colours our own drawing reads taken from the same palette.
#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/appex.h"
#include "platform/mfc/ui/qt/core.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

// The face colour gives the window, button and edge shades, and the highlight colour the
// selection. The factors are percentages: darker(130) divides the brightness by 1.3. EnsureApp
// comes first because the style and palette are set on the application object.
void AfxApplyNeutralStyle(COLORREF face, COLORREF highlight)
{
    mfcui::EnsureApp();
    // For an unknown style name create returns null and the current style stays; setStyle takes
    // ownership of the object.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QColor f = mfcui::FromColorRef(face), h = mfcui::FromColorRef(highlight);
    QPalette p;
    p.setColor(QPalette::Window, f);
    p.setColor(QPalette::Button, f);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, f.lighter(104));
    p.setColor(QPalette::WindowText, QColor(30, 30, 30));
    p.setColor(QPalette::ButtonText, QColor(30, 30, 30));
    p.setColor(QPalette::Text, QColor(20, 20, 20));
    p.setColor(QPalette::Highlight, h);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, f.lighter(106));
    p.setColor(QPalette::Mid, f.darker(130));
    p.setColor(QPalette::Dark, f.darker(160));
    p.setColor(QPalette::Shadow, f.darker(250));
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 240));
    p.setColor(QPalette::ToolTipText, Qt::black);
    // setColor without a group writes the role in each group, so these greys must follow the
    // general text colours or be overwritten by them.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(130, 130, 130));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(130, 130, 130));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(130, 130, 130));
    QApplication::setPalette(p);

    // The arrays pair by position and the count comes from this one, so an index added here needs
    // its colour at the same place below.
    const INT indices[] = {COLOR_BTNFACE, COLOR_MENU, COLOR_MENUBAR, COLOR_3DLIGHT, COLOR_BTNSHADOW,
                           COLOR_HIGHLIGHT, COLOR_MENUHILIGHT, COLOR_HOTLIGHT};
    const COLORREF colors[] = {face, face, face, mfcui::ToColorRef(f.lighter(106)), mfcui::ToColorRef(f.darker(130)),
                               highlight, highlight, highlight};
    ::SetSysColors(static_cast<int>(std::size(indices)), indices, colors);
}
