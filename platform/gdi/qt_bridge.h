#pragma once
// For other platform modules only (the window layer, GDI+, printing): device contexts over Qt
// paint devices and the Qt side of the drawing objects. System code never includes this header;
// it needs the Qt include paths, which only platform targets have.
#include "platform/gdi/gdi.h"
#include "platform/gdi/icon.h"
#include "platform/gdi/recording.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <functional>

// Makes sure a Qt application object exists (a QApplication on the offscreen platform when no
// display is set). The window layer creates its own application first; this only covers
// programs and tests that draw without windows.
void QtEnsureApplication();

// A device context that opens its own painter on the device when the first drawing call comes
// and ends it in DeleteDC. paintRegion, when given, is the area the device may paint (the update
// region of a paint event): it limits drawing and is what GetClipBox reports.
HDC QtCreatePaintDeviceDC(QPaintDevice* device, const QRegion* paintRegion = nullptr);

// A device context over a painter that is already active (a widget's paint event). The painter
// stays the caller's; its transform at this call maps device pixels. bounds is the device area
// in pixels (the widget's rectangle), paintRegion as above.
HDC QtCreatePainterDC(QPainter* painter, const QRect& bounds, const QRegion* paintRegion = nullptr);

// A device context over an image the caller owns, for example a window's persistent canvas that
// a client device context draws on outside a paint event. onRelease runs in DeleteDC, after the
// painter has ended, so the caller can schedule a repaint of the window.
HDC QtCreateImageDC(QImage* image, std::function<void()> onRelease = {});

// The painter of a device context for another drawing layer. owner identifies the caller;
// reconfigure tells it that someone else used the painter since and its transform, clip and hints
// must be set again. Null when the device context cannot paint.
QPainter* QtDCPainter(HDC hdc, const void* owner, bool* reconfigure);
void QtDCReleaseOwner(HDC hdc, const void* owner);
QTransform QtDCBaseTransform(HDC hdc);       // painter transform for device pixels
QTransform QtDCLogicalToDevice(HDC hdc);     // the mapping mode as a transform
// The clip of the device context in device pixels; false when nothing is clipped. serial
// changes whenever the clip or the mapping changes.
bool QtDCClip(HDC hdc, QRegion* region, unsigned* serial);
QSize QtDCSize(HDC hdc);
QPoint QtDCDpi(HDC hdc);
QImage* QtDCImage(HDC hdc);                  // the image a device context paints on, if any
bool QtDCIsRecording(HDC hdc);
void QtDCRecord(HDC hdc, const GdiRecord& record);

// Bitmaps
QImage* QtBitmapImage(HBITMAP bitmap);       // the bitmap's pixels (RGB32), null for a bad handle
HBITMAP QtCreateBitmapFromImage(const QImage& image);
int QtBitmapBitsPerPixel(HBITMAP bitmap);
// A DIB as an RGB32 image: a header with its colour table and the bits, or a packed DIB held in
// bytes (every size checked against the bytes given). Null image when the DIB is malformed or in a
// form not handled (run-length compression).
QImage QtDecodeDib(const BITMAPINFO* info, const void* bits);
QImage QtDecodePackedDib(const BYTE* dib, size_t size, int* bitCount, int* xPelsPerMeter, int* yPelsPerMeter);

// Fonts: the Qt font for a LOGFONT with the given em height in pixels (face substitution, weight,
// style); symbolMap tells how text must be mapped for the symbol faces.
QFont QtFontForLogFont(const LOGFONTW& lf, double emPixels, int* symbolMap);
QFont QtFontForLogFontCell(const LOGFONTW& lf, double heightPixels, int* symbolMap);  // lfHeight rules
QString QtMapSymbolText(const QString& text, int symbolMap);
LOGFONTW QtSelectedLogFont(HDC hdc);

// Icons: the handle owns a copy of the image (ARGB32).
HICON QtCreateIconFromImage(const QImage& image);
// A copy of the icon's image; a null image for a bad handle.
QImage QtIconImage(HICON icon);
