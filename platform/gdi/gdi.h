/*
 * Declares a handle-based drawing API in which a device context carries the state: the selected
 * objects, mapping, clipping and colours are set on an HDC, and later shape, text and transfer
 * calls draw with them. Objects are created separately and put into a context with SelectObject,
 * which hands back the one it replaces; that one goes back in before the new object is deleted.
 * Plain records describe an object at creation or receive its description through GetObjectW.
 * Printer contexts add a calling order, StartDocW, StartPage, EndPage, EndDoc, around the same
 * drawing calls. The bodies defined here just forward an unsuffixed name to its W form.
 */
#pragma once
// The platform's drawing interface: device contexts, drawing objects, mapping modes, text,
// shapes, regions, raster operations and bit-block transfers, in the handle style the system
// code calls. No Qt type appears here; the implementation is in platform/gdi.
#include "platform/win32/types.h"

#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Handles. Each kind is its own pointer type; HGDIOBJ takes any of the object kinds.
struct HDC__;
// The tag types are declared but not defined here, so this header gives a caller nothing to
// dereference. Being unrelated, they make passing a pen where a brush is expected a compile error.
// That check is lost with HGDIOBJ: handles convert to void* silently, and a result must be cast
// back to the right kind by hand.
struct HPEN__;
struct HBRUSH__;
struct HFONT__;
struct HBITMAP__;
struct HRGN__;
struct HPALETTE__;
using HDC = HDC__*;
using HPEN = HPEN__*;
using HBRUSH = HBRUSH__*;
using HFONT = HFONT__*;
using HBITMAP = HBITMAP__*;
using HRGN = HRGN__*;
using HPALETTE = HPALETTE__*;
using HGDIOBJ = void*;

// The inner cast widens -1 to pointer size first, so the handle has all bits set. A
// reinterpret_cast is not allowed in a constant expression, which rules out constexpr. The value
// is not null, so a plain null test does not catch it.
inline const HGDIOBJ HGDI_ERROR = reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1));
// A signed -1. Compared with a UINT result such as that of RealizePalette it converts to
// 0xFFFFFFFF, so the test still works.
constexpr int GDI_ERROR = -1;
// Ordinary RGB colours keep the top byte zero, so this value cannot be mistaken for one. It is the
// same number as CLR_NONE below; which meaning applies depends on the call.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
// "no colour" and "the control's own colour" of image lists and bars
constexpr COLORREF CLR_NONE = 0xFFFFFFFF, CLR_DEFAULT = 0xFF000000;

// ---------------------------------------------------------------------------------------------
// Object types (GetObjectType)
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_PAL = 5;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;
// Memory contexts have their own code, so a test for OBJ_DC alone misses them. In the same way a
// test for a pen has to accept OBJ_EXTPEN beside OBJ_PEN.
constexpr DWORD OBJ_MEMDC = 10;
constexpr DWORD OBJ_EXTPEN = 11;

// Mapping modes
constexpr int MM_TEXT = 1;
// From here to MM_TWIPS units are physical and y grows upwards, unlike MM_TEXT. In MM_LOENGLISH a
// unit is 0.01 inch, so at 96 dots per inch y = -100 lies 96 pixels below the origin.
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
// In this mode and the next the scale comes from the window and viewport extents; in the other
// modes it is fixed and setting extents has no effect. This one also keeps both axes at the same
// scale.
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

// Pen styles
constexpr UINT PS_SOLID = 0;
constexpr UINT PS_DASH = 1;
constexpr UINT PS_DOT = 2;
constexpr UINT PS_DASHDOT = 3;
constexpr UINT PS_DASHDOTDOT = 4;
constexpr UINT PS_NULL = 5;
constexpr UINT PS_INSIDEFRAME = 6;
constexpr UINT PS_USERSTYLE = 7;
constexpr UINT PS_ALTERNATE = 8;
// A pen style packs four fields, each with its mask. PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_FLAT
// | PS_DASH is 0x00012201; this mask yields 1, the dash style, and PS_ENDCAP_MASK yields 0x200.
constexpr UINT PS_STYLE_MASK = 0x0000000F;
// Zero, like PS_JOIN_ROUND and PS_COSMETIC, so it cannot be found with a bit test. Mask the field
// and compare: (style & PS_ENDCAP_MASK) == PS_ENDCAP_ROUND.
constexpr UINT PS_ENDCAP_ROUND = 0x00000000;
constexpr UINT PS_ENDCAP_SQUARE = 0x00000100;
constexpr UINT PS_ENDCAP_FLAT = 0x00000200;
constexpr UINT PS_ENDCAP_MASK = 0x00000F00;
constexpr UINT PS_JOIN_ROUND = 0x00000000;
constexpr UINT PS_JOIN_BEVEL = 0x00001000;
constexpr UINT PS_JOIN_MITER = 0x00002000;
constexpr UINT PS_JOIN_MASK = 0x0000F000;
constexpr UINT PS_COSMETIC = 0x00000000;
constexpr UINT PS_GEOMETRIC = 0x00010000;
constexpr UINT PS_TYPE_MASK = 0x000F0000;

