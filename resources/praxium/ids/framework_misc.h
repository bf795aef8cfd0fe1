// String ids of the small helpers of the class library.
#pragma once

#define IDS_FLOATING_POINT_ERROR    1010
#define IDS_CLIPBOARD_BUSY          1072
