// String ids of the XML document classes.
#pragma once

#define IDS_XML_OPEN_FAILED         61697