// Brush styles and hatches
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
// An alias with the same value; a switch that lists both names as cases does not compile. The same
// goes for HOLLOW_BRUSH, FW_REGULAR and the doubled COLOR_ names.
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;
constexpr UINT BS_INDEXED = 4;
constexpr UINT BS_DIBPATTERN = 5;
constexpr UINT BS_DIBPATTERNPT = 6;
constexpr UINT BS_PATTERN8X8 = 7;
constexpr UINT BS_DIBPATTERN8X8 = 8;
constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

// Stock objects
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
// Index 9 has no name, so the stock indices are not contiguous. A loop from 0 to DC_PEN has to
// expect a slot without an object.
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;
// The colour of this brush, and of DC_PEN, belongs to the device context: SetDCBrushColor and
// SetDCPenColor change it there, with no new object to create and delete.
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;

// Background modes, raster operations, fill and stretch modes
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
// The code less one is a four-bit truth table, indexed by pen * 2 + destination. R2_COPYPEN is 13,
// so 12 or binary 1100: the result is set where the pen bit is. R2_XORPEN is 7, so 0110: set where
// pen and destination differ.
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;
// Bits 16 to 23 are a truth table indexed by pattern * 4 + source * 2 + destination. Here 0xCC is
// binary 11001100, set exactly where the source bit is; SRCAND's 0x88 is set at indices 3 and 7,
// where source and destination both are.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
// A flag added to an operation, as is CAPTUREBLT. SRCCOPY | CAPTUREBLT is 0x40CC0020, so strip
// both flags before comparing a code with SRCCOPY.
constexpr DWORD NOMIRRORBITMAP = 0x80000000;
constexpr DWORD CAPTUREBLT = 0x40000000;
// Alternate filling counts edge crossings, winding filling sums their directions. For a
// five-pointed star drawn in one stroke, ALTERNATE leaves the middle empty and WINDING fills it.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int STRETCH_HALFTONE = HALFTONE;
constexpr int AD_COUNTERCLOCKWISE = 1;
constexpr int AD_CLOCKWISE = 2;

// Regions
constexpr int ERROR = 0;
// An empty region is a successful result and differs from ERROR. Code that asks whether anything
// is left must compare with NULLREGION; testing for nonzero tells just that the call worked.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
// Takes the first source region and ignores the second, which makes CombineRgn a plain copy.
constexpr int RGN_COPY = 5;

// Text alignment and output
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
// Contains the TA_RIGHT bit, so align & TA_RIGHT is also nonzero for centred text. Compare the
// whole field: (align & TA_CENTER) == TA_CENTER.
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
// 24 contains the 8 of TA_BOTTOM, so test for the baseline before the bottom, or compare the field
// masked with 24.
constexpr UINT TA_BASELINE = 24;
constexpr UINT TA_RTLREADING = 256;
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
constexpr UINT ETO_GLYPH_INDEX = 0x0010;
constexpr UINT ETO_RTLREADING = 0x0080;
constexpr UINT ETO_IGNORELANGUAGE = 0x1000;
constexpr UINT ETO_PDY = 0x2000;
constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040;
// With this flag bits 8 to 15 of the format hold the tab width in characters, so the flags from
// DT_NOCLIP to DT_END_ELLIPSIS cannot be combined with it.
constexpr UINT DT_TABSTOP = 0x00000080;
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_EXTERNALLEADING = 0x00000200;
// Measures without drawing and writes the size into the rectangle, which is why DrawTextW takes a
// non-const RECT.
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_INTERNAL = 0x00001000;
constexpr UINT DT_EDITCONTROL = 0x00002000;
constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;
constexpr UINT DT_MODIFYSTRING = 0x00010000;
constexpr UINT DT_RTLREADING = 0x00020000;
constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;
constexpr UINT DT_NOFULLWIDTHCHARBREAK = 0x00080000;
constexpr UINT DT_HIDEPREFIX = 0x00100000;
constexpr UINT DT_PREFIXONLY = 0x00200000;

