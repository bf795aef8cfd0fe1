// String ids of value formatting, parsing and the checked number readers.
#pragma once

#define IDS_INVALID_NUMBER          1012
#define IDS_NUMBER_BELOW_LIMIT      1013
#define IDS_NUMBER_NOT_ABOVE_LIMIT  1014
#define IDS_NUMBER_ABOVE_LIMIT      1015
#define IDS_NUMBER_NOT_BELOW_LIMIT  1016
#define IDS_ENTER_FILENAME          1040
#define IDS_FILE_MUST_EXIST         1041
#define IDS_INVALID_FILENAME        61696
#define IDS_ENTER_INTEGER_BETWEEN   61714
