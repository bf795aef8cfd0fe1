#pragma once
// The origins whose pages the program trusts: pages of registered package folders, the built-in
// pages and the configured LMS address. Only their frames get window.external, the program's
// link schemes and embedded host objects.
#include "platform/mfc/cstring.h"

// The LMS address whose origin (exact scheme, host and port) is trusted; empty trusts none.
void HtmlSetLmsOrigin(const CString& url);
// "scheme://host[:port]" of the trusted LMS origin, or empty.
CString HtmlGetLmsOrigin();
// The URL's origin is trusted (package folder registered now, built-in module, LMS).
bool HtmlIsTrustedUrl(const CString& url);
// A link with one of the program's own schemes ("vx-vi:", "vx-exec:", "vx-hlp:", any case).
bool HtmlIsProgramLink(const CString& url);

// The address of a built-in page: "res://<resource module base name>/<name>".
CString GetBuiltInPageUrl(LPCTSTR name);
// The host of built-in page addresses (the resource module's base name, lower case).
CString HtmlBuiltInHost();