// Edges
constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
// Masks that split an edge into its two lines. EDGE_ETCHED is 6: with BDR_OUTER it gives 2, a
// sunken outer line, and with BDR_INNER 4, a raised inner one.
constexpr UINT BDR_OUTER = 0x0003;
constexpr UINT BDR_INNER = 0x000C;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_TOPLEFT = BF_TOP | BF_LEFT;
constexpr UINT BF_TOPRIGHT = BF_TOP | BF_RIGHT;
constexpr UINT BF_BOTTOMLEFT = BF_BOTTOM | BF_LEFT;
constexpr UINT BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_DIAGONAL = 0x0010;
constexpr UINT BF_MIDDLE = 0x0800;
constexpr UINT BF_SOFT = 0x1000;
constexpr UINT BF_ADJUST = 0x2000;
constexpr UINT BF_FLAT = 0x4000;
constexpr UINT BF_MONO = 0x8000;

// Device capabilities
constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
// Pixels, where HORZSIZE is millimetres.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMBRUSHES = 16;
constexpr int NUMPENS = 18;
constexpr int NUMMARKERS = 20;
constexpr int NUMFONTS = 22;
constexpr int NUMCOLORS = 24;
constexpr int PDEVICESIZE = 26;
constexpr int CURVECAPS = 28;
constexpr int LINECAPS = 30;
constexpr int POLYGONALCAPS = 32;
constexpr int TEXTCAPS = 34;
constexpr int CLIPCAPS = 36;
constexpr int RASTERCAPS = 38;
constexpr int ASPECTX = 40;
constexpr int ASPECTY = 42;
constexpr int ASPECTXY = 44;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int COLORRES = 108;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
constexpr int SCALINGFACTORX = 114;
constexpr int SCALINGFACTORY = 115;
constexpr int VREFRESH = 116;
constexpr int DESKTOPVERTRES = 117;
constexpr int DESKTOPHORZRES = 118;
constexpr int BLTALIGNMENT = 119;
// Values that GetDeviceCaps gives for TECHNOLOGY, unrelated to the DrawTextW flags of the same
// prefix. DT_RASPRINTER and DT_RIGHT are both 2, and the compiler accepts either in the other's
// place.
constexpr int DT_PLOTTER = 0;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int DT_METAFILE = 5;
// Bits of the RASTERCAPS value, to be tested with & since a device reports several at once.
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_BANDING = 0x0002;
constexpr int RC_SCALING = 0x0004;
constexpr int RC_BITMAP64 = 0x0008;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;

// Fonts
constexpr int LF_FACESIZE = 32;
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_EXTRALIGHT = 200;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_REGULAR = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_EXTRABOLD = 800;
constexpr int FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE MAC_CHARSET = 77;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE HANGUL_CHARSET = 129;
constexpr BYTE JOHAB_CHARSET = 130;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE CHINESEBIG5_CHARSET = 136;
constexpr BYTE GREEK_CHARSET = 161;
constexpr BYTE TURKISH_CHARSET = 162;
constexpr BYTE VIETNAMESE_CHARSET = 163;
constexpr BYTE HEBREW_CHARSET = 177;
constexpr BYTE ARABIC_CHARSET = 178;
constexpr BYTE BALTIC_CHARSET = 186;
constexpr BYTE RUSSIAN_CHARSET = 204;
constexpr BYTE THAI_CHARSET = 222;
constexpr BYTE EASTEUROPE_CHARSET = 238;
constexpr BYTE OEM_CHARSET = 255;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_STRING_PRECIS = 1;
constexpr BYTE OUT_CHARACTER_PRECIS = 2;
constexpr BYTE OUT_STROKE_PRECIS = 3;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE OUT_DEVICE_PRECIS = 5;
constexpr BYTE OUT_RASTER_PRECIS = 6;
constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
constexpr BYTE OUT_OUTLINE_PRECIS = 8;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_CHARACTER_PRECIS = 1;
constexpr BYTE CLIP_STROKE_PRECIS = 2;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE CLEARTYPE_QUALITY = 5;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
// The family takes the high four bits and the pitch the low two, so they combine in one byte:
// FF_SWISS | VARIABLE_PITCH is 0x22.
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;
constexpr BYTE TMPF_FIXED_PITCH = 0x01;  // set for variable pitch, as the platform has it
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;
constexpr BYTE TMPF_DEVICE = 0x08;
constexpr DWORD RASTER_FONTTYPE = 0x0001;
constexpr DWORD DEVICE_FONTTYPE = 0x0002;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;

