// Ids of the small user-interface helpers of the class library.
#pragma once

#define IDD_LINE_INPUT          3005
#define IDC_LINE_INPUT_PROMPT   101
#define IDC_LINE_INPUT_EDIT     151
