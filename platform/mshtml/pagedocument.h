#pragma once
// Page documents as the DOM port: calls and the program's own steps see a document they can read
// and change, and the changes go back to the page.
#include "platform/mshtml/htmlview.h"

// Installs the DOM port as the view's document factory (once per process; later calls do nothing).
// Object elements resolve to the controls the page's view hosts.
void HtmlUseDomPort();