// Bitmaps
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr DWORD BI_JPEG = 4;
constexpr DWORD BI_PNG = 5;
constexpr UINT DIB_RGB_COLORS = 0;
// The colour table then holds 16-bit indices into the palette selected in the device context, not
// RGBQUAD entries, so it needs two bytes per colour instead of four.
constexpr UINT DIB_PAL_COLORS = 1;
constexpr DWORD CBM_INIT = 0x04;

// System colours
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_DESKTOP = COLOR_BACKGROUND;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_BTNHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
// Index 25 has no name, so code that walks the indices up to COLOR_COUNT passes one without a
// constant.
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;
// A size for tables, not a colour: the highest valid index is 30.
constexpr int COLOR_COUNT = 31;

// ---------------------------------------------------------------------------------------------
// Records
struct LOGPEN
{
    UINT lopnStyle = PS_SOLID;
    // A POINT of which x alone is the width; y is ignored.
    POINT lopnWidth{};
    COLORREF lopnColor = 0;
};

struct LOGBRUSH
{
    UINT lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    // What this holds depends on lbStyle: an HS_ value for BS_HATCHED, a bitmap handle for
    // BS_PATTERN, nothing of use for BS_SOLID. The pointer-sized type is what lets a handle fit.
    ULONG_PTR lbHatch = 0;
};

struct EXTLOGPEN
{
    DWORD elpPenStyle = 0;
    DWORD elpWidth = 0;
    UINT elpBrushStyle = 0;
    COLORREF elpColor = 0;
    ULONG_PTR elpHatch = 0;
    DWORD elpNumEntries = 0;
    // The first of elpNumEntries dash lengths. A pen with more needs a buffer larger than the
    // struct, so ask GetObjectW for the size with a null buffer before reading.
    DWORD elpStyleEntry[1] = {};
};

struct LOGFONTW
{
    // Negative asks for a character height, positive for a cell height that includes internal
    // leading, and zero for a default size. For a point size use -(points * LOGPIXELSY / 72): 10
    // points at 96 dots per inch gives -13, at 600 it gives -83.
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    // Tenths of a degree, counterclockwise: 900 makes text run upwards.
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    // The zero default is ANSI_CHARSET, not DEFAULT_CHARSET, which is 1. A caller that wants no
    // particular character set has to say so.
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    // The terminating zero counts, so a name can have at most 31 characters.
    WCHAR lfFaceName[LF_FACESIZE] = {};
};
using LOGFONT = LOGFONTW;
using LPLOGFONT = LOGFONTW*;

struct TEXTMETRICW
{
    // Ascent plus descent, with internal leading included and external leading left out. Lines of
    // text are therefore spaced by tmHeight + tmExternalLeading.
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    LONG tmOverhang = 0;
    LONG tmDigitizedAspectX = 0;
    LONG tmDigitizedAspectY = 0;
    WCHAR tmFirstChar = 0;
    WCHAR tmLastChar = 0;
    WCHAR tmDefaultChar = 0;
    WCHAR tmBreakChar = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    // The low bits are TMPF_ flags, not the pitch values of lfPitchAndFamily, so the byte cannot
    // simply be copied across. 0x26 is FF_SWISS with the TrueType and vector flags, and fixed
    // pitch because bit 0 is clear.
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
};
using TEXTMETRIC = TEXTMETRICW;

struct BITMAP
{
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    // Bytes per row with padding, so step through rows by this and not by the pixel width. Rows
    // handed to CreateBitmap are padded to two bytes, DIB rows to four: three pixels of 24 bits
    // take 9 bytes, stored as 10 and 12.
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 0;
    WORD bmBitsPixel = 0;
    LPVOID bmBits = nullptr;
};

