// String ids of the formula compiler: the message of compile error n is IDS_FORMULA_ERROR_BASE + n.
#pragma once

#define IDS_FORMULA_ERROR_BASE      1732
#define IDS_FORMULA_NO_MEMORY       1733
#define IDS_FORMULA_OPERATOR        1734
#define IDS_FORMULA_OPEN_PAREN      1735
#define IDS_FORMULA_UNKNOWN_FUNC    1736
#define IDS_FORMULA_CLOSE_PAREN     1737
#define IDS_FORMULA_OPERAND         1738
#define IDS_FORMULA_BAD_CONSTANT    1739
#define IDS_FORMULA_SYNTAX          1740
#define IDS_FORMULA_INTEGER         1741
#define IDS_FORMULA_OPEN_BRACKET    1742
#define IDS_FORMULA_SEMICOLON       1743

// The formula dialog. Its character buttons have the character codes as ids ("0" is 48, "X"
// 88, the degree sign 176); its function buttons run from 300 ("SIN") to 328 ("PHA").
#define IDD_FORMULA                 3070
#define IDC_FORMULA_NAME            151
#define IDC_FORMULA_FUNC_FIRST      300
#define IDC_FORMULA_FUNC_LAST       328
#define IDC_FORMULA_CLEAR           500
#define IDC_FORMULA_EDIT            600
#define IDC_FORMULA_ERROR           601