struct RGBQUAD
{
    // Blue comes first, while a COLORREF has red in its lowest byte and PALETTEENTRY starts with
    // red. Colours must be moved between them field by field; copying the bytes swaps red and
    // blue.
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

struct BITMAPINFOHEADER
{
    // The sum of the field sizes, which readers use to tell this header from the 12-byte
    // BITMAPCOREHEADER. A default-constructed header is already marked correctly.
    DWORD biSize = 40;
    LONG biWidth = 0;
    // Positive means the first row in memory is the bottom one, negative that it is the top one.
    // Take the absolute value before using it to compute sizes.
    LONG biHeight = 0;
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = BI_RGB;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    // Zero does not mean an absent table: at 8 bits per pixel or fewer it stands for the full
    // 2^biBitCount entries, so 256 at 8 bits.
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

// A header followed by its colour table; callers allocate room for the entries they need.
struct BITMAPINFO
{
    BITMAPINFOHEADER bmiHeader;
    // One entry is part of the struct, so a table of 256 needs sizeof(BITMAPINFO) + 255 *
    // sizeof(RGBQUAD), which is 44 + 1020 = 1064 bytes.
    RGBQUAD bmiColors[1];
};

struct BITMAPCOREHEADER
{
    DWORD bcSize = 12;
    WORD bcWidth = 0;
    // Unsigned, so this older header cannot express top-down rows. The colour table after it has
    // three-byte entries, not RGBQUADs.
    WORD bcHeight = 0;
    WORD bcPlanes = 1;
    WORD bcBitCount = 0;
};

struct PALETTEENTRY
{
    BYTE peRed = 0;
    BYTE peGreen = 0;
    BYTE peBlue = 0;
    BYTE peFlags = 0;
};

struct LOGPALETTE
{
    WORD palVersion = 0x300;
    WORD palNumEntries = 0;
    // The first of palNumEntries entries, with the rest following in the same allocation. 256
    // entries take 4 + 256 * 4 = 1028 bytes.
    PALETTEENTRY palPalEntry[1];
};

struct DOCINFOW
{
    int cbSize = sizeof(DOCINFOW);
    LPCWSTR lpszDocName = nullptr;
    LPCWSTR lpszOutput = nullptr;  // a file path: the document is written there as PDF
    LPCWSTR lpszDatatype = nullptr;
    DWORD fwType = 0;
};
using DOCINFO = DOCINFOW;

struct ENUMLOGFONTEXW
{
    // Being the first member, it shares its address with the whole record, so a pointer to it can
    // stand for the record where the callback type asks for a LOGFONTW.
    LOGFONTW elfLogFont;
    WCHAR elfFullName[64] = {};
    WCHAR elfStyle[LF_FACESIZE] = {};
    WCHAR elfScript[LF_FACESIZE] = {};
};
using FONTENUMPROCW = int (*)(const LOGFONTW*, const TEXTMETRICW*, DWORD fontType, LPARAM);

// ---------------------------------------------------------------------------------------------
// Device contexts
HDC CreateCompatibleDC(HDC hdc);  // null: compatible with the screen
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* devMode);
HDC CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* devMode);
// A function and not a macro, like the other unsuffixed forms, so a class elsewhere may have a
// member of the same name without it being rewritten.
inline HDC CreateDC(LPCWSTR d, LPCWSTR dev, LPCWSTR o, const void* m) { return CreateDCW(d, dev, o, m); }
inline HDC CreateIC(LPCWSTR d, LPCWSTR dev, LPCWSTR o, const void* m) { return CreateICW(d, dev, o, m); }
BOOL DeleteDC(HDC hdc);
int SaveDC(HDC hdc);
// A positive number is a level returned by SaveDC, a negative one counts back from the latest, so
// -1 undoes the last save. Restoring level 1 after three saves discards levels 2 and 3 too.
BOOL RestoreDC(HDC hdc, int saved);
int GetDeviceCaps(HDC hdc, int index);
DWORD GetObjectType(HGDIOBJ h);
BOOL GdiFlush();

// A printer device context writing a PDF document. width and height of the page in
// millimetres, resolution in dots per inch; colors 2 makes a device that reports two colours.
struct PRINTERDCSETUP
{
    // With the resolution this gives the page in dots: 210 mm at 600 dots per inch is 210 * 600 /
    // 25.4, about 4960.
    int pageWidthMM = 210;
    int pageHeightMM = 297;
    int dpi = 600;
    int colors = -1;  // -1: true colour
    bool landscape = false;
};
HDC CreatePdfPrinterDC(LPCWSTR outputPath, const PRINTERDCSETUP& setup);
// Comes before the first StartPage. A result of zero or less means failure, and then no page
// should be started.
int StartDocW(HDC hdc, const DOCINFOW* info);
inline int StartDoc(HDC hdc, const DOCINFOW* info) { return StartDocW(hdc, info); }
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
// True for printer device contexts.
BOOL GdiIsPrinterDC(HDC hdc);

// The screen as the drawing layer sees it. The resolution is 96 dots per inch unless set.
void GdiSetScreenMetrics(int widthPixels, int heightPixels, int dpi);
SIZE GdiGetScreenSize();
int GdiGetScreenDpi();

// Mapping
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
// Device x is (x - window origin) * viewport extent / window extent + viewport origin. With window
// origin 10 and extent 100, viewport origin 50 and extent 200, x = 30 maps to 20 * 2 + 50 = 90.
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
// In MM_ISOTROPIC set this before the viewport extent, which is adjusted to the window's
// proportions.
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old);
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old);
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old);
// Multiplies by the numerator before dividing by the denominator, so neither denominator may be
// zero.
BOOL ScaleWindowExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old);
BOOL ScaleViewportExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old);
BOOL GetWindowOrgEx(HDC hdc, POINT* p);
BOOL GetViewportOrgEx(HDC hdc, POINT* p);
BOOL GetWindowExtEx(HDC hdc, SIZE* s);
BOOL GetViewportExtEx(HDC hdc, SIZE* s);
// Converts the array in place; keep a copy if the logical points are needed again. A RECT can be
// passed as two points.
BOOL LPtoDP(HDC hdc, POINT* pts, int count);
BOOL DPtoLP(HDC hdc, POINT* pts, int count);

// Objects
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* lp);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HFONT CreateFontIndirectW(const LOGFONTW* lf);
inline HFONT CreateFontIndirect(const LOGFONTW* lf) { return CreateFontIndirectW(lf); }
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
inline HFONT CreateFont(int h, int w, int e, int o, int wt, DWORD i, DWORD u, DWORD s, DWORD cs, DWORD op,
                        DWORD cp, DWORD q, DWORD pf, LPCWSTR face)
{
    return CreateFontW(h, w, e, o, wt, i, u, s, cs, op, cp, q, pf, face);
}
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateBitmapIndirect(const BITMAP* bm);
// Pass the window or screen context, not a fresh memory one: that starts with a one-pixel
// monochrome bitmap, so the result would be monochrome as well.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// The pointer returned through bits belongs to the bitmap and ends with DeleteObject. Call
// GdiFlush before touching the pixels directly after drawing, so that pending output has reached
// them.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset);
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
HPALETTE CreatePalette(const LOGPALETTE* lp);
HPALETTE CreateHalftonePalette(HDC hdc);
HGDIOBJ GetStockObject(int index);
// Keep the returned handle and select it again before deleting your own object or the context.
// Null signals failure, or HGDI_ERROR when the object is a region.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
BOOL DeleteObject(HGDIOBJ obj);
// The record written depends on the handle's kind: LOGPEN, LOGBRUSH, LOGFONTW or BITMAP, for
// example. Size is in bytes, and a result of 0 means nothing usable was written.
int GetObjectW(HGDIOBJ obj, int size, void* out);
inline int GetObject(HGDIOBJ obj, int size, void* out) { return GetObjectW(obj, size, out); }
HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL forceBackground);
// Selecting a palette does not map its colours yet, so this follows SelectPalette and precedes the
// drawing.
UINT RealizePalette(HDC hdc);
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out);
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF color);
COLORREF GetNearestColor(HDC hdc, COLORREF color);
COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
COLORREF SetDCPenColor(HDC hdc, COLORREF color);
COLORREF GetDCBrushColor(HDC hdc);
COLORREF GetDCPenColor(HDC hdc);

// Bitmap bits
LONG GetBitmapBits(HBITMAP bmp, LONG count, void* bits);
LONG SetBitmapBits(HBITMAP bmp, DWORD count, const void* bits);
// With null bits it fills in the header alone, which lets a caller size the buffer before a second
// call. The bitmap must not be selected into a context at the time.
int GetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* out);
int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
BOOL GetBitmapDimensionEx(HBITMAP bmp, SIZE* size);
// A DIB section from a packed DIB held in bytes (a bitmap resource, a ".bmp" file after its file
// header): header, colour table and rows, each checked against the size. Null when malformed.
HBITMAP GdiCreateDIBSectionFromPackedDib(const BYTE* dib, size_t size);
BOOL SetBitmapDimensionEx(HBITMAP bmp, int w, int h, SIZE* old);

// Attributes
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int SetROP2(HDC hdc, int rop);
int GetROP2(HDC hdc);
// With TA_UPDATECP, text calls ignore their x and y, start at the current position and advance it,
// so MoveToEx sets the starting point.
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetBrushOrgEx(HDC hdc, POINT* p);
int SetArcDirection(HDC hdc, int dir);
int GetArcDirection(HDC hdc);
int SetTextCharacterExtra(HDC hdc, int extra);
int GetTextCharacterExtra(HDC hdc);

// Lines and shapes
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
// The end point is not painted, though it becomes the current position. From (0,0) to (3,0) pixels
// 0, 1 and 2 are set, so joined segments do not paint a corner twice, which matters with
// R2_XORPEN.
BOOL LineTo(HDC hdc, int x, int y);
BOOL GetCurrentPositionEx(HDC hdc, POINT* p);
BOOL Polyline(HDC hdc, const POINT* pts, int count);
BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count);
BOOL PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polyCount);
BOOL Polygon(HDC hdc, const POINT* pts, int count);
BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polyCount);
// The right and bottom coordinates lie outside: 0, 0, 10, 10 covers pixels 0 to 9 both ways.
BOOL Rectangle(HDC hdc, int l, int t, int r, int b);
BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h);
BOOL Ellipse(HDC hdc, int l, int t, int r, int b);
// The last two points set directions from the ellipse's centre and need not lie on the curve.
// Equal directions give the full ellipse.
BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
BOOL ArcTo(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
// Needs 3n + 1 points, so 4 for one curve and 7 for two, because a curve starts where the one
// before ended.
BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD count);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);
int FillRect(HDC hdc, const RECT* rc, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush);
BOOL InvertRect(HDC hdc, const RECT* rc);
// Drawn by XOR, so a second call with the same rectangle removes it. Calls must be paired, with no
// repainting of that area in between.
BOOL DrawFocusRect(HDC hdc, const RECT* rc);
// The rectangle is not const because BF_ADJUST shrinks it to the area inside the edge.
BOOL DrawEdge(HDC hdc, RECT* rc, UINT edge, UINT flags);
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h);
BOOL PaintRgn(HDC hdc, HRGN rgn);
BOOL InvertRgn(HDC hdc, HRGN rgn);

// Text
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
inline BOOL TextOut(HDC hdc, int x, int y, LPCWSTR text, int count) { return TextOutW(hdc, x, y, text, count); }
// dx gives the advance from one character to the next and must have count entries, or twice as
// many with ETO_PDY, which stores pairs.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const INT* dx);
inline BOOL ExtTextOut(HDC hdc, int x, int y, UINT o, const RECT* rc, LPCWSTR t, UINT n, const INT* dx)
{
    return ExtTextOutW(hdc, x, y, o, rc, t, n, dx);
}
// A count of -1 means the text ends at its terminating zero.
int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rc, UINT format);
inline int DrawText(HDC hdc, LPCWSTR text, int count, RECT* rc, UINT format) { return DrawTextW(hdc, text, count, rc, format); }
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size);
inline BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR t, int n, SIZE* s) { return GetTextExtentPoint32W(hdc, t, n, s); }
// dx receives running totals, not single widths. For advances of 5, 6 and 7 and a limit of 12, fit
// is 2 and dx starts with 5, 11.
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx, SIZE* size);
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm);
inline BOOL GetTextMetrics(HDC hdc, TEXTMETRICW* tm) { return GetTextMetricsW(hdc, tm); }
int GetTextFaceW(HDC hdc, int count, LPWSTR face);
inline int GetTextFace(HDC hdc, int count, LPWSTR face) { return GetTextFaceW(hdc, count, face); }
// Both ends are included, so the buffer needs last - first + 1 entries: 26 for A to Z.
BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, INT* widths);
// Without a face name in the filter: one call per family. With one: a call per face (style) of that
// family, and per size for a bitmap-only face. A face name of the substitution table lists the faces of
// the installed font it maps to, under the name asked for.
int EnumFontFamiliesExW(HDC hdc, const LOGFONTW* filter, FONTENUMPROCW proc, LPARAM param, DWORD flags);
// Font files added to the process: the faces they hold are then found by CreateFontIndirect.
// FR_PRIVATE is the only kind there is (no other process sees them); with FR_NOT_ENUM their
// families are left out of EnumFontFamiliesEx. A bare or relative name is looked for in the
// program's folder first, then in the working folder. Each add of a file counts; the file's
// faces go with the last remove. Gives the number of faces added, 0 when the file is no font.
constexpr DWORD FR_PRIVATE = 0x10, FR_NOT_ENUM = 0x20;
int AddFontResourceExW(LPCWSTR file, DWORD flags, void* reserved);
BOOL RemoveFontResourceExW(LPCWSTR file, DWORD flags, void* reserved);
inline int AddFontResourceEx(LPCWSTR file, DWORD flags, void* reserved) { return AddFontResourceExW(file, flags, reserved); }
inline BOOL RemoveFontResourceEx(LPCWSTR file, DWORD flags, void* reserved) { return RemoveFontResourceExW(file, flags, reserved); }

// The families the enumeration reports in place of the installed ones, for tests; an empty list goes
// back to the installed fonts.
struct EnumFontFace
{
    LONG weight = 400;
    bool italic = false;
    // Left empty for a scalable face. Two heights here stand for two sizes, each reported by its
    // own call when the family is enumerated by name.
    std::vector<LONG> rasterHeights;  // pixel heights of a bitmap-only face
};
struct EnumFontFamily
{
    std::u16string name;
    DWORD fontType = TRUETYPE_FONTTYPE;
    std::vector<EnumFontFace> faces;
};
// Replaces the list until the next call, so a test should pass an empty list when it ends or later
// enumerations still see its families. Taken by value, so a caller can move its list in.
void SetEnumFontFamiliesForTest(std::vector<EnumFontFamily> families);

// Clipping and regions
int SelectClipRgn(HDC hdc, HRGN rgn);
// A null region is accepted with RGN_COPY, where it removes the clipping.
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
// Takes logical coordinates, while the regions given to SelectClipRgn are in device units. The two
// agree as long as the mapping is the default one.
int IntersectClipRect(HDC hdc, int l, int t, int r, int b);
int ExcludeClipRect(HDC hdc, int l, int t, int r, int b);
int OffsetClipRgn(HDC hdc, int dx, int dy);
int GetClipBox(HDC hdc, RECT* rc);
// Does not return the region type codes: 1 means the region was copied, 0 that no clip region is
// set, -1 failure. The target region must exist beforehand.
int GetClipRgn(HDC hdc, HRGN rgn);
BOOL PtVisible(HDC hdc, int x, int y);
BOOL RectVisible(HDC hdc, const RECT* rc);
HRGN CreateRectRgn(int l, int t, int r, int b);
HRGN CreateRectRgnIndirect(const RECT* rc);
HRGN CreateEllipticRgn(int l, int t, int r, int b);
HRGN CreateEllipticRgnIndirect(const RECT* rc);
HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h);
HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode);
HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polyCount, int fillMode);
// dest must be an existing region, since its contents are replaced and no handle is created. It
// may be the same handle as a or b, which allows accumulating into one region.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
BOOL EqualRgn(HRGN a, HRGN b);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, RECT* rc);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rc);
BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b);
// The rectangles that make up a region, top to bottom.
std::vector<RECT> GdiGetRegionRects(HRGN rgn);

// Bit-block transfers
BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop);
// Source and destination sizes of opposite sign mirror the image on that axis.
BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop);
// There is no source, so use operations whose table ignores it: PATCOPY, PATINVERT, DSTINVERT,
// BLACKNESS or WHITENESS. PATPAINT does depend on a source.
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
BOOL TransparentBlt(HDC dest, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, UINT key);
BOOL MaskBlt(HDC dest, int x, int y, int w, int h, HDC src, int xs, int ys, HBITMAP mask, int xm, int ym, DWORD rop);

// System colours. The table holds the platform's standard light scheme; the window layer may
// replace entries to follow the desktop theme.
COLORREF GetSysColor(int index);
// The brush belongs to the system and is shared, so callers must not delete it.
HBRUSH GetSysColorBrush(int index);
// indices and colors run in parallel and both need count entries.
BOOL SetSysColors(int count, const INT* indices, const COLORREF* colors);
